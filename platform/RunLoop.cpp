#include "platform/RunLoop.h"

#include <algorithm>
#include <cmath>

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::DisplayLink::addToRunLoop(RunLoop& loop) {
    if (!scheduled_ && valid_) loop.schedule(Ref<Source>(this), Clock::absoluteTime());
}

void RunLoop::schedule(const Ref<Source>& source, double now) {
    source->origin_ = now;
    source->periods_ = 1;
    source->fireTime_ = now + source->period();
    source->scheduled_ = true;
    sources_.push_back(source);
}

Ref<RunLoop::Timer> RunLoop::scheduledTimer(double interval, Object* target, SEL selector, bool repeats) {
    // A zero or negative interval would fire forever within one turn.
    if (!(interval > 0)) interval = 0.0001;
    Ref<Timer> timer(new Timer(target, selector, interval, repeats));
    schedule(timer, Clock::absoluteTime());
    return timer;
}

Ref<RunLoop::DisplayLink> RunLoop::displayLink(Object* target, SEL selector) {
    if (!displayLinkAvailable_) return nullptr;
    return Ref<DisplayLink>(new DisplayLink(target, selector, refresh_));
}

void RunLoop::perform(Object* target, SEL selector) { performs_.push_back(Callback{target, selector}); }

void RunLoop::cancelPerforms(Object* target) {
    std::erase_if(performs_, [target](const Callback& c) { return c.target == target; });
}

void RunLoop::prune() {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [](const Ref<Source>& s) {
                                      if (s->target_.expired()) s->valid_ = false;
                                      return !s->valid_;
                                  }),
                   sources_.end());
}

int RunLoop::runOnce() {
    int calls = 0;
    std::vector<Callback> performs;
    performs.swap(performs_);
    for (const Callback& c : performs) {
        if (c.targetDied()) continue;
        c.perform();
        ++calls;
    }
    const double now = Clock::absoluteTime();
    prune();
    // Sources added by the callbacks wait for the next turn.
    std::vector<Ref<Source>> due;
    for (const Ref<Source>& s : sources_)
        if (s->fireTime_ <= now) due.push_back(s);
    for (const Ref<Source>& s : due) {
        if (!s->valid_ || s->target_.expired()) continue;
        const double period = s->period();
        auto* timer = dynamic_cast<Timer*>(s.get());
        if (timer && !timer->repeats_) {
            s->valid_ = false;
        } else {
            ++s->periods_;
            s->fireTime_ = s->origin_ + static_cast<double>(s->periods_) * period;
            if (s->fireTime_ <= now) {
                s->periods_ = static_cast<long>(std::floor((now - s->origin_) / period)) + 1;
                s->fireTime_ = s->origin_ + static_cast<double>(s->periods_) * period;
            }
        }
        performSelector(s->target_.get(), s->selector_);
        ++calls;
    }
    prune();
    return calls;
}

std::optional<double> RunLoop::nextFireTime() const {
    std::optional<double> next;
    if (std::any_of(performs_.begin(), performs_.end(), [](const Callback& c) { return !c.targetDied(); }))
        next = Clock::absoluteTime();
    for (const Ref<Source>& s : sources_)
        if (s->live() && (!next || s->fireTime_ < *next)) next = s->fireTime_;
    return next;
}

int RunLoop::runUntil(ManualClock& clock, double end) {
    int calls = 0;
    for (;;) {
        auto next = nextFireTime();
        if (!next || *next > end) break;
        if (*next > clock.now()) clock.set(*next);
        calls += runOnce();
    }
    clock.set(end);
    return calls;
}

void RunLoop::reset() {
    for (const Ref<Source>& s : sources_) s->valid_ = false;
    sources_.clear();
    performs_.clear();
}

size_t RunLoop::scheduledCount() const {
    return static_cast<size_t>(std::count_if(sources_.begin(), sources_.end(),
                                             [](const Ref<Source>& s) { return s->live(); }));
}
