// The crowbar interaction on the fixed-step clock with scripted samples: the
// shake and the pose filters, the swing, the back button, and nothing drawn
// without the model (CrowbarPixelTest draws it).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RunnerRig.h"
#include "engine/GameEngine_Services.h"
#include "engine/Utility.h"
#include "platform/Motion.h"
#include "render/TEView.h"

using namespace runner_test;

namespace {

class Answer : public Object {
public:
    void done() { ++count; }
    int count = 0;
};

class Crowbar : public FlowRunnerRig<> {
protected:
    void SetUp() override {
        Accelerometer::shared().setSource(&source);
        Scene a;
        show("A", a);
    }
    void TearDown() override {
        if (crowbar()) crowbar()->stop();
        engine->stopAccelerometer();
        Accelerometer::shared().setSource(nullptr);
    }
    // The device reads `a` from now on.
    void hold(const Acceleration& a) {
        source.hold(a);
        if (AccelerometerService* s = engine->accelerometerService()) s->accelerometer(&Accelerometer::shared(), a);
    }
    void start(const std::string& kind = "WOOD") { crowbar()->start(kind, answer.get(), selector(&Answer::done)); }
    int soundsStarted(const std::string& name) const {
        int n = 0;
        for (const std::string& c : calls) n += c == "once:" + name + "@1.00";
        return n;
    }

