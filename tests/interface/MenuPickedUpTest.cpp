// Items an action gives: held at once, then each new one spins in, rests and
// flies out with input locked; the caller hears of it at the end.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MenuItem3dRig.h"
#include "render/Renderer.h"
#include "scene/TERenderMesh.h"

using namespace item3d_test;

namespace {

// Records which completions ran and in what order. The two selectors let a test tell the answer of
// one pickedUpItem call from that of another, and the size of the list shows whether one ran
// twice.
class Answer : public Object {
public:
    void first() { order.push_back("first"); }
    void second() { order.push_back("second"); }
    std::vector<std::string> order;
};

// Starts with the menu closed in a room, with models for the Key and the Pen. Tests start a show
// with pickedUpItem and then step frames, mostly by waiting for the queue to change.
class MenuPickedUp : public MenuRig {
protected:
    void SetUp() override {
        show("A", room());
        card("Key");
        card("Pen");
    }
    // Frames until the shown item changes (or the show ends), at most `limit`.
    int framesUntilNext(int limit = 1000) {
        // The item on show stays at the front of the queue until it has flown out, so a change of
        // the queue marks the end of its turn. Returns the number of frames run, or -1 when the
        // limit passes without a change.
        const std::vector<std::string> before = m().pickedUpItemQueue();
        for (int i = 1; i <= limit; ++i) {
            run(1);
            if (m().pickedUpItemQueue() != before) return i;
        }
        return -1;
    }
    Ref<Answer> answer = makeRef<Answer>();
};

TEST_F(MenuPickedUp, TwoNewItemsAreShownInTurnThenTheCompletionRunsOnce) {
    // Names are joined by "+" and shown in the order given.
    m().pickedUpItem("Key+Pen", answer.get(), selector(&Answer::first));
    // Held before anything is shown, so that a save now lists them.
    EXPECT_EQ(flow->variableValueInteger("ItemKey"), 1);
    EXPECT_EQ(flow->variableValueInteger("ItemPen"), 1);
    EXPECT_EQ(m().pickedUpItemQueue(), (std::vector<std::string>{"Key", "Pen"}));
    // One lock is taken for the whole show, not one for each item.
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(flow->renderMode(), 2);
    ASSERT_NE(m().inventoryItemPickedUp(), nullptr);
    // The spin starts almost invisibly small and two full turns back, and ends at scale 0.5 and
    // angle 0.
    EXPECT_FLOAT_EQ(m().pickedUpItemScale(), 0.001f);
    EXPECT_FLOAT_EQ(m().pickedUpItemRotation(), -720);
    EXPECT_EQ(m().pickedUpItemPosition(), (CGPoint{240, 160}));
    EXPECT_EQ(m().sceneBlur(), 0) << "the node fades in from 0";

    // Literal frames at 1/60 s: the fade takes 0.3 s, the spin 2 s.
    run(18);
    EXPECT_NEAR(m().sceneBlur(), 1, 1e-4);
    run(102);  // 2 s
    EXPECT_NEAR(m().pickedUpItemScale(), 0.5f, 1e-4);
    EXPECT_NEAR(m().pickedUpItemRotation(), 0, 1e-3);
    // 240 frames, or 4 s, have now passed: the spin and the whole rest, with the item still at the
    // centre.
    run(120);  // resting at the centre
    EXPECT_EQ(m().pickedUpItemPosition(), (CGPoint{240, 160}));
    EXPECT_NEAR(m().sceneBlur(), 1, 1e-4);
    // What is left is the 1 s exit, 60 frames, plus a few for the ends that are heard a frame
    // late.
    const int rest = framesUntilNext();
    // Rest 2 s and a 1 s exit toward the right edge, each end heard a frame later.
    EXPECT_GE(rest, 60);
    EXPECT_LE(rest, 64);
    EXPECT_TRUE(answer->order.empty());
    EXPECT_EQ(m().pickedUpItemQueue(), (std::vector<std::string>{"Pen"}));
    EXPECT_EQ(lock(), -1) << "held across items";

    const int second = framesUntilNext();
    // The second item goes through the full 5 s: 2 s of spin, 2 s of rest and 1 s of exit make 300
    // frames.
    EXPECT_GE(second, 300);
    EXPECT_LE(second, 305);
    EXPECT_EQ(answer->order, (std::vector<std::string>{"first"}));
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(flow->renderMode(), 1);
    EXPECT_EQ(m().inventoryItemPickedUp(), nullptr);
    EXPECT_EQ(m().sceneBlur(), 0);
    // A few more frames show that the completion is not called again.
    run(10);
    EXPECT_EQ(answer->order.size(), 1u);
}

TEST_F(MenuPickedUp, TheExitSwingsRightAndFadesOverItsLastThirdOfASecond) {
    // A show may be started without a completion.
    m().pickedUpItem("Key", nullptr, nullptr);
    int frame = 0, exitStart = -1, fadeStart = -1, gone = -1;
    // Starts at the centre, so it drops below 240 only if the item really moves left.
    float lowest = 240;
    for (; frame < 400 && gone < 0; ++frame) {
        run(1);
        if (!m().inventoryItemPickedUp()) {
            gone = frame;
            break;
        }
        const CGPoint p = m().pickedUpItemPosition();
        EXPECT_EQ(p.y, 160);
        lowest = std::min(lowest, p.x);
        if (exitStart < 0 && p.x != 240) exitStart = frame;
        // The blur is below 1 during the fade-in too, so the fade-out is looked for only once the
        // exit has begun.
        if (exitStart >= 0 && fadeStart < 0 && m().sceneBlur() < 1) fadeStart = frame;
        if (exitStart >= 0) {
            EXPECT_LE(p.x, 480);
        }
    }
    ASSERT_GT(exitStart, 0);
    // Spin 2 s and rest 2 s, each end heard a frame later.
    EXPECT_NEAR(exitStart, 241, 3);
    EXPECT_LT(lowest, 240) << "curve 5 swings back first";
    // 0.7 s is 42 frames. The 0.3 s fade then ends together with the 1 s exit, about 60 frames
    // after its start.
    EXPECT_NEAR(fadeStart - exitStart, 42, 2) << "the fade waits 0.7 s";
    EXPECT_NEAR(gone - exitStart, 61, 2);
}

TEST_F(MenuPickedUp, HeldItemsAreNeitherShownNorSetAgain) {
    struct Case {
        const char* held;
        const char* names;
        std::vector<std::string> shown;
    };
    // Already held names drop out of the queue. The empty name between the two plus signs is
    // passed over, and the order of the names is kept.
    const Case cases[] = {
        {"Key", "Key+Pen", {"Pen"}},
        {"Key+Pen", "Key+Pen", {}},
        {"", "Pen++Key", {"Pen", "Key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        // Both items are taken away first, so each case starts from its own held items.
        for (const char* item : {"ItemKey", "ItemPen"}) flow->setVariable(item, 0);
        const std::string held = c.held;
        if (held.find("Key") != std::string::npos) flow->setVariable("ItemKey", 1);
        if (held.find("Pen") != std::string::npos) flow->setVariable("ItemPen", 1);
        answer->order.clear();
        const int mode = flow->renderMode();
        m().pickedUpItem(c.names, answer.get(), selector(&Answer::first));
        EXPECT_EQ(m().pickedUpItemQueue(), c.shown);
        // With nothing to show, the completion runs inside the call, and neither the lock nor the
        // render mode is touched.
        if (c.shown.empty()) {
            EXPECT_EQ(answer->order.size(), 1u) << "at once";
            EXPECT_EQ(lock(), 0);
            EXPECT_EQ(flow->renderMode(), mode);
        } else {
            EXPECT_TRUE(answer->order.empty());
            // One wait for each shown item. The last one empties the queue, and by then the
            // completion has run.
            for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_GT(framesUntilNext(), 0);
            EXPECT_EQ(answer->order.size(), 1u);
        }
        EXPECT_EQ(flow->variableValueInteger("ItemKey"), 1);
        EXPECT_EQ(flow->variableValueInteger("ItemPen"), 1);
        EXPECT_EQ(lock(), 0);
    }
}

TEST_F(MenuPickedUp, WithTheMenuOpenTheRenderModeIsFourThenThree) {
    openMenu();
    EXPECT_EQ(flow->renderMode(), 3);
    m().pickedUpItem("Key", answer.get(), selector(&Answer::first));
    // With the menu closed the same call gives mode 2 and ends in 1; here the open menu's mode 3
    // has to come back.
    EXPECT_EQ(flow->renderMode(), 4);
    framesUntilNext();
    EXPECT_EQ(flow->renderMode(), 3);
    EXPECT_EQ(answer->order.size(), 1u);
    EXPECT_EQ(lock(), 0);
}

TEST_F(MenuPickedUp, AMissingOrRootlessModelIsSkippedButHeld) {
    card("Holder", Card::NotAMesh);
    // Ghost has no file and Holder's root is not a mesh. Both still become held, because the
    // variables are set before any model is loaded.
    m().pickedUpItem("Ghost+Key+Holder", answer.get(), selector(&Answer::first));
    EXPECT_EQ(flow->variableValueInteger("ItemGhost"), 1);
    EXPECT_EQ(flow->variableValueInteger("ItemHolder"), 1);
    // A model is tried when its turn comes, so Holder is still listed while the Key is shown.
    EXPECT_EQ(m().pickedUpItemQueue(), (std::vector<std::string>{"Key", "Holder"})) << "Ghost skipped at once";
    // One wait is enough: when the Key ends, Holder is tried and dropped in the same frame, which
    // empties the queue.
    framesUntilNext();
    EXPECT_TRUE(m().pickedUpItemQueue().empty()) << "Holder skipped at once";
    EXPECT_EQ(answer->order.size(), 1u);
    EXPECT_EQ(lock(), 0);

    // Nothing with a model: the show ends inside the call.
    m().pickedUpItem("Ghost2+Ghost3", answer.get(), selector(&Answer::second));
    EXPECT_EQ(answer->order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(flow->renderMode(), 1);
}

TEST_F(MenuPickedUp, AnUndrawableModelDrawsNothingButKeepsItsTiming) {
    card("Broken", Card::Undrawable);
    // The model does load, unlike a missing one, so it gets its turn even though its mesh cannot
    // be drawn.
    m().pickedUpItem("Broken", answer.get(), selector(&Answer::first));
    ASSERT_NE(m().inventoryItemPickedUp(), nullptr);
    gl.clear();
    run(30);
    EXPECT_EQ(gl.count("glDrawElements"), 0);
    EXPECT_GT(gl.count("glFrustumf"), 0) << "it is still set up for";
    const int rest = framesUntilNext();
    // With the 30 frames already run this makes at least 300, the 5 s of an ordinary item.
    EXPECT_GE(rest, 270);
    EXPECT_EQ(answer->order.size(), 1u);
}

// Left open by the callers: a second call during a show.
TEST_F(MenuPickedUp, ASecondCallDuringAShowJoinsItsQueueAndItsCompletionRunsAfter) {
    m().pickedUpItem("Key", answer.get(), selector(&Answer::first));
    run(30);
    // The Key is held since the first call, so only the Pen is new and joins behind it.
    m().pickedUpItem("Pen+Key", answer.get(), selector(&Answer::second));
    EXPECT_EQ(m().pickedUpItemQueue(), (std::vector<std::string>{"Key", "Pen"}));
    EXPECT_EQ(lock(), -1) << "no second lock";
    EXPECT_EQ(flow->variableValueInteger("ItemPen"), 1);
    framesUntilNext();
    // The first call's item is gone, but its completion waits for the whole queue and not just for
    // its own part.
    EXPECT_TRUE(answer->order.empty());
    framesUntilNext();
    EXPECT_EQ(answer->order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(lock(), 0);
    run(5);
    EXPECT_EQ(answer->order.size(), 2u);

    // A call with nothing new during a show waits for its end as well.
    card("Phone");
    m().pickedUpItem("Phone", answer.get(), selector(&Answer::first));
    m().pickedUpItem("Key", answer.get(), selector(&Answer::second));
    // Unlike the same call without a show running, this one does not answer at once.
    EXPECT_EQ(answer->order.size(), 2u);
    // 400 frames cover the Phone's 5 s with room to spare.
    run(400);
    EXPECT_EQ(answer->order, (std::vector<std::string>{"first", "second", "first", "second"}));
    EXPECT_EQ(lock(), 0);
}

TEST_F(MenuPickedUp, ItIsDrawnAboveWithTheStatePutBackAndNeverDuringADialogue) {
    card("MessageHeap");
    m().pickedUpItem("Key", nullptr, nullptr);
    run(5);
    gl.clear();
    // Drawn directly after clearing the record, so the text holds the item's own calls and no
    // scene.
    MenuItem3dTestSeam::renderAbove(m());
    const std::string text = gl.text();
    EXPECT_EQ(gl.count("glDrawElements"), 1);
    EXPECT_NE(text.find("glFrustumf("), std::string::npos);
    EXPECT_NE(text.find(", 200, 0.1)"), std::string::npos) << text;
    // The depth is cleared first, so what the scene left in the buffer cannot hide the item.
    EXPECT_NE(text.find("glClear(GL_DEPTH_BUFFER_BIT)"), std::string::npos) << text;
    EXPECT_EQ(text.find("glAlphaFunc(GL_GEQUAL"), std::string::npos) << "no alpha test for a plain item";
    const Renderer& r = *Renderer::shared();
    EXPECT_FALSE(r.cullFaceEnabled);
    EXPECT_FALSE(r.depthTestEnabled);
    EXPECT_FALSE(r.depthMaskEnabled);
    EXPECT_FALSE(r.alphaTestEnabled);
    // The Key's show has to end here, or the next call would queue behind it and the Key would
    // still be the one drawn.
    framesUntilNext();

    m().pickedUpItem("MessageHeap", nullptr, nullptr);
    EXPECT_TRUE(m().item3dAlphaTest());
    run(5);
    gl.clear();
    MenuItem3dTestSeam::renderAbove(m());
    EXPECT_NE(gl.text().find("glAlphaFunc(GL_GEQUAL, 0.9)"), std::string::npos) << gl.text();
    // The alpha test is switched on for this item alone and must be off again for whatever is
    // drawn next.
    EXPECT_FALSE(r.alphaTestEnabled);

    // The show is still running at this point; the dialogue only keeps it from being drawn.
    player()->playing = true;
    gl.clear();
    MenuItem3dTestSeam::renderAbove(m());
    EXPECT_EQ(gl.count("glDrawElements"), 0);
    player()->playing = false;
}

TEST_F(MenuPickedUp, AMenuThatGoesTakesTheShowsAnswerAlong) {
    m().pickedUpItem("Key", answer.get(), selector(&Answer::first));
    run(30);
    // The menu goes in the middle of the spin and has to give its input lock back, since no end of
    // the show will do it.
    flow->releaseGame();
    EXPECT_EQ(InterfaceObjects::shared().menu.get(), nullptr);
    EXPECT_EQ(lock(), 0);
    // Longer than the whole show would have lasted, so a completion that was still pending would
    // have run by now.
    run(400);
    EXPECT_TRUE(answer->order.empty());
}

TEST_F(MenuPickedUp, TheRunnersItemCommandWaitsForTheShow) {
    Scene a = room();
    // The zone's action has no condition, and its command hands both items over in one call.
    a.zones = {{"Desk", {{"Take", std::nullopt, "ITEM=Key+Pen"}}}};
    show("A", a);
    Ref<Answer> done = makeRef<Answer>();
    runner()->triggerAction(action("Desk"), "---", done.get(), selector(&Answer::first));
    // 200 frames fall within the first item's 300: both items are held, but the action's
    // completion has to wait.
    run(200);
    EXPECT_EQ(flow->variableValueInteger("ItemKey"), 1);
    // Tested as below 0 and not as exactly -1, since how many locks add up during the action does
    // not matter here.
    EXPECT_LT(lock(), 0);
    EXPECT_TRUE(done->order.empty());
    // 700 frames in all, past the roughly 600 that two items take.
    run(500);
    EXPECT_EQ(done->order.size(), 1u);
    EXPECT_EQ(lock(), 0);
    // The runner's own hold on input must be gone as well, not just the total back at 0.
    EXPECT_FALSE(runner()->holdsInputLock());
}

}  // namespace
