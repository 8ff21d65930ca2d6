#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"

void GameEngine_Menu::startMainMenu() {
    // Until the start paths exist: the game objects, fresh variables and the
    // start scene shown live.
    allocGame();
    resetGameState();
    if (startSceneName_.empty() || !TEScene::sceneExists(startSceneName_)) return;
    Ref<TEScene> scene = TEScene::sceneNamed(startSceneName_);
    if (!scene) return;
    setScene(std::move(scene));
    sceneName_ = startSceneName_;
    setRenderMode(1);
    scene_->refreshFromVariables();
}
