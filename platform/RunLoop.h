#pragma once
// The main run loop: repeating timers, a display-link stand-in that fires once
// per display refresh, and zero-delay performs for the next turn. It reads the
// absolute clock (platform/Clock.h) and fires whatever is due when it is run;
// the windowed backend runs it as time passes, the headless backend and the
// tests step an injected clock and run it after each step.
//
// Targets are not retained but weak: a source or perform whose target has
// died calls nothing and is dropped at the next turn.

#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/Object.h"

class RunLoop {
public:
    class Source : public Object {
    public:
        // Invalidated, or its target has died.
        bool isValid() const { return live(); }
        void invalidate() { valid_ = false; }

    protected:
        friend class RunLoop;
        Source(Object* target, SEL selector) : target_(target), selector_(selector) {}
        virtual double period() const = 0;
        bool live() const { return valid_ && !target_.expired(); }
        Weak<Object> target_;
        SEL selector_;
        // Fire times are origin + k periods, so that long runs do not drift.
        double origin_ = 0;
        long periods_ = 1;
        double fireTime_ = 0;
        bool valid_ = true;
        bool scheduled_ = false;
    };

    class Timer : public Source {
    public:
        double timeInterval() const { return interval_; }
        bool repeats() const { return repeats_; }

    private:
        friend class RunLoop;
        Timer(Object* target, SEL selector, double interval, bool repeats)
            : Source(target, selector), interval_(interval), repeats_(repeats) {}
        double period() const override { return interval_; }
        double interval_;
        bool repeats_;
    };

    class DisplayLink : public Source {
    public:
        // Number of display refreshes between two calls (at least 1).
        int frameInterval() const { return frameInterval_; }
        void setFrameInterval(int n) { frameInterval_ = n < 1 ? 1 : n; }
        // Starts the calls: the first comes one period after this.
        void addToRunLoop(RunLoop& loop);

    private:
        friend class RunLoop;
        DisplayLink(Object* target, SEL selector, double refresh)
            : Source(target, selector), refresh_(refresh) {}
        double period() const override { return refresh_ * frameInterval_; }
        double refresh_;
        int frameInterval_ = 1;
    };

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& main();

    // A timer that first fires one interval from now (and then every interval
    // when repeating; a late loop fires it once and skips the missed calls).
    Ref<Timer> scheduledTimer(double interval, Object* target, SEL selector, bool repeats);
    // A display link, or null when the machine has none (see setDisplayLinkAvailable).
    Ref<DisplayLink> displayLink(Object* target, SEL selector);
    bool displayLinkAvailable() const { return displayLinkAvailable_; }
    void setDisplayLinkAvailable(bool available) { displayLinkAvailable_ = available; }
    // Seconds between two display refreshes.
    double refreshInterval() const { return refresh_; }
    void setRefreshInterval(double seconds) { refresh_ = seconds > 0 ? seconds : refresh_; }

    // Runs target's selector on the next turn of the loop.
    void perform(Object* target, SEL selector);
    // Drops the pending performs of a target that is going away.
    void cancelPerforms(Object* target);

    // One turn: the pending performs, then every timer and link due at the
    // current clock time, each at most once, in the order they were scheduled.
    // Answers how many calls were made.
    int runOnce();
    // The earliest time at which something is due; nothing when idle.
    std::optional<double> nextFireTime() const;
    // Moves `clock` to each due time up to `end` and runs a turn there, then
    // leaves the clock at `end`.
    int runUntil(ManualClock& clock, double end);
    // Forgets every timer, link and pending perform.
    void reset();

    size_t scheduledCount() const;

private:
    void schedule(const Ref<Source>& source, double now);
    void prune();

    std::vector<Ref<Source>> sources_;
    std::vector<Callback> performs_;
    double refresh_ = 1.0 / 60.0;
    bool displayLinkAvailable_ = true;
};
