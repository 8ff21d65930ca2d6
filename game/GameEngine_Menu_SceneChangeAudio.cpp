// The scene change's calls into the scene audio.
#include "game/GameEngine_Menu.h"

void GameEngine_Menu::sceneAudioWillLoad(const std::string&, const std::string&) {}
void GameEngine_Menu::sceneAudioSoundTo(TEZone*, const std::string&) {}
void GameEngine_Menu::sceneAudioSoundFrom(TEZone*, const std::optional<std::string>&) {}
bool GameEngine_Menu::sceneAudioForceStart() { return false; }
