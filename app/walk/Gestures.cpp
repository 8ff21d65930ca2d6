// The gestures, and the commands that make them at given points: taps,
// holds, drags, a pressed finger, slides, circles, pinches, the three-finger
// tap and the shake.
#include "app/walk/Gestures.h"

#include <cmath>

#include "app/walk/Commands.h"
#include "app/walk/Screen.h"

namespace walk {

// Turns a command's words into touches and plays them out step by step on the walk's clock. The
// make functions check the words first and either refuse with a message or return a command that
// keeps its own progress between steps. Taps, holds and drags run through Gesture and slideStep,
// while slides, circles, pinches and two-finger drags are built as path functions, checked against
// the screen and played by PathGesture. Press, move and lift share nothing but the walk's own
// finger, so a press has to come first: move and lift fail with no finger down, and press fails
// with one.
bool slideStep(Walkthrough& walk, CGPoint from, CGPoint to, double t) {
    // The last move goes to `to` itself, not to an interpolated point, so a step that lands past
    // the end still lifts exactly there.
    if (t >= 1) {
        walk.touchMove(to);
        walk.touchUp(to);
        return true;
    }
    const float f = static_cast<float>(t);
    walk.touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    return false;
}

bool Gesture::step(Walkthrough& walk) {
    if (!down_) {
        // A refused touch-down leaves `down_` false, so the next step asks again. The clock is
        // read only after the touch, so this wait takes nothing off the gesture's length.
        if (!walk.canTouchDown(from_)) return false;
        walk.touchDown(from_);
        down_ = true;
        start_ = walk.now();
        return false;
    }
    // A length of 0 counts as finished, which avoids the division and lifts on the step after the
    // touch-down. With 0.5 seconds begun at 10.0, the step at 10.25 gives 0.5, the midpoint.
    return slideStep(walk, from_, to_, seconds_ > 0 ? (walk.now() - start_) / seconds_ : 1);
}

// Replaces whatever gesture `tap` held. The first step can only put the finger down or be refused,
// so the caller has to keep running `tap` on later steps until it is done.
Progress tapAt(std::optional<Gesture>& tap, Walkthrough& walk, CGPoint at) {
    tap.emplace(at, at, 0);
    return tap->run(walk);
}

// Phases 0 and 2 put the finger down, 1 and 3 lift it, one phase a step.
bool DoubleTap::step(Walkthrough& walk) {
    switch (phase_) {
        case 0:
            // Only the first touch asks, and phase 0 repeats until it is allowed. The second touch
            // skips the question because forming a double tap is its purpose.
            if (!walk.canTouchDown(at_)) return false;
            walk.touchDown(at_);
            break;
        case 2: walk.touchDown(at_); break;
        default: walk.touchUp(at_); break;
    }
    // The lift in phase 3 raises the count to 4 and returns true. The caller must drop the object
    // then, since a further step would fall to the default case and lift again.
    return ++phase_ == 4;
}

namespace {

// In seconds. If the steps of a 0.5 second gesture sum to 0.49999999, this carries the fraction
// past 1, so the gesture ends on that step and not one later.
constexpr double kClockSlack = 1e-7;

// The share of a gesture of `seconds` done at `now`, from 0; 1 for one of 0
// seconds. Summed clock steps may fall short of the length by a rounding.
double gestureFraction(double now, double start, double seconds) {
    // The result can exceed 1. Callers clamp it to place the finger and compare the unclamped
    // value to see the end.
    return seconds > 0 ? (now - start + kClockSlack) / seconds : 1;
}

// `by` is a shift, not an end point: from (10, 20) by (30, 0), t = 0.5 gives (25, 20).
FingerPath line(CGPoint from, CGPoint by) {
    return [from, by](float t) { return CGPoint{from.x + by.x * t, from.y + by.y * t}; };
}

// From the centre's right round by `degrees`; on the y-down screen a growing
// angle turns clockwise.
FingerPath arc(CGPoint centre, float radius, float degrees) {
    // Captured by value, because the path is called long after this function has returned. About
    // (240, 160) with radius 50 and 90 degrees it runs from (290, 160) to (240, 210).
    return [=](float t) {
        const double a = degrees * t * M_PI / 180;
        return CGPoint{centre.x + radius * static_cast<float>(std::cos(a)),
                       centre.y + radius * static_cast<float>(std::sin(a))};
    };
}

// Every point of the paths on the screen (sampled finely enough for a slide,
// an arc and a pinch).
bool onScreen(const std::vector<FingerPath>& paths) {
    // The loop takes 129 samples, so both t = 0 and t = 1 are tested.
    constexpr int kSamples = 128;
    for (const FingerPath& path : paths)
        for (int i = 0; i <= kSamples; ++i) {
            const CGPoint p = path(static_cast<float>(i) / kSamples);
            // Written as a negated "inside" test so that a NaN coordinate, which fails every
            // comparison, is refused too. The screen's edges count as inside.
            if (!(p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight)) return false;
        }
    return true;
}

std::unique_ptr<WalkCommand> pathGesture(std::vector<FingerPath> paths, double s, std::string* error,
                                         const std::string& name, bool beside = false) {
    // Checked before the paths are moved into the command, so a path found to leave the screen is
    // refused here and not halfway through the gesture.
    if (!onScreen(paths)) return refuse(error, name + " leaves the screen" + kPointRange);
    return made<PathGesture>(std::move(paths), s, beside);
}

// Serves tap, hold and drag alike: equal end points keep the finger in place, and 0 seconds makes
// it a tap.
class TouchCommand : public WalkCommand {
public:
    TouchCommand(CGPoint from, CGPoint to, double seconds) : gesture_(from, to, seconds) {}
    Progress step(Walkthrough& walk) override { return gesture_.run(walk); }

private:
    Gesture gesture_;
};

// Three fingers down in one frame and up in the next: well within the
// overlay's 0.2 s window.
class ThreeFingerTapCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        // Tested before the input checks, so fingers already down are lifted on the next step
        // whatever the game's input state has become.
        if (down_) {
            walk.touchUp(kPoints[0]);
            // Starts at 1 because point 0 belongs to the walk's own finger, which has its own
            // calls.
            for (int i = 1; i < 3; ++i) walk.otherTouchUp(i, kPoints[i]);
            return Progress::Done;
        }
        if (!steady_.held(Walkthrough::gameTakesInput()))
            return waiting(walk, "the game took no input for three-finger-tap");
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

// The finger goes down and stays there for the commands that follow.
class PressCommand : public WalkCommand {
public:
    explicit PressCommand(CGPoint p) : p_(p) {}
    Progress step(Walkthrough& walk) override {
        if (walk.fingerDown()) return failed(walk, "a finger is already down (lift it first)");
        if (!walk.canTouchDown(p_)) return Progress::Running;
        walk.touchDown(p_);
        // Done with the finger still down. Its position lives in the walk, where move and lift
        // read it.
        return Progress::Done;
    }

private:
    CGPoint p_;
};

class LiftCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        if (!walk.fingerDown()) return failed(walk, "no finger is down to lift");
        // Lifts where the finger is now, which after a move is not where it was pressed.
        walk.touchUp(walk.fingerAt());
        return Progress::Done;
    }
};

