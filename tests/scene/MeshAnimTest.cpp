// Key-frame animations on the stepped clock: durations, key changes,
// loop and ping-pong, glides, the choice by condition and the stop callback.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "MeshFixtures.h"

using namespace mesh_test;

namespace {

// Shared ground for the tests: the rig steps the clock, and node() builds a mesh whose frames
// share one texture. Tests either hand the node to the rig, which then updates it each frame, or
// step the clock alone and update an animation themselves.
class MeshAnimTest : public testing::Test {
protected:
    // A node of `frames` frames playing the given animations.
    Ref<TERenderMesh> node(size_t frames, TERenderMesh::MeshAnims anims = {}) {
        auto m = meshNode(texture.get(), frames);
        m->setDictionaryOfMeshAnim(std::move(anims));
        return m;
    }
    // Index of the frame on screen.
    static int shown(const TERenderMesh& m) {
        // Frames are matched by pointer, since the node tells which mesh is current but not its
        // index.
        for (size_t i = 0; i < m.meshCount(); ++i)
            if (m.meshAtIndex(i) == m.currentMesh()) return static_cast<int>(i);
        // No valid index equals -1, so a node showing nothing fails the comparison with an
        // expected frame.
        return -1;
    }
    // Steps until game time moves in long frames (the step is smoothed).
    void longFrames(TERenderNode* tree = nullptr) {
        // Asking for a whole second yields a step of 0.05 s of game time once it has settled. A
        // failed assertion here leaves only this helper, and the calling test goes on.
        rig.frames(2, tree, 1.0);
        ASSERT_FLOAT_EQ(GameEngine::deltaTime(), 0.05f);
    }

    // Declared before the texture, so it is built first and destroyed last; the texture lives
    // entirely within its lifetime.
    EngineClock rig;
    Ref<Texture2D> texture = fakeTexture(1);
};

TEST_F(MeshAnimTest, KeyDurationsAreFixedOrDrawnAnewEachTime) {
    auto fixed = key(0);
    // The second bound lies below the first, so there is no range to draw from and the first
    // value, 0.5, holds.
    fixed->setDuration(0.5f, 0.2f);
    auto ranged = key(0);
    ranged->setDuration(0.2f, 0.5f);
    std::set<float> drawn;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(fixed->duration(), 0.5f);
        float d = ranged->duration();
        EXPECT_GE(d, 0.2f);
        EXPECT_LE(d, 0.5f);
        drawn.insert(d);
    }
    EXPECT_GT(drawn.size(), 3u);

    // Each time the key comes round in a loop it takes a new draw.
    auto a = anim({ranged, key(1, 0.0f)});
    a->start();
    std::set<float> current;
    // A draw lasts at most 0.5 s, or 30 frames at 1/60 s, so 200 frames cover at least six rounds
    // where three different draws are needed. The bound keeps a broken loop from running for ever.
    for (int i = 0; i < 200 && current.size() < 3; ++i) {
        // The same draw is read again on each frame the key lasts; the set folds these together,
        // so its size counts distinct draws.
        if (a->currentKeyIndex() == 0) current.insert(a->currentDuration());
        rig.frame();
        a->update();
    }
    EXPECT_GE(current.size(), 3u);
}

// The key lasts 0.01 s and 30 frames pass, yet neither index nor time moves: with a single key
// there is nothing to change to. Half opacity is 255 * 50 / 100 = 127.5, cut to 127.
TEST_F(MeshAnimTest, OneKeyHoldsForEver) {
    auto m = node(3, {{"a", anim({key(2, 0.01f, 50)})}});
    m->start();
    rig.frames(30, m.get());
    EXPECT_EQ(shown(*m), 2);
    EXPECT_EQ(m->currentMesh()->alpha(), 127);
    EXPECT_EQ(m->currentMeshAnim()->currentKeyIndex(), 0);
    EXPECT_FLOAT_EQ(m->currentMeshAnim()->time(), 0.0f);
}

TEST_F(MeshAnimTest, LongFrameStepChangesOneKeyPerFrameAndKeepsTheRest) {
    auto a = anim({key(0, 0.01f), key(1, 0.01f), key(2, 0.01f), key(3, 0.01f), key(4, 0.01f)});
    auto m = node(5, {{"a", a}});
    m->start();
    // The node is not passed in, so the clock settles on its long step while the animation stays
    // at key 0.
    longFrames();
    for (int i = 1; i <= 4; ++i) {
        rig.frame(m.get(), 1.0);
        EXPECT_EQ(a->currentKeyIndex(), i);
        EXPECT_EQ(shown(*m), i);
        // A step of 0.05 s covers five keys of 0.01 s, but only one change is made and only its
        // 0.01 s is taken off. The other 0.04 s is carried over: 0.04 after the first frame, 0.16
        // after the fourth.
        EXPECT_NEAR(a->time(), 0.04f * static_cast<float>(i), 1e-5);
    }
}

// Ping-pong does not repeat the end keys, so four keys come round every six changes, while a loop
// comes round every four. With two keys both modes give the same order.
TEST_F(MeshAnimTest, LoopAndPingPongOrder) {
    struct Case {
        bool pingPong;
        size_t keys;
        std::vector<int> frames;
    } cases[] = {
        {true, 4, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
        {false, 4, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {true, 2, {0, 1, 0, 1, 0}},
        {false, 2, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pingPong ? "ping-pong " : "loop ") + std::to_string(c.keys));
        std::vector<Ref<TEMeshAnimKey>> keys;
        // At 0.01 s a key is shorter than a frame of 1/60 s, so each frame makes exactly one
        // change and the list of frames seen is the list of keys.
        for (size_t k = 0; k < c.keys; ++k) keys.push_back(key(static_cast<unsigned>(k), 0.01f));
        auto m = node(c.keys, {{"a", anim(keys, c.pingPong)}});
        m->start();
        // The first entry is taken right after start(), before any frame has been stepped.
        std::vector<int> seen{shown(*m)};
        while (seen.size() < c.frames.size()) {
            rig.frame(m.get());
            seen.push_back(shown(*m));
        }
        EXPECT_EQ(seen, c.frames);
    }
}

TEST_F(MeshAnimTest, GlidingKeyFadesAndMovesTowardsTheNext) {
    // Both keys show frame 0, so whatever changes on screen comes from the glide in opacity and
    // offset and not from a change of frame.
    auto a = anim({key(0, 0.5f, 100, {0, 0}, true), key(0, 0.5f, 0, {10, -4})});
    auto m = node(1, {{"a", a}});
    m->start();
    EXPECT_EQ(m->currentMesh()->alpha(), 255);
    int last = 255;
    // The glide lasts 30 frames; the loop ends at 28, clear of the key change, where rounding of
    // the summed steps could shift the result by a frame.
    for (int n = 1; n < 29; ++n) {
        rig.frame(m.get());
        const float t = static_cast<float>(n) / 30;  // progress over 0.5 s at 1/60 s a frame
        const int alpha = m->currentMesh()->alpha();
        EXPECT_NEAR(alpha, 255 * (1 - t), 1.01) << n;
        EXPECT_LE(alpha, last);
        last = alpha;
        EXPECT_NEAR(m->currentOffset().x, 10 * t, 1e-3);
        EXPECT_NEAR(m->currentOffset().y, -4 * t, 1e-3);
    }
    // After 28 of 30 frames 2/30 of the opacity is left: 255 / 15 = 17.
    EXPECT_NEAR(m->currentMesh()->alpha(), 255 / 15.0, 1.01);
    // This makes 31 frames in all, past the 0.5 s of the first key.
    rig.frames(3, m.get());
    // The second key holds: alpha 0 draws nothing.
    EXPECT_EQ(a->currentKeyIndex(), 1);
    EXPECT_EQ(m->currentMesh()->alpha(), 0);
    EXPECT_EQ(m->currentOffset(), (CGPoint{10, -4}));
    // Earlier calls are cleared from the log, so the count covers this one render().
    rig.gl.clear();
    m->render();
    EXPECT_EQ(rig.gl.count("glDrawElements"), 0);
}

TEST_F(MeshAnimTest, GlideFromTheLastKeyHeadsForTheKeyPlayedNext) {
    // The last key glides from 0 % towards key 1 (ping-pong, 100 %) or key 0 (loop, 20 %).
    struct { bool pingPong; int towards; } cases[] = {{true, 255}, {false, 51}};
    for (auto c : cases) {
        SCOPED_TRACE(c.pingPong ? "ping-pong" : "loop");
        // The first two keys are short just to reach the third quickly. From there ping-pong turns
        // back to key 1 at 100 %, which is 255, and the loop wraps to key 0 at 20 %, which is 51.
        auto a = anim({key(0, 0.01f, 20), key(0, 0.01f, 100), key(0, 0.5f, 0, {}, true)}, c.pingPong);
        a->start();
        while (a->currentKeyIndex() != 2) {
            rig.frame();
            a->update();
        }
        // Alpha 0 on the frame the last key comes up shows that the glide is only starting, so the
        // 15 frames below bring it to its middle: 127.5 for ping-pong, 25.5 for the loop.
        EXPECT_EQ(a->currentAlpha(), 0);
        for (int n = 0; n < 15; ++n) {
            rig.frame();
            a->update();
        }
        // Half-way (15 of 30 frames) within one alpha step.
        EXPECT_NEAR(a->currentAlpha(), c.towards / 2.0, 1.01);
    }
}

TEST_F(MeshAnimTest, OpacityAboveAHundredCountsAsFull) {
    // Without the cap 150 % would give 382, more than the 255 that fits into eight bits. 50 % is
    // 127.5, cut to 127.
    struct { unsigned opacity; uint8_t alpha; } cases[] = {{100, 255}, {50, 127}, {0, 0}, {150, 255}, {4000, 255}};
    for (auto c : cases) {
        auto m = node(1, {{"a", anim({key(0, 1, c.opacity)})}});
        m->start();
        EXPECT_EQ(m->currentMesh()->alpha(), c.alpha) << c.opacity;
    }
    // Also as the end of a glide.
    auto a = anim({key(0, 0.01f, 0, {}, true), key(0, 1, 150)});
    auto m = node(1, {{"a", a}});
    m->start();
    rig.frames(2, m.get());
    EXPECT_EQ(m->currentMesh()->alpha(), 255);
}

TEST_F(MeshAnimTest, KeyBeyondTheFramesKeepsTheFrameShown) {
    auto a = anim({key(1, 0.01f), key(7, 0.01f)});
    auto m = node(2, {{"a", a}});
    m->start();
    EXPECT_EQ(shown(*m), 1);
    rig.frame(m.get());
    // The animation reports the key's frame as it stands, 7 of a node with two frames. It is the
    // node that ignores it and leaves frame 1 up.
    EXPECT_EQ(a->currentFrame(), 7u);
    EXPECT_EQ(shown(*m), 1);

    // With no frame on screen yet, frame 0.
    auto b = anim({key(7)});
    auto fresh = node(2, {{"b", b}});
    fresh->start();
    EXPECT_EQ(shown(*fresh), 0);
}

// Alpha sits on the mesh frame, not on the key, so a frame that is left must be set back or it
// would stay faded. 40 % gives 102 and 60 % gives 153.
TEST_F(MeshAnimTest, LeftFrameGoesBackToFullAlpha) {
    auto a = anim({key(0, 0.01f, 40), key(1, 0.01f, 60)});
    auto m = node(2, {{"a", a}});
    m->start();
    TEMesh* first = m->meshAtIndex(0);
    EXPECT_EQ(first->alpha(), 102);
    rig.frame(m.get());
    EXPECT_EQ(first->alpha(), 255);
    EXPECT_EQ(m->meshAtIndex(1)->alpha(), 153);
    // Start hands the frame back and shows the first key again.
    m->start();
    EXPECT_EQ(m->meshAtIndex(1)->alpha(), 255);
    EXPECT_EQ(shown(*m), 0);
}

TEST_F(MeshAnimTest, StartAtFrameTakesTheFirstKeyShowingIt) {
    auto a = anim({key(2), key(0), key(1), key(1)});
    // Frame 1 is shown by keys 2 and 3, and the first of them wins. No key shows frame 9, so the
    // start falls back to key 0.
    struct { unsigned frame; int index; } cases[] = {{1, 2}, {0, 1}, {2, 0}, {9, 0}};
    for (auto c : cases) {
        a->startAtFrame(c.frame);
        EXPECT_EQ(a->currentKeyIndex(), c.index) << c.frame;
        EXPECT_TRUE(a->forward());
        EXPECT_EQ(a->time(), 0.0f);
    }
    // No keys: frame 0, full alpha, the default duration.
    auto empty = anim({});
    empty->start();
    EXPECT_EQ(empty->currentFrame(), 0u);
    EXPECT_EQ(empty->currentAlpha(), 255);
    EXPECT_FLOAT_EQ(empty->currentDuration(), 0.1f);
    // Without keys there is no last key to arrive at, so a stop that waits for the last key needs
    // another way to end; the test of an animation without keys further down covers it.
    EXPECT_TRUE(empty->isLastKey() == false);
}

// ---------------------------------------------------------------- choice by condition

TEST_F(MeshAnimTest, ChoiceByConditionInPlainCharacterOrder) {
    // The conditions below are judged by these values, so the test steers the choice by changing
    // one and calling refresh().
    Variables vars;
    vars.values["Lamp"] = "1";
    auto upper = anim({key(1)}), lower = anim({key(2)}), never = anim({key(3)});
    upper->setCondition(condition("Lamp=1"));
    lower->setCondition(condition("Lamp=1"));
    never->setCondition(condition("Lamp=2"));
    // "Bravo" sorts before "alpha": upper-case letters come first.
    auto m = node(4, {{"alpha", lower}, {"Bravo", upper}, {"Aardvark", never}});
    m->start();
    EXPECT_EQ(m->currentMeshAnim(), upper.get());
    EXPECT_EQ(shown(*m), 1);

    // None valid: frame 0 at full alpha without offset.
    vars.values["Lamp"] = "0";
    m->refresh();
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(shown(*m), 0);
    EXPECT_EQ(m->currentMesh()->alpha(), 255);

    // Without a current animation and none valid, refresh changes nothing.
    m->startAnim(nullptr);
    TEMesh* before = m->currentMesh();
    m->refresh();
    EXPECT_EQ(m->currentMesh(), before);

    // refresh() is idle only while nothing is valid: with no current animation it still takes up
    // one whose condition has come true.
    vars.values["Lamp"] = "2";
    m->refresh();
    EXPECT_EQ(m->currentMeshAnim(), never.get());
    EXPECT_EQ(shown(*m), 3);
}

TEST_F(MeshAnimTest, RefreshLeavesThePlayingAnimationUndisturbedAndStartRestartsIt) {
    Variables vars;
    auto a = anim({key(0, 0.01f), key(1, 0.01f), key(2, 0.01f), key(3, 0.01f), key(4, 0.01f)});
    auto m = node(5, {{"a", a}});
    m->start();
    rig.frames(2, m.get());
    ASSERT_EQ(a->currentKeyIndex(), 2);
    // The choice falls on the same animation again, which must go on from key 2; starting it anew
    // on each refresh would make the picture jump. start() is the call that goes back to key 0.
    m->refresh();
    EXPECT_EQ(a->currentKeyIndex(), 2);
    EXPECT_EQ(shown(*m), 2);
    m->start();
    EXPECT_EQ(a->currentKeyIndex(), 0);
    EXPECT_EQ(shown(*m), 0);
}

TEST_F(MeshAnimTest, SwitchingAnimationsKeepsTheFrameOnScreen) {
    Variables vars;
    vars.values["Open"] = "0";
    auto closing = anim({key(0, 0.01f), key(1, 0.01f), key(2, 0.01f)});
    auto opening = anim({key(3, 0.01f), key(2, 0.01f), key(1, 0.01f)});
    closing->setCondition(condition("Open=0"));
    opening->setCondition(condition("Open=1"));
    auto m = node(4, {{"closing", closing}, {"opening", opening}});
    m->start();
    rig.frames(2, m.get());
    ASSERT_EQ(shown(*m), 2);
    // Frame 2 is on screen, and "opening" shows it at key 1, so it begins there. From key 0 it
    // would flash frame 3 first.
    vars.values["Open"] = "1";
    m->refresh();
    EXPECT_EQ(m->currentMeshAnim(), opening.get());
    EXPECT_EQ(opening->currentKeyIndex(), 1);
    EXPECT_EQ(shown(*m), 2);
}

// ---------------------------------------------------------------- stop callback

TEST_F(MeshAnimTest, PlayedToTheLastKeyItStopsThereAndCallsBackTheFrameAfter) {
    // Counted from the start: two frames lead to the last key, the third drops the animation and
    // hands the callback on, and the fourth makes the call.
    auto a = anim({key(0, 0.01f), key(1, 0.01f), key(2, 0.01f)});
    auto m = node(3, {{"a", a}});
    m->start();
    Counter done;
    const unsigned started = GameEngine::frameNumber();
    m->startAnimForKey("a", &done, selector(&Counter::hit));
    rig.frames(2, m.get());
    EXPECT_TRUE(a->isLastKey());
    EXPECT_EQ(m->currentMeshAnim(), a.get());
    rig.frame(m.get());  // the last key has shown for one frame: dropped
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(shown(*m), 2);
    // The node has already let go of the callback although it has not been called yet; in between,
    // the request waits with the engine.
    EXPECT_FALSE(m->animDidStopInvocation().isSet());
    EXPECT_EQ(done.calls, 0);
    rig.frames(5, m.get());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.frame, started + 4);
    EXPECT_EQ(shown(*m), 2);
}

