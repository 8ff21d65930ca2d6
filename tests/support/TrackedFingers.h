#pragma once
// Fingers as a backend hands them to the game: each goes through the
// platform's touch tracker (tap counts, the event of every touch on the
// screen) and the tracker's deliveries reach the running GameEngine. Points
// are drawing-space points of the landscape-right screen, where the portrait
// location is (y, x).

#include <functional>
#include <map>
#include <utility>

#include "engine/GameEngine.h"
#include "platform/Backend.h"
#include "platform/Touch.h"

class TrackedFingers : public BackendEvents {
public:
    // `now` stamps the touches.
    explicit TrackedFingers(std::function<double()> now) : now_(std::move(now)) {}

    void down(int finger, CGPoint p) {
        const TouchTracker::Delivery d = tracker_.began({{finger, portrait(p)}}, now_());
        if (!d.changed.empty()) touches_[finger] = d.changed.front();
        TouchTracker::deliverBegan(*this, d);
    }
    void move(int finger, CGPoint p) { TouchTracker::deliverMoved(*this, tracker_.moved({{finger, portrait(p)}}, now_())); }
    void up(int finger, CGPoint p) {
        touches_.erase(finger);
        TouchTracker::deliverEnded(*this, tracker_.ended({{finger, portrait(p)}}, now_()));
    }
    void cancel(int finger) {
        touches_.erase(finger);
        TouchTracker::deliverCancelled(*this, tracker_.cancelled({finger}, now_()));
    }
    void tap(int finger, CGPoint p) {
        down(finger, p);
        up(finger, p);
    }
    // Every finger still down.
    void cancelAll() {
        touches_.clear();
        TouchTracker::deliverCancelled(*this, tracker_.cancelled({}, now_()));
    }
    bool isDown(int finger) const { return tracker_.isDown(finger); }
    // The touch of a finger that is down; null when it is up.
    Touch* touch(int finger) const {
        auto it = touches_.find(finger);
        return it == touches_.end() ? nullptr : it->second.get();
    }

    static CGPoint portrait(CGPoint p) { return {p.y, p.x}; }

    void touchesBegan(const TouchSet& t, Event* e) override {
        if (GameEngine* engine = GameEngine::instance()) engine->touchesBegan(t, e);
    }
    void touchesMoved(const TouchSet& t, Event* e) override {
        if (GameEngine* engine = GameEngine::instance()) engine->touchesMoved(t, e);
    }
    void touchesEnded(const TouchSet& t, Event* e) override {
        if (GameEngine* engine = GameEngine::instance()) engine->touchesEnded(t, e);
    }
    void touchesCancelled(const TouchSet& t, Event* e) override {
        if (GameEngine* engine = GameEngine::instance()) engine->touchesCancelled(t, e);
    }
    void acceleration(double, double, double) override {}
    void lifecycle(LifecycleEvent) override {}
    void deviceOrientation(bool) override {}

private:
    std::function<double()> now_;
    TouchTracker tracker_;
    std::map<int, Ref<Touch>> touches_;
};
