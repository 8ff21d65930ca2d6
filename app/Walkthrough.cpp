#include "app/Walkthrough.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "engine/GameEngine.h"
#include "game/GameEngine_Dialog.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/Backend.h"
#include "platform/Data.h"
#include "platform/Image.h"
#include "platform/Paths.h"
#include "render/TEView.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

using Progress = WalkCommand::Progress;
constexpr float kWidth = screen::kLandscapeWidth, kHeight = screen::kLandscapeHeight;
// Frames in a row a wait's condition must hold: a chain of actions may open
// input for a frame between two of its steps.
constexpr int kSteadyFrames = 3;
// How long talk may take, taps included.
constexpr double kTalkLimit = 60;

// ---------------------------------------------------------------- words

bool toFloat(const std::string& s, float& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool toInt(const std::string& s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// A landscape point on the screen, from two words.
bool toPoint(const std::string& x, const std::string& y, CGPoint& out) {
    float fx = 0, fy = 0;
    if (!toFloat(x, fx) || !toFloat(y, fy) || fx < 0 || fx > kWidth || fy < 0 || fy > kHeight) return false;
    out = {fx, fy};
    return true;
}

bool toSeconds(const std::string& s, double& out) {
    float f = 0;
    if (!toFloat(s, f) || f < 0 || f > Walkthrough::kLongestWait) return false;
    out = f;
    return true;
}

template <class T, class... A>
std::unique_ptr<WalkCommand> made(A&&... args) {
    return std::make_unique<T>(std::forward<A>(args)...);
}

std::unique_ptr<WalkCommand> refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return nullptr;
}

const std::string kPointRange = " (points within 480 x 320)";
const std::string kSecondsRange = " (seconds, 0 to 600)";

// ---------------------------------------------------------------- the screen

// The view that takes a touch at a drawing point: the topmost that hit-tests.
TEView* viewAt(CGPoint drawing) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return nullptr;
    const std::vector<Ref<TEView>>& views = engine->arrayOfView();
    for (size_t i = views.size(); i-- > 0;)
        if (views[i]->hitTest(drawing)) return views[i].get();
    return nullptr;
}

// The view a tap at `drawing` goes to: the topmost enabled one there, as the
// engine passes over disabled views (an option's mark over its switch).
TEView* tappableViewAt(CGPoint drawing) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return nullptr;
    const std::vector<Ref<TEView>>& views = engine->arrayOfView();
    for (size_t i = views.size(); i-- > 0;)
        if (views[i]->enabled() && views[i]->hitTest(drawing)) return views[i].get();
    return nullptr;
}

// The screen point (landscape) where `hit` holds that lies nearest the middle
// of all such points of a grid, so that a tap lands well inside; none when it
// holds nowhere on the screen.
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
    for (CGPoint p : found) {
        const double d = std::hypot(p.x - cx, p.y - cy);
        if (d < bestDistance) bestDistance = d, best = p;
    }
    return best;
}

// Input open for a view tap: no lock, no view already being touched.
bool viewsTakeInput() {
    GameEngine* engine = GameEngine::instance();
    return engine && engine->userInteraction() == 0 && !engine->viewSelectionDetection();
}

// A dialogue plays, which talk taps through: a screen that starts one as
// it appears (the tutorial's explanations) has appeared.
bool dialoguePlays() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow && flow->dialogEngine() && flow->dialogEngine()->dialog();
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

// ---------------------------------------------------------------- gestures

// A frame of a finger sliding from `from` to `to`, the fraction t of the way
// there: a move, or at the end the last move and the lift. True once lifted.
bool slideStep(Walkthrough& walk, CGPoint from, CGPoint to, double t) {
    if (t >= 1) {
        walk.touchMove(to);
        walk.touchUp(to);
        return true;
    }
    const float f = static_cast<float>(t);
    walk.touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    return false;
}

// One finger from `from` to `to` in `seconds`: down when no double tap can
// come of it, a move each frame, up at the end. A gesture of 0 seconds lifts
// in the frame after its touch-down.
class Gesture {
public:
    Gesture(CGPoint from, CGPoint to, double seconds) : from_(from), to_(to), seconds_(seconds) {}

    // True once the finger has lifted.
    bool step(Walkthrough& walk) {
        if (!down_) {
            if (!walk.canTouchDown(from_)) return false;
            walk.touchDown(from_);
            down_ = true;
            start_ = walk.now();
            return false;
        }
        return slideStep(walk, from_, to_, seconds_ > 0 ? (walk.now() - start_) / seconds_ : 1);
    }

private:
    CGPoint from_, to_;
    double seconds_;
    bool down_ = false;
    double start_ = 0;
};

// Counts the frames in a row that a condition held.
struct Steady {
    int frames = 0;
    bool held(bool now) {
        frames = now ? frames + 1 : 0;
        return frames >= kSteadyFrames;
    }
};

// ---------------------------------------------------------------- commands

class TouchCommand : public WalkCommand {
public:
    TouchCommand(CGPoint from, CGPoint to, double seconds) : gesture_(from, to, seconds) {}
    Progress step(Walkthrough& walk) override { return gesture_.step(walk) ? Progress::Done : Progress::Running; }

private:
    Gesture gesture_;
};

std::unique_ptr<WalkCommand> makeTap(const std::vector<std::string>& a, std::string* error) {
    CGPoint p;
    if (a.size() != 2 || !toPoint(a[0], a[1], p)) return refuse(error, "tap takes X Y" + kPointRange);
    return made<TouchCommand>(p, p, 0);
}

std::unique_ptr<WalkCommand> makeHold(const std::vector<std::string>& a, std::string* error) {
    CGPoint p;
    double s = 0;
    if (a.size() != 3 || !toPoint(a[0], a[1], p) || !toSeconds(a[2], s))
        return refuse(error, "hold takes X Y S" + kPointRange + kSecondsRange);
    return made<TouchCommand>(p, p, s);
}

std::unique_ptr<WalkCommand> makeDrag(const std::vector<std::string>& a, std::string* error) {
    CGPoint from, to;
    double s = 0;
    if (a.size() != 5 || !toPoint(a[0], a[1], from) || !toPoint(a[2], a[3], to) || !toSeconds(a[4], s))
        return refuse(error, "drag takes X0 Y0 X1 Y1 S" + kPointRange + kSecondsRange);
    return made<TouchCommand>(from, to, s);
}

// The finger cursor of the running game; null without one.
InterfaceFinger* fingerCursor() { return InterfaceObjects::shared().finger.get(); }

// The menu's handle takes a touch-down near it before the finger cursor
// does; the pull it starts leaves the menu open, so the cursor refuses it.
bool menuHandleTakes(CGPoint drawing) {
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    if (!menu) return false;
    const CGPoint handle = menu->buttonLocation();
    return std::hypot(drawing.x - handle.x, drawing.y - handle.y) < menu->pullButtonSize();
}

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

// The plain zone of that ident in the scene shown, and the screen point
// (landscape) where a finger lands well inside it; fails the line otherwise.
bool locateZone(Walkthrough& walk, const std::string& ident, TEZone*& zone, CGPoint& at) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    if (!scene) {
        walk.fail("no scene is shown");
        return false;
    }
    zone = nullptr;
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

// Once the popup shows choice `index`, presses and lifts on it. Used by act
// and use after the glass finger has lifted.
class PopupChoice {
public:
    PopupChoice(std::string zone, unsigned index) : zone_(std::move(zone)), index_(index) {}

