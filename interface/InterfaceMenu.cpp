#include "interface/InterfaceMenu.h"

InterfaceMenu::InterfaceMenu(TERenderNode*) {}

void InterfaceMenu::touchesBegan(const TouchSet&, Event*) {}
void InterfaceMenu::touchesMoved(const TouchSet&, Event*) {}
void InterfaceMenu::touchesEnded(const TouchSet&, Event*) {}
void InterfaceMenu::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceMenu::sceneWillUnload() {}
void InterfaceMenu::sceneDidLoad() {}
void InterfaceMenu::updateBelow(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceMenu::render() {}
void InterfaceMenu::renderAbove() {}
bool InterfaceMenu::closed() const { return true; }
float InterfaceMenu::sceneBlur() const { return 0; }
float InterfaceMenu::sceneFullBlur() const { return 0; }
void InterfaceMenu::viewTouchUpInside(TEView*) {}
void InterfaceMenu::saveSlotDidChange(int) {}
void InterfaceMenu::resetItemOffset() {}

TERenderNode* InterfaceMenu::nodeItemHighlight() const { return nullptr; }
TEScene* InterfaceMenu::menuInfo() const { return nullptr; }
TERenderNode* InterfaceMenu::item3d() const { return nullptr; }
TERenderNode* InterfaceMenu::inventoryItemPickedUp() const { return nullptr; }
MessagePuzzle* InterfaceMenu::miniGameMessage() const { return nullptr; }
