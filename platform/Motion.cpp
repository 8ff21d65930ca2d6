#include "platform/Motion.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kMaxCatchUp = 4;
VibrationSink* gVibrationSink = nullptr;
}  // namespace

Accelerometer& Accelerometer::shared() {
    static Accelerometer accelerometer;
    return accelerometer;
}

void Accelerometer::setUpdateInterval(double seconds) {
    if (!(seconds == seconds)) return;  // NaN
    interval_ = std::clamp(seconds, 0.01, 1.0);
    // Keep the rhythm: the next sample comes one new interval after the last.
    if (lastSample_ >= 0 && nextDue_ >= 0) nextDue_ = lastSample_ + interval_;
}

void Accelerometer::setDelegate(AccelerometerDelegate* delegate) {
    if (delegate == delegate_) return;
    delegate_ = delegate;
    nextDue_ = -1;
    lastSample_ = -1;
}

void Accelerometer::update(double now) {
    if (!delegate_) return;
    if (nextDue_ < 0) nextDue_ = now;
    for (int n = 0; n < kMaxCatchUp && nextDue_ <= now && delegate_; ++n) {
        double at = nextDue_;
        lastSample_ = at;
        nextDue_ = at + interval_;
        Acceleration a = source_ ? source_->currentAcceleration(at) : Acceleration{};
        delegate_->accelerometer(this, a);
    }
    if (nextDue_ >= 0 && nextDue_ <= now) nextDue_ = now + interval_;
}

namespace Vibration {
void setSink(VibrationSink* sink) { gVibrationSink = sink; }
VibrationSink* sink() { return gVibrationSink; }
void vibrate() {
    if (gVibrationSink) {
        gVibrationSink->vibrate();
    } else {
        std::fprintf(stderr, "Vibration: bzzz\n");
    }
}
}  // namespace Vibration

void playSystemSound(unsigned soundId) {
    if (soundId == kSystemSoundVibrate) {
        Vibration::vibrate();
    } else {
        std::fprintf(stderr, "System sound %u: not available\n", soundId);
    }
}