    // Running until the finger has lifted on the choice; Failed when the
    // popup or the choice never shows.
    Progress step(Walkthrough& walk) {
        if (gesture_) return gesture_->step(walk) ? Progress::Done : Progress::Running;
        if (!start_) start_ = walk.now();
        InterfaceFinger* finger = fingerCursor();
        const bool shown = finger && finger->renderFingerPopup();
        const std::optional<CGPoint> choice = shown ? finger->popupChoiceLocation(index_) : std::nullopt;
        if (!choice) {
            if (walk.now() - *start_ <= kPopupLimit) return Progress::Running;
            walk.fail(shown ? "the popup over zone " + zone_ + " shows no choice " + std::to_string(index_)
                            : "no popup showed over zone " + zone_);
            return Progress::Failed;
        }
        // A player touches a choice once it has grown in: box i shows 0.1 s
        // after box i - 1 and grows for 0.2 s.
        if (!shownAt_) shownAt_ = walk.now();
        if (walk.now() - *shownAt_ < 0.1 * (index_ - 1) + 0.2) return Progress::Running;
        const std::optional<CGPoint> press = choicePoint(*finger, index_, *choice);
        if (!press) {
            walk.fail("choice " + std::to_string(index_) + " of the popup over zone " + zone_ +
                      " lies under the menu's handle or a view");
            return Progress::Failed;
        }
        const CGPoint at = landscapeFromDrawing(*press);
        gesture_.emplace(at, at, 0);
        return gesture_->step(walk) ? Progress::Done : Progress::Running;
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
            case Phase::Direct: return gesture_->step(walk) ? Progress::Done : Progress::Running;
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
        if (!steady_.held(scene && Walkthrough::gameTakesInput())) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("the game took no input for act within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        TEZone* zone = nullptr;
        if (!locateZone(walk, zone_, zone, at_)) return Progress::Failed;
        if (scene->directInteraction()) {
            // The touch runs the zone's first allowed action: there is no choice.
            if (action_ != 1) {
                walk.fail("scene " + flow->sceneName() + " acts at the touch: zone " + zone_ +
                          " runs its first allowed action, not choice " + std::to_string(action_));
                return Progress::Failed;
            }
            phase_ = Phase::Direct;
            gesture_.emplace(at_, at_, 0);
            return gesture_->step(walk) ? Progress::Done : Progress::Running;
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
        if (!finger || !finger->renderMagGlass()) {
            if (walk.now() - downAt_ <= kGlassLimit) return Progress::Running;
            walk.fail("the magnifying glass did not show over zone " + zone_ + " within " + seconds(kGlassLimit));
            return Progress::Failed;
        }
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

std::unique_ptr<WalkCommand> makeAct(const std::vector<std::string>& a, std::string* error) {
    int n = 1;
    if (a.empty() || a.size() > 2 || (a.size() == 2 && (!toInt(a[1], n) || n < 1 || n > 4)))
        return refuse(error, "act takes a zone ident and a choice number 1 to 4");
    return made<ActCommand>(a[0], n);
}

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
            walk.fail("no item is carried under the glass");
            return Progress::Failed;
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

std::unique_ptr<WalkCommand> makeUse(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "use takes a zone ident");
    return made<UseCommand>(a[0]);
}

// Three fingers down in one frame and up in the next: well within the
// overlay's 0.2 s window.
class ThreeFingerTapCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        if (down_) {
            walk.touchUp(kPoints[0]);
            for (int i = 1; i < 3; ++i) walk.otherTouchUp(i, kPoints[i]);
            return Progress::Done;
        }
        if (!steady_.held(Walkthrough::gameTakesInput())) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("the game took no input for three-finger-tap within " +
                          seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        if (!walk.canTouchDown(kPoints[0])) return Progress::Running;
        walk.touchDown(kPoints[0]);
        for (int i = 1; i < 3; ++i) walk.otherTouchDown(i, kPoints[i]);
        down_ = true;
        return Progress::Running;
    }

private:
    // Spread over the middle of the screen, clear of the menu's pull.
    static constexpr CGPoint kPoints[3] = {{180, 200}, {240, 180}, {300, 200}};
    Steady steady_;
    bool down_ = false;
};

std::unique_ptr<WalkCommand> makeThreeFingerTap(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "three-finger-tap takes nothing");
    return made<ThreeFingerTapCommand>();
}

// Once the exit overlay has zoomed out, presses and lifts on the named icon.
class TakeExitCommand : public WalkCommand {
public:
    explicit TakeExitCommand(std::string name) : name_(std::move(name)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk) ? Progress::Done : Progress::Running;
        InterfaceFinger* finger = fingerCursor();
        const bool ready = finger && finger->exitHotspotOverlayShown() && finger->exitHotspotReady();
        if (!steady_.held(ready && viewsTakeInput())) {
            if (walk.elapsed() > kOverlayLimit) {
                walk.fail("the exit overlay was not shown within " + seconds(kOverlayLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        const std::optional<CGPoint> icon = finger->exitHotspotIconLocation(name_);
        if (!icon) {
            walk.fail("the exit overlay shows no icon for " + name_);
            return Progress::Failed;
        }
        const CGPoint at = landscapeFromDrawing(*icon);
        gesture_.emplace(at, at, 0);
        return gesture_->step(walk) ? Progress::Done : Progress::Running;
    }

private:
    // The zoom-out takes well under this.
    static constexpr double kOverlayLimit = 5;
    std::string name_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

std::unique_ptr<WalkCommand> makeTakeExit(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "take-exit takes an exit hotspot name");
    return made<TakeExitCommand>(a[0]);
}

// Waits until the view takes a tap somewhere on the screen, then taps it there.
class TapViewCommand : public WalkCommand {
public:
    explicit TapViewCommand(int ident) : ident_(ident) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk) ? Progress::Done : Progress::Running;
        GameEngine* engine = GameEngine::instance();
        TEView* view = engine ? engine->viewWithIdent(ident_) : nullptr;
        std::optional<CGPoint> at;
        // A disabled view takes the touch but does nothing with it.
        if (view && view->enabled() && viewsTakeInput())
            at = findPoint([&](CGPoint p) { return tappableViewAt(p) == view; });
        if (!steady_.held(at.has_value())) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("view " + std::to_string(ident_) + (view ? " took no tap" : " did not come") +
                          " within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        gesture_.emplace(*at, *at, 0);
        return gesture_->step(walk) ? Progress::Done : Progress::Running;
    }

private:
    int ident_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

std::unique_ptr<WalkCommand> makeTapView(const std::vector<std::string>& a, std::string* error) {
    int ident = 0;
    if (a.size() != 1 || !toInt(a[0], ident)) return refuse(error, "tap-view takes a view ident");
    return made<TapViewCommand>(ident);
}

class IdleCommand : public WalkCommand {
public:
    explicit IdleCommand(double seconds) : seconds_(seconds) {}
    Progress step(Walkthrough& walk) override {
        return walk.elapsed() >= seconds_ ? Progress::Done : Progress::Running;
    }

private:
    double seconds_;
};

std::unique_ptr<WalkCommand> makeIdle(const std::vector<std::string>& a, std::string* error) {
    double s = 0;
    if (a.size() != 1 || !toSeconds(a[0], s)) return refuse(error, "idle takes S" + kSecondsRange);
    return made<IdleCommand>(s);
}

class SettleCommand : public WalkCommand {
public:
    explicit SettleCommand(double limit) : limit_(limit) {}
    Progress step(Walkthrough& walk) override {
        if (steady_.held(Walkthrough::gameTakesInput())) return Progress::Done;
        if (walk.elapsed() > limit_) {
            walk.fail("the game did not take input within " + seconds(limit_));
            return Progress::Failed;
        }
        return Progress::Running;
    }

private:
    double limit_;
    Steady steady_;
};

std::unique_ptr<WalkCommand> makeSettle(const std::vector<std::string>& a, std::string* error) {
    double s = Walkthrough::kSettleLimit;
    if (a.size() > 1 || (a.size() == 1 && !toSeconds(a[0], s))) return refuse(error, "settle takes S" + kSecondsRange);
    return made<SettleCommand>(s);
}

// Waits for a dialogue, then taps it on (the whole screen is its tap area)
// until it is over; with take, a line's highlighted word is tapped once it
// shows, and never otherwise.
class TalkCommand : public WalkCommand {
public:
    explicit TalkCommand(bool take) : take_(take) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) {
            if (gesture_->step(walk)) gesture_.reset();
            return Progress::Running;
        }
        if (walk.elapsed() > kTalkLimit) {
            walk.fail(std::string(seen_ ? "the dialogue did not end" : "no dialogue came") + " within " +
                      seconds(kTalkLimit));
            return Progress::Failed;
        }
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        auto* player = flow ? dynamic_cast<GameEngine_Dialog*>(flow->dialogEngine()) : nullptr;
        if (!player || !player->dialog()) {
            if (seen_) return Progress::Done;
            if (idle_.held(Walkthrough::gameTakesInput())) {
                walk.fail("no dialogue plays");
                return Progress::Failed;
            }
            return Progress::Running;
        }
        seen_ = true;
        if (!viewsTakeInput()) return Progress::Running;
        GameEngine* engine = GameEngine::instance();
        TEView* word = engine->viewWithIdent(GameEngine_Dialog::kViewGreenWord);
        const std::pair<const TEAction*, unsigned> line{player->currentAction(), player->currentDialogLine()};
        std::optional<CGPoint> at;
        if (take_ && word && taken_ != line) {
            at = findPoint([&](CGPoint p) { return viewAt(p) == word; });
            if (at) taken_ = line;
        }
        if (!at) {
            at = findPoint([&](CGPoint p) {
                TEView* v = viewAt(p);
                return !v || v->ident() == GameEngine_Dialog::kViewSkip;
            });
        }
        if (!at) return Progress::Running;
        gesture_.emplace(*at, *at, 0);
        if (gesture_->step(walk)) gesture_.reset();
        return Progress::Running;
    }

private:
    bool take_;
    bool seen_ = false;
    Steady idle_;
    std::optional<std::pair<const TEAction*, unsigned>> taken_;
    std::optional<Gesture> gesture_;
};

std::unique_ptr<WalkCommand> makeTalk(const std::vector<std::string>& a, std::string* error) {
    if (a.size() > 1 || (a.size() == 1 && a[0] != "take")) return refuse(error, "talk takes nothing or take");
    return made<TalkCommand>(a.size() == 1);
}

// Waits until an alert is up and answering, then taps the named button once.
class AlertCommand : public WalkCommand {
public:
    using Button = InterfaceAlertView::Button;
    AlertCommand(Button button, std::string word) : button_(button), word_(std::move(word)) {}