TEST_F(MeshAnimTest, PlayedToTheLastKeyItStopsThereEvenWhenItsTargetHasDied) {
    auto a = anim({key(0, 0.01f), key(1, 0.01f), key(2, 0.01f)});
    auto m = node(3, {{"a", a}});
    m->start();
    auto done = makeRef<Counter>();
    m->startAnimForKey("a", done.get(), selector(&Counter::hit));
    done.reset();  // the caller is gone; its stop still holds the picture
    // If the stop were forgotten along with its target, the animation would loop on and show frame
    // 1 after ten changes of three keys, instead of holding frame 2.
    rig.frames(10, m.get());
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(shown(*m), 2);
    EXPECT_EQ(rig.engine->pendingRequestCount(), 0u);
}

TEST_F(MeshAnimTest, OneKeyAnimationWithCallbackStopsAtTheNextUpdate) {
    auto m = node(3, {{"a", anim({key(0)})}, {"b", anim({key(2, 5)})}});
    m->start();
    Counter done;
    const unsigned started = GameEngine::frameNumber();
    // The only key is also the last, so its 5 s are not waited for: the next update drops the
    // animation and the call follows one frame later, at started + 2.
    m->startAnimForKey("b", &done, selector(&Counter::hit));
    EXPECT_EQ(shown(*m), 2);
    rig.frame(m.get());
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(shown(*m), 2);
    rig.frames(3, m.get());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.frame, started + 2);
}

