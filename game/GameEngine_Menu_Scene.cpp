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

void GameEngine_Menu::ambianceToStart(std::vector<Ref<TESound>>& start, std::vector<Ref<TESound>>& stop,
                                      const std::optional<std::string>&, const std::string&, bool) {
    start = ambianceToStart_;
    stop = ambianceToStop_;
}

void GameEngine_Menu::setAmbiance(std::vector<Ref<TESound>> start, std::vector<Ref<TESound>> stop) {
    ambianceToStart_ = std::move(start);
    ambianceToStop_ = std::move(stop);
}
