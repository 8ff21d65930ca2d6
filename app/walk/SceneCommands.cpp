// The commands of the scene: act and use through the finger cursor's glass
// and popup, the exit overlay's icons, and a tap on a view.
#include <cmath>

#include "app/walk/Commands.h"
#include "app/walk/Gestures.h"
#include "app/walk/Screen.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "render/TEView.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace walk {
namespace {

// The point (drawing space) where a press takes choice `index` of the shown
// popup: its box's middle, or when the handle or a view lies over that, the
// nearest point of the choice's touch area clear of both; none when there
// is no such point.
std::optional<CGPoint> choicePoint(const InterfaceFinger& finger, unsigned index, CGPoint middle) {
    auto free = [&](CGPoint p) {
        return finger.fingerPopupIndexFromLocation(p) == index && !menuHandleTakes(p) && !tappableViewAt(p);
    };
    if (free(middle)) return middle;
    constexpr float kStep = 2;
    std::optional<CGPoint> best;
    float bestDistance = INFINITY;
    for (float y = kStep / 2; y < kHeight; y += kStep)
        for (float x = kStep / 2; x < kWidth; x += kStep) {
            const float d = std::hypot(x - middle.x, y - middle.y);
            if (d < bestDistance && free({x, y})) bestDistance = d, best = CGPoint{x, y};
        }
    return best;
}

// Once the popup shows choice `index`, presses and lifts on it. Used by act
// and use after the glass finger has lifted.
class PopupChoice {
public:
    PopupChoice(std::string zone, unsigned index) : zone_(std::move(zone)), index_(index) {}

    // Running until the finger has lifted on the choice; Failed when the
    // popup or the choice never shows.
    Progress step(Walkthrough& walk) {
        if (gesture_) return gesture_->run(walk);
        if (!start_) start_ = walk.now();
        InterfaceFinger* finger = fingerCursor();
        const bool shown = finger && finger->renderFingerPopup();
        const std::optional<CGPoint> choice = shown ? finger->popupChoiceLocation(index_) : std::nullopt;
        if (!choice) {
            if (walk.now() - *start_ <= kPopupLimit) return Progress::Running;
            return failed(walk, shown ? "the popup over zone " + zone_ + " shows no choice " + std::to_string(index_)
                                      : "no popup showed over zone " + zone_);
        }
        // A player touches a choice once it has grown in: box i shows 0.1 s
        // after box i - 1 and grows for 0.2 s.
        if (!shownAt_) shownAt_ = walk.now();
        if (walk.now() - *shownAt_ < 0.1 * (index_ - 1) + 0.2) return Progress::Running;
        const std::optional<CGPoint> press = choicePoint(*finger, index_, *choice);
        if (!press)
            return failed(walk, "choice " + std::to_string(index_) + " of the popup over zone " + zone_ +
                                    " lies under the menu's handle or a view");
        return tapAt(gesture_, walk, landscapeFromDrawing(*press));
    }

private:
    // The popup is composed as the finger lifts; a frame or two is plenty.
    static constexpr double kPopupLimit = 1;
    std::string zone_;
    unsigned index_;
    std::optional<double> start_, shownAt_;
    std::optional<Gesture> gesture_;
};

// Acts on a zone as a player does. Where the scene shows the magnifying
// glass: a finger held on the zone until the glass shows, lifted, and choice
// N of the popup taken. Where the scene acts at the touch: a press and a
// lift on the zone.
class ActCommand : public WalkCommand {
public:
    ActCommand(std::string zone, int action) : zone_(std::move(zone)), action_(action) {}

    Progress step(Walkthrough& walk) override {
        switch (phase_) {
            case Phase::Wait: return begin(walk);
            case Phase::Direct: return gesture_->run(walk);
            case Phase::Hold: return hold(walk);
            case Phase::Choose: return choice_->step(walk);
        }
        return Progress::Failed;
    }

private:
    enum class Phase { Wait, Direct, Hold, Choose };
    // The glass shows after 0.2 s of a still finger.
    static constexpr double kGlassLimit = 2;

    Progress begin(Walkthrough& walk) {
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        TEScene* scene = flow ? flow->scene() : nullptr;
        if (!steady_.held(scene && Walkthrough::gameTakesInput()))
            return waiting(walk, "the game took no input for act");
        TEZone* zone = nullptr;
        if (!locateZone(walk, zone_, zone, at_)) return Progress::Failed;
        if (scene->directInteraction()) {
            // The touch runs the zone's first allowed action: there is no choice.
            if (action_ != 1)
                return failed(walk, "scene " + flow->sceneName() + " acts at the touch: zone " + zone_ +
                                        " runs its first allowed action, not choice " + std::to_string(action_));
            phase_ = Phase::Direct;
            return tapAt(gesture_, walk, at_);
        }
        phase_ = Phase::Hold;
        return hold(walk);
    }

