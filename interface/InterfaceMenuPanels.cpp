// The part of loading, fading out and unloading that every panel shares.

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/MiniScript.h"
#include "interface/InterfaceMenu.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"

void InterfaceMenu::loadMenu(uint32_t panel) {
    // One panel at a time: one still loaded (a switch that came during the
    // opening, a second opening) goes first, or its own unloading never runs.
    if (currentMenu_ != 1) unloadCurrentMenu();
    hidePanelBoxString();
    switch (panel) {
        case 2: inventoryLoad(); break;
        case 3: item3dLoad(); break;
        case 5: slotsLoad(); break;
        case 6: charactersLoad(); break;
        case 7: optionsLoad(); break;
        default: break;
    }
    currentMenu_ = panel;
    nextMenu_ = 1;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (flow && flow->sceneMiniScript()) {
        // The inventory button follows the panel under a script that hides the others.
        enableMenuButton(buttonEnabled_);
        // The script hears of the panel only once the cover is gone; input waits for it.
        if (!coverLiftLocked_) {
            lock();
            coverLiftLocked_ = true;
        }
        screenFade_.start(1, 0, 0.2f, {1, 0, 0}, {0, 0, 0}, this, ::selector(&InterfaceMenu::loadMenuScreenDidFade));
    } else {
        screenFade_.start(1, 0, 0.2f, {1, 0, 0}, {0, 0, 0});
    }
}

void InterfaceMenu::loadMenuScreenDidFade() {
    // Given back here or by unloadCurrentMenu, whichever comes first.
    if (coverLiftLocked_) {
        coverLiftLocked_ = false;
        unlock();
    }
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    MiniScript* s = flow ? flow->sceneMiniScript() : nullptr;
    if (!s) return;
    if (currentMenu_ == 2) s->menuInventoryListDidAppear();
    else if (currentMenu_ == 3) s->menuInventoryItem3dDidAppear();
}

void InterfaceMenu::fadeOutCurrentMenu(SEL selector) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    if (TEString* box = strings ? strings->stringWithIdent(kPanelBoxStringIdent) : nullptr)
        box->alphaTo(0, 1, 0, 0.2f, nullptr, nullptr);
    switch (currentMenu_) {
        case 2: inventoryFadeOut(); break;
        case 3: item3dFadeOut(); break;
        case 5: slotsFadeOut(); break;
        case 6: charactersFadeOut(); break;
        case 7: optionsFadeOut(); break;
        default: break;
    }
    screenFade_.start(1, 0, 0.2f, {0, 0, 0}, {1, 0, 0}, this, selector);
}

void InterfaceMenu::unloadCurrentMenu() {
    hidePanelBoxString();
    switch (currentMenu_) {
        case 2: inventoryUnload(); break;
        case 3: item3dUnload(); break;
        case 5: slotsUnload(); break;
        case 6: charactersUnload(); break;
        case 7: optionsUnload(); break;
        default: break;
    }
    currentMenu_ = 1;
    if (GameEngine_Menu* flow = GameEngine_Menu::instance(); flow && flow->sceneMiniScript())
        enableMenuButton(buttonEnabled_);
    screenFade_ = KtTiming{};
    if (coverLiftLocked_) {
        coverLiftLocked_ = false;
        unlock();
    }
}
