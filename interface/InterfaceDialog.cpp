#include "interface/InterfaceDialog.h"

InterfaceDialog::InterfaceDialog() = default;

void InterfaceDialog::touchesBegan(const TouchSet&, Event*) {}
void InterfaceDialog::touchesMoved(const TouchSet&, Event*) {}
void InterfaceDialog::touchesEnded(const TouchSet&, Event*) {}
void InterfaceDialog::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceDialog::update() {}
void InterfaceDialog::render() {}
bool InterfaceDialog::choice() const { return false; }
float InterfaceDialog::sceneBlur() const { return 0; }
void InterfaceDialog::viewTouchUpInside(TEView*) {}
void InterfaceDialog::viewTouch(TEView*, CGPoint) {}
TERenderNode* InterfaceDialog::nodeInterface() const { return nullptr; }
