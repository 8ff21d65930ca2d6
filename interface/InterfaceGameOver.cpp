/*
 * A start records the kind before logging it, then asks the menu flow to leave; without a flow
 * instance only the record and the log line remain.
 */
#include "interface/InterfaceGameOver.h"

#include <cstdio>

#include "game/GameEngine_Menu.h"

InterfaceGameOver::InterfaceGameOver() = default;

void InterfaceGameOver::update() {}
void InterfaceGameOver::render() {}
bool InterfaceGameOver::active() const { return false; }
float InterfaceGameOver::sceneBlur() const { return 0; }
void InterfaceGameOver::viewTouchUpInside(TEView*) {}

void InterfaceGameOver::start(const std::string& kind) {
    calls_.push_back("start:" + kind);
    std::fprintf(stderr, "game over: %s\n", kind.c_str());
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->goBackToMainMenu();
}