TEST_F(MeshAnimTest, AnimationWithoutKeysPlayedWithCallbackStillCallsBack) {
    // With no keys the timing is that of a single key: dropped at the first update, called back in
    // the frame after.
    auto m = node(3, {{"a", anim({key(2)})}, {"empty", anim({})}});
    m->start();
    Counter done;
    const unsigned started = GameEngine::frameNumber();
    m->startAnimForKey("empty", &done, selector(&Counter::hit));
    rig.frames(4, m.get());
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.frame, started + 2);
}

TEST_F(MeshAnimTest, AnimationStartsAtTheKeyShowingTheFrameOnScreen) {
    auto a = anim({key(0, 0.01f), key(1, 0.01f), key(2, 0.01f)});
    auto m = node(3, {{"a", a}, {"still", anim({key(1)})}});
    m->startAnimForKey("still");
    ASSERT_EQ(shown(*m), 1);
    Counter done;
    // Frame 1 is on screen, so "a" enters at key 1 and skips key 0. An animation played with a
    // callback can therefore take less than its full length.
    m->startAnimForKey("a", &done, selector(&Counter::hit));
    EXPECT_EQ(a->currentKeyIndex(), 1);
    EXPECT_EQ(shown(*m), 1);
}

TEST_F(MeshAnimTest, UnknownNameKeepsThePictureAndCallsBackNextFrame) {
    auto m = node(2, {{"a", anim({key(1)})}});
    m->start();
    Counter done;
    const unsigned started = GameEngine::frameNumber();
    // Nothing plays, so there is no update to wait for and the call comes at started + 1, a frame
    // earlier than with a single key.
    m->startAnimForKey("missing", &done, selector(&Counter::hit));
    EXPECT_EQ(m->currentMeshAnim(), nullptr);
    EXPECT_EQ(shown(*m), 1);
    rig.frames(3, m.get());
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.frame, started + 1);
    EXPECT_EQ(shown(*m), 1);
    // Without a callback nothing is scheduled.
    m->startAnimForKey("missing", nullptr, nullptr);
    EXPECT_EQ(rig.engine->pendingRequestCount(), 0u);
}

