#pragma once
// A backend sink for tests that notes each touch delivery under its phase
// ("began", "moved", "ended", "cancelled"); the other events are ignored
// unless a test overrides them.

#include "platform/Backend.h"

class TouchNotingSink : public BackendEvents {
public:
    void touchesBegan(const TouchSet& t, Event* e) override { note("began", t, e); }
    void touchesMoved(const TouchSet& t, Event* e) override { note("moved", t, e); }
    void touchesEnded(const TouchSet& t, Event* e) override { note("ended", t, e); }
    void touchesCancelled(const TouchSet& t, Event* e) override { note("cancelled", t, e); }
    void acceleration(double, double, double) override {}
    void lifecycle(LifecycleEvent) override {}
    void deviceOrientation(bool) override {}

protected:
    virtual void note(const char* phase, const TouchSet& touches, Event* event) = 0;
};
