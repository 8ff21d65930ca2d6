// The frozen pictures of render modes 2 to 4 and their blur, the black fade
// layer and the full-screen texture.
#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"
#include "render/Renderer.h"

void GameEngine_Menu::takeSnapShot_scene() {}
void GameEngine_Menu::takeSnapShot_scene_interface() {}
void GameEngine_Menu::takeSnapShot_scene_interfacecontent() {}
void GameEngine_Menu::snapShot_generateMipMap() {}
void GameEngine_Menu::snapShot_generateMipMapSrc(const uint16_t*, int, int, int, uint16_t*, int, int, bool) {}
void GameEngine_Menu::renderSnapShot() {}
void GameEngine_Menu::renderSnapShotMipMap(float) {}
float GameEngine_Menu::snapShotBlurAmount() const { return 0; }
void GameEngine_Menu::startFadeIn(Object*, SEL, float) {}
void GameEngine_Menu::startFadeOut(Object*, SEL, float) {}
void GameEngine_Menu::fadeInDidStop() {}
void GameEngine_Menu::fadeOutDidStop() {}
void GameEngine_Menu::runFadeCompletions() {}
void GameEngine_Menu::renderFadeView() {}
void GameEngine_Menu::setFullScreenTexture(Texture2D*) {}
void GameEngine_Menu::setFullScreenLogoTexture(Texture2D*) {}
void GameEngine_Menu::fullScreenTextureFadeDuration(float, Object*, SEL) {}
void GameEngine_Menu::renderFullScreenTexture() {}