// The pressed finger slides in a line to `to` in `seconds`, a move each
// frame from the next, and stays down.
class MoveCommand : public WalkCommand {
public:
    MoveCommand(CGPoint to, double seconds) : to_(to), seconds_(seconds) {}
    Progress step(Walkthrough& walk) override {
        if (!started_) {
            if (!walk.fingerDown()) return failed(walk, "no finger is down to move (press first)");
            // Read on the first step, not when the command is made, because earlier commands
            // decide where the finger is by then.
            from_ = walk.fingerAt();
            start_ = walk.now();
            started_ = true;
            return Progress::Running;
        }
        const double t = gestureFraction(walk.now(), start_, seconds_);
        // Clamped so that the last move lands on `to` and not beyond it. Even a move of 0 seconds
        // takes two steps, one to note the start and one to move.
        walk.touchMove(line(from_, {to_.x - from_.x, to_.y - from_.y})(static_cast<float>(std::min(t, 1.0))));
        return t < 1 ? Progress::Running : Progress::Done;
    }

private:
    CGPoint to_, from_{0, 0};
    double seconds_;
    bool started_ = false;
    double start_ = 0;
};

class ShakeCommand : public WalkCommand {
public:
    Progress step(Walkthrough& walk) override {
        walk.shake();
        return Progress::Done;
    }
};

