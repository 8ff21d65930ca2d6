#pragma once
// Fingers as a backend hands them to the game: each goes through the
// platform's touch tracker (tap counts, the event of every touch on the
// screen) and the tracker's deliveries reach the running GameEngine. Points
// are drawing-space points of the landscape-right screen, where the portrait
// location is (y, x).

#include <functional>
#include <utility>

#include "engine/GameEngine.h"
#include "platform/Backend.h"
#include "platform/Touch.h"

class TrackedFingers : public BackendEvents {
public:
    // `now` stamps the touches.
    explicit TrackedFingers(std::function<double()> now) : now_(std::move(now)) {}

    void down(int finger, CGPoint p) { TouchTracker::deliverBegan(*this, tracker_.began({{finger, portrait(p)}}, now_())); }
    void move(int finger, CGPoint p) { TouchTracker::deliverMoved(*this, tracker_.moved({{finger, portrait(p)}}, now_())); }
    void up(int finger, CGPoint p) { TouchTracker::deliverEnded(*this, tracker_.ended({{finger, portrait(p)}}, now_())); }
    void tap(int finger, CGPoint p) {
        down(finger, p);
        up(finger, p);
    }
    // Every finger still down.
    void cancelAll() { TouchTracker::deliverCancelled(*this, tracker_.cancelled({}, now_())); }
    bool isDown(int finger) const { return tracker_.isDown(finger); }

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
};