    Progress step(Walkthrough& walk) override {
        InterfaceAlertView* alert = InterfaceObjects::shared().alertView.get();
        if (lifted_) {
            // The tap is taken a frame or so after the lift; one that missed
            // would leave the walk waiting on a box nobody answered.
            if (!alert || !alert->answering()) return Progress::Done;
            if (walk.now() - lifted_.value() > kTakeLimit) {
                walk.fail("the alert took no tap on its " + word_ + " button");
                return Progress::Failed;
            }
            return Progress::Running;
        }
        if (gesture_) {
            if (gesture_->step(walk)) lifted_ = walk.now();
            return Progress::Running;
        }
        if (!steady_.held(alert && alert->answering())) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail(std::string(alert && alert->active() ? "the alert did not answer" : "no alert came") +
                          " within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        const std::optional<CGPoint> centre = alert->buttonCentre(button_);
        if (!centre) {
            walk.fail("the alert has no " + word_ + " button (it is a " +
                      (alert->type() == 0 ? "continue" : "yes/no") + " alert)");
            return Progress::Failed;
        }
        const CGPoint at = landscapeFromDrawing(*centre);
        gesture_.emplace(at, at, 0);
        if (gesture_->step(walk)) lifted_ = walk.now();
        return Progress::Running;
    }

private:
    static constexpr double kTakeLimit = 1;
    Button button_;
    std::string word_;
    Steady steady_;
    std::optional<Gesture> gesture_;
    std::optional<double> lifted_;
};

std::unique_ptr<WalkCommand> makeAlert(const std::vector<std::string>& a, std::string* error) {
    using Button = InterfaceAlertView::Button;
    static const std::pair<const char*, Button> words[] = {
        {"yes", Button::Yes}, {"no", Button::No}, {"continue", Button::Continue}};
    if (a.size() == 1)
        for (const auto& [word, button] : words)
            if (a[0] == word) return made<AlertCommand>(button, a[0]);
    return refuse(error, "alert takes yes, no or continue");
}

// ---------------------------------------------------------------- the choice dialogue

InterfaceDialog* choiceDialog() { return InterfaceObjects::shared().dialog.get(); }

// The centre of a view's rectangle, in drawing points (disabled and hidden
// views too: the keys are hit rectangles only).
CGPoint viewCentre(const TEView* view) {
    const CGRect r = InterfaceDialog::rectFromPosition(view->position(), view->getFrame(), {1, 1});
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// The panel is up and takes taps, with the list or the keyboard as asked.
bool dialogTakesTaps(bool keyboard) {
    const InterfaceDialog* d = choiceDialog();
    return d && d->choice() && d->interfaceShown() && viewsTakeInput() &&
           (keyboard ? d->keyboardInputAvailable() : !d->keyboardAvailable());
}

// Taps one view of the choice dialogue once the panel takes taps, then waits
// until `done` holds.
class DialogTapCommand : public WalkCommand {
public:
    DialogTapCommand(std::string what, bool keyboard, std::function<bool()> done)
        : what_(std::move(what)), keyboard_(keyboard), done_(std::move(done)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) {
            if (!lifted_) {
                if (gesture_->step(walk)) lifted_ = true;
                return Progress::Running;
            }
            if (done_()) return Progress::Done;
            return timedOut(walk, what_ + " led nowhere");
        }
        if (!steady_.held(dialogTakesTaps(keyboard_))) return timedOut(walk, "no choice dialogue took a tap");
        std::optional<int> ident = target(walk);
        if (!ident) return Progress::Failed;
        GameEngine* engine = GameEngine::instance();
        const TEView* view = engine ? engine->viewWithIdent(*ident) : nullptr;
        if (!view) {
            walk.fail("the choice dialogue shows no view " + std::to_string(*ident));
            return Progress::Failed;
        }
        const CGPoint at = landscapeFromDrawing(viewCentre(view));
        gesture_.emplace(at, at, 0);
        if (gesture_->step(walk)) lifted_ = true;
        return Progress::Running;
    }

protected:
    // The view to tap; none after a failure.
    virtual std::optional<int> target(Walkthrough& walk) = 0;

    Progress timedOut(Walkthrough& walk, const std::string& why) {
        if (walk.elapsed() <= Walkthrough::kSettleLimit) return Progress::Running;
        walk.fail(why + " within " + seconds(Walkthrough::kSettleLimit));
        return Progress::Failed;
    }

    std::string what_;
    bool keyboard_;
    std::function<bool()> done_;
    Steady steady_;
    std::optional<Gesture> gesture_;
    bool lifted_ = false;
};

class FixedDialogTap : public DialogTapCommand {
public:
    FixedDialogTap(int ident, std::string what, bool keyboard, std::function<bool()> done)
        : DialogTapCommand(std::move(what), keyboard, std::move(done)), ident_(ident) {}

private:
    std::optional<int> target(Walkthrough&) override { return ident_; }
    int ident_;
};

// Question N (from 1) of the list: scrolled into the panel, as a drag of the
// list would, then tapped. Done once the panel has gone.
class AskCommand : public DialogTapCommand {
public:
    explicit AskCommand(int row)
        : DialogTapCommand("question " + std::to_string(row), false,
                           [] { const InterfaceDialog* d = choiceDialog(); return !d || !d->interfaceShown(); }),
          row_(row) {}

private:
    std::optional<int> target(Walkthrough& walk) override {
        InterfaceDialog* d = choiceDialog();
        const size_t count = d->sentences().size();
        if (static_cast<size_t>(row_) > count) {
            walk.fail("the list holds " + std::to_string(count) + " questions, no question " + std::to_string(row_));
            return std::nullopt;
        }
        const int i = row_ - 1;
        GameEngine* engine = GameEngine::instance();
        if (TEView* scroll = engine->viewWithIdent(InterfaceDialog::kViewScroll)) {
            // Row i spans y = H - (50 + 34 i) - o downwards by 34; the panel
            // spans H - 267 to H - 47; the offset stays within [-e, 0].
            const float o = scroll->getSubviewsOffsetValue();
            const float e = d->scrollHeight() - InterfaceDialog::kPanelHeight;
            const float top = static_cast<float>(i) * InterfaceDialog::kRowHeight;
            const float wanted = std::clamp(std::clamp(o, -3 - top, 183 - top), -e, 0.0f);
            if (wanted != o) {
                scroll->initSubviewsOffsetWithDelta(wanted - o);
                d->refreshChoicesFromScroll(scroll);
            }
        }
        return InterfaceDialog::kViewRowFirst + i;
    }
    int row_;
};

std::unique_ptr<WalkCommand> makeAsk(const std::vector<std::string>& a, std::string* error) {
    int row = 0;
    if (a.size() != 1 || !toInt(a[0], row) || row < 1 || row > InterfaceDialog::kMaxRows)
        return refuse(error, "ask takes a question number, 1 to 20");
    return made<AskCommand>(row);
}

std::unique_ptr<WalkCommand> makeKeyboard(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "keyboard takes nothing");
    return made<FixedDialogTap>(InterfaceDialog::kViewToggle, "the keyboard button", false, [] {
        const InterfaceDialog* d = choiceDialog();
        return d && d->keyboardInputAvailable();
    });
}

std::unique_ptr<WalkCommand> makeLeaveDialog(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "leave-dialog takes nothing");
    // The leave button answers with the list or the keyboard shown.
    class Leave : public WalkCommand {
    public:
        Progress step(Walkthrough& walk) override {
            if (!tap_) {
                const InterfaceDialog* d = choiceDialog();
                tap_.emplace(InterfaceDialog::kViewLeave, "the leave button", d && d->keyboardAvailable(),
                             [] { const InterfaceDialog* c = choiceDialog(); return !c || !c->choice(); });
            }
            return tap_->step(walk);
        }

    private:
        std::optional<FixedDialogTap> tap_;
    };
    return made<Leave>();
}

// Each key of the word on the shown keyboard, then enter: a finger down and
// up on each key, the next once the word has taken the last.
class TypeCommand : public WalkCommand {
public:
    explicit TypeCommand(std::string word) : word_(std::move(word)) {}

    Progress step(Walkthrough& walk) override {
        InterfaceDialog* d = choiceDialog();
        if (gesture_) {
            if (!liftedAt_) {
                if (gesture_->step(walk)) liftedAt_ = walk.now();
                return Progress::Running;
            }
            const bool taken = next_ < word_.size() ? d && d->keyboardWord().size() == base_ + next_ + 1
                                                    : !d || !d->keyboardInputAvailable();
            if (!taken) {
                if (walk.now() - *liftedAt_ <= kKeyLimit) return Progress::Running;
                walk.fail(next_ < word_.size() ? std::string("the key ") + word_[next_] + " took no tap"
                                               : "enter took no tap");
                return Progress::Failed;
            }
            gesture_.reset();
            liftedAt_.reset();
            if (++next_ > word_.size()) return Progress::Done;
        }
        if (!steady_.held(dialogTakesTaps(true))) {
            if (walk.elapsed() <= Walkthrough::kSettleLimit) return Progress::Running;
            walk.fail("no keyboard took a key within " + seconds(Walkthrough::kSettleLimit));
            return Progress::Failed;
        }
        if (next_ == 0) base_ = d->keyboardWord().size();
        const int ident = next_ < word_.size()
                              ? InterfaceDialog::kViewKeyFirst +
                                    static_cast<int>(InterfaceDialog::kKeyCharacters.find(word_[next_]))
                              : InterfaceDialog::kViewKeyEnter;
        GameEngine* engine = GameEngine::instance();
        const TEView* key = engine ? engine->viewWithIdent(ident) : nullptr;
        if (!key) {
            walk.fail("the keyboard has no key " + std::to_string(ident));
            return Progress::Failed;
        }
        const CGPoint at = landscapeFromDrawing(viewCentre(key));
        gesture_.emplace(at, at, 0);
        if (gesture_->step(walk)) liftedAt_ = walk.now();
        return Progress::Running;
    }

private:
    static constexpr double kKeyLimit = 1;
    std::string word_;
    size_t next_ = 0;
    size_t base_ = 0;  // the word's length before the first key
    Steady steady_;
    std::optional<Gesture> gesture_;
    std::optional<double> liftedAt_;
};

std::unique_ptr<WalkCommand> makeType(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1 || a[0].empty() || a[0].size() > 32 ||
        a[0].find_first_not_of(InterfaceDialog::kKeyCharacters.substr(0, 36)) != std::string::npos)
        return refuse(error, "type takes a word of capitals and digits, at most 32");
    return made<TypeCommand>(a[0]);
}

// ---------------------------------------------------------------- the main menu

// How long the intro may take with its skips, and the menu to come.
constexpr double kIntroLimit = 90;

// Two taps at one point in four frames: the second lands well inside the
// tap-count window, so the game counts it as the second of a double tap.
class DoubleTap {
public:
    explicit DoubleTap(CGPoint at) : at_(at) {}
    // True once the second finger has lifted.
    bool step(Walkthrough& walk) {
        switch (phase_) {
            case 0:
                if (!walk.canTouchDown(at_)) return false;
                walk.touchDown(at_);
                break;
            case 2: walk.touchDown(at_); break;
            default: walk.touchUp(at_); break;
        }
        return ++phase_ == 4;
    }

private:
    CGPoint at_;
    int phase_ = 0;
};

// The first flag of the language page, which the first start shows before
// the intro (intro state 0).
constexpr int kFirstFlagView = 114;
constexpr unsigned kLanguageState = 0;

// Double-taps each phase of the intro away while it takes one, then waits
// until the root list takes the finger. The language page of the first start
// takes no double tap: its first flag is tapped once it takes the finger.
class SkipIntroCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        const WalkMainMenu& menu = walk.mainMenu();
        if (!menu.state || !menu.skippable || !menu.inputOpen) {
            walk.fail("the program reads no main menu");
            return Progress::Failed;
        }
        if (tap_) {
            if (tap_->step(walk)) tap_.reset();
            return Progress::Running;
        }
        if (flagTap_) {
            if (flagTap_->step(walk)) flagTap_.reset();
            return Progress::Running;
        }
        const std::optional<unsigned> state = menu.state();
        if (const std::optional<CGPoint> flag = state && *state == kLanguageState ? firstFlag() : std::nullopt;
            flagSteady_.held(flag.has_value()) && !walk.fingerDown()) {
            flagSteady_ = {};
            flagTap_.emplace(*flag, *flag, 0);
            if (flagTap_->step(walk)) flagTap_.reset();
            return Progress::Running;
        }
        if (steady_.held(state && *state >= 4 && menu.inputOpen())) return Progress::Done;
        if (walk.elapsed() > kIntroLimit) {
            walk.fail(std::string(state ? "the main menu's list took no finger" : "no main menu came") + " within " +
                      seconds(kIntroLimit));
            return Progress::Failed;
        }
        if (state && *state < 4 && menu.skippable() && !walk.fingerDown()) {
            tap_.emplace(CGPoint{kWidth / 2, kHeight / 2});
            if (tap_->step(walk)) tap_.reset();
        }
        return Progress::Running;
    }

private:
    // Where the first flag takes a tap, landscape; none while it does not.
    static std::optional<CGPoint> firstFlag() {
        GameEngine* engine = GameEngine::instance();
        TEView* view = engine ? engine->viewWithIdent(kFirstFlagView) : nullptr;
        if (!view || !view->enabled() || !viewsTakeInput()) return std::nullopt;
        return findPoint([&](CGPoint p) { return tappableViewAt(p) == view; });
    }

    Steady steady_;
    std::optional<DoubleTap> tap_;
    Steady flagSteady_;
    std::optional<Gesture> flagTap_;
};

std::unique_ptr<WalkCommand> makeSkipIntro(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "skip-intro takes nothing");
    return made<SkipIntroCommand>();
}

// Waits until a list of the main menu takes the finger, then taps the option
// where the menu says it lies; an option the list does not show fails.
class MenuOptionCommand : public WalkCommand {
public:
    explicit MenuOptionCommand(std::string key) : key_(std::move(key)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk) ? Progress::Done : Progress::Running;
        const WalkMainMenu& menu = walk.mainMenu();
        if (!menu.state || !menu.inputOpen || !menu.optionLocation) {
            walk.fail("the program reads no main menu");
            return Progress::Failed;
        }
        const std::optional<unsigned> state = menu.state();
        if (!steady_.held(state && *state >= 4 && menu.inputOpen())) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail(std::string(state ? "the main menu's list took no finger" : "no main menu came") +
                          " within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        const std::optional<CGPoint> at = menu.optionLocation(key_);
        if (!at || at->x < 0 || at->x > kWidth || at->y < 0 || at->y > kHeight) {
            walk.fail("the main menu shows no option " + key_);
            return Progress::Failed;
        }
        const CGPoint p = landscapeFromDrawing(*at);
        gesture_.emplace(p, p, 0);
        return gesture_->step(walk) ? Progress::Done : Progress::Running;
    }

private:
    std::string key_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

std::unique_ptr<WalkCommand> makeMenuOption(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "menu-option takes a menu key (MainMenuNew)");
    return made<MenuOptionCommand>(a[0]);
}

// The pull-down menu of the running game; null without one.
InterfaceMenu* pullDownMenu() { return InterfaceObjects::shared().menu.get(); }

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
        if (!menu || !menu->nodePullCatch() || !menu->nodePullCatch()->anchor()) {
            walk.fail("the game has no menu lever");
            return Progress::Failed;
        }
        if (gesture_) {
            if (!done_) done_ = gesture_->step(walk);
            if (!done_) return Progress::Running;
            // While open the scene takes no input; the menu's own buttons do.
            const bool over = open_ ? menu->currentMenu() != 1 && (menu->detectTouch() || dialoguePlays())
                                    : menu->closed() && Walkthrough::gameTakesInput();
            if (steady_.held(over)) return Progress::Done;
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail(std::string(open_ ? "the menu did not open" : "the menu did not close") + " within " +
                          seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        const bool ready = open_ ? menu->closed() && menu->detectTouch() && Walkthrough::gameTakesInput()
                                 : menu->currentMenu() != 1 && menu->detectTouch();
        if (!steady_.held(ready)) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail(std::string(open_ ? "the menu could not be pulled" : "the menu could not be closed") +
                          " within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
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

std::unique_ptr<WalkCommand> makePull(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "pull takes nothing");
    return made<MenuLeverCommand>(true);
}

std::unique_ptr<WalkCommand> makeCloseMenu(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "close-menu takes nothing");
    return made<MenuLeverCommand>(false);
}

// ---------------------------------------------------------------- the inventory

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
        if (!menu) {
            walk.fail("the game has no menu");
            return Progress::Failed;
        }
        if (!pull_ && menu->closed()) pull_.emplace(true);
        if (pull_ && !pulled_) {
            const Progress p = pull_->step(walk);
            if (p != Progress::Done) return p;
            pulled_ = true;
        }
        if (!pull_ && menu->currentMenu() != 2) {
            walk.fail("the menu is open on panel " + std::to_string(menu->currentMenu()) + ", not the inventory");
            return Progress::Failed;
        }
        if (steady_.held(inventoryTakesInput(*menu) || (menu->currentMenu() == 2 && dialoguePlays())))
            return Progress::Done;
        if (walk.elapsed() > Walkthrough::kSettleLimit) {
            walk.fail("the inventory did not show within " + seconds(Walkthrough::kSettleLimit));
            return Progress::Failed;
        }
        return Progress::Running;
    }

private:
    std::optional<MenuLeverCommand> pull_;
    bool pulled_ = false;
    Steady steady_;
};

std::unique_ptr<WalkCommand> makeOpenInventory(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "open-inventory takes nothing");
    return made<OpenInventoryCommand>();
}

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
        if (!menu) {
            walk.fail("the game has no menu");
            return Progress::Failed;
        }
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
                return waitFor(walk,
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
                use_.emplace(other_);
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

    Progress waitFor(Walkthrough& walk, bool now, const std::string& why) {
        if (steady_.held(now)) return Progress::Done;
        if (walk.now() - phaseStart_ > Walkthrough::kSettleLimit) {
            walk.fail(why + " within " + seconds(Walkthrough::kSettleLimit));
            return Progress::Failed;
        }
        return Progress::Running;
    }

    void enter(Walkthrough& walk, Phase phase) {
        phase_ = phase;
        phaseStart_ = walk.now();
        steady_ = Steady{};
    }

    Progress begin(Walkthrough& walk, InterfaceMenu& menu) {
        if (!steady_.held(inventoryTakesInput(menu))) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("the inventory took no input within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        const std::optional<CGPoint> at = inventorySlot(menu, item_);
        if (!at) {
            walk.fail("item " + item_ + " is not shown in the inventory");
            return Progress::Failed;
        }
        if (kind_ == Kind::Combine) {
            target_ = inventorySlot(menu, other_);
            if (!target_) {
                walk.fail("item " + other_ + " is not shown in the inventory");
                return Progress::Failed;
            }
        }
        from_ = landscapeFromDrawing(*at);
        if (!walk.canTouchDown(from_)) return Progress::Running;
        walk.touchDown(from_);
        enter(walk, kind_ == Kind::View ? Phase::Lift : Phase::Hold);
        return Progress::Running;
    }

    Progress hold(Walkthrough& walk, InterfaceMenu& menu) {
        if (!menu.inventoryDragItem()) {
            if (walk.now() - phaseStart_ <= kDragLimit) return Progress::Running;
            walk.fail("item " + item_ + " was not picked up within " + seconds(kDragLimit));
            return Progress::Failed;
        }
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
            walk.fail("\"UseInScene\" did not take " + item_);
            return Progress::Failed;
        }
        if (t < 1) return Progress::Running;
        InventoryItem* target = menu.inventoryHighlightedItem();
        if (!target || !target->mesh || target->mesh->name() != other_) {
            walk.fail(item_ + " was not carried over " + other_);
            return Progress::Failed;
        }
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
    std::optional<UseCommand> use_;
};

std::unique_ptr<WalkCommand> makeViewItem(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "view-item takes an item name");
    return made<InventoryItemCommand>(InventoryItemCommand::Kind::View, a[0], std::string());
}

