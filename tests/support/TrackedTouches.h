#pragma once
// Touches as the platform's touch tracker makes them (tap counts, previous
// locations, one event holding every touch on the screen), for in-process
// tests that hand them on themselves. Points are the GL view's portrait
// points; a test keeps the Touch it got at the touch-down and names it again
// for its moves and its lift. Each call answers the tracker's delivery (no
// changed touches: nothing to hand on).

#include <map>

#include "platform/Backend.h"
#include "platform/Touch.h"

class TrackedTouches {
public:
    using Delivery = TouchTracker::Delivery;

    // A new finger comes down.
    Delivery down(CGPoint portrait, double time) {
        const int finger = next_++;
        Delivery d = tracker_.began({{finger, portrait}}, time);
        if (!d.changed.empty()) fingers_[d.changed.front().get()] = finger;
        return d;
    }
    Delivery move(const Touch* touch, CGPoint portrait, double time) {
        auto it = fingers_.find(touch);
        return it == fingers_.end() ? Delivery{} : tracker_.moved({{it->second, portrait}}, time);
    }
    Delivery up(const Touch* touch, CGPoint portrait, double time) {
        auto it = fingers_.find(touch);
        if (it == fingers_.end()) return {};
        const int finger = it->second;
        fingers_.erase(it);
        return tracker_.ended({{finger, portrait}}, time);
    }
    Delivery cancel(const Touch* touch, double time) {
        auto it = fingers_.find(touch);
        if (it == fingers_.end()) return {};
        const int finger = it->second;
        fingers_.erase(it);
        return tracker_.cancelled({finger}, time);
    }

private:
    TouchTracker tracker_;
    std::map<const Touch*, int> fingers_;
    int next_ = 0;
};
