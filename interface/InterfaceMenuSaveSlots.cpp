// The save slots panel, 5: the six player slots, saving into the tapped one.

#include "interface/InterfaceMenu.h"

void InterfaceMenu::saveSlotDidChange(int) {}

void InterfaceMenu::slotsLoad() {}
void InterfaceMenu::slotsUnload() {}
void InterfaceMenu::slotsFadeOut() {}
void InterfaceMenu::slotsUpdate(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceMenu::slotsRender() {}
bool InterfaceMenu::slotsViewTouchUpInside(TEView*) { return false; }