std::unique_ptr<WalkCommand> makeCombine(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 2 || a[0] == a[1]) return refuse(error, "combine takes two different item names");
    return made<InventoryItemCommand>(InventoryItemCommand::Kind::Combine, a[0], a[1]);
}

std::unique_ptr<WalkCommand> makeUseItem(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 2) return refuse(error, "use-item takes an item name and a zone ident");
    return made<InventoryItemCommand>(InventoryItemCommand::Kind::Use, a[0], a[1]);
}

// With the menu open: the save panel's button unless that panel is shown,
// then a tap on the slot. A used slot's question is left to `alert`.
class SaveSlotCommand : public WalkCommand {
public:
    explicit SaveSlotCommand(int slot) : tap_(89 + slot) {}

    Progress step(Walkthrough& walk) override {
        InterfaceMenu* menu = pullDownMenu();
        if (!menu || menu->closed()) {
            walk.fail("save-slot needs the menu open (pull first)");
            return Progress::Failed;
        }
        if (menu->currentMenu() != 5) {
            if (!panelButton_) panelButton_.emplace(104);
            if (!panelDone_) {
                const Progress p = panelButton_->step(walk);
                if (p == Progress::Failed) return p;
                panelDone_ = p == Progress::Done;
            }
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("the save slots panel did not come within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        return tap_.step(walk);
    }

private:
    std::optional<TapViewCommand> panelButton_;
    bool panelDone_ = false;
    TapViewCommand tap_;
};

std::unique_ptr<WalkCommand> makeSaveSlot(const std::vector<std::string>& a, std::string* error) {
    int slot = 0;
    if (a.size() != 1 || !toInt(a[0], slot) || slot < 1 || slot > 6) return refuse(error, "save-slot takes a slot, 1 to 6");
    return made<SaveSlotCommand>(slot);
}

bool toFloats(const std::vector<std::string>& a, size_t first, size_t count, float* out);

// The 3D item view's gestures, from the middle of the menu's content area
// once panel 3 shows and takes touches: a slow drag by (DX, DY) screen
// points (0.9 degree a point, never a flick), or a tap.
class Item3dCommand : public WalkCommand {
public:
    Item3dCommand(CGPoint delta, bool tap) : delta_(delta), tap_(tap) {}
    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk) ? Progress::Done : Progress::Running;
        InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
        GameEngine* engine = GameEngine::instance();
        const bool ready = menu && engine && menu->currentMenu() == 3 && menu->buttonEnabled() &&
                           engine->userInteraction() == 0;
        if (!steady_.held(ready)) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("the 3D item view took no touch within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        const CGRect r = menu->item3dContentRect();
        const CGPoint centre =
            landscapeFromDrawing({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        const CGPoint from{centre.x - delta_.x / 2, centre.y - delta_.y / 2};
        const CGPoint to{centre.x + delta_.x / 2, centre.y + delta_.y / 2};
        // At most 4 points a frame, so that the lift starts no spin.
        const double length = std::hypot(delta_.x, delta_.y);
        gesture_.emplace(tap_ ? centre : from, tap_ ? centre : to, tap_ ? 0 : std::max(0.5, length / 240));
        return gesture_->step(walk) ? Progress::Done : Progress::Running;
    }

private:
    CGPoint delta_;
    bool tap_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

std::unique_ptr<WalkCommand> makeTurn(const std::vector<std::string>& a, std::string* error) {
    float v[2];
    if (a.size() != 2 || !toFloats(a, 0, 2, v) || std::fabs(v[0]) > 300 || std::fabs(v[1]) > 200)
        return refuse(error, "turn takes DX DY (at most 300 and 200 points)");
    return made<Item3dCommand>(CGPoint{v[0], v[1]}, false);
}

std::unique_ptr<WalkCommand> makeTapItem(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "tap-item takes nothing");
    return made<Item3dCommand>(CGPoint{0, 0}, true);
}

// ---- place-piece I: the torn message's piece dragged home, then turned
// upright with the ring, reading the live puzzle through the program's view
// of it. A piece covered by others first has the one on top carried aside.
class PlacePieceCommand : public WalkCommand {
public:
    explicit PlacePieceCommand(int index) : index_(index) {}
    Progress step(Walkthrough& walk) override {
        const WalkTornMessage& torn = walk.tornMessage();
        if (!torn.playing || !torn.piece || !torn.grabPoint) {
            walk.fail("no torn message to play");
            return Progress::Failed;
        }
        if (next_ < path_.size()) {
            follow(walk);
            return Progress::Running;
        }
        if (walk.elapsed() > kLimit) {
            walk.fail("piece " + std::to_string(index_) + " not placed within " + seconds(kLimit));
            return Progress::Failed;
        }
        GameEngine* engine = GameEngine::instance();
        const std::optional<WalkTornMessage::Piece> piece = torn.piece(index_);
        if (!piece) {
            walk.fail("the torn message has no piece " + std::to_string(index_));
            return Progress::Failed;
        }
        if (piece->placed) return Progress::Done;
        if (!steady_.held(torn.playing() && engine && engine->userInteraction() == 0)) return Progress::Running;
        if (!dragged_) {
            drag(walk, *piece, torn.grabPoint(index_));
            return Progress::Running;
        }
        if (!piece->ringOn) {
            // The ring comes onto the piece let go; once more if it went elsewhere.
            if (++ringWait_ > 60) dragged_ = false;
            return Progress::Running;
        }
        ringWait_ = 0;
        turn(*piece);
        return Progress::Running;
    }

private:
    static constexpr double kLimit = 30;
    static constexpr float kRingRadius = 92;

    void drag(Walkthrough&, const WalkTornMessage::Piece& piece, std::optional<CGPoint> grab) {
        path_.clear();
        next_ = 0;
        CGPoint from, to;
        if (grab) {
            from = *grab;
            to = {grab->x + piece.home.x - piece.at.x, grab->y + piece.home.y - piece.at.y};
            dragged_ = true;
        } else {
            // What lies on top of the piece goes to the free right side.
            from = piece.at;
            to = {440, 60 + 30.0f * static_cast<float>(parked_++ % 6)};
        }
        const int steps = 12;
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            path_.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    }
    // Round the ring by the piece's turn the other way, aiming the arc at the screen's middle.
    void turn(const WalkTornMessage::Piece& piece) {
        path_.clear();
        next_ = 0;
        float r = std::fmod(piece.rotation, 360.0f);
        if (r > 180) r -= 360;
        if (r <= -180) r += 360;
        const float toMiddle = std::atan2(160 - piece.at.y, 240 - piece.at.x) * 180 / static_cast<float>(M_PI);
        const float start = toMiddle - r / 2;
        const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(r) / 6)));
        // A finger going counter-clockwise turns the piece the other way.
        for (int i = 0; i <= steps; ++i) {
            const float a = (start + r * static_cast<float>(i) / steps) * static_cast<float>(M_PI) / 180;
            path_.push_back({piece.at.x + kRingRadius * std::cos(a), piece.at.y + kRingRadius * std::sin(a)});
        }
    }
    // One point a frame: down on the first, moves, up on the last.
    void follow(Walkthrough& walk) {
        const CGPoint p = landscapeFromDrawing(path_[next_]);
        if (next_ == 0) {
            if (!walk.canTouchDown(p)) return;
            walk.touchDown(p);
        } else if (next_ + 1 == path_.size()) {
            walk.touchMove(p);
            walk.touchUp(p);
        } else {
            walk.touchMove(p);
        }
        ++next_;
        if (next_ == path_.size()) steady_ = Steady{};
    }

    int index_;
    bool dragged_ = false;
    int ringWait_ = 0;
    int parked_ = 0;
    std::vector<CGPoint> path_;
    size_t next_ = 0;
    Steady steady_;
};

std::unique_ptr<WalkCommand> makePlacePiece(const std::vector<std::string>& a, std::string* error) {
    int index = -1;
    if (a.size() != 1 || !toInt(a[0], index) || index < 0 || index > 11)
        return refuse(error, "place-piece takes a piece number 0 to 11");
    return made<PlacePieceCommand>(index);
}

// A check made at once.
class CheckCommand : public WalkCommand {
public:
    using Check = std::optional<std::string> (*)(const std::string& a, const std::string& b, Walkthrough& walk);
    CheckCommand(Check check, std::string a, std::string b) : check_(check), a_(std::move(a)), b_(std::move(b)) {}
    Progress step(Walkthrough& walk) override {
        if (std::optional<std::string> why = check_(a_, b_, walk)) {
            walk.fail(*why);
            return Progress::Failed;
        }
        return Progress::Done;
    }

private:
    Check check_;
    std::string a_, b_;
};

std::optional<std::string> checkVariable(const std::string& name, const std::string& value, Walkthrough&) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    const std::string now = flow ? flow->variableValueString(name) : "";
    if (flow && now == value) return std::nullopt;
    return name + " is \"" + now + "\", not \"" + value + "\"";
}

std::optional<std::string> checkScene(const std::string& name, const std::string&, Walkthrough&) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    const std::string now = flow && flow->scene() ? flow->sceneName() : "";
    if (now == name) return std::nullopt;
    return "the scene is " + (now.empty() ? std::string("none") : now) + ", not " + name;
}

std::optional<std::string> checkFile(const std::string& name, const std::string&, Walkthrough&) {
    GameEngine* engine = GameEngine::instance();
    if (engine && engine->fileExists(name)) return std::nullopt;
    return "Documents holds no " + name;
}

