#pragma once
// The walkthrough's gestures (tap, hold, touch-zone, press and lift, slide,
// circle, drag2, pinch) as touch sequences on the fixed-step clock, for tests
// that drive a game in-process: frame 0 holds the touch-downs, each later
// frame the moves to where the fingers are then, the last one the moves to
// the ends and the lifts, as the walkthrough sends them (a finger that has
// not moved sends no move). Points are landscape
// screen points (480 x 320, origin top-left).
//
// A TouchPlayer hands a frame's touches to a GameEngine as the backend does
// (downs together, moves together, lifts together) and then runs the test's
// frame step, so "the scan stops in frame 120" reads as a frame number.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "engine/GameEngine.h"
#include "platform/Backend.h"
#include "platform/Geometry.h"
#include "platform/Touch.h"

namespace gestures {

enum class Phase { Down, Move, Up };

struct Step {
    Phase phase;
    int finger;
    CGPoint at;
};

// Index: frames since the touch-down.
using Sequence = std::vector<std::vector<Step>>;
using Path = std::function<CGPoint(float t)>;

inline constexpr double kFrame = 1.0 / 60.0;
// What the walkthrough allows the summed clock steps to fall short by.
inline constexpr double kClockSlack = 1e-7;

// The frames a gesture of `seconds` spans after its touch-down: the walk lifts
// in the first frame at which that much game time has passed (a tap in the
// next frame).
inline int framesFor(double seconds, double frame = kFrame) {
    if (seconds <= 0) return 1;
    return std::max(1, static_cast<int>(std::ceil((seconds - kClockSlack) / frame)));
}

// Fingers 0, 1, ... following their paths over `seconds`.
inline Sequence follow(const std::vector<Path>& paths, double seconds, double frame = kFrame) {
    const int n = framesFor(seconds, frame);
    Sequence seq(static_cast<size_t>(n) + 1);
    std::vector<CGPoint> at;
    for (size_t f = 0; f < paths.size(); ++f) {
        at.push_back(paths[f](0));
        seq[0].push_back({Phase::Down, static_cast<int>(f), at.back()});
    }
    // A finger that stays where it was sends no move, as on the backend.
    for (int i = 1; i <= n; ++i) {
        const float t = seconds > 0 ? std::min(1.0f, static_cast<float>(i * frame / seconds)) : 1.0f;
        for (size_t f = 0; f < paths.size(); ++f) {
            const CGPoint p = paths[f](i == n ? 1.0f : t);
            if (p == at[f]) continue;
            at[f] = p;
            seq[static_cast<size_t>(i)].push_back({Phase::Move, static_cast<int>(f), p});
        }
    }
    for (size_t f = 0; f < paths.size(); ++f) seq.back().push_back({Phase::Up, static_cast<int>(f), paths[f](1)});
    return seq;
}

inline Path still(CGPoint p) {
    return [p](float) { return p; };
}
inline Path line(CGPoint from, CGPoint by) {
    return [=](float t) { return CGPoint{from.x + by.x * t, from.y + by.y * t}; };
}
// From the centre's right; a growing angle turns clockwise on the y-down screen.
inline Path arc(CGPoint centre, float radius, float degrees) {
    return [=](float t) {
        const double a = degrees * t * M_PI / 180;
        return CGPoint{centre.x + radius * static_cast<float>(std::cos(a)),
                       centre.y + radius * static_cast<float>(std::sin(a))};
    };
}

inline Sequence tap(CGPoint p) { return follow({still(p)}, 0); }
inline Sequence hold(CGPoint p, double s, double frame = kFrame) { return follow({still(p)}, s, frame); }
inline Sequence slide(CGPoint p, CGPoint by, double s, double frame = kFrame) {
    return follow({line(p, by)}, s, frame);
}
inline Sequence circle(CGPoint centre, float radius, float degrees, double s, double frame = kFrame) {
    return follow({arc(centre, radius, degrees)}, s, frame);
}
inline Sequence drag2(CGPoint a, CGPoint b, CGPoint by, double s, double frame = kFrame) {
    return follow({line(a, by), line(b, by)}, s, frame);
}
// Two fingers level about the centre, `from` apart at first and `to` at the end.
inline Sequence pinch(CGPoint centre, float from, float to, double s, double frame = kFrame) {
    const float a = from / 2, b = to / 2;
    return follow({line({centre.x - a, centre.y}, {a - b, 0}), line({centre.x + a, centre.y}, {b - a, 0})}, s, frame);
}
inline Sequence press(CGPoint p, int finger = 0) { return {{{Phase::Down, finger, p}}}; }
inline Sequence lift(CGPoint p, int finger = 0) { return {{{Phase::Up, finger, p}}}; }

// Delivers sequences to an engine through the platform's touch tracker, as
// the backend does, one frame step after each frame's touches.
class TouchPlayer {
public:
    // `now` stamps the touches; `frame` runs one frame of the test's clock.
    TouchPlayer(GameEngine& engine, std::function<double()> now, std::function<void()> frame)
        : engine_(engine), now_(std::move(now)), frame_(std::move(frame)) {}

    // Landscape screen point -> the touch's portrait location, as the backend
    // hands it over (landscape right).
    static CGPoint portrait(CGPoint p) { return screen::portraitFromLandscape(p, false); }

    void deliver(const std::vector<Step>& steps) {
        std::vector<TouchTracker::FingerPoint> began, moved, ended;
        for (const Step& s : steps) {
            auto& into = s.phase == Phase::Down ? began : s.phase == Phase::Move ? moved : ended;
            into.push_back({s.finger, portrait(s.at)});
        }
        std::erase_if(began, [&](const TouchTracker::FingerPoint& f) { return tracker_.isDown(f.finger); });
        const double time = now_();
        const TouchTracker::Delivery down = tracker_.began(began, time);
        for (size_t i = 0; i < down.changed.size() && i < began.size(); ++i) fingers_[began[i].finger] = down.changed[i];
        send(down, &GameEngine::touchesBegan);
        send(tracker_.moved(moved, time), &GameEngine::touchesMoved);
        send(tracker_.ended(ended, time), &GameEngine::touchesEnded);
        for (const TouchTracker::FingerPoint& f : ended) fingers_.erase(f.finger);
    }

    // Each frame's touches, then a frame step; answers the frames run.
    int play(const Sequence& seq) {
        for (const auto& steps : seq) {
            deliver(steps);
            frame_();
        }
        return static_cast<int>(seq.size());
    }
    // Frames with no input.
    void idle(int frames) {
        for (int i = 0; i < frames; ++i) frame_();
    }
    Touch* finger(int n) const {
        auto it = fingers_.find(n);
        return it == fingers_.end() ? nullptr : it->second.get();
    }

private:
    void send(const TouchTracker::Delivery& d, void (GameEngine::*handler)(const TouchSet&, Event*)) {
        if (!d.changed.empty()) (engine_.*handler)(d.changed, d.event.get());
    }

    GameEngine& engine_;
    std::function<double()> now_;
    std::function<void()> frame_;
    TouchTracker tracker_;
    std::map<int, Ref<Touch>> fingers_;
};

}  // namespace gestures
