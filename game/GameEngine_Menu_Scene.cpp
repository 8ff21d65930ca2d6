#include "game/GameEngine_Menu.h"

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