std::optional<std::string> writeDump(const std::string& name, const std::string&, Walkthrough& walk) {
    Paths::makeDirectories(walk.dumpDir());
    const std::string path = Paths::join(walk.dumpDir(), name + ".png");
    const std::vector<uint8_t> picture = walk.backend().landscapePicture();
    if (Image::writePNGFile(path, picture.data(), screen::kLandscapeWidth, screen::kLandscapeHeight, false))
        return std::nullopt;
    return "cannot write " + path;
}

std::unique_ptr<WalkCommand> makeExpect(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 2) return refuse(error, "expect takes a variable and its value");
    return made<CheckCommand>(checkVariable, a[0], a[1]);
}

std::unique_ptr<WalkCommand> makeExpectScene(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "expect-scene takes a scene name");
    return made<CheckCommand>(checkScene, a[0], "");
}

std::unique_ptr<WalkCommand> makeExpectFile(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "expect-file takes a file name");
    return made<CheckCommand>(checkFile, a[0], "");
}

std::unique_ptr<WalkCommand> makeDump(const std::vector<std::string>& a, std::string* error) {
    // A plain name: dumps stay in the dump folder.
    if (a.size() != 1 || a[0].find('/') != std::string::npos || a[0] == "." || a[0] == "..")
        return refuse(error, "dump takes a file name without a folder");
    return made<CheckCommand>(writeDump, a[0], "");
}


// ---------------------------------------------------------------- puzzle gestures

// Fingers that each follow a path over t from 0 to 1 in S seconds: all come
// down together (once finger 0 can without a double tap), all move each
// frame and all lift at the ends of their paths. Finger 0 is the walk's;
// beside the walk's pressed finger, which stays where it is, the paths are
// fingers 1 and up instead (a pinch while the finger cursor holds it).
using FingerPath = std::function<CGPoint(float t)>;
constexpr double kClockSlack = 1e-7;

// The share of a gesture of `seconds` done at `now`, from 0; 1 for one of 0
// seconds. Summed clock steps may fall short of the length by a rounding.
double gestureFraction(double now, double start, double seconds) {
    return seconds > 0 ? (now - start + kClockSlack) / seconds : 1;
}

class PathGesture : public WalkCommand {
public:
    PathGesture(std::vector<FingerPath> paths, double seconds, bool beside = false)
        : paths_(std::move(paths)), seconds_(seconds), beside_(beside) {}

    Progress step(Walkthrough& walk) override {
        if (!down_) {
            if (walk.fingerDown() != beside_) {
                walk.fail(beside_ ? "no finger is down to pinch beside (press first)"
                                  : "a finger is already down (lift it first)");
                return Progress::Failed;
            }
            if (!beside_ && !walk.canTouchDown(paths_[0](0))) return Progress::Running;
            send(walk, ScriptEvent::Kind::TouchDown, 0);
            down_ = true;
            start_ = walk.now();
            return Progress::Running;
        }
        const double t = gestureFraction(walk.now(), start_, seconds_);
        send(walk, ScriptEvent::Kind::TouchMove, static_cast<float>(std::min(t, 1.0)));
        if (t < 1) return Progress::Running;
        send(walk, ScriptEvent::Kind::TouchUp, 1);
        return Progress::Done;
    }

private:
    void send(Walkthrough& walk, ScriptEvent::Kind kind, float t) {
        for (size_t i = 0; i < paths_.size(); ++i) {
            const int finger = static_cast<int>(i) + (beside_ ? 1 : 0);
            const CGPoint p = paths_[i](t);
            if (finger != Walkthrough::kFinger) walk.touchOther(kind, finger, p);
            else if (kind == ScriptEvent::Kind::TouchDown) walk.touchDown(p);
            else if (kind == ScriptEvent::Kind::TouchMove) walk.touchMove(p);
            else walk.touchUp(p);
        }
    }

    std::vector<FingerPath> paths_;
    double seconds_;
    bool beside_;
    bool down_ = false;
    double start_ = 0;
};

FingerPath still(CGPoint p) {
    return [p](float) { return p; };
}
FingerPath line(CGPoint from, CGPoint by) {
    return [from, by](float t) { return CGPoint{from.x + by.x * t, from.y + by.y * t}; };
}
// From the centre's right round by `degrees`; on the y-down screen a growing
// angle turns clockwise.
FingerPath arc(CGPoint centre, float radius, float degrees) {
    return [=](float t) {
        const double a = degrees * t * M_PI / 180;
        return CGPoint{centre.x + radius * static_cast<float>(std::cos(a)),
                       centre.y + radius * static_cast<float>(std::sin(a))};
    };
}

// Every point of the paths on the screen (sampled finely enough for a slide,
// an arc and a pinch).
bool onScreen(const std::vector<FingerPath>& paths) {
    constexpr int kSamples = 128;
    for (const FingerPath& path : paths)
        for (int i = 0; i <= kSamples; ++i) {
            const CGPoint p = path(static_cast<float>(i) / kSamples);
            if (!(p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight)) return false;
        }
    return true;
}

std::unique_ptr<WalkCommand> pathGesture(std::vector<FingerPath> paths, double s, std::string* error,
                                         const std::string& name, bool beside = false) {
    if (!onScreen(paths)) return refuse(error, name + " leaves the screen" + kPointRange);
    return made<PathGesture>(std::move(paths), s, beside);
}

bool toFloats(const std::vector<std::string>& a, size_t first, size_t count, float* out) {
    for (size_t i = 0; i < count; ++i)
        if (!toFloat(a[first + i], out[i])) return false;
    return true;
}

// Waits until the game takes input, then holds a finger on the zone of that
// localized name where the scene's hit test answers it. A zone that offers
// nothing to the hit test (a puzzle's touch area) is pressed inside its
// outline where no other zone answers.
class TouchZoneCommand : public WalkCommand {
public:
    TouchZoneCommand(std::string name, double seconds) : name_(std::move(name)), seconds_(seconds) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk);
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        TEScene* scene = flow ? flow->scene() : nullptr;
        if (!steady_.held(scene && Walkthrough::gameTakesInput())) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                walk.fail("the game took no input for touch-zone within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        std::vector<TEZone*> named;
        for (const Ref<TEZone>& z : scene->zones())
            if (z->localizedName() == name_ && !z->script()) named.push_back(z.get());
        if (named.empty()) {
            walk.fail("scene " + flow->sceneName() + " has no zone named " + name_);
            return Progress::Failed;
        }
        auto isNamed = [&](TEZone* z) { return std::find(named.begin(), named.end(), z) != named.end(); };
        std::optional<CGPoint> at =
            findPoint([&](CGPoint p) { return isNamed(scene->zoneUnderLocation(p)) && !viewAt(p); });
        if (!at) at = findPoint([&](CGPoint p) { return insideOutline(*scene, named, p) && !viewAt(p); });
        if (!at) {
            walk.fail("zone " + name_ + " is off screen");
            return Progress::Failed;
        }
        gesture_.emplace(std::vector<FingerPath>{still(*at)}, seconds_);
        return gesture_->step(walk);
    }

private:
    static bool insideOutline(TEScene& scene, const std::vector<TEZone*>& zones, CGPoint drawing) {
        if (scene.zoneUnderLocation(drawing)) return false;
        CGPoint p = drawing;
        if (TEAnchor* camera = scene.anchor()) {
            const CGAffineTransform t = camera->affineTransform();
            const float det = t.a * t.d - t.b * t.c;
            if (det == 0 || !std::isfinite(det)) return false;
            p = CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
        }
        for (TEZone* z : zones)
            if (z->containsPoint(p)) return true;
        return false;
    }

    std::string name_;
    double seconds_;
    Steady steady_;
    std::optional<PathGesture> gesture_;
};

std::unique_ptr<WalkCommand> makeTouchZone(const std::vector<std::string>& a, std::string* error) {
    double s = 0;
    if (a.empty() || a.size() > 2 || (a.size() == 2 && !toSeconds(a[1], s)))
        return refuse(error, "touch-zone takes a zone name and S" + kSecondsRange);
    return made<TouchZoneCommand>(a[0], s);
}

// The finger goes down and stays there for the commands that follow.
class PressCommand : public WalkCommand {
public:
    explicit PressCommand(CGPoint p) : p_(p) {}
    Progress step(Walkthrough& walk) override {
        if (walk.fingerDown()) {
            walk.fail("a finger is already down (lift it first)");
            return Progress::Failed;
        }
        if (!walk.canTouchDown(p_)) return Progress::Running;
        walk.touchDown(p_);
        return Progress::Done;
    }

private:
    CGPoint p_;
};

std::unique_ptr<WalkCommand> makePress(const std::vector<std::string>& a, std::string* error) {
    CGPoint p;
    if (a.size() != 2 || !toPoint(a[0], a[1], p)) return refuse(error, "press takes X Y" + kPointRange);
    return made<PressCommand>(p);
}

class LiftCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        if (!walk.fingerDown()) {
            walk.fail("no finger is down to lift");
            return Progress::Failed;
        }
        walk.touchUp(walk.fingerAt());
        return Progress::Done;
    }
};

std::unique_ptr<WalkCommand> makeLift(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "lift takes nothing");
    return made<LiftCommand>();
}

