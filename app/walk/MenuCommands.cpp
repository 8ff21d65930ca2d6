// The commands of the pull-down menu: its lever, the inventory list and its
// items, the save panel's slots, and the 3D item view.
#include <algorithm>
#include <cmath>

#include "app/walk/Commands.h"
#include "app/walk/Gestures.h"
#include "app/walk/Screen.h"
#include "engine/GameEngine.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/TEZone.h"

namespace walk {
namespace {

// Where the menu's handle lies with the lever open (drawing space): on the
// handle's circle round the pivot, at the opened angle.
CGPoint handleOpened(InterfaceMenu& menu) {
    const CGPoint pivot = menu.nodePullCatch()->anchor()->position();
    const CGPoint handle = menu.buttonLocation();
    const float side = handle.x < pivot.x ? -1.0f : 1.0f;
    const float radius = std::hypot(handle.x - pivot.x, handle.y - pivot.y);
    const double a = menu.pullAngleOpened() * M_PI / 180;
    return {pivot.x + side * radius * static_cast<float>(std::sin(a)),
            pivot.y + radius * static_cast<float>(std::cos(a))};
}

// Waits until the menu may be touched, closed (pull) or open (close-menu),
// then drags its handle from where the menu places it to the other end of
// its swing and waits until the swing is over.
class MenuLeverCommand : public WalkCommand {
public:
    explicit MenuLeverCommand(bool open) : open_(open) {}

    Progress step(Walkthrough& walk) override {
        InterfaceMenu* menu = pullDownMenu();
        if (!menu || !menu->nodePullCatch() || !menu->nodePullCatch()->anchor())
            return failed(walk, "the game has no menu lever");
        if (gesture_) {
            if (!done_) done_ = gesture_->step(walk);
            if (!done_) return Progress::Running;
            // While open the scene takes no input; the menu's own buttons do.
            const bool over = open_ ? menu->currentMenu() != 1 && (menu->detectTouch() || dialoguePlays())
                                    : menu->closed() && Walkthrough::gameTakesInput();
            if (steady_.held(over)) return Progress::Done;
            return waiting(walk, open_ ? "the menu did not open" : "the menu did not close");
        }
        const bool ready = open_ ? menu->closed() && menu->detectTouch() && Walkthrough::gameTakesInput()
                                 : menu->currentMenu() != 1 && menu->detectTouch();
        if (!steady_.held(ready))
            return waiting(walk, open_ ? "the menu could not be pulled" : "the menu could not be closed");
        const CGPoint from = menu->buttonLocation();
        const CGPoint to = open_ ? handleOpened(*menu) : from;
        gesture_.emplace(landscapeFromDrawing(from), landscapeFromDrawing(to), open_ ? 0.5 : 0.1);
        steady_ = Steady{};
        done_ = gesture_->step(walk);
        return Progress::Running;
    }

private:
    bool open_;
    bool done_ = false;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

// The menu open on the inventory list, input free.
bool inventoryTakesInput(InterfaceMenu& menu) {
    GameEngine* engine = GameEngine::instance();
    return engine && engine->userInteraction() == 0 && !menu.closed() && menu.currentMenu() == 2 &&
           menu.detectTouch() && !menu.inventoryDragItem();
}

// The drawing point of a listed item's picture; none when it is not listed
// or lies outside the list's visible part.
std::optional<CGPoint> inventorySlot(InterfaceMenu& menu, const std::string& item) {
    const auto& list = menu.arrayOfInventoryItem();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->mesh || list[i]->mesh->name() != item) continue;
        const CGPoint p = InterfaceMenu::itemPosition(static_cast<uint32_t>(i), menu.inventoryOffset());
        if (!menu.closestInventoryItemFromLocation(p)) return std::nullopt;
        return p;
    }
    return std::nullopt;
}

// open-inventory: pulls the menu open where it is closed, then waits for the list.
class OpenInventoryCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        InterfaceMenu* menu = pullDownMenu();
        if (!menu) return failed(walk, "the game has no menu");
        if (!pull_ && menu->closed()) pull_.emplace(true);
        if (pull_ && !pulled_) {
            const Progress p = pull_->step(walk);
            if (p != Progress::Done) return p;
            pulled_ = true;
        }
        if (!pull_ && menu->currentMenu() != 2)
            return failed(walk,
                          "the menu is open on panel " + std::to_string(menu->currentMenu()) + ", not the inventory");
        if (steady_.held(inventoryTakesInput(*menu) || (menu->currentMenu() == 2 && dialoguePlays())))
            return Progress::Done;
        return waiting(walk, "the inventory did not show");
    }