    Progress hold(Walkthrough& walk) {
        if (!walk.fingerDown()) {
            if (!walk.canTouchDown(at_)) return Progress::Running;
            walk.touchDown(at_);
            downAt_ = walk.now();
            return Progress::Running;
        }
        InterfaceFinger* finger = fingerCursor();
        if (!finger || !finger->renderMagGlass())
            return waited(walk, walk.now() - downAt_, kGlassLimit,
                          "the magnifying glass did not show over zone " + zone_);
        walk.touchUp(at_);
        phase_ = Phase::Choose;
        choice_.emplace(zone_, static_cast<unsigned>(action_));
        return Progress::Running;
    }

    std::string zone_;
    int action_;
    Phase phase_ = Phase::Wait;
    Steady steady_;
    CGPoint at_{0, 0};
    double downAt_ = 0;
    std::optional<Gesture> gesture_;
    std::optional<PopupChoice> choice_;
};

// The finger that carries an item under the glass (the walk's own, which
// the menu's drag left down) moves over the zone, lifts, and takes the one
// choice the popup offers.
class UseCommand : public WalkCommand {
public:
    explicit UseCommand(std::string zone) : zone_(std::move(zone)) {}

    Progress step(Walkthrough& walk) override {
        if (choice_) return choice_->step(walk);
        if (move_) {
            if (!move_->step(walk)) return Progress::Running;
            choice_.emplace(zone_, 1);
            return Progress::Running;
        }
        InterfaceFinger* finger = fingerCursor();
        if (!finger || !finger->inventoryItem() || !finger->renderMagGlass()) {
            if (walk.elapsed() <= kCarryLimit) return Progress::Running;
            return failed(walk, "no item is carried under the glass");
        }
        TEZone* zone = nullptr;
        CGPoint at{0, 0};
        if (!locateZone(walk, zone_, zone, at)) return Progress::Failed;
        move_.emplace(landscapeFromDrawing(finger->renderMagGlassTouchLocation()), at, kMoveSeconds);
        return Progress::Running;
    }

private:
    // A moving finger, lifted where it ends.
    class Move {
    public:
        Move(CGPoint from, CGPoint to, double seconds) : from_(from), to_(to), seconds_(seconds) {}
        bool step(Walkthrough& walk) {
            if (!start_) start_ = walk.now();
            return slideStep(walk, from_, to_, (walk.now() - *start_) / seconds_);
        }

    private:
        CGPoint from_, to_;
        double seconds_;
        std::optional<double> start_;
    };

    static constexpr double kCarryLimit = 2;
    static constexpr double kMoveSeconds = 0.25;
    std::string zone_;
    std::optional<Move> move_;
    std::optional<PopupChoice> choice_;
};

// Once the exit overlay has zoomed out, presses and lifts on the named icon.
class TakeExitCommand : public WalkCommand {
public:
    explicit TakeExitCommand(std::string name) : name_(std::move(name)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->run(walk);
        InterfaceFinger* finger = fingerCursor();
        const bool ready = finger && finger->exitHotspotOverlayShown() && finger->exitHotspotReady();
        if (!steady_.held(ready && viewsTakeInput()))
            return waiting(walk, "the exit overlay was not shown", kOverlayLimit);
        const std::optional<CGPoint> icon = finger->exitHotspotIconLocation(name_);
        if (!icon) return failed(walk, "the exit overlay shows no icon for " + name_);
        return tapAt(gesture_, walk, landscapeFromDrawing(*icon));
    }

private:
    // The zoom-out takes well under this.
    static constexpr double kOverlayLimit = 5;
    std::string name_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

// Waits until the view takes a tap somewhere on the screen, then taps it there.
class TapViewCommand : public WalkCommand {
public:
    explicit TapViewCommand(int ident) : ident_(ident) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->run(walk);
        GameEngine* engine = GameEngine::instance();
        TEView* view = engine ? engine->viewWithIdent(ident_) : nullptr;
        const std::optional<CGPoint> at = viewTapPoint(view);
        if (!steady_.held(at.has_value()))
            return waiting(walk, "view " + std::to_string(ident_) + (view ? " took no tap" : " did not come"));
        return tapAt(gesture_, walk, *at);
    }

private:
    int ident_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

}  // namespace

std::unique_ptr<WalkCommand> useOnZone(const std::string& zone) { return made<UseCommand>(zone); }
std::unique_ptr<WalkCommand> tapView(int ident) { return made<TapViewCommand>(ident); }

std::unique_ptr<WalkCommand> makeAct(const Words& a, std::string* error) {
    int n = 1;
    if (a.empty() || a.size() > 2 || (a.size() == 2 && (!toInt(a[1], n) || n < 1 || n > 4)))
        return refuse(error, "act takes a zone ident and a choice number 1 to 4");
    return made<ActCommand>(a[0], n);
}

std::unique_ptr<WalkCommand> makeUse(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "use takes a zone ident");
    return made<UseCommand>(a[0]);
}

std::unique_ptr<WalkCommand> makeTakeExit(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "take-exit takes an exit hotspot name");
    return made<TakeExitCommand>(a[0]);
}

std::unique_ptr<WalkCommand> makeTapView(const Words& a, std::string* error) {
    int ident = 0;
    if (a.size() != 1 || !toInt(a[0], ident)) return refuse(error, "tap-view takes a view ident");
    return made<TapViewCommand>(ident);
}

}  // namespace walk
