// Direct-touch zones of a close-up through the real touch routing, cursor
// and runner: the TOUCH meshes lit under the finger and dimmed elsewhere,
// the action after "touchupinside" with input held meanwhile, the puzzle's
// refusals, a missing mesh, and the scene unloads and cameras that must
// neither run anything nor leave input locked.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FingerRig.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshAnim.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "tests/support/TrackedFingers.h"

using runner_test::Action;
using runner_test::Zone;

namespace {

// Refuses the action of one ident and notes where it was asked.
class RefusingPuzzle : public game_test::PuzzleDouble {
public:
    using PuzzleDouble::PuzzleDouble;
    bool isTriggerActionAllowed(TEAction* action, CGPoint at) override {
        asked.push_back(at);
        return action->ident() != refused;
    }
    std::string refused;
    std::vector<CGPoint> asked;
};

class DirectTouch : public finger_test::FingerRig {
protected:
    // "Keys", 480 x 320 (direct interaction by its size): two keys lit by
    // their pads, the second only with power on; a lamp whose TOUCH mesh
    // does not exist (its zone reaches below the screen's bottom edge); a
    // safe with two actions.
    void showKeys() {
        runner_test::Scene s;
        runner_test::Mesh key{"Key1", {{"inside", 100}, {"outside", 100}, {"touchupinside", 20}}};
        runner_test::Mesh key2 = key;
        key2.name = "Key2";
        s.meshes = {key, key2};
        Zone lamp = zone("Lamp", {{"Switch", "TOUCH=Nowhere", "lamp=1"}}, 20, -10, 40, 70);
        s.zones = {zone("Pad1", {{"Press1", "TOUCH=Key1", "pressed=1"}}, 100, 100),
                   zone("Pad2", {{"Press2", "TOUCH=Key2,power=1", "pressed=2"}}, 250, 100), lamp,
                   zone("Safe", {{"First", std::nullopt, "safe=first"}, {"Second", std::nullopt, "safe=second"}}, 380,
                        200)};
        runner_test::Scene office;
        writeScene("Office", office);
        writeScene("Keys", s);
        flow->loadScene("Keys");
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) step();
        ASSERT_EQ(flow->sceneName(), "Keys");
        ASSERT_TRUE(flow->scene()->directInteraction());
        restartTimeline();
    }
    TERenderMesh* mesh(const char* name) const {
        return dynamic_cast<TERenderMesh*>(flow->scene()->rootNode()->firstChildMeshNamed(name));
    }
    // "in", "out", "up" or "-": the animation the key plays now.
    std::string key(const char* name) const {
        TERenderMesh* m = mesh(name);
        TEMeshAnim* now = m ? m->currentMeshAnim() : nullptr;
        if (!now) return "-";
        if (now == m->meshAnimForKey("inside")) return "in";
        if (now == m->meshAnimForKey("outside")) return "out";
        if (now == m->meshAnimForKey("touchupinside")) return "up";
        return "?";
    }
    std::string keys() const { return key("Key1") + " " + key("Key2"); }
    std::string var(const char* name) const { return flow->variableValueString(name); }
    // Frames until the variable reads `value`, at most `limit`; how many it took.
    int stepUntil(const char* name, const char* value, int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            if (var(name) == value) return i;
            step();
        }
        return -1;
    }
};

// The key of the zone under the finger plays "inside", every other TOUCH
// mesh "outside" (also one whose condition does not hold under the finger);
// a lift beside every zone runs nothing and a cancel dims every key.
TEST_F(DirectTouch, MeshesAreLitUnderTheFingerAndDimmedElsewhere) {
    showKeys();
    flow->setVariable("power", 1);
    Ref<Touch> t = down(140, 140);
    step();  // a touch is looked at in the frame after it came
    const struct {
        const char* where;
        CGPoint at;
        const char* keys;
    } path[] = {
        {"on pad 2", {290, 140}, "out in"},
        {"on pad 1", {140, 140}, "in out"},
        {"between the pads", {215, 140}, "out out"},
    };
    EXPECT_EQ(keys(), "in out") << "at the touch-down";
    for (const auto& p : path) {
        SCOPED_TRACE(p.where);
        move(t, p.at.x, p.at.y);
        step();
        EXPECT_EQ(keys(), p.keys);
    }
    flow->setVariable("power", 0);
    move(t, 290, 140);
    step();
    EXPECT_EQ(keys(), "out out") << "pad 2's condition does not hold";
    up(t, 215, 140);
    EXPECT_EQ(keys(), "out out");
    step(60);
    EXPECT_EQ(var("pressed"), "0") << "lifted outside";
    EXPECT_EQ(engine->userInteraction(), 0);

    t = down(140, 140);
    step();
    ASSERT_EQ(keys(), "in out");
    cancel(t);
    EXPECT_EQ(keys(), "out out") << "a cancel dims every key";
    step(60);
    EXPECT_EQ(var("pressed"), "0");
    EXPECT_EQ(engine->userInteraction(), 0);
}

