// The part of loading, fading out and unloading that every panel shares.

#include "interface/InterfaceMenu.h"

void InterfaceMenu::loadMenu(uint32_t panel) {
    switch (panel) {
        case 6: charactersLoad(); break;
        case 7: optionsLoad(); break;
        default: break;
    }
    currentMenu_ = panel;
    nextMenu_ = 1;
}

void InterfaceMenu::fadeOutCurrentMenu(SEL selector) {
    switch (currentMenu_) {
        case 6: charactersFadeOut(); break;
        case 7: optionsFadeOut(); break;
        default: break;
    }
    performSelector(this, selector);
}

void InterfaceMenu::unloadCurrentMenu() {
    switch (currentMenu_) {
        case 6: charactersUnload(); break;
        case 7: optionsUnload(); break;
        default: break;
    }
    currentMenu_ = 1;
}

void InterfaceMenu::closeMenu() { triggerGoBackToMainMenu_ = false; }