private:
    std::optional<MenuLeverCommand> pull_;
    bool pulled_ = false;
    Steady steady_;
};

// view-item, combine and use-item: a finger on an item of the open list.
// view-item taps it and waits for the 3D view; combine holds it until it
// rides with the finger, carries its picture over the other item and lifts,
// then waits until the menu takes input again or has closed; use-item
// carries it out through "UseInScene" and, once the menu has closed, goes on
// as use does over the zone.
class InventoryItemCommand : public WalkCommand {
public:
    enum class Kind { View, Combine, Use };
    InventoryItemCommand(Kind kind, std::string item, std::string other)
        : kind_(kind), item_(std::move(item)), other_(std::move(other)) {}

    Progress step(Walkthrough& walk) override {
        InterfaceMenu* menu = pullDownMenu();
        if (!menu) return failed(walk, "the game has no menu");
        switch (phase_) {
            case Phase::Wait: return begin(walk, *menu);
            case Phase::Lift:
                // Lifted in the frame after the touch-down: a tap.
                walk.touchUp(from_);
                enter(walk, Phase::Tapped);
                return Progress::Running;
            case Phase::Tapped:
                return waitFor(walk, menu->currentMenu() == 3 && (menu->detectTouch() || dialoguePlays()),
                               "the 3D view of " + item_ + " did not show");
            case Phase::Hold: return hold(walk, *menu);
            case Phase::Carry: return carry(walk, *menu);
            case Phase::Dropped: {
                // A reply or the combination's lines are talk's to tap.
                return waitFor(
                    walk,
                    dialoguePlays() || (menu->closed() ? Walkthrough::gameTakesInput() : inventoryTakesInput(*menu)),
                    "the menu took no input after combining " + item_ + " with " + other_);
            }
            case Phase::Closing: {
                if (!menu->closed() || !Walkthrough::gameTakesInput())
                    return waitFor(walk, false, "the menu did not close after handing " + item_ + " over");
                TEZone* zone = nullptr;
                if (!locateZone(walk, other_, zone, zoneAt_)) return Progress::Failed;
                from_ = walk.fingerAt();
                enter(walk, Phase::Approach);
                return Progress::Running;
            }
            case Phase::Approach: {
                // Over the zone and at rest there before use lifts, so that the
                // cursor's last reading of the finger lies inside the zone.
                const double t = (walk.now() - phaseStart_) / kCarrySeconds;
                const float f = static_cast<float>(std::min(1.0, t));
                walk.touchMove({from_.x + (zoneAt_.x - from_.x) * f, from_.y + (zoneAt_.y - from_.y) * f});
                if (t < 1 + kRestSeconds / kCarrySeconds) return Progress::Running;
                phase_ = Phase::Using;
                use_ = useOnZone(other_);
                return Progress::Running;
            }
            case Phase::Using: return use_->step(walk);
        }
        return Progress::Failed;
    }

private:
    enum class Phase { Wait, Lift, Tapped, Hold, Carry, Dropped, Closing, Approach, Using };
    static constexpr double kDragLimit = 1;
    static constexpr double kCarrySeconds = 0.3;
    static constexpr float kCarryAbove = 40;
    static constexpr double kRestSeconds = 0.2;

