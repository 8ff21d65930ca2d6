#pragma once
// The absolute clock (seconds as double) that the frame loop and load-time
// diagnostics read. Tests and the headless backend install their own source.

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual double now() = 0;
};

// A clock that moves only when told to.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(double start = 1000.0) : time_(start) {}
    double now() override { return time_; }
    void set(double t) { time_ = t; }
    void advance(double dt) { time_ += dt; }

private:
    double time_;
};

namespace Clock {
// Seconds from an arbitrary fixed origin; monotonic unless a source is installed.
double absoluteTime();
// Installs a source (not owned); null restores the monotonic clock.
void setSource(ClockSource* source);
ClockSource* source();
}  // namespace Clock
