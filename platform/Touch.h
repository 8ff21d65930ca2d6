#pragma once
// Touches and touch events as the window layer delivers them. A Touch object
// stands for one finger for its whole gesture; its locations are points of the
// GL view's own portrait space (320 x 480, origin top-left of the portrait
// surface). The engine turns them into the landscape drawing space itself.

#include <vector>

#include "platform/Geometry.h"
#include "platform/Object.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch : public Object {
public:
    Touch(CGPoint location, double timestamp, int tapCount = 1)
        : location_(location), previous_(location), timestamp_(timestamp), tapCount_(tapCount) {}

    TouchPhase phase() const { return phase_; }
    CGPoint location() const { return location_; }
    CGPoint previousLocation() const { return previous_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }

    // The backend's updates; each keeps the former location as the previous
    // one, except a lift where the touch already is: that keeps the previous
    // location of its last move, so the last step is the last real movement.
    void moveTo(CGPoint location, double timestamp);
    void stay(double timestamp);
    void end(CGPoint location, double timestamp);
    void cancel(double timestamp);
    void setTapCount(int count) { tapCount_ = count; }

private:
    void change(TouchPhase phase, CGPoint location, double timestamp);

    TouchPhase phase_ = TouchPhase::Began;
    CGPoint location_;
    CGPoint previous_;
    double timestamp_;
    int tapCount_;
};

using TouchSet = std::vector<Ref<Touch>>;

bool touchSetContains(const TouchSet& set, const Touch* touch);

// One delivery: every touch currently on the screen (including the ones that
// end or are cancelled in this delivery). The changed ones are passed beside it.
class Event : public Object {
public:
    Event() = default;
    explicit Event(TouchSet all, double timestamp = 0) : all_(std::move(all)), timestamp_(timestamp) {}

    const TouchSet& allTouches() const { return all_; }
    void setAllTouches(TouchSet all) { all_ = std::move(all); }
    double timestamp() const { return timestamp_; }
    void setTimestamp(double t) { timestamp_ = t; }
    bool contains(const Touch* touch) const { return touchSetContains(all_, touch); }

private:
    TouchSet all_;
    double timestamp_ = 0;
};
