#include "interface/InterfaceGameOver.h"

InterfaceGameOver::InterfaceGameOver() = default;

void InterfaceGameOver::update() {}
void InterfaceGameOver::render() {}
bool InterfaceGameOver::active() const { return false; }
float InterfaceGameOver::sceneBlur() const { return 0; }
void InterfaceGameOver::viewTouchUpInside(TEView*) {}