// The pressed finger slides in a line to `to` in `seconds`, a move each
// frame from the next, and stays down.
class MoveCommand : public WalkCommand {
public:
    MoveCommand(CGPoint to, double seconds) : to_(to), seconds_(seconds) {}
    Progress step(Walkthrough& walk) override {
        if (!started_) {
            if (!walk.fingerDown()) {
                walk.fail("no finger is down to move (press first)");
                return Progress::Failed;
            }
            from_ = walk.fingerAt();
            start_ = walk.now();
            started_ = true;
            return Progress::Running;
        }
        const double t = gestureFraction(walk.now(), start_, seconds_);
        walk.touchMove(line(from_, {to_.x - from_.x, to_.y - from_.y})(static_cast<float>(std::min(t, 1.0))));
        return t < 1 ? Progress::Running : Progress::Done;
    }

private:
    CGPoint to_, from_{0, 0};
    double seconds_;
    bool started_ = false;
    double start_ = 0;
};

std::unique_ptr<WalkCommand> makeMove(const std::vector<std::string>& a, std::string* error) {
    CGPoint p;
    double s = 0;
    if (a.size() != 3 || !toPoint(a[0], a[1], p) || !toSeconds(a[2], s))
        return refuse(error, "move takes X Y S" + kPointRange + kSecondsRange);
    return made<MoveCommand>(p, s);
}

class ShakeCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        walk.shake();
        return Progress::Done;
    }
};

std::unique_ptr<WalkCommand> makeShake(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "shake takes nothing");
    return made<ShakeCommand>();
}

std::unique_ptr<WalkCommand> makeSlide(const std::vector<std::string>& a, std::string* error) {
    float v[4];
    double s = 0;
    if (a.size() != 5 || !toFloats(a, 0, 4, v) || !toSeconds(a[4], s))
        return refuse(error, "slide takes X Y DX DY S" + kSecondsRange);
    return pathGesture({line({v[0], v[1]}, {v[2], v[3]})}, s, error, "slide");
}

std::unique_ptr<WalkCommand> makeCircle(const std::vector<std::string>& a, std::string* error) {
    float v[4];
    double s = 0;
    if (a.size() != 5 || !toFloats(a, 0, 4, v) || v[2] <= 0 || std::fabs(v[3]) > 3600 || !toSeconds(a[4], s))
        return refuse(error, "circle takes X Y R DEGREES S (R above 0, at most 3600 degrees either way)" +
                                 kSecondsRange);
    return pathGesture({arc({v[0], v[1]}, v[2], v[3])}, s, error, "circle");
}

std::unique_ptr<WalkCommand> makeDrag2(const std::vector<std::string>& a, std::string* error) {
    float v[6];
    double s = 0;
    if (a.size() != 7 || !toFloats(a, 0, 6, v) || !toSeconds(a[6], s))
        return refuse(error, "drag2 takes X0 Y0 X1 Y1 DX DY S" + kSecondsRange);
    return pathGesture({line({v[0], v[1]}, {v[4], v[5]}), line({v[2], v[3]}, {v[4], v[5]})}, s, error, "drag2");
}

// Each finger to its own end point, so two held things can be brought together.
std::unique_ptr<WalkCommand> makeDrag2To(const std::vector<std::string>& a, std::string* error) {
    float v[8];
    double s = 0;
    if (a.size() != 9 || !toFloats(a, 0, 8, v) || !toSeconds(a[8], s))
        return refuse(error, "drag2to takes X0 Y0 X1 Y1 TX0 TY0 TX1 TY1 S" + kSecondsRange);
    const CGPoint f0{v[0], v[1]}, f1{v[2], v[3]};
    return pathGesture({line(f0, {v[4] - f0.x, v[5] - f0.y}), line(f1, {v[6] - f1.x, v[7] - f1.y})}, s, error,
                       "drag2to");
}

// Two fingers level about (X, Y), D0 points apart, spread or closed to D1:
// "pinch", or with `beside` "pinch-beside", next to the pressed finger.
std::unique_ptr<WalkCommand> makePinchOf(const std::vector<std::string>& a, std::string* error, bool beside) {
    const std::string name = beside ? "pinch-beside" : "pinch";
    float v[4];
    double s = 0;
    if (a.size() != 5 || !toFloats(a, 0, 4, v) || v[2] < 0 || v[3] < 0 || !toSeconds(a[4], s))
        return refuse(error, name + " takes X Y D0 D1 S (distances not below 0)" + kSecondsRange);
    const CGPoint c{v[0], v[1]};
    const float from = v[2] / 2, to = v[3] / 2;
    return pathGesture({line({c.x - from, c.y}, {from - to, 0}), line({c.x + from, c.y}, {to - from, 0})}, s,
                       error, name, beside);
}

std::unique_ptr<WalkCommand> makePinch(const std::vector<std::string>& a, std::string* error) {
    return makePinchOf(a, error, false);
}

std::unique_ptr<WalkCommand> makePinchBeside(const std::vector<std::string>& a, std::string* error) {
    return makePinchOf(a, error, true);
}

// ---------------------------------------------------------------- the phone

// Presses on the phone as a player does: once the phone is on and at rest on
// the screen the command needs, a finger is put down and lifted where the
// root's transform shows the phone-frame point. The keys, tabs, home button,
// contacts and shutter are found in the phone frame; the buttons answer
// through the engine's view taps, the keys and contacts through the phone's
// own touches.
class PhoneCommand : public WalkCommand {
public:
    // The phone-frame point to press on the phone as it stands; none fails
    // the line with `why`.
    using Locate = std::function<std::optional<CGPoint>(InterfaceCellphone& phone, std::string& why)>;
    PhoneCommand(std::string what, std::optional<uint32_t> screen, Locate locate)
        : what_(std::move(what)), screen_(screen), locate_(std::move(locate)) {}

    Progress step(Walkthrough& walk) override {
        if (gesture_) return gesture_->step(walk) ? Progress::Done : Progress::Running;
        InterfaceCellphone* phone = InterfaceObjects::shared().cellphone.get();
        const bool atRest = phone && phone->state() == InterfaceCellphone::kStateOn &&
                            !phone->screenTransition().animating && viewsTakeInput() &&
                            (!screen_ || phone->currentScreen() == *screen_);
        if (!steady_.held(atRest)) {
            if (walk.elapsed() > Walkthrough::kSettleLimit) {
                std::string state = !phone || !phone->isSwitchedOn() ? "the phone is not out"
                                    : screen_ && phone->currentScreen() != *screen_
                                        ? "the phone shows screen " + std::to_string(phone->currentScreen()) +
                                              ", not " + std::to_string(*screen_)
                                        : "the phone took no input";
                walk.fail(what_ + ": " + state + " within " + seconds(Walkthrough::kSettleLimit));
                return Progress::Failed;
            }
            return Progress::Running;
        }
        std::string why;
        const std::optional<CGPoint> p = locate_(*phone, why);
        const std::optional<CGPoint> drawing = p ? drawingFromPhone(*phone, *p) : std::nullopt;
        if (!drawing) {
            walk.fail(what_ + ": " + (why.empty() ? "the phone is not on the screen" : why));
            return Progress::Failed;
        }
        const CGPoint at = landscapeFromDrawing(*drawing);
        gesture_.emplace(at, at, 0);
        return gesture_->step(walk) ? Progress::Done : Progress::Running;
    }

    // Where a phone-frame point shows: the inverse of the phone's touch mapping.
    static std::optional<CGPoint> drawingFromPhone(InterfaceCellphone& phone, CGPoint p) {
        TERenderNode* root = phone.rootNode();
        if (!root || !root->anchor()) return std::nullopt;
        const CGAffineTransform t = CGAffineTransformInvert(root->anchor()->affineTransform());
        const CGPoint d = CGPointApplyAffineTransform({320 - p.x, 480 - p.y}, t);
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || d.x < 0 || d.x > kWidth || d.y < 0 || d.y > kHeight)
            return std::nullopt;
        return d;
    }

private:
    std::string what_;
    std::optional<uint32_t> screen_;
    Locate locate_;
    Steady steady_;
    std::optional<Gesture> gesture_;
};

// The middle of a key of the keypad (1 to 9 in three rows from the top, then
// call, 0 and delete) in the phone frame.
CGPoint phoneKeyPoint(int column, int row) {
    return {64 + (static_cast<float>(column) + 0.5f) * 197 / 3, 97 + (static_cast<float>(row) + 0.5f) * 51};
}

std::unique_ptr<WalkCommand> makePhoneKey(const std::vector<std::string>& a, std::string* error) {
    const std::string usage = "phone-key takes a digit, call or delete";
    if (a.size() != 1) return refuse(error, usage);
    CGPoint p;
    if (a[0] == "call") p = phoneKeyPoint(0, 0);
    else if (a[0] == "delete") p = phoneKeyPoint(2, 0);
    else if (a[0].size() == 1 && a[0][0] == '0') p = phoneKeyPoint(1, 0);
    else if (a[0].size() == 1 && a[0][0] >= '1' && a[0][0] <= '9') {
        const int k = a[0][0] - '1';
        p = phoneKeyPoint(k % 3, 3 - k / 3);
    } else
        return refuse(error, usage);
    return made<PhoneCommand>("phone-key " + a[0], InterfaceCellphone::kScreenKeypad,
                              [p](InterfaceCellphone&, std::string&) { return std::optional<CGPoint>(p); });
}

std::unique_ptr<WalkCommand> makePhoneHome(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "phone-home takes nothing");
    return made<PhoneCommand>("phone-home", std::nullopt, [](InterfaceCellphone&, std::string&) {
        return std::optional<CGPoint>(CGPoint{140 + 21, 34 + 21});
    });
}

