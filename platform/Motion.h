#pragma once
// Motion: the accelerometer that delivers samples to its delegate at the
// interval asked, and vibration. Samples come from a source that a backend
// installs (SDL's sensor, the windowed backend's tilt and shake keys, the
// headless script); without one the device lies still, (0, 0, -1) g.

struct Acceleration {
    double x = 0, y = 0, z = -1;  // in g
    friend bool operator==(const Acceleration&, const Acceleration&) = default;
};

class AccelerationSource {
public:
    virtual ~AccelerationSource() = default;
    // The device's acceleration at `now` (platform clock seconds).
    virtual Acceleration currentAcceleration(double now) = 0;
};

// A source set by hand: a held value, and one-sample jolts on top of it.
class ManualAcceleration : public AccelerationSource {
public:
    void hold(const Acceleration& a) { held_ = a; }
    // The next sample read is `a`; the held value returns after it.
    void jolt(const Acceleration& a) {
        jolt_ = a;
        pending_ = true;
    }
    // A jolt far past the shake threshold.
    void shake() { jolt({3, 0, -1}); }
    Acceleration currentAcceleration(double) override {
        if (!pending_) return held_;
        pending_ = false;
        return jolt_;
    }

private:
    Acceleration held_;
    Acceleration jolt_;
    bool pending_ = false;
};

class Accelerometer;

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometer(Accelerometer* accelerometer, const Acceleration& acceleration) = 0;
};

class Accelerometer {
public:
    static Accelerometer& shared();

    // Seconds between samples, kept within [0.01, 1].
    void setUpdateInterval(double seconds);
    double updateInterval() const { return interval_; }
    // Not owned. Samples flow only while a delegate is set; a new delegate
    // gets its first sample at the next update.
    void setDelegate(AccelerometerDelegate* delegate);
    AccelerometerDelegate* delegate() const { return delegate_; }
    // Not owned; null: a still device.
    void setSource(AccelerationSource* source) { source_ = source; }
    AccelerationSource* source() const { return source_; }

    // Delivers the samples due by `now`, each read at its own time. A late
    // update catches up a few samples and then skips the rest.
    void update(double now);

private:
    AccelerometerDelegate* delegate_ = nullptr;
    AccelerationSource* source_ = nullptr;
    double interval_ = 0.1;
    double nextDue_ = -1;  // -1: at the next update
    double lastSample_ = -1;
};

// Where vibrations go: SDL's haptic rumble where present.
class VibrationSink {
public:
    virtual ~VibrationSink() = default;
    virtual void vibrate() = 0;
};

namespace Vibration {
// Not owned; null: a log line per vibration.
void setSink(VibrationSink* sink);
VibrationSink* sink();
void vibrate();
}  // namespace Vibration

// System sounds. The only one this platform has is the vibration.
constexpr unsigned kSystemSoundVibrate = 4095;
void playSystemSound(unsigned soundId);