// Lifted on a pad, the key plays "touchupinside" with input held; the
// action runs when it ends, and input comes back.
TEST_F(DirectTouch, TheActionRunsAfterTouchUpInside) {
    showKeys();
    Ref<Touch> t = down(140, 140);
    step();
    up(t);
    EXPECT_EQ(key("Key1"), "up");
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_EQ(var("pressed"), "0");
    const int frames = stepUntil("pressed", "1", 400);
    EXPECT_GT(frames, 60) << "the key's animation first";
    for (int i = 0; i < 30 && engine->userInteraction() != 0; ++i) step();
    EXPECT_EQ(engine->userInteraction(), 0);

    // A TOUCH pair naming no mesh of the scene is passed over: the lamp's
    // action runs at once.
    up(down(40, 30));
    EXPECT_EQ(stepUntil("lamp", "1", 5), 0);
    for (int i = 0; i < 30 && engine->userInteraction() != 0; ++i) step();
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The puzzle is asked, in zone and action order, with the scene point; a
// refused action is passed over for the next one; when it refuses all,
// nothing runs.
TEST_F(DirectTouch, APuzzleRefusalPassesTheActionOver) {
    showKeys();
    Ref<RefusingPuzzle> puzzle = makeRef<RefusingPuzzle>(calls);
    flow->setSceneMiniGame(puzzle);
    puzzle->refused = "First";
    up(down(420, 240));
    EXPECT_EQ(stepUntil("safe", "second"), 0) << "no mesh to wait for";
    ASSERT_EQ(puzzle->asked.size(), 2u);
    EXPECT_EQ(puzzle->asked[0], (CGPoint{420, 240}));
    for (int i = 0; i < 30 && engine->userInteraction() != 0; ++i) step();

    flow->removeVariable("safe");
    puzzle->refused = "Press1";
    up(down(140, 140));
    step(60);
    EXPECT_EQ(var("pressed"), "0");
    EXPECT_EQ(key("Key1"), "in") << "no touchupinside for a refused action";
    EXPECT_EQ(engine->userInteraction(), 0);
    flow->setSceneMiniGame(nullptr);
}

// A scene change during "touchupinside" gives its lock back and runs
// nothing; a camera that cannot be inverted hits no zone.
TEST_F(DirectTouch, UnloadsAndFlatCamerasRunNothing) {
    showKeys();
    up(down(140, 140));
    ASSERT_EQ(engine->userInteraction(), -1);
    flow->loadScene("Office");
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) step();
    ASSERT_EQ(flow->sceneName(), "Office");
    step(60);
    EXPECT_EQ(var("pressed"), "0");
    EXPECT_EQ(engine->userInteraction(), 0);

    showKeys();
    // Flat: a point mapped through it as if it could be inverted would
    // land on y 0, inside the lamp's zone.
    flow->scene()->anchor()->setScale({1, 0});
    Ref<Touch> t = down(40, 140);
    step();
    EXPECT_EQ(keys(), "out out");
    up(t);
    step(60);
    EXPECT_EQ(var("lamp"), "0");
    EXPECT_EQ(var("pressed"), "0");
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A finger on a key lifts while another step holds input, so the cursor
// never hears of it: the key goes dark in the next frame and nothing runs,
// then or once input is free again.
TEST_F(DirectTouch, AFingerLiftedWhileInputIsHeldDimsItsKeyAndRunsNothing) {
    showKeys();
    TrackedFingers fingers{[this] { return clock.now(); }};
    fingers.down(0, {140, 140});
    step();
    ASSERT_EQ(keys(), "in out");
    engine->setUserInteraction(engine->userInteraction() - 1);
    fingers.up(0, {140, 140});
    step();
    EXPECT_EQ(keys(), "out out");
    engine->setUserInteraction(engine->userInteraction() + 1);
    step(60);
    EXPECT_EQ(var("pressed"), "0");
    EXPECT_EQ(keys(), "out out");
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace
