#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/GameEngine_Services.h"
#include "engine/Utility.h"
#include "platform/Settings.h"

namespace {

const Acceleration kStill{0, 0, -1};

TEST(AccelerometerFilter, ShakeDetectionOnSampleSequences) {
    struct {
        const char* name;
        std::vector<Acceleration> samples;
        std::vector<bool> shakes;
    } cases[] = {
        {"still device", std::vector<Acceleration>(50, kStill), std::vector<bool>(50, false)},
        {"one violent sample", {kStill, {3, 0, -1}, kStill, kStill}, {false, true, false, false}},
        // The shake low-pass follows a sustained jolt, so only the first few count.
        {"several in a row", std::vector<Acceleration>(6, {3, 0, -1}), {true, true, true, false, false, false}},
        {"back and forth", {{3, 0, -1}, {-3, 0, -1}, {3, 0, -1}, {-3, 0, -1}}, {true, true, true, true}},
        {"just under the threshold", {{2.2, 0, -1}}, {false}},  // 0.9 x 2.2 = 1.98 g
        {"just over it", {{0, 2.3, -1}}, {true}},               // 0.9 x 2.3 = 2.07 g
        {"on the z axis", {{0, 0, 1.4}}, {true}},               // 0.9 x 2.4 = 2.16 g
        {"tilted slowly", {{0, 0.5, -1}, {0, 1, -1}, {0, 1, -0.5}, {0, 1, 0}}, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        AccelerometerFilter f;
        std::vector<bool> got;
        for (const Acceleration& a : c.samples) got.push_back(f.sample(a, true));
        EXPECT_EQ(got, c.shakes) << c.name;
    }
}

TEST(AccelerometerFilter, LowPassValuesAndTheShakeValueOnlyWhileWatched) {
    AccelerometerFilter f;
    const Acceleration a{0.5, -0.25, -0.75};
    for (int n = 1; n <= 20; ++n) {
        EXPECT_FALSE(f.sample(a, false));
        // From v0 towards a constant sample: a + (v0 - a) 0.9^n.
        double k = std::pow(0.9, n);
        EXPECT_NEAR(f.value().x, 0.5 + (0 - 0.5) * k, 1e-12);
        EXPECT_NEAR(f.value().y, -0.25 + (0 + 0.25) * k, 1e-12);
        EXPECT_NEAR(f.value().z, -0.75 + (-1 + 0.75) * k, 1e-12);
        EXPECT_EQ(f.raw(), a);
    }
    EXPECT_EQ(f.shakeValue(), kStill) << "not watched, not moved";
    EXPECT_FALSE(f.sample({9, 9, 9}, false)) << "no shakes while not watched";
    f.sample(a, true);
    EXPECT_NEAR(f.shakeValue().x, 0.05, 1e-12);
    f.reset();
    EXPECT_EQ(f.raw(), kStill);
    EXPECT_EQ(f.value(), kStill);
    EXPECT_EQ(f.shakeValue(), kStill);
}

class Puzzle : public Object {
public:
    void shaken() {}
    void other() {}
};

std::vector<Callback>* gRequests = nullptr;
void recordRequest(Object* target, SEL selector) { gRequests->push_back({target, selector}); }

class AccelerometerServiceTest : public testing::Test {
protected:
    void SetUp() override {
        gRequests = &requests_;
        Utility::setNextFrameHandler(&recordRequest);
        device_.setSource(&source_);
    }
    void TearDown() override {
        Utility::setNextFrameHandler(nullptr);
        gRequests = nullptr;
    }
    // One second of frames at 60 per second.
    void runFrames(int frames) {
        for (int i = 0; i < frames; ++i) device_.update(now_ += 1.0 / 60);
    }

    Accelerometer device_;
    ManualAcceleration source_;
    std::vector<Callback> requests_;
    double now_ = 100;
};

TEST_F(AccelerometerServiceTest, IntervalsWhenShakeDetectionStartsOnARunningAccelerometer) {
    auto p = makeRef<Puzzle>();
    const double plain = 1.0 / 30, shake = 0.04;
    struct Step {
        enum { Start, Shake, Stop } what;
        double interval;  // afterwards, 0: not running
        bool callback;
    };
    struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"shakes on a running accelerometer keep 1/30 s",
         {{Step::Start, plain, false}, {Step::Shake, plain, true}, {Step::Stop, 0, false}}},
        {"shakes alone sample every 0.04 s", {{Step::Shake, shake, true}, {Step::Start, shake, true}}},
        {"after a stop the plain interval returns",
         {{Step::Shake, shake, true}, {Step::Stop, 0, false}, {Step::Start, plain, false}}},
        {"starting twice changes nothing", {{Step::Start, plain, false}, {Step::Start, plain, false}}},
    };
    for (const auto& c : cases) {
        AccelerometerService service(device_);
        for (const Step& s : c.steps) {
            if (s.what == Step::Start) service.startAccelerometer();
            if (s.what == Step::Shake) service.startAccelerometerShake(p.get(), selector(&Puzzle::shaken));
            if (s.what == Step::Stop) service.stopAccelerometer();
            EXPECT_EQ(service.enabled(), s.interval > 0) << c.name;
            EXPECT_EQ(device_.delegate(), s.interval > 0 ? &service : nullptr) << c.name;
            if (s.interval > 0) {
                EXPECT_NEAR(device_.updateInterval(), s.interval, 1e-12) << c.name;
            }
            EXPECT_EQ(service.shakeCallback().isSet(), s.callback) << c.name;
        }
    }
}

