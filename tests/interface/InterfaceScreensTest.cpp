// The interface screens as the flow controller finds them before any of them
// is drawn: none holds the game back, so a drag pans the scene at once and
// nothing blurs it.

#include <gtest/gtest.h>

#include "RunnerRig.h"
#include "interface/InterfaceAlertView.h"
#include "scene/TEAnchor.h"
#include "tests/support/TrackedFingers.h"

namespace {

// Every screen the program's own (the choice dialogue records its calls).
class AllScreensFactory : public runner_test::ScreensFactory {
public:
    using ScreensFactory::ScreensFactory;
    Ref<AlertView> makeAlertView(TERenderNode* root) override {
        auto made = makeRef<InterfaceAlertView>(root);
        InterfaceObjects::shared().alertView = made;
        return made;
    }
};

class InterfaceScreens : public runner_test::FlowRunnerRig<AllScreensFactory> {};

TEST_F(InterfaceScreens, JustMadeTheyLeaveTheGameOpenADragPansTheSceneAndNothingBlursIt) {
    runner_test::Scene wide;
    wide.camera.size = {960, 320};
    show("Wide", wide);
    run(2);
    ASSERT_NE(menu(), nullptr);
    ASSERT_NE(InterfaceObjects::shared().alertView.get(), nullptr);
    EXPECT_TRUE(menu()->closed());
    EXPECT_TRUE(flow->gameUserInteraction()) << "no screen holds the game";
    EXPECT_EQ(flow->snapShotBlurAmount(), 0.0f);
    EXPECT_EQ(flow->renderMode(), 1) << "the live scene, no snapshot";

    TrackedFingers fingers([this] { return clock.now(); });
    const float x0 = flow->scene()->anchor()->position().x;
    fingers.down(0, {300, 160});
    run(1);
    for (float x : {280.0f, 260.0f, 240.0f, 220.0f, 200.0f}) {
        fingers.move(0, {x, 160});
        run(1);
    }
    EXPECT_FLOAT_EQ(flow->scene()->anchor()->position().x, x0 - 100) << "the scene followed the finger";
    EXPECT_FALSE(runner()->renderMagGlass()) << "a drag, not a hold";
    fingers.up(0, {200, 160});
    run(2);
    EXPECT_EQ(runner()->getTouch(), nullptr) << "the lifted finger is not followed";
    EXPECT_FALSE(runner()->renderFingerPopup());
    EXPECT_EQ(flow->renderMode(), 1);
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace
