#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"

void GameEngine_Menu::startMainMenu() {
    // Until the start paths exist: the game objects, fresh variables and the
    // change to the start scene.
    allocGame();
    resetGameState();
    if (startSceneName_.empty()) return;
    loadScene(startSceneName_);
}
