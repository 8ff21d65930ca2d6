// The inventory panel, 2, and items dragged out of it to be combined or
// used in the scene.

#include "interface/InterfaceMenu.h"

TERenderNode* InterfaceMenu::nodeItemHighlight() const { return nullptr; }
void InterfaceMenu::resetItemOffset() {}

void InterfaceMenu::inventoryLoad() {}
void InterfaceMenu::inventoryUnload() {}
void InterfaceMenu::inventoryFadeOut() {}
void InterfaceMenu::inventoryUpdate(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceMenu::inventoryRender() {}
void InterfaceMenu::inventoryRenderAbove() {}
void InterfaceMenu::inventoryTouchesBegan(const TouchSet&, Event*) {}
void InterfaceMenu::inventoryTouchesMoved(const TouchSet&, Event*) {}
void InterfaceMenu::inventoryTouchesEnded(const TouchSet&, Event*) {}
void InterfaceMenu::inventoryTouchesCancelled(const TouchSet&, Event*) {}
void InterfaceMenu::inventorySceneWillUnload() {}