    // Done once `now` has held steadily since the phase began.
    Progress waitFor(Walkthrough& walk, bool now, const std::string& why) {
        if (steady_.held(now)) return Progress::Done;
        return waited(walk, walk.now() - phaseStart_, Walkthrough::kSettleLimit, why);
    }

    void enter(Walkthrough& walk, Phase phase) {
        phase_ = phase;
        phaseStart_ = walk.now();
        steady_ = Steady{};
    }

    Progress begin(Walkthrough& walk, InterfaceMenu& menu) {
        if (!steady_.held(inventoryTakesInput(menu))) return waiting(walk, "the inventory took no input");
        const std::optional<CGPoint> at = inventorySlot(menu, item_);
        if (!at) return failed(walk, "item " + item_ + " is not shown in the inventory");
        if (kind_ == Kind::Combine) {
            target_ = inventorySlot(menu, other_);
            if (!target_) return failed(walk, "item " + other_ + " is not shown in the inventory");
        }
        from_ = landscapeFromDrawing(*at);
        if (!walk.canTouchDown(from_)) return Progress::Running;
        walk.touchDown(from_);
        enter(walk, kind_ == Kind::View ? Phase::Lift : Phase::Hold);
        return Progress::Running;
    }

    Progress hold(Walkthrough& walk, InterfaceMenu& menu) {
        if (!menu.inventoryDragItem())
            return waited(walk, walk.now() - phaseStart_, kDragLimit, "item " + item_ + " was not picked up");
        // The picture rides 40 points above the finger.
        const CGPoint end = kind_ == Kind::Combine ? CGPoint{target_->x, target_->y - kCarryAbove}
                                                   : menu.inventoryItemToBeUsed_location();
        to_ = landscapeFromDrawing(end);
        enter(walk, Phase::Carry);
        return Progress::Running;
    }

    Progress carry(Walkthrough& walk, InterfaceMenu& menu) {
        const double t = std::min(1.0, (walk.now() - phaseStart_) / kCarrySeconds);
        const float f = static_cast<float>(t);
        walk.touchMove({from_.x + (to_.x - from_.x) * f, from_.y + (to_.y - from_.y) * f});
        if (kind_ == Kind::Use) {
            if (!menu.inventoryDragItem()) {
                enter(walk, Phase::Closing);
                return Progress::Running;
            }
            if (t < 1) return Progress::Running;
            return failed(walk, "\"UseInScene\" did not take " + item_);
        }
        if (t < 1) return Progress::Running;
        InventoryItem* target = menu.inventoryHighlightedItem();
        if (!target || !target->mesh || target->mesh->name() != other_)
            return failed(walk, item_ + " was not carried over " + other_);
        walk.touchUp(to_);
        enter(walk, Phase::Dropped);
        return Progress::Running;
    }

    Kind kind_;
    std::string item_, other_;
    Phase phase_ = Phase::Wait;
    double phaseStart_ = 0;
    Steady steady_;
    CGPoint from_{0, 0}, to_{0, 0}, zoneAt_{0, 0};
    std::optional<CGPoint> target_;
    std::unique_ptr<WalkCommand> use_;
};

// With the menu open: the save panel's button unless that panel is shown,
// then a tap on the slot. A used slot's question is left to `alert`.
class SaveSlotCommand : public WalkCommand {
public:
    explicit SaveSlotCommand(int slot) : tap_(tapView(89 + slot)) {}

    Progress step(Walkthrough& walk) override {
        InterfaceMenu* menu = pullDownMenu();
        if (!menu || menu->closed()) return failed(walk, "save-slot needs the menu open (pull first)");
        if (menu->currentMenu() != 5) {
            if (!panelButton_) panelButton_ = tapView(104);
            if (!panelDone_) {
                const Progress p = panelButton_->step(walk);
                if (p == Progress::Failed) return p;
                panelDone_ = p == Progress::Done;
            }
            return waiting(walk, "the save slots panel did not come");
        }
        return tap_->step(walk);
    }

private:
    std::unique_ptr<WalkCommand> panelButton_;
    bool panelDone_ = false;
    std::unique_ptr<WalkCommand> tap_;
};