// A caller waits for its stop callback (the action runner with input
// locked): whatever replaces or drops the animation it waits on, the
// callback comes exactly once, at the end of whatever then plays or, with
// nothing playing, in the next frame.
TEST_F(MeshAnimTest, EveryStoredStopCallbackIsAnsweredExactlyOnce) {
    enum When { kAtTheEnd, kNextFrame };
    struct Case {
        const char* what;
        // Each row does something to a node that is waiting on "a". A start with only a name
        // passes the wait on to the new animation's end, whereas a start with callback arguments,
        // even null ones, takes its place and answers the old callback in the next frame.
        std::function<void(TERenderMesh&, Variables&, Counter& second)> act;
        When when;
        int secondCalls;
    } cases[] = {
        {"played to its last key", [](TERenderMesh&, Variables&, Counter&) {}, kAtTheEnd, 0},
        {"a refresh finds no animation",
         [](TERenderMesh& m, Variables& v, Counter&) {
             // "a" needs 1 and "b" needs 2, so with 0 neither is valid and nothing is left to wait
             // for.
             v.values["Lit"] = "0";
             m.refresh();
         },
         kNextFrame, 0},
        {"a refresh chooses another",
         [](TERenderMesh& m, Variables& v, Counter&) {
             // Now "b" is valid and takes over, and the first callback waits for its last key
             // instead.
             v.values["Lit"] = "2";
             m.refresh();
         },
         kAtTheEnd, 0},
        {"the node restarts with none valid",
         [](TERenderMesh& m, Variables& v, Counter&) {
             v.values["Lit"] = "0";
             m.start();
         },
         kNextFrame, 0},
        {"the node restarts", [](TERenderMesh& m, Variables&, Counter&) { m.start(); }, kAtTheEnd, 0},
        {"a plain start of none", [](TERenderMesh& m, Variables&, Counter&) { m.startAnim(nullptr); }, kNextFrame, 0},
        {"a plain start of an unknown name",
         [](TERenderMesh& m, Variables&, Counter&) { m.startAnimForKey("missing"); }, kNextFrame, 0},
        {"a plain start of another",
         [](TERenderMesh& m, Variables&, Counter&) { m.startAnimForKey("b"); }, kAtTheEnd, 0},
        {"replaced by another with a callback",
         [](TERenderMesh& m, Variables&, Counter& second) {
             // Two answers are due: the first callback in the next frame, the second when "b"
             // reaches its last key.
             m.startAnimForKey("b", &second, selector(&Counter::hit));
         },
         kNextFrame, 1},
        {"replaced by an unknown name with a callback",
         [](TERenderMesh& m, Variables&, Counter& second) {
             m.startAnimForKey("missing", &second, selector(&Counter::hit));
         },
         kNextFrame, 1},
        {"replaced without a callback",
         [](TERenderMesh& m, Variables&, Counter&) { m.startAnimForKey("b", nullptr, nullptr); }, kNextFrame, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Variables vars;
        vars.values["Lit"] = "1";
        // A key of 0.05 s lasts about three frames, so one frame after the start "a" is still
        // under way and the action interrupts it. "b" has no key for frame 0 and plays from its
        // beginning.
        auto a = anim({key(0, 0.05f), key(1, 0.05f), key(2, 0.05f)});
        auto b = anim({key(3, 0.05f), key(2, 0.05f)});
        a->setCondition(condition("Lit=1"));
        b->setCondition(condition("Lit=2"));
        auto m = node(4, {{"a", a}, {"b", b}});
        m->start();
        Counter first, second;
        m->startAnimForKey("a", &first, selector(&Counter::hit));
        rig.frame(m.get());
        // Taken before the action, so a callback due in the next frame must carry this number plus
        // one.
        const unsigned acted = GameEngine::frameNumber();
        c.act(*m, vars, second);
        rig.frame(m.get());
        if (c.when == kNextFrame) {
            EXPECT_EQ(first.calls, 1);
            EXPECT_EQ(first.frame, acted + 1);
        } else {
            EXPECT_EQ(first.calls, 0) << "not before the end of what plays";
        }
        // Either animation is through in far fewer than 40 frames, which leaves ample room for a
        // second, unwanted call to show up in the count.
        rig.frames(40, m.get());
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(second.calls, c.secondCalls);
        EXPECT_FALSE(m->animDidStopInvocation().isSet());
        // In the other rows an animation may rightly still be playing, as when "b" is started with
        // null callback arguments and loops on.
        if (c.when == kAtTheEnd) {
            EXPECT_EQ(m->currentMeshAnim(), nullptr) << "stopped at its last key";
        }
        // The counters live on the stack of this round, so requests still aimed at them are
        // withdrawn before they go out of scope.
        rig.engine->cancelPreviousPerformRequestsWithTarget(&first);
        rig.engine->cancelPreviousPerformRequestsWithTarget(&second);
    }
}

}  // namespace
