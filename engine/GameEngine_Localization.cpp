#include "engine/GameEngine_Localization.h"

namespace {
GameEngine_Localization* gInstance = nullptr;
}

GameEngine_Localization::GameEngine_Localization() { gInstance = this; }

GameEngine_Localization::~GameEngine_Localization() {
    if (gInstance == this) gInstance = nullptr;
}

GameEngine_Localization* GameEngine_Localization::instance() { return gInstance; }

void GameEngine_Localization::applicationDidFinishLaunching() {}
void GameEngine_Localization::loadInitialLocale() {}
void GameEngine_Localization::didReceiveMemoryWarning() {}
