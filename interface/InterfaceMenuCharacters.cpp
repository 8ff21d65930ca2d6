// The character pages: the portraits of the characters met, and their texts.

#include "interface/InterfaceMenu.h"

void InterfaceMenu::charactersLoad() {}
void InterfaceMenu::charactersUnload() {}
void InterfaceMenu::charactersFadeOut() {}
void InterfaceMenu::charactersUpdate(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceMenu::charactersRender() {}
void InterfaceMenu::charactersTouchesBegan(const TouchSet&, Event*) {}
void InterfaceMenu::charactersTouchesMoved(const TouchSet&, Event*) {}
void InterfaceMenu::charactersTouchesEnded(const TouchSet&, Event*) {}
void InterfaceMenu::charactersTouchesCancelled(const TouchSet&, Event*) {}
TEScene* InterfaceMenu::menuInfo() const { return nullptr; }
