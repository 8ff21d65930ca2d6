#pragma once
// The walk's touches on the fixed-step clock: a finger down, moved each
// frame and lifted; two taps that make a double tap; fingers that follow
// paths together.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/walk/Waits.h"

namespace walk {

// A frame of a finger sliding from `from` to `to`, the fraction t of the way
// there: a move, or at the end the last move and the lift. True once lifted.
bool slideStep(Walkthrough& walk, CGPoint from, CGPoint to, double t);

// One finger from `from` to `to` in `seconds`: down when no double tap can
// come of it, a move each frame, up at the end. A gesture of 0 seconds lifts
// in the frame after its touch-down.
class Gesture {
public:
    Gesture(CGPoint from, CGPoint to, double seconds) : from_(from), to_(to), seconds_(seconds) {}

    // True once the finger has lifted.
    bool step(Walkthrough& walk);
    // Done once the finger has lifted.
    Progress run(Walkthrough& walk) { return step(walk) ? Progress::Done : Progress::Running; }

private:
    CGPoint from_, to_;
    double seconds_;
    bool down_ = false;
    double start_ = 0;
};

// A tap at `at` (landscape) made into `tap` and begun: Done once lifted.
Progress tapAt(std::optional<Gesture>& tap, Walkthrough& walk, CGPoint at);

// Two taps at one point in four frames: the second lands well inside the
// tap-count window, so the game counts it as the second of a double tap.
class DoubleTap {
public:
    explicit DoubleTap(CGPoint at) : at_(at) {}
    // True once the second finger has lifted.
    bool step(Walkthrough& walk);

private:
    CGPoint at_;
    int phase_ = 0;
};

// Fingers that each follow a path over t from 0 to 1 in S seconds: all come
// down together (once finger 0 can without a double tap), all move each
// frame and all lift at the ends of their paths. Finger 0 is the walk's;
// beside the walk's pressed finger, which stays where it is, the paths are
// fingers 1 and up instead (a pinch while the finger cursor holds it).
using FingerPath = std::function<CGPoint(float t)>;

class PathGesture : public WalkCommand {
public:
    PathGesture(std::vector<FingerPath> paths, double seconds, bool beside = false)
        : paths_(std::move(paths)), seconds_(seconds), beside_(beside) {}

    Progress step(Walkthrough& walk) override;

private:
    void send(Walkthrough& walk, ScriptEvent::Kind kind, float t);

    std::vector<FingerPath> paths_;
    double seconds_;
    bool beside_;
    bool down_ = false;
    double start_ = 0;
};

FingerPath still(CGPoint p);

}  // namespace walk
