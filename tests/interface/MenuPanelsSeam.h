#pragma once
// The menu panels' own parts, reached directly until the menu's frame hands
// them its taps, frames and touches.

#include "interface/InterfaceMenu.h"

class MenuPanelsTestSeam {
public:
    static bool tap(InterfaceMenu& menu, TEView* view) { return menu.optionsViewTouchUpInside(view); }
    static void update(InterfaceMenu& menu) { menu.charactersUpdate(nullptr, nullptr); }
    static void render(InterfaceMenu& menu) { menu.charactersRender(); }
    static void began(InterfaceMenu& menu, const TouchSet& t) { menu.charactersTouchesBegan(t, nullptr); }
    static void moved(InterfaceMenu& menu, const TouchSet& t) { menu.charactersTouchesMoved(t, nullptr); }
    static void ended(InterfaceMenu& menu, const TouchSet& t) { menu.charactersTouchesEnded(t, nullptr); }
    static void cancelled(InterfaceMenu& menu, const TouchSet& t) { menu.charactersTouchesCancelled(t, nullptr); }
    // Where the strip's offset is going (where it stays when not gliding).
    static float offsetTarget(const InterfaceMenu& menu) {
        const KtTiming& o = menu.menuInfoOffset_;
        return o.animating ? o.from.x + o.distance.x : o.value.x;
    }
};
