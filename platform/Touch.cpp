#include "platform/Touch.h"

#include <algorithm>

void Touch::change(TouchPhase phase, CGPoint location, double timestamp) {
    previous_ = location_;
    location_ = location;
    phase_ = phase;
    timestamp_ = timestamp;
}

void Touch::moveTo(CGPoint location, double timestamp) { change(TouchPhase::Moved, location, timestamp); }
void Touch::stay(double timestamp) { change(TouchPhase::Stationary, location_, timestamp); }
void Touch::end(CGPoint location, double timestamp) {
    if (location == location_) {
        phase_ = TouchPhase::Ended;
        timestamp_ = timestamp;
        return;
    }
    change(TouchPhase::Ended, location, timestamp);
}
void Touch::cancel(double timestamp) { change(TouchPhase::Cancelled, location_, timestamp); }

bool touchSetContains(const TouchSet& set, const Touch* touch) {
    return std::any_of(set.begin(), set.end(), [touch](const Ref<Touch>& t) { return t.get() == touch; });
}
