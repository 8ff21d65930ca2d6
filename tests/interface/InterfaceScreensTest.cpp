// The interface screens as the flow controller finds them before any of them
// is drawn: nothing shown and nothing held, and an action that ends in the
// frame after it was asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "interface/InterfaceAlertView.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceCrowbar.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceGameOver.h"
#include "interface/InterfaceMenu.h"
#include "tests/engine/GameEngineTestRig.h"

namespace {

// The screens' answers that the flow controller's gates read: every screen
// inactive, the menu closed and the scene free to move.
TEST(InterfaceScreens, EveryScreenReadsInactiveWithTheMenuClosedAndTheSceneFreeToMove) {
    auto alert = makeRef<InterfaceAlertView>(nullptr);
    auto gameOver = makeRef<InterfaceGameOver>();
    auto finger = makeRef<InterfaceFinger>(nullptr);
    auto dialog = makeRef<InterfaceDialog>();
    auto phone = makeRef<InterfaceCellphone>();
    auto crowbar = makeRef<InterfaceCrowbar>();
    auto menu = makeRef<InterfaceMenu>(nullptr);

    EXPECT_FALSE(alert->active());
    EXPECT_FALSE(gameOver->active());
    EXPECT_FALSE(finger->needSceneBlur());
    EXPECT_TRUE(finger->sceneMoveEnabled());
    EXPECT_FALSE(finger->exitHotspotOverlayShown());
    EXPECT_EQ(finger->getTouch(), nullptr);
    EXPECT_FALSE(dialog->choice());
    EXPECT_FALSE(phone->isSwitchedOn());
    EXPECT_FALSE(crowbar->started());
    EXPECT_TRUE(menu->closed());
    for (float blur : {gameOver->sceneBlur(), dialog->sceneBlur(), phone->sceneBlur(), menu->sceneBlur(),
                       menu->sceneFullBlur()})
        EXPECT_EQ(blur, 0.0f);

    // The glass shows only when the code that drives it says so, where it says.
    EXPECT_FALSE(finger->needRenderWithMagGlass());
    finger->setNeedRenderWithMagGlass(true);
    finger->setRenderMagGlassTouchLocation({100, 200});
    finger->setRenderMagGlassLocation({300, 150});
    EXPECT_TRUE(finger->needRenderWithMagGlass());
    EXPECT_EQ(finger->renderMagGlassTouchLocation(), (CGPoint{100, 200}));
    EXPECT_EQ(finger->renderMagGlassLocation(), (CGPoint{300, 150}));
}

class ActionRunner : public testing::Test {
protected:
    void SetUp() override { rig.launch(); }

    // The frame (counted from 1) in which `entry` first shows in the log.
    int frameOf(const std::string& entry, int limit = 5) {
        for (int i = 1; i <= limit; ++i) {
            rig.frame();
            if (std::find(calls.begin(), calls.end(), entry) != calls.end()) return i;
        }
        return -1;
    }

    EngineRig rig;
    Log calls;
    Ref<InterfaceFinger> finger = makeRef<InterfaceFinger>(nullptr);
};

// Asked during a frame, the action ends in the next one, not in the same
// frame's pass over the delayed calls, with input locked until then; a call
// while the chain runs takes its place, and a completion that starts another
// action waits for the frame after.
TEST_F(ActionRunner, AnActionCompletesInTheNextFrame) {
    Probe starter(calls, "start"), first(calls, "first"), second(calls, "second");
    starter.onA = [&] {
        finger->triggerAction(nullptr, "---", &first, selector(&Probe::a));
        finger->triggerAction(nullptr, "---", &second, selector(&Probe::b));
    };
    rig.engine->performTarget(&starter, selector(&Probe::a), 0);

    EXPECT_EQ(frameOf("start.a"), 1);
    EXPECT_EQ(calls, (Log{"start.a"}));
    EXPECT_EQ(rig.engine->userInteraction(), -1);
    EXPECT_EQ(frameOf("second.b"), 1);
    EXPECT_EQ(calls, (Log{"start.a", "second.b"})) << "the replaced completion is dropped";
    EXPECT_EQ(rig.engine->userInteraction(), 0);

    calls.clear();
    first.onA = [&] { finger->triggerAction(nullptr, "---", &second, selector(&Probe::a)); };
    finger->triggerAction(nullptr, "---", &first, selector(&Probe::a));
    EXPECT_EQ(frameOf("first.a"), 1);
    EXPECT_EQ(frameOf("second.a"), 1);
    rig.frames(3);
    EXPECT_EQ(calls, (Log{"first.a", "second.a"}));
    EXPECT_EQ(rig.engine->userInteraction(), 0);
}

TEST_F(ActionRunner, NothingCompletesForATargetOrACursorThatHasDied) {
    Probe kept(calls, "kept");
    {
        Probe gone(calls, "gone");
        finger->triggerAction(nullptr, "_LOAD", &gone, selector(&Probe::a));
        finger->triggerAction(nullptr, "_LOAD", &kept, selector(&Probe::a));
    }
    rig.frames(2);
    EXPECT_EQ(calls, (Log{"kept.a"}));

    calls.clear();
    finger->triggerAction(nullptr, "_LOAD", &kept, selector(&Probe::a));
    finger.reset();
    EXPECT_EQ(rig.engine->pendingRequestCount(), 0u) << "the cursor takes its request with it";
    rig.frames(2);
    EXPECT_EQ(calls, Log{});

    EXPECT_EQ(rig.engine->userInteraction(), 0) << "the lock goes with it";

    // Without a target or a selector the action still runs; nothing completes.
    auto other = makeRef<InterfaceFinger>(nullptr);
    other->triggerAction(nullptr, "_LOAD", nullptr, selector(&Probe::a));
    rig.frames(2);
    other->triggerAction(nullptr, "_LOAD", &kept, nullptr);
    rig.frames(2);
    EXPECT_EQ(calls, Log{});
    EXPECT_EQ(rig.engine->userInteraction(), 0);
}

}  // namespace
