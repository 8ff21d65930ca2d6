/*
 * Finds where on the screen a walk command can press, by asking the live engine, scene and
 * interface objects what lies at a point. The searches for a zone and for a view both run through
 * findPoint, each with its own test of what counts as a hit. Those tests get drawing-space points,
 * while the point found comes back in landscape space, ready for a touch. Nothing is kept between
 * calls, so an answer holds for the screen as it stood when asked.
 */
#include "app/walk/Screen.h"

#include <cmath>
#include <vector>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "render/TEView.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace walk {

namespace {

// The topmost view that hit-tests at a drawing point, of the enabled ones only
// when asked.
TEView* topmostView(CGPoint drawing, bool enabledOnly) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return nullptr;
    const std::vector<Ref<TEView>>& views = engine->arrayOfView();
    // Runs from the back of the list, where the topmost views are; testing before the decrement
    // lets the unsigned index reach 0 without wrapping.
    for (size_t i = views.size(); i-- > 0;)
        if ((!enabledOnly || views[i]->enabled()) && views[i]->hitTest(drawing)) return views[i].get();
    return nullptr;
}

}  // namespace

TEView* viewAt(CGPoint drawing) { return topmostView(drawing, false); }
TEView* tappableViewAt(CGPoint drawing) { return topmostView(drawing, true); }

// Tests the middle of each 4 by 4 cell, so a target narrower than that can be missed.
std::optional<CGPoint> findPoint(const std::function<bool(CGPoint drawing)>& hit) {
    constexpr float kStep = 4;
    std::vector<CGPoint> found;
    for (float y = kStep / 2; y < kHeight; y += kStep)
        for (float x = kStep / 2; x < kWidth; x += kStep)
            if (hit(drawingFromLandscape({x, y}))) found.push_back({x, y});
    if (found.empty()) return std::nullopt;
    double sx = 0, sy = 0;
    for (CGPoint p : found) sx += p.x, sy += p.y;
    const double cx = sx / found.size(), cy = sy / found.size();
    CGPoint best = found.front();
    double bestDistance = INFINITY;
    // The mean itself may miss a bent or split target, so the nearest real hit is taken: hits at x
    // 2, 6 and 30 in one row average 12.7, which gives 6.
    for (CGPoint p : found) {
        const double d = std::hypot(p.x - cx, p.y - cy);
        if (d < bestDistance) bestDistance = d, best = p;
    }
    return best;
}

bool viewsTakeInput() {
    GameEngine* engine = GameEngine::instance();
    return engine && engine->userInteraction() == 0 && !engine->viewSelectionDetection();
}

std::optional<CGPoint> viewTapPoint(TEView* view) {
    // A disabled view takes the touch but does nothing with it.
    if (!view || !view->enabled() || !viewsTakeInput()) return std::nullopt;
    // A null view must be turned away before this, as it would equal the result wherever no view
    // lies.
    return findPoint([&](CGPoint p) { return tappableViewAt(p) == view; });
}

bool dialoguePlays() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow && flow->dialogEngine() && flow->dialogEngine()->dialog();
}

InterfaceFinger* fingerCursor() { return InterfaceObjects::shared().finger.get(); }
InterfaceMenu* pullDownMenu() { return InterfaceObjects::shared().menu.get(); }
InterfaceDialog* choiceDialog() { return InterfaceObjects::shared().dialog.get(); }

bool menuHandleTakes(CGPoint drawing) {
    InterfaceMenu* menu = pullDownMenu();
    if (!menu) return false;
    const CGPoint handle = menu->buttonLocation();
    return std::hypot(drawing.x - handle.x, drawing.y - handle.y) < menu->pullButtonSize();
}

// On false the walk has already been failed with the reason, and `at` is left unchanged.
bool locateZone(Walkthrough& walk, const std::string& ident, TEZone*& zone, CGPoint& at) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    if (!scene) {
        walk.fail("no scene is shown");
        return false;
    }
    zone = nullptr;
    // With no break, the last unscripted zone of that ident wins.
    for (const Ref<TEZone>& z : scene->zones())
        if (z->ident() == ident && !z->script()) zone = z.get();
    if (!zone) {
        walk.fail("scene " + flow->sceneName() + " has no zone " + ident);
        return false;
    }
    const std::optional<CGPoint> found =
        findPoint([&](CGPoint p) { return scene->zoneUnderLocation(p) == zone && !viewAt(p); });
    if (!found) {
        walk.fail("zone " + ident + " is off screen");
        return false;
    }
    at = *found;
    return true;
}

}  // namespace walk
