// The engine's accelerometer, store links and vibration: samples arrive on
// the run loop at the asked interval, a shake reaches its target in the next
// frame, and store pages go to the URL opener.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "GameEngineTestRig.h"
#include "engine/GameEngine_Services.h"
#include "platform/Motion.h"
#include "platform/Url.h"
#include "tests/support/TempDir.h"

namespace {

class MotionFlowTest : public testing::Test {
protected:
    void SetUp() override { Accelerometer::shared().setSource(&source); }
    void TearDown() override {
        rig.engine->stopAccelerometer();
        Accelerometer::shared().setSource(nullptr);
    }
    void runFor(double seconds) { RunLoop::main().runUntil(rig.clock, rig.clock.now() + seconds); }

    EngineRig rig;
    ManualAcceleration source;
};

TEST_F(MotionFlowTest, IntervalsWhenShakeDetectionStartsAloneOrOnARunningAccelerometer) {
    Probe p(rig.log, "p");
    rig.engine->startAccelerometer();
    EXPECT_DOUBLE_EQ(Accelerometer::shared().updateInterval(), 1.0 / 30);
    rig.engine->startAccelerometerShakeTarget(&p, selector(&Probe::a));
    EXPECT_DOUBLE_EQ(Accelerometer::shared().updateInterval(), 1.0 / 30);
    rig.engine->stopAccelerometer();
    rig.engine->startAccelerometerShakeTarget(&p, selector(&Probe::a));
    EXPECT_DOUBLE_EQ(Accelerometer::shared().updateInterval(), 0.04);
}

TEST_F(MotionFlowTest, SamplesFlowBetweenFramesAndAShakeRunsItsTargetInTheNextFrame) {
    Probe p(rig.log, "p");
    rig.engine->startAccelerometerShakeTarget(&p, selector(&Probe::a));
    EXPECT_TRUE(rig.engine->accelerometerEnabled());
    source.hold({0, 0.5, -0.5});
    runFor(0.41);  // ten samples at 0.04 s
    double raw[3], value[3];
    rig.engine->accelerometerRawValue(raw);
    rig.engine->accelerometerValue(value);
    EXPECT_DOUBLE_EQ(raw[1], 0.5);
    // Ten low-pass steps from (0, 0, -1) towards the held sample.
    EXPECT_NEAR(value[1], 0.5 * (1 - std::pow(0.9, 10)), 1e-9);
    rig.frame();
    EXPECT_FALSE(rig.logged("p.a"));  // a tilted device is no shake

    source.shake();
    runFor(0.04);
    EXPECT_FALSE(rig.logged("p.a"));  // deferred to the next frame
    rig.frame();
    EXPECT_TRUE(rig.logged("p.a"));

    rig.engine->stopAccelerometer();
    rig.engine->accelerometerRawValue(raw);
    EXPECT_EQ((std::array<double, 3>{raw[0], raw[1], raw[2]}), (std::array<double, 3>{0, 0, -1}));
    EXPECT_EQ(rig.engine->accelerometerShake().z, -1.0);
    source.shake();
    runFor(0.2);
    rig.frame();
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "p.a"), 1);
    EXPECT_EQ(RunLoop::main().scheduledCount(), rig.engine->animationRunning() ? 1u : 0u);
}

TEST(StoreLinksThroughTheEngine, PagesGoToTheOpener) {
    TempDir dir;
    const std::string opened = dir.file("opened");
    const std::string script = dir.file("opener");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    UrlSettings saved = urlSettings();
    urlSettings().openCommand = script;
    EngineRig rig;
    rig.engine->launchiTunes("emberdrift", 2);
    rig.engine->launchiTunes("emberdrift", 0);
    rig.engine->launchiTunes("123456", 1);
    urlSettings() = saved;

    std::string text;
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(opened);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (std::count(text.begin(), text.end(), '\n') == 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The openers run on their own, in any order.
    for (const std::string& url : {Store::albumURL("emberdrift"), Store::softwareURL(storeSettings().emberdriftId),
                                   Store::applicationURL("123456")}) {
        EXPECT_NE(text.find(url + "\n"), std::string::npos) << url << " in " << text;
    }
    EXPECT_EQ(GameEngine::AppStoreIdFromAppName("0907episode01hd"), storeSettings().previousEpisodeId);
    EXPECT_EQ(GameEngine::AppStoreIdFromAppName("unknown"), std::nullopt);
}

class CountingSink : public VibrationSink {
public:
    void vibrate() override { ++count; }
    int count = 0;
};

TEST(VibrationThroughTheEngine, OnlyOnDevicesThatVibrate) {
    CountingSink sink;
    Vibration::setSink(&sink);
    {
        EngineRig phone("iPhone3,1");
        phone.engine->startVibration();
    }
    EXPECT_EQ(sink.count, 1);
    {
        EngineRig player("iPod4,1");
        player.engine->startVibration();
    }
    EXPECT_EQ(sink.count, 1);
    Vibration::setSink(nullptr);
}

}  // namespace
