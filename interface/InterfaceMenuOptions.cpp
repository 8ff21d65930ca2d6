// The options panel: music and sound switches, and the way back to the main menu.

#include "interface/InterfaceMenu.h"

void InterfaceMenu::optionsLoad() {}
void InterfaceMenu::optionsUnload() {}
void InterfaceMenu::optionsFadeOut() {}
bool InterfaceMenu::optionsViewTouchUpInside(TEView*) { return false; }
void InterfaceMenu::goBackToMainMenu() {}
void InterfaceMenu::goBackToMainMenuYes() {
    triggerGoBackToMainMenu_ = true;
    closeMenu();
}
TERenderMesh* InterfaceMenu::nodeFlagFrench() const { return nullptr; }
TERenderMesh* InterfaceMenu::nodeFlagEnglish() const { return nullptr; }
TERenderMesh* InterfaceMenu::nodeFlagHighlight() const { return nullptr; }