    ManualAcceleration source;
    Ref<Answer> answer = makeRef<Answer>();
};

TEST_F(Crowbar, StartSetsItsKindFiltersPoseAndBackButtonAndASecondStartIsIgnored) {
    const struct {
        const char* kind;
        unsigned action;
        const char* sound;
    } rows[] = {{"CAR", 2, "crowbarcar"}, {"WOOD", 3, "crowbarwood"}, {"MAN", 1, "crowbarman"},
                {"car", 1, "crowbarman"}, {"", 1, "crowbarman"},      {"WOOD ", 1, "crowbarman"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        start(row.kind);
        ASSERT_TRUE(crowbar()->started());
        EXPECT_EQ(crowbar()->action(), row.action);
        EXPECT_EQ(crowbar()->soundName(), row.sound);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(crowbar()->acceleration()[i], i == 1 ? -1.0 : 0.0);
            EXPECT_EQ(crowbar()->accelerationShake()[i], i == 1 ? -1.0 : 0.0);
        }
        EXPECT_EQ(crowbar()->progress(), 0.0f);
        EXPECT_FALSE(crowbar()->triggered());
        EXPECT_TRUE(engine->accelerometerEnabled());
        EXPECT_NE(engine->viewWithIdent(InterfaceMenu::kViewBack), nullptr) << "the back button";
        crowbar()->start("CAR", nullptr, nullptr);
        EXPECT_EQ(crowbar()->action(), row.action) << "ignored while started";
        crowbar()->stop();
        EXPECT_FALSE(engine->accelerometerEnabled());
    }
    EXPECT_EQ(crowbar()->calls().size(), 2 * std::size(rows));
}

// The shake filter keeps 0.9 of itself: a sample at least 1.3 / 0.9 from its
// value is a shake, taken in the next frame, and only once.
TEST_F(Crowbar, AStillDeviceNeverTriggersAndAJumpOfAboutOnePointFourFourTriggersOnce) {
    start("CAR");
    hold({0, 0, -1});
    run(600);
    EXPECT_FALSE(crowbar()->triggered());
    EXPECT_EQ(answer->count, 0);
    crowbar()->stop();

    for (double jump : {1.43, 1.45}) {
        SCOPED_TRACE(jump);
        start("CAR");
        hold({0, -1, 0});  // where both filters start
        run(3);
        hold({jump, -1, 0});
        run(1);
        hold({0, -1, 0});
        EXPECT_FALSE(crowbar()->triggered()) << "taken in the next frame";
        run(1);
        EXPECT_EQ(crowbar()->triggered(), jump > 1.44);
        if (jump < 1.44) crowbar()->stop();
    }
    EXPECT_EQ(engine->userInteraction(), -1) << "locked during the swing";
    for (int i = 0; i < 5; ++i) {
        hold({3, 0, -1});
        run(1);
        hold({0, -1, 0});
        run(1);
        crowbar()->didShake();
    }
    run(60);
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(soundsStarted("crowbarcar"), 1);
    EXPECT_TRUE(crowbar()->triggerAction());
    EXPECT_FALSE(engine->accelerometerEnabled());
    EXPECT_EQ(engine->userInteraction(), 0);
    crowbar()->stop();
    EXPECT_EQ(engine->userInteraction(), 0);
}

// q = x + 1 below 0, 1 - x above, through curve 2, to 1.2 q - 0.2.
TEST_F(Crowbar, ThePoseFollowsTheFilteredTilt) {
    const struct {
        double x;
        float pose;
    } rows[] = {{0, 1.0f},
                {-1, -0.2f},
                {1, -0.2f},
                {-0.5, 1.2f * Utility::timing(0.5f, 2) - 0.2f},
                {0.75, 1.2f * Utility::timing(0.25f, 2) - 0.2f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        start();
        hold({row.x, -1, 0});
        run(900);  // 0.95^900: the filter has arrived
        EXPECT_FALSE(crowbar()->triggered());
        EXPECT_NEAR(crowbar()->acceleration()[0], row.x, 1e-9);
        EXPECT_NEAR(crowbar()->progress(), row.pose, 1e-5);
        crowbar()->stop();
    }
}

// From -0.2 the crowbar rises at 2 per second: 0.6 s, then the end comes a
// frame later with the effects; input is locked only meanwhile.
TEST_F(Crowbar, TheSwingFromTheLowestPoseTakesSixTenthsOfASecond) {
    start("WOOD");
    hold({1, -1, 0});
    run(900);
    ASSERT_NEAR(crowbar()->progress(), -0.2f, 1e-5);
    EXPECT_EQ(engine->userInteraction(), 0) << "no lock while waiting for the shake";
    crowbar()->didShake();
    EXPECT_TRUE(crowbar()->triggerAnimation());
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_EQ(engine->viewWithIdent(InterfaceMenu::kViewBack), nullptr) << "the back button goes";
    EXPECT_EQ(soundsStarted("crowbarwood"), 1);
    int frames = 0;
    float last = crowbar()->progress();
    while (answer->count == 0 && frames < 200) {
        run(1);
        ++frames;
        EXPECT_GE(crowbar()->progress(), last);
        last = crowbar()->progress();
    }
    const double seconds = frames * static_cast<double>(GameEngine::deltaTime());
    EXPECT_NEAR(seconds, 0.6 + GameEngine::deltaTime(), GameEngine::deltaTime() + 1e-6);
    EXPECT_EQ(crowbar()->progress(), 1.0f);
    EXPECT_TRUE(crowbar()->triggerAction());
    EXPECT_EQ(crowbar()->mesh(), nullptr);
    EXPECT_FALSE(engine->accelerometerEnabled());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The menu's back button reaches the crowbar: the answer comes at once, NO,
// without a sound; nothing stays locked or listening.
TEST_F(Crowbar, TheBackButtonGivesUpAtOnceWithoutASound) {
    start("CAR");
    run(2);
    ASSERT_NE(menu(), nullptr);
    menu()->buttonBackTouchUpInside();
    EXPECT_EQ(answer->count, 1);
    EXPECT_FALSE(crowbar()->triggerAction());
    EXPECT_EQ(crowbar()->action(), 0u);
    EXPECT_EQ(crowbar()->soundName(), "");
    EXPECT_EQ(soundsStarted("crowbarcar") + soundsStarted("crowbarman"), 0);
    EXPECT_EQ(engine->viewWithIdent(InterfaceMenu::kViewBack), nullptr);
    EXPECT_FALSE(engine->accelerometerEnabled());
    EXPECT_EQ(engine->userInteraction(), 0);
    // A late shake does nothing.
    crowbar()->didShake();
    run(60);
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A broken sample is skipped: the filters, the pose and the transforms stay finite.
TEST_F(Crowbar, ANonFiniteSampleIsSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    start();
    hold({0.5, -1, 0});
    run(30);
    const float pose = crowbar()->progress();
    for (Acceleration bad : {Acceleration{nan, -1, 0}, Acceleration{0, inf, 0}, Acceleration{0, -1, -inf}}) {
        hold(bad);
        run(5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(crowbar()->acceleration()[i]));
            EXPECT_TRUE(std::isfinite(crowbar()->accelerationShake()[i]));
        }
        EXPECT_EQ(crowbar()->progress(), pose);
        EXPECT_FALSE(crowbar()->triggered());
    }
    hold({0.5, -1, 0});
    run(5);
    EXPECT_NE(crowbar()->progress(), pose) << "good samples go on";
    EXPECT_TRUE(std::isfinite(crowbar()->progress()));
}

// Without its model the crowbar draws nothing and still works.
TEST_F(Crowbar, WithoutItsModelNothingIsDrawnAndTheShakeStillWorks) {
    start();
    EXPECT_EQ(crowbar()->mesh(), nullptr);
    gl.clear();
    crowbar()->render();
    EXPECT_EQ(gl.total(), 0);
    crowbar()->didShake();
    run(40);
    EXPECT_EQ(answer->count, 1);
    EXPECT_TRUE(crowbar()->triggerAction());
}

}  // namespace
