// Store links, the accelerometer for the puzzles that tilt and shake, and vibration.
#include "engine/GameEngine.h"
#include "engine/GameEngine_Services.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Url.h"

namespace {
// The backends hand their samples (sensor, tilt keys, script) to the
// application; the accelerometer reads the latest one unless a source of
// its own is installed.
class ApplicationAcceleration : public AccelerationSource {
public:
    Acceleration currentAcceleration(double) override {
        Application* app = Application::shared();
        return app ? app->acceleration() : Acceleration{};
    }
};
ApplicationAcceleration gApplicationAcceleration;
}  // namespace

void GameEngine::launchiTunes(const std::string& string, unsigned type) { StoreLinks::launch(string, type); }

std::optional<std::string> GameEngine::AppStoreIdFromAppName(std::string_view key) {
    return Store::identifierForProductKey(key);
}

bool GameEngine::accelerometerEnabled() const { return accelerometer_ && accelerometer_->enabled(); }

Acceleration GameEngine::accelerometerShake() const {
    return accelerometer_ ? accelerometer_->filter().shakeValue() : Acceleration{};
}

void GameEngine::startAccelerometer() {
    if (!accelerometer_ || accelerometer_->enabled()) return;
    accelerometer_->startAccelerometer();
    scheduleAccelerometerTimer();
}

void GameEngine::startAccelerometerShakeTarget(Object* target, SEL selector) {
    if (!accelerometer_) return;
    const bool wasEnabled = accelerometer_->enabled();
    accelerometer_->startAccelerometerShake(target, selector);
    if (!wasEnabled) scheduleAccelerometerTimer();
}

void GameEngine::stopAccelerometer() {
    if (accelerometerTimer_) accelerometerTimer_->invalidate();
    accelerometerTimer_.reset();
    if (accelerometer_) accelerometer_->stopAccelerometer();
}

void GameEngine::accelerometerRawValue(double out[3]) const {
    if (accelerometer_) {
        accelerometer_->accelerometerRawValue(out);
    } else {
        out[0] = out[1] = 0;
        out[2] = -1;
    }
}

void GameEngine::accelerometerValue(double out[3]) const {
    if (accelerometer_) {
        accelerometer_->accelerometerValue(out);
    } else {
        out[0] = out[1] = 0;
        out[2] = -1;
    }
}

// The samples arrive on the main run loop at the accelerometer's interval,
// whether or not the frame loop runs.
void GameEngine::scheduleAccelerometerTimer() {
    if (!Accelerometer::shared().source()) Accelerometer::shared().setSource(&gApplicationAcceleration);
    if (accelerometerTimer_) accelerometerTimer_->invalidate();
    const double interval = Accelerometer::shared().updateInterval();
    accelerometerTimer_ =
        RunLoop::main().scheduledTimer(interval, this, selector(&GameEngine::accelerometerUpdate), true);
}

void GameEngine::accelerometerUpdate() { Accelerometer::shared().update(Clock::absoluteTime()); }

void GameEngine::startVibration() { ::startVibration(); }