// The 3D item view's gestures, from the middle of the menu's content area
// once panel 3 shows and takes touches: a slow drag by (DX, DY) screen
// points (0.9 degree a point, never a flick), or a tap.
class Item3dCommand : public WalkCommand {
public:
    Item3dCommand(CGPoint delta, bool tap) : delta_(delta), tap_(tap) {}
    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->run(walk);
        InterfaceMenu* menu = pullDownMenu();
        GameEngine* engine = GameEngine::instance();
        const bool ready = menu && engine && menu->currentMenu() == 3 && menu->buttonEnabled() &&
                           engine->userInteraction() == 0;
        if (!steady_.held(ready)) return waiting(walk, "the 3D item view took no touch");
        const CGRect r = menu->item3dContentRect();
        const CGPoint centre =
            landscapeFromDrawing({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        const CGPoint from{centre.x - delta_.x / 2, centre.y - delta_.y / 2};
        const CGPoint to{centre.x + delta_.x / 2, centre.y + delta_.y / 2};
        // At most 4 points a frame, so that the lift starts no spin.
        const double length = std::hypot(delta_.x, delta_.y);
        gesture_.emplace(tap_ ? centre : from, tap_ ? centre : to, tap_ ? 0 : std::max(0.5, length / 240));
        return gesture_->run(walk);
    }

private:
    CGPoint delta_;
    bool tap_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

}  // namespace

std::unique_ptr<WalkCommand> makePull(const Words&, std::string*) { return made<MenuLeverCommand>(true); }
std::unique_ptr<WalkCommand> makeCloseMenu(const Words&, std::string*) { return made<MenuLeverCommand>(false); }
std::unique_ptr<WalkCommand> makeOpenInventory(const Words&, std::string*) { return made<OpenInventoryCommand>(); }

std::unique_ptr<WalkCommand> makeViewItem(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "view-item takes an item name");
    return made<InventoryItemCommand>(InventoryItemCommand::Kind::View, a[0], std::string());
}

std::unique_ptr<WalkCommand> makeCombine(const Words& a, std::string* error) {
    if (a.size() != 2 || a[0] == a[1]) return refuse(error, "combine takes two different item names");
    return made<InventoryItemCommand>(InventoryItemCommand::Kind::Combine, a[0], a[1]);
}

std::unique_ptr<WalkCommand> makeUseItem(const Words& a, std::string* error) {
    if (a.size() != 2) return refuse(error, "use-item takes an item name and a zone ident");
    return made<InventoryItemCommand>(InventoryItemCommand::Kind::Use, a[0], a[1]);
}

std::unique_ptr<WalkCommand> makeSaveSlot(const Words& a, std::string* error) {
    int slot = 0;
    if (a.size() != 1 || !toInt(a[0], slot) || slot < 1 || slot > 6)
        return refuse(error, "save-slot takes a slot, 1 to 6");
    return made<SaveSlotCommand>(slot);
}

std::unique_ptr<WalkCommand> makeTurn(const Words& a, std::string* error) {
    float v[2];
    if (a.size() != 2 || !toFloats(a, 0, 2, v) || std::fabs(v[0]) > 300 || std::fabs(v[1]) > 200)
        return refuse(error, "turn takes DX DY (at most 300 and 200 points)");
    return made<Item3dCommand>(CGPoint{v[0], v[1]}, false);
}

std::unique_ptr<WalkCommand> makeTapItem(const Words&, std::string*) {
    return made<Item3dCommand>(CGPoint{0, 0}, true);
}

}  // namespace walk