TEST_F(AccelerometerServiceTest, ShakeCallbackIsReplacedOrClearedOnARunningAccelerometer) {
    auto p = makeRef<Puzzle>();
    AccelerometerService service(device_);
    service.startAccelerometerShake(p.get(), selector(&Puzzle::shaken));
    service.startAccelerometerShake(p.get(), selector(&Puzzle::other));
    EXPECT_EQ(service.shakeCallback(), (Callback{p.get(), selector(&Puzzle::other)}));
    EXPECT_NEAR(device_.updateInterval(), 0.04, 1e-12);
    service.startAccelerometerShake(nullptr, selector(&Puzzle::other));
    EXPECT_FALSE(service.shakeCallback().isSet());
    source_.shake();
    runFrames(5);
    EXPECT_TRUE(requests_.empty()) << "no callback, no request";
}

TEST_F(AccelerometerServiceTest, AShakeRequestsTheCallbackForTheNextFrame) {
    auto p = makeRef<Puzzle>();
    AccelerometerService service(device_);
    service.startAccelerometerShake(p.get(), selector(&Puzzle::shaken));
    runFrames(60);
    EXPECT_TRUE(requests_.empty()) << "a still device";
    source_.shake();
    runFrames(60);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0], (Callback{p.get(), selector(&Puzzle::shaken)}));

    // A plain accelerometer filters but never asks for anything.
    service.stopAccelerometer();
    service.startAccelerometer();
    source_.shake();
    runFrames(10);
    EXPECT_EQ(requests_.size(), 1u);
    double raw[3], value[3];
    service.accelerometerRawValue(raw);
    service.accelerometerValue(value);
    EXPECT_EQ(raw[2], -1);
    EXPECT_GT(value[0], 0) << "the jolt is in the low-pass value";
}

TEST_F(AccelerometerServiceTest, StoppingResetsTheVectors) {
    AccelerometerService service(device_);
    service.startAccelerometer();
    source_.hold({0.2, 0.4, -0.8});
    runFrames(30);
    double raw[3], value[3];
    service.accelerometerRawValue(raw);
    EXPECT_EQ(raw[0], 0.2);
    service.stopAccelerometer();
    service.accelerometerRawValue(raw);
    service.accelerometerValue(value);
    for (const double* v : {raw, value}) {
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[1], 0);
        EXPECT_EQ(v[2], -1);
    }
    runFrames(30);
    service.accelerometerRawValue(raw);
    EXPECT_EQ(raw[0], 0) << "no samples after stop";
}

// Records when each sample was read.
class TimedSource : public AccelerationSource {
public:
    std::vector<double> times;
    Acceleration currentAcceleration(double now) override {
        times.push_back(now);
        return {};
    }
};

class CountingDelegate : public AccelerometerDelegate {
public:
    int samples = 0;
    void accelerometer(Accelerometer*, const Acceleration&) override { ++samples; }
};

TEST(Accelerometer, SamplesAtTheAskedIntervalAndCatchesUpOnlyALittle) {
    for (double interval : {1.0 / 30, 0.04, 0.1}) {
        Accelerometer device;
        TimedSource source;
        CountingDelegate delegate;
        device.setSource(&source);
        device.setUpdateInterval(interval);
        double now = 10;
        device.update(now);
        EXPECT_EQ(delegate.samples, 0) << "no delegate, no samples";
        device.setDelegate(&delegate);
        for (int i = 0; i < 60; ++i) device.update(now += 1.0 / 60);
        ASSERT_EQ(delegate.samples, static_cast<int>(std::floor(59.0 / 60 / interval + 1e-9)) + 1) << interval;
        for (size_t i = 1; i < source.times.size(); ++i) {
            EXPECT_NEAR(source.times[i] - source.times[i - 1], interval, 1e-9);
        }
        // A frame that took a whole second: a few late samples, then the rhythm again.
        int before = delegate.samples;
        device.update(now += 1.0);
        EXPECT_EQ(delegate.samples - before, 4);
        before = delegate.samples;
        device.update(now += interval);
        EXPECT_EQ(delegate.samples - before, 1);
    }
}

TEST(Accelerometer, IntervalStaysWithinLimitsAndAStillDeviceLiesFlat) {
    Accelerometer device;
    struct {
        double asked, kept;
    } cases[] = {{0, 0.01}, {-1, 0.01}, {0.005, 0.01}, {0.5, 0.5}, {7, 1}};
    for (const auto& c : cases) {
        device.setUpdateInterval(c.asked);
        EXPECT_EQ(device.updateInterval(), c.kept) << c.asked;
    }
    struct Last : AccelerometerDelegate {
        Acceleration a{5, 5, 5};
        void accelerometer(Accelerometer*, const Acceleration& s) override { a = s; }
    } last;
    device.setDelegate(&last);
    device.update(1);
    EXPECT_EQ(last.a, kStill);
}

class Buzzer : public VibrationSink {
public:
    int count = 0;
    void vibrate() override { ++count; }
};

TEST(Vibration, OnlyTheVibrateSoundOnlyWhereTheDeviceCanVibrate) {
    PlatformSettings saved = platformSettings();
    Buzzer buzzer;
    Vibration::setSink(&buzzer);
    playSystemSound(kSystemSoundVibrate);
    testing::internal::CaptureStderr();
    playSystemSound(1007);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(buzzer.count, 1);

    struct {
        const char* machine;
        int buzzes;
    } cases[] = {{"iPhone3,1", 1}, {"iPod3,1", 0}, {"iPad1,1", 0}};
    for (const auto& c : cases) {
        platformSettings().machineName = c.machine;
        Utility::OS_resetForTesting();
        Utility::OS_init();
        buzzer.count = 0;
        startVibration();
        EXPECT_EQ(buzzer.count, c.buzzes) << c.machine;
    }
    Vibration::setSink(nullptr);
    testing::internal::CaptureStderr();
    Vibration::vibrate();
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "without a sink, a log line";
    platformSettings() = saved;
    Utility::OS_resetForTesting();
}

}  // namespace