// Two fingers level about (X, Y), D0 points apart, spread or closed to D1:
// "pinch", or with `beside` "pinch-beside", next to the pressed finger.
std::unique_ptr<WalkCommand> makePinchOf(const Words& a, std::string* error, bool beside) {
    const std::string name = beside ? "pinch-beside" : "pinch";
    float v[4];
    double s = 0;
    // The order matters: `v` is filled by toFloats before the distances in it are compared.
    if (a.size() != 5 || !toFloats(a, 0, 4, v) || v[2] < 0 || v[3] < 0 || !toSeconds(a[4], s))
        return refuse(error, name + " takes X Y D0 D1 S (distances not below 0)" + kSecondsRange);
    const CGPoint c{v[0], v[1]};
    const float from = v[2] / 2, to = v[3] / 2;
    // Each finger shifts by half the change in distance. About (240, 160) from 100 to 40, they
    // start at x 190 and 290, shift by +30 and -30 and end at 220 and 260, 40 apart.
    return pathGesture({line({c.x - from, c.y}, {from - to, 0}), line({c.x + from, c.y}, {to - from, 0})}, s,
                       error, name, beside);
}

}  // namespace

Progress PathGesture::step(Walkthrough& walk) {
    if (!down_) {
        // One comparison covers both modes: a plain gesture needs the walk's finger up, one beside
        // it needs that finger down.
        if (walk.fingerDown() != beside_)
            return failed(walk, beside_ ? "no finger is down to pinch beside (press first)"
                                        : "a finger is already down (lift it first)");
        // Skipped when beside, since the walk's finger is already down and none of these paths
        // drives it.
        if (!beside_ && !walk.canTouchDown(paths_[0](0))) return Progress::Running;
        send(walk, ScriptEvent::Kind::TouchDown, 0);
        down_ = true;
        start_ = walk.now();
        return Progress::Running;
    }
    const double t = gestureFraction(walk.now(), start_, seconds_);
    send(walk, ScriptEvent::Kind::TouchMove, static_cast<float>(std::min(t, 1.0)));
    if (t < 1) return Progress::Running;
    // Sent in the same step as the final move, so the fingers reach their ends before they lift.
    send(walk, ScriptEvent::Kind::TouchUp, 1);
    return Progress::Done;
}

void PathGesture::send(Walkthrough& walk, ScriptEvent::Kind kind, float t) {
    for (size_t i = 0; i < paths_.size(); ++i) {
        // Beside the pressed finger the numbers shift by one, so path 0 drives finger 1 and the
        // walk's finger gets no event.
        const int finger = static_cast<int>(i) + (beside_ ? 1 : 0);
        const CGPoint p = paths_[i](t);
        if (finger != Walkthrough::kFinger) walk.touchOther(kind, finger, p);
        else if (kind == ScriptEvent::Kind::TouchDown) walk.touchDown(p);
        else if (kind == ScriptEvent::Kind::TouchMove) walk.touchMove(p);
        else walk.touchUp(p);
    }
}

// Ignores t, so a finger given this path stays in place while others move.
FingerPath still(CGPoint p) {
    return [p](float) { return p; };
}

std::unique_ptr<WalkCommand> makeTap(const Words& a, std::string* error) {
    CGPoint p;
    if (a.size() != 2 || !toPoint(a[0], a[1], p)) return refuse(error, "tap takes X Y" + kPointRange);
    return made<TouchCommand>(p, p, 0);
}

std::unique_ptr<WalkCommand> makeHold(const Words& a, std::string* error) {
    CGPoint p;
    double s = 0;
    if (a.size() != 3 || !toPoint(a[0], a[1], p) || !toSeconds(a[2], s))
        return refuse(error, "hold takes X Y S" + kPointRange + kSecondsRange);
    // The same point twice: the finger gets a move to where it already is on each step until `s`
    // has passed.
    return made<TouchCommand>(p, p, s);
}

std::unique_ptr<WalkCommand> makeDrag(const Words& a, std::string* error) {
    CGPoint from, to;
    double s = 0;
    if (a.size() != 5 || !toPoint(a[0], a[1], from) || !toPoint(a[2], a[3], to) || !toSeconds(a[4], s))
        return refuse(error, "drag takes X0 Y0 X1 Y1 S" + kPointRange + kSecondsRange);
    return made<TouchCommand>(from, to, s);
}

