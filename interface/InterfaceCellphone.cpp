#include "interface/InterfaceCellphone.h"

InterfaceCellphone::InterfaceCellphone() = default;

void InterfaceCellphone::touchesBegan(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesMoved(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesEnded(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceCellphone::update() {}
void InterfaceCellphone::render() {}
bool InterfaceCellphone::isSwitchedOn() const { return false; }
float InterfaceCellphone::sceneBlur() const { return 0; }
void InterfaceCellphone::viewTouchUpInside(TEView*) {}
void InterfaceCellphone::resetSwitchOnTimer() {}
TERenderNode* InterfaceCellphone::rootNode() const { return nullptr; }