std::unique_ptr<WalkCommand> makePhoneTab(const std::vector<std::string>& a, std::string* error) {
    int n = 0;
    if (a.size() != 1 || !toInt(a[0], n) || n < 1 || n > 4)
        return refuse(error, "phone-tab takes 1 (keypad), 2 (messages), 3 (contacts) or 4 (camera)");
    const CGPoint p{64 + 49.25f * static_cast<float>(n - 1) + 24.5f, 84 + 23.5f};
    return made<PhoneCommand>("phone-tab " + a[0], InterfaceCellphone::kScreenHome,
                              [p](InterfaceCellphone&, std::string&) { return std::optional<CGPoint>(p); });
}

std::unique_ptr<WalkCommand> makePhoneContact(const std::vector<std::string>& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "phone-contact takes a contact name");
    const std::string name = a[0];
    return made<PhoneCommand>(
        "phone-contact " + name, InterfaceCellphone::kScreenContacts,
        [name](InterfaceCellphone& phone, std::string& why) -> std::optional<CGPoint> {
            // A row is 60 high from its node's position; a tap counts on the
            // part of it inside the list's window.
            const CGRect window = InterfaceCellphone::kContentRect;
            for (TERenderMesh* contact : phone.contactArray()) {
                if (!contact || contact->name() != "Contact" + name || !contact->anchor()) continue;
                const float bottom = std::max(contact->anchor()->position().y, window.origin.y);
                const float top = std::min(contact->anchor()->position().y + 60, window.origin.y + window.size.height);
                if (top - bottom < 4) {
                    why = "contact " + name + " is scrolled out of the list";
                    return std::nullopt;
                }
                return CGPoint{window.origin.x + window.size.width / 2, (bottom + top) / 2};
            }
            why = "the list holds no contact " + name;
            return std::nullopt;
        });
}

std::unique_ptr<WalkCommand> makePhoneShutter(const std::vector<std::string>& a, std::string* error) {
    if (!a.empty()) return refuse(error, "phone-shutter takes nothing");
    return made<PhoneCommand>("phone-shutter", InterfaceCellphone::kScreenCamera, [](InterfaceCellphone&, std::string&) {
        return std::optional<CGPoint>(CGPoint{136 + 24.5f, 111 + 24.5f});
    });
}

}  // namespace

// ---------------------------------------------------------------- the table

const std::vector<WalkCommandKind>& Walkthrough::commands() {
    static const std::vector<WalkCommandKind> table = {
        {"act", "act ZONE [N]", makeAct},
        {"use", "use ZONE", makeUse},
        {"three-finger-tap", "three-finger-tap", makeThreeFingerTap},
        {"take-exit", "take-exit NAME", makeTakeExit},
        {"tap", "tap X Y", makeTap},
        {"hold", "hold X Y S", makeHold},
        {"drag", "drag X0 Y0 X1 Y1 S", makeDrag},
        {"tap-view", "tap-view IDENT", makeTapView},
        {"idle", "idle S", makeIdle},
        {"talk", "talk [take]", makeTalk},
        {"alert", "alert yes|no|continue", makeAlert},
        {"ask", "ask N", makeAsk},
        {"keyboard", "keyboard", makeKeyboard},
        {"type", "type WORD", makeType},
        {"leave-dialog", "leave-dialog", makeLeaveDialog},
        {"skip-intro", "skip-intro", makeSkipIntro},
        {"menu-option", "menu-option KEY", makeMenuOption},
        {"pull", "pull", makePull},
        {"close-menu", "close-menu", makeCloseMenu},
        {"open-inventory", "open-inventory", makeOpenInventory},
        {"view-item", "view-item ITEM", makeViewItem},
        {"combine", "combine ITEM ITEM", makeCombine},
        {"use-item", "use-item ITEM ZONE", makeUseItem},
        {"save-slot", "save-slot N", makeSaveSlot},
        {"turn", "turn DX DY", makeTurn},
        {"tap-item", "tap-item", makeTapItem},
        {"place-piece", "place-piece I", makePlacePiece},
        {"settle", "settle [S]", makeSettle},
        {"expect", "expect VAR VALUE", makeExpect},
        {"expect-scene", "expect-scene NAME", makeExpectScene},
        {"expect-file", "expect-file NAME", makeExpectFile},
        {"dump", "dump NAME", makeDump},
        // Gestures for the puzzles.
        {"touch-zone", "touch-zone NAME [S]", makeTouchZone},
        {"press", "press X Y", makePress},
        {"lift", "lift", makeLift},
        {"move", "move X Y S", makeMove},
        {"pinch-beside", "pinch-beside X Y D0 D1 S", makePinchBeside},
        {"slide", "slide X Y DX DY S", makeSlide},
        {"circle", "circle X Y R DEGREES S", makeCircle},
        {"drag2", "drag2 X0 Y0 X1 Y1 DX DY S", makeDrag2},
        {"drag2to", "drag2to X0 Y0 X1 Y1 TX0 TY0 TX1 TY1 S", makeDrag2To},
        {"pinch", "pinch X Y D0 D1 S", makePinch},
        {"shake", "shake", makeShake},
        // The phone.
        {"phone-key", "phone-key 0-9|call|delete", makePhoneKey},
        {"phone-home", "phone-home", makePhoneHome},
        {"phone-tab", "phone-tab N", makePhoneTab},
        {"phone-contact", "phone-contact NAME", makePhoneContact},
        {"phone-shutter", "phone-shutter", makePhoneShutter},
    };
    return table;
}

// ---------------------------------------------------------------- reading

std::unique_ptr<Walkthrough> Walkthrough::parse(std::string_view text, std::string* error) {
    auto walk = std::unique_ptr<Walkthrough>(new Walkthrough);
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string name = w.front();
        w.erase(w.begin());
        const WalkCommandKind* kind = nullptr;
        for (const WalkCommandKind& k : commands())
            if (k.name == name) kind = &k;
        std::string why = "unknown command \"" + name + "\"";
        std::unique_ptr<WalkCommand> command = kind ? kind->make(w, &why) : nullptr;
        if (!command) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return nullptr;
        }
        walk->lines_.push_back({number, std::move(command)});
    }
    return walk;
}

std::unique_ptr<Walkthrough> Walkthrough::load(const std::string& path, std::string* error) {
    Data bytes = Data::mapFile(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    return parse(bytes.view(), error);
}

// ---------------------------------------------------------------- running

double Walkthrough::now() const { return backend_ ? backend_->clock().now() : 0; }

void Walkthrough::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    failure_ = "line " + std::to_string(currentLine()) + ": " + why;
}

void Walkthrough::eventsAfterFrame(long frame, HeadlessBackend& backend, std::vector<ScriptEvent>& events) {
    backend_ = &backend;
    frame_ = frame;
    events_ = &events;
    const size_t before = events.size();
    while (!failed_ && next_ < lines_.size()) {
        if (!started_) {
            started_ = true;
            commandStart_ = now();
        }
        const Progress progress = lines_[next_].command->step(*this);
        if (progress == Progress::Running) break;
        if (progress == Progress::Failed) {
            fail("failed");  // a command that named nothing
            std::fprintf(stderr, "walk: %s\n", failure_.c_str());
            backend.quit(2);
            break;
        }
        ++next_;
        started_ = false;
        // The next command's touches start in the next frame.
        if (events.size() != before) break;
    }
    if (finished() && !failed_) backend.quit(0);
    events_ = nullptr;
}

bool Walkthrough::gameTakesInput() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return viewsTakeInput() && flow && flow->gameUserInteraction();
}

bool Walkthrough::canTouchDown(CGPoint p) const {
    if (fingerDown_ || !lastTapAt_) return !fingerDown_;
    // Half a point more than the window, against rounding on the way to portrait.
    if (std::hypot(p.x - lastTapAt_->x, p.y - lastTapAt_->y) > TouchTracker::kMultiTapDistance + 0.5f) return true;
    return now() - lastTapTime_ > TouchTracker::kMultiTapSeconds + 1e-6;
}

void Walkthrough::push(ScriptEvent::Kind kind, CGPoint p, int finger) {
    if (!events_) return;
    ScriptEvent e;
    e.frame = frame_;
    e.kind = kind;
    e.finger = finger;
    e.x = p.x;
    e.y = p.y;
    e.line = currentLine();
    events_->push_back(e);
}

void Walkthrough::touchDown(CGPoint p) {
    push(ScriptEvent::Kind::TouchDown, p);
    fingerDown_ = true;
    downAt_ = p;
    fingerAt_ = p;
}

void Walkthrough::touchMove(CGPoint p) {
    push(ScriptEvent::Kind::TouchMove, p);
    fingerAt_ = p;
}

void Walkthrough::touchOther(ScriptEvent::Kind kind, int finger, CGPoint p) {
    if (finger != kFinger) push(kind, p, finger);
}

void Walkthrough::otherTouchDown(int finger, CGPoint p) { push(ScriptEvent::Kind::TouchDown, p, finger); }
void Walkthrough::otherTouchUp(int finger, CGPoint p) { push(ScriptEvent::Kind::TouchUp, p, finger); }
void Walkthrough::shake() { push(ScriptEvent::Kind::Shake, {}); }

void Walkthrough::touchUp(CGPoint p) {
    push(ScriptEvent::Kind::TouchUp, p);
    fingerDown_ = false;
    fingerAt_ = p;
    // A finger that lifts near where it came down was a tap, and counts for the next.
    if (std::hypot(p.x - downAt_.x, p.y - downAt_.y) <= TouchTracker::kMultiTapDistance) {
        lastTapAt_ = p;
        lastTapTime_ = now();
    }
}

CGPoint drawingFromLandscape(CGPoint p) { return {p.x, kHeight - p.y}; }
CGPoint landscapeFromDrawing(CGPoint p) { return {p.x, kHeight - p.y}; }
