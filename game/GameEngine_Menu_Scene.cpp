#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"

void GameEngine_Menu::startMainMenu() {
    if (startSceneName_.empty() || !TEScene::sceneExists(startSceneName_)) return;
    Ref<TEScene> scene = TEScene::sceneNamed(startSceneName_);
    if (!scene) return;
    if (scene_) scene_->unload();
    scene_ = std::move(scene);
    sceneName_ = startSceneName_;
    renderMode_ = 1;
    scene_->refreshFromVariables();
}

void GameEngine_Menu::update() {
    if (renderMode_ == 1 && scene_) scene_->update();
}

void GameEngine_Menu::setInterfaceCrowbarFactory(InterfaceCrowbarFactory factory) {
    makeInterfaceCrowbar_ = std::move(factory);
    interfaceCrowbar_ = makeInterfaceCrowbar_ ? makeInterfaceCrowbar_() : nullptr;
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
