// Speaker portraits on the stepped clock: the pose a body takes, which layers
// show at which opacity, fades and their callbacks, loading and unloading,
// and the archives that leave a portrait without a tree.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PortraitFixtures.h"
#include "game/TEDialogCharacter.h"

using namespace portrait_test;
using mesh_test::Counter;
using mesh_test::EngineClock;

namespace {

// Each test puts archives into the bundle, makes a portrait from one by name and moves it on with
// frame(). It then reads the layers' opacities and meshes, so results depend on counted frames and
// not on real time.
class DialogCharacterTest : public testing::Test {
protected:
    // One frame: the engine's step (next-frame calls run here), then the portrait's.
    void frame(TEDialogCharacter& c) {
        // The order matters to tests that count frames: the clock moves first, the engine then
        // runs its due calls, and the portrait steps last. A fade that ends in the portrait's step
        // is therefore too late for that frame's engine calls.
        engine.clock.advance(EngineClock::kFrame);
        engine.engine->update();
        c.update();
    }
    void frames(TEDialogCharacter& c, int n) {
        for (int i = 0; i < n; ++i) frame(c);
    }
    // Finds the current mesh by comparing pointers and answers its index, or -1 when it is none of
    // the node's meshes.
    static int shownFrame(const TERenderMesh& m) {
        for (size_t i = 0; i < m.meshCount(); ++i)
            if (m.meshAtIndex(i) == m.currentMesh()) return static_cast<int>(i);
        return -1;
    }

    EngineClock engine;
    PortraitBundle bundle;
};

TEST_F(DialogCharacterTest, BodyPoseIsBody1ElseTheOnlyAnimationElseItStandsStill) {
    struct Case {
        const char* label;
        std::vector<std::string> anims;
        const char* pose;  // nullptr: no animation plays
        int stillFrame;    // the frame kept when none plays
    };
    // Animation frames: Alpha 0; Body1 and Breathe 1, 2; Idle 1, 0; Sway 2, 0.
    const std::map<std::string, std::vector<int>> frameLists = {
        {"Alpha", {0}}, {"Body1", {1, 2}}, {"Breathe", {1, 2}}, {"Idle", {1, 0}}, {"Sway", {2, 0}}};
    const Case cases[] = {
        {"Body1", {"Body1"}, "Body1", 0},
        {"Body1BeforeAnOtherChosenFirst", {"Alpha", "Body1"}, "Body1", 0},
        {"OnlyOne", {"Breathe"}, "Breathe", 0},
        // The start chose "Idle" (first by name): its frame stays.
        {"TwoWithoutBody1", {"Idle", "Sway"}, nullptr, 1},
        {"None", {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::map<std::string, Ref<Record>> anims;
        // at() throws on a name missing from the frame lists, so a mistyped case fails loudly. The
        // map sorts by name, which puts "Alpha" ahead of "Body1" whatever order the case lists
        // them in.
        for (const std::string& a : c.anims) anims[a] = animOf(frameLists.at(a));
        bundle.add(c.label, portrait(anims));
        Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName(c.label, false);
        p->loadNode();
        TERenderMesh* body = p->nodeBody();
        ASSERT_NE(body, nullptr);
        // Collects the frames seen after each step. The playing poses all use frames 1 and 2, so a
        // 0 in the set would mean that "Alpha" was playing or that the body never left its first
        // frame.
        std::set<int> seen;
        for (int i = 0; i < 30; ++i) {
            frame(*p);
            seen.insert(shownFrame(*body));
        }
        if (c.pose) {
            EXPECT_EQ(body->currentMeshAnim(), body->meshAnimForKey(c.pose));
            EXPECT_EQ(seen, (std::set<int>{1, 2}));
        } else {
            // Having no current animation is not enough: the set must also hold one single frame,
            // which shows that the body stood still through all 30 steps.
            EXPECT_EQ(body->currentMeshAnim(), nullptr);
            EXPECT_EQ(seen, (std::set<int>{c.stillFrame}));
        }
    }
}

TEST_F(DialogCharacterTest, EyesShowOnlyAtFullOpacityAndTheMouthOnlyWhileTalking) {
    bundle.add("Secretary", portrait({{"Body1", animOf({0})}}));
    Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName("Secretary", false);
    p->loadNode();
    ASSERT_TRUE(p->rootNode());
    EXPECT_EQ(p->nodeEye(), p->nodeEye1());
    EXPECT_EQ(p->nodeMouth(), p->nodeMouth1());
    struct Case {
        float opacity;
        bool talking;
        float eye1, mouth1;
    };
    // 0.99 is just short of full, so it proves that nearly opaque still hides the face. The mouth
    // needs both conditions, and just the last row meets them.
    const Case cases[] = {{0.99f, false, 0, 0}, {0.99f, true, 0, 0}, {1, false, 1, 0}, {1, true, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opacity << (c.talking ? " talking" : " silent"));
        p->setAlphaFloat(c.opacity);
        p->setTalking(c.talking);
        // The layers are read after a step, so the test asks for their state from the next update
        // on, not right after the setters.
        frame(*p);
        EXPECT_FLOAT_EQ(p->nodeBody()->alphaFloat(), c.opacity);
        EXPECT_FLOAT_EQ(p->nodeEye1()->alphaFloat(), c.eye1);
        EXPECT_FLOAT_EQ(p->nodeMouth1()->alphaFloat(), c.mouth1);
        // The second eye and mouth layers stay hidden in all four cases, also where the first pair
        // shows.
        EXPECT_FLOAT_EQ(p->nodeEye2()->alphaFloat(), 0);
        EXPECT_FLOAT_EQ(p->nodeMouth2()->alphaFloat(), 0);
    }
}

TEST_F(DialogCharacterTest, FadeShowsTheBodyAloneAndCallsBackTwoFramesAfterItsEnd) {
    bundle.add("Varer", portrait({{"Body1", animOf({0})}}));
    // An always loaded portrait has its tree from creation on, so no loadNode() is needed before
    // the fade.
    Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName("Varer", true);
    auto done = makeRef<Counter>();
    // With talking on, the mouth would show at full opacity, so its zero in the loop below comes
    // from the fade and not from silence.
    p->setTalking(true);
    p->alphaTo(0, 1, 0, 0.2f, done.get(), selector(&Counter::hit));
    unsigned ended = 0;
    for (int i = 0; i < 30; ++i) {
        frame(*p);
        const float a = p->alphaFloat();
        // Compares strictly between the ends, where the body must follow the fade's value exactly
        // while eye and mouth stay at 0.
        if (a < 1 && a > 0) {
            EXPECT_FLOAT_EQ(p->nodeBody()->alphaFloat(), a);
        }
        EXPECT_FLOAT_EQ(p->nodeEye1()->alphaFloat(), 0);
        EXPECT_FLOAT_EQ(p->nodeMouth1()->alphaFloat(), 0);
        // Notes just the first frame at 0; without the check on ended, later frames would
        // overwrite it. Zero stands for "not yet", which the assertion after the loop rules out.
        if (a == 0 && !ended) ended = GameEngine::frameNumber();
    }
    ASSERT_NE(ended, 0u);
    EXPECT_EQ(done->calls, 1);
    // If the opacity reaches 0 in frame 14, the callback runs in frame 16, neither at once nor in
    // the very next frame.
    EXPECT_EQ(done->frame, ended + 2);

    // Back in: the face returns only once the end value is reached.
    p->alphaTo(1, 1, 0, 0.2f);
    // Stops at full opacity or after 30 frames. A fade that never arrives then fails the checks
    // below instead of looping forever.
    for (int i = 0; i < 30 && p->alphaFloat() < 1; ++i) {
        frame(*p);
        if (p->alphaFloat() < 1) {
            EXPECT_FLOAT_EQ(p->nodeEye1()->alphaFloat(), 0);
        }
    }
    EXPECT_FLOAT_EQ(p->nodeEye1()->alphaFloat(), 1);
    EXPECT_FLOAT_EQ(p->nodeMouth1()->alphaFloat(), 1);
}

TEST_F(DialogCharacterTest, SettingTheOpacityStopsAFadeAndDropsItsCallback) {
    bundle.add("Varer", portrait({}));
    Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName("Varer", true);
    auto done = makeRef<Counter>();
    p->alphaTo(0, 1, 0, 0.2f, done.get(), selector(&Counter::hit));
    // Three frames put the fade under way before it is interrupted; the 30 after it would be
    // enough for its callback to show up if it were still pending.
    frames(*p, 3);
    p->setAlphaFloat(0.5f);
    EXPECT_FALSE(p->alphaAnimating());
    frames(*p, 30);
    EXPECT_EQ(done->calls, 0);
    EXPECT_FLOAT_EQ(p->alphaFloat(), 0.5f);
    EXPECT_FLOAT_EQ(p->nodeBody()->alphaFloat(), 0.5f);
}

TEST_F(DialogCharacterTest, LoadAndUnloadOnLoadedAndAlwaysLoadedPortraits) {
    bundle.add("Varer", portrait({{"Body1", animOf({1, 2, 0}, 0.05)}}));
    for (bool always : {false, true}) {
        SCOPED_TRACE(always ? "always loaded" : "loaded per dialogue");
        Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName("Varer", always);
        // The flag decides whether the tree exists before the first loadNode(). For an always
        // loaded portrait, that call is already a repeated load.
        EXPECT_EQ(p->rootNode() != nullptr, always);
        p->loadNode();
        TERenderNode* tree = p->rootNode();
        ASSERT_NE(tree, nullptr);
        TEMeshAnim* pose = p->nodeBody()->currentMeshAnim();
        ASSERT_NE(pose, nullptr);
        // A second load keeps the tree and its animations going; only the opacity resets.
        p->setTalking(true);
        p->alphaTo(0, 1, 0, 1);
        frames(*p, 4);
        const int key = pose->currentKeyIndex();
        // The pose must have left its first key by now. At key 0 a restarted animation would look
        // the same as one that kept going, and the comparison after the reload would prove
        // nothing.
        ASSERT_NE(key, 0);
        p->loadNode();
        EXPECT_EQ(p->rootNode(), tree);
        EXPECT_EQ(p->nodeBody()->currentMeshAnim(), pose);
        EXPECT_EQ(pose->currentKeyIndex(), key);
        EXPECT_FLOAT_EQ(p->alphaFloat(), 1);
        EXPECT_FALSE(p->alphaAnimating());
        EXPECT_TRUE(p->talking());

        // Starts another fade so that the unload has something to stop. Opacity and fade are reset
        // in both modes, while the tree and the talking flag depend on the mode.
        p->alphaTo(0, 1, 0, 1);
        frame(*p);
        p->unloadNode();
        EXPECT_FLOAT_EQ(p->alphaFloat(), 1);
        EXPECT_FALSE(p->alphaAnimating());
        if (always) {
            EXPECT_EQ(p->rootNode(), tree);
            EXPECT_NE(p->nodeBody(), nullptr);
            EXPECT_TRUE(p->talking());
        } else {
            // A portrait loaded per dialogue loses its tree, all seven layer pointers and its
            // talking flag. A pointer left set would lead into a released tree.
            EXPECT_EQ(p->rootNode(), nullptr);
            for (TERenderMesh* layer : {p->nodeBody(), p->nodeEye1(), p->nodeEye2(), p->nodeMouth1(),
                                        p->nodeMouth2(), p->nodeEye(), p->nodeMouth()})
                EXPECT_EQ(layer, nullptr);
            EXPECT_FALSE(p->talking());
            frame(*p);  // nothing to step
            p->loadNode();
            EXPECT_NE(p->rootNode(), nullptr);
        }
    }
}

TEST_F(DialogCharacterTest, DestructionReleasesTheTreeAlsoWhenAlwaysLoaded) {
    bundle.add("Varer", portrait({{"Body1", animOf({0, 1})}}));
    for (bool always : {false, true}) {
        Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName("Varer", always);
        p->loadNode();
        // Weak references watch the tree and one layer inside it without keeping them alive. The
        // portrait is then dropped without unloadNode(), so its destruction alone has to release
        // both.
        Weak<TERenderNode> tree(p->rootNode());
        Weak<TERenderMesh> eye(p->nodeEye1());
        ASSERT_TRUE(tree);
        p.reset();
        EXPECT_FALSE(tree) << always;
        EXPECT_FALSE(eye) << always;
    }
}

TEST_F(DialogCharacterTest, MissingUnreadableOrBodilessArchiveLeavesNoTree) {
    // This node has the right name but is a plain node and not a mesh, so the name alone must not
    // make it the body.
    auto plainBody = record("TERenderNode");
    plainBody->strings["RenderNodeName"] = "Body";
    auto eye = layerNode(kEye1);
    // Hangs the body below the eye instead of the root, for the case where it exists but is not a
    // direct child.
    eye->arrays["RenderNodeChilds"] = {layerNode(kBody)};
    auto buried = rootOf({eye});
    bundle.addBytes("Garbage", "not a container at all");
    bundle.add("NotANode", record("TEMesh"));
    bundle.add("PlainBody", rootOf({plainBody, layerNode(kEye1)}));
    bundle.add("BodyNotADirectChild", buried);
    bundle.add("FaceOnly", rootOf({layerNode(kEye1), layerNode(kMouth1)}));
    for (const char* name : {"Missing", "Garbage", "NotANode", "PlainBody", "BodyNotADirectChild", "FaceOnly"}) {
        for (bool always : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (always ? " always loaded" : ""));
            Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName(name, always);
            p->loadNode();
            EXPECT_EQ(p->rootNode(), nullptr);
            EXPECT_EQ(p->nodeBody(), nullptr);
            EXPECT_EQ(p->nodeEye1(), nullptr);
            EXPECT_FLOAT_EQ(p->alphaFloat(), 1);
            // Clears the recorded GL calls, so the total after render() counts that call alone and
            // must be 0 without a tree.
            engine.gl.clear();
            p->render();
            EXPECT_EQ(engine.gl.total(), 0);
            // A fade of the absent portrait still ends, so nobody waits on it.
            auto done = makeRef<Counter>();
            p->alphaTo(0, 1, 0.1f, 0.2f, done.get(), selector(&Counter::hit));
            frames(*p, 30);
            EXPECT_EQ(done->calls, 1);
            EXPECT_FLOAT_EQ(p->alphaFloat(), 0);
        }
    }
}

TEST_F(DialogCharacterTest, PortraitNameCannotLeaveTheBundle) {
    bundle.add("Varer", portrait({}));
    // The portrait is always loaded, so the load was already tried at creation and the missing
    // tree shows its outcome. The bundle does hold a valid "Varer" archive.
    Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName("/../CharacterVarer", true);
    EXPECT_EQ(p->rootNode(), nullptr);
}

}  // namespace