std::unique_ptr<WalkCommand> makeThreeFingerTap(const Words&, std::string*) { return made<ThreeFingerTapCommand>(); }

std::unique_ptr<WalkCommand> makePress(const Words& a, std::string* error) {
    CGPoint p;
    if (a.size() != 2 || !toPoint(a[0], a[1], p)) return refuse(error, "press takes X Y" + kPointRange);
    return made<PressCommand>(p);
}

std::unique_ptr<WalkCommand> makeLift(const Words&, std::string*) { return made<LiftCommand>(); }

std::unique_ptr<WalkCommand> makeMove(const Words& a, std::string* error) {
    CGPoint p;
    double s = 0;
    if (a.size() != 3 || !toPoint(a[0], a[1], p) || !toSeconds(a[2], s))
        return refuse(error, "move takes X Y S" + kPointRange + kSecondsRange);
    // Only the target is known here. Whether a finger is down, and where, is settled when the
    // command runs.
    return made<MoveCommand>(p, s);
}

std::unique_ptr<WalkCommand> makeShake(const Words&, std::string*) { return made<ShakeCommand>(); }

std::unique_ptr<WalkCommand> makeSlide(const Words& a, std::string* error) {
    float v[4];
    double s = 0;
    if (a.size() != 5 || !toFloats(a, 0, 4, v) || !toSeconds(a[4], s))
        return refuse(error, "slide takes X Y DX DY S" + kSecondsRange);
    // DX and DY are a shift, unlike drag's end point: 100 100 50 0 ends at (150, 100). The range
    // is checked on the whole path, so the words are read as plain numbers.
    return pathGesture({line({v[0], v[1]}, {v[2], v[3]})}, s, error, "slide");
}

std::unique_ptr<WalkCommand> makeCircle(const Words& a, std::string* error) {
    float v[4];
    double s = 0;
    // The sign of the degrees picks the direction, negative running anticlockwise, and 720 goes
    // round twice. `v` must be filled before R and the angle are tested.
    if (a.size() != 5 || !toFloats(a, 0, 4, v) || v[2] <= 0 || std::fabs(v[3]) > 3600 || !toSeconds(a[4], s))
        return refuse(error, "circle takes X Y R DEGREES S (R above 0, at most 3600 degrees either way)" +
                                 kSecondsRange);
    return pathGesture({arc({v[0], v[1]}, v[2], v[3])}, s, error, "circle");
}

std::unique_ptr<WalkCommand> makeDrag2(const Words& a, std::string* error) {
    float v[6];
    double s = 0;
    if (a.size() != 7 || !toFloats(a, 0, 6, v) || !toSeconds(a[6], s))
        return refuse(error, "drag2 takes X0 Y0 X1 Y1 DX DY S" + kSecondsRange);
    // Both fingers get the same shift, so the distance between them stays constant.
    return pathGesture({line({v[0], v[1]}, {v[4], v[5]}), line({v[2], v[3]}, {v[4], v[5]})}, s, error, "drag2");
}

// Each finger to its own end point, so two held things can be brought together.
std::unique_ptr<WalkCommand> makeDrag2To(const Words& a, std::string* error) {
    float v[8];
    double s = 0;
    if (a.size() != 9 || !toFloats(a, 0, 8, v) || !toSeconds(a[8], s))
        return refuse(error, "drag2to takes X0 Y0 X1 Y1 TX0 TY0 TX1 TY1 S" + kSecondsRange);
    const CGPoint f0{v[0], v[1]}, f1{v[2], v[3]};
    // line() wants shifts, so each start is taken off its target: a finger from (100, 50) to (160,
    // 50) gets (60, 0).
    return pathGesture({line(f0, {v[4] - f0.x, v[5] - f0.y}), line(f1, {v[6] - f1.x, v[7] - f1.y})}, s, error,
                       "drag2to");
}

std::unique_ptr<WalkCommand> makePinch(const Words& a, std::string* error) { return makePinchOf(a, error, false); }

std::unique_ptr<WalkCommand> makePinchBeside(const Words& a, std::string* error) {
    return makePinchOf(a, error, true);
}

}  // namespace walk
