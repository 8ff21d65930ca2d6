// The slot machine in its scene on the fixed-step clock, with the real flow
// controller and runner: the choice of game from the variables, each screw's
// placement, a screw's removal frame by frame, hiding and leaving mid-screw,
// the reserved zone after the last screw, and the archives or meshes that
// are missing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "engine/GameEngine.h"
#include "minigames/MiniGameSlotMachine.h"
#include "platform/Settings.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "scene/TEZone.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "tests/minigames/OnePuzzleFactory.h"

namespace {

using runner_test::Action;
using runner_test::Mesh;
using runner_test::Scene;
using runner_test::Zone;

using SlotFactory =
    game_test::OnePuzzleFactory<MiniGameSlotMachine, "MiniGameSlotMachine", runner_test::RunnerOnlyFactory>;

// One mesh record with a single frame. It serves both as a child inside the arrow archive and, on
// its own, as the whole scalpel archive.
Ref<mesh_test::Record> node(const std::string& name) {
    auto n = mesh_test::record("TERenderMesh");
    n->strings["RenderNodeName"] = name;
    n->arrays["RenderMeshArrayOfMesh"].push_back(portrait_test::frameOf(portrait_test::kBody));
    return n;
}

// What a test leaves out of the scene or the bundle. The defaults give a complete machine, so a
// test only states its difference. missingScrews holds full mesh names with the part letter, such
// as "Screw1b".
struct Spec {
    bool arrows = true, scalpel = true, cover = true;
    // The number of actions in the _SCALPELBROKEN zone. Only a zone with exactly one action is run
    // after the last screw.
    int brokenActions = 1;
    std::vector<std::string> missingScrews{};
};

Scene slotScene(const Spec& spec) {
    Scene s;
    if (spec.cover) s.meshes.push_back(Mesh{"Cover", {{"intact", 1}}});
    // Six screws of three parts make eighteen meshes, Screw1a to Screw6c, less those the spec
    // names as missing.
    for (int n = 1; n <= 6; ++n)
        for (char part : {'a', 'b', 'c'}) {
            const std::string name = "Screw" + std::to_string(n) + part;
            if (std::find(spec.missingScrews.begin(), spec.missingScrews.end(), name) == spec.missingScrews.end())
                s.meshes.push_back(Mesh{name});
        }
    // The zone is in the scene even when brokenActions is 0, so that case tests a zone without
    // actions, not an absent one. Each action sets ItemScalpel to 0, so a test that sets it to 1
    // beforehand can tell whether the zone ran.
    Zone broken{"_SCALPELBROKEN", {}};
    for (int i = 0; i < spec.brokenActions; ++i)
        broken.actions.push_back(Action{"Broken" + std::to_string(i), std::nullopt, "ItemScalpel=0"});
    s.zones = {broken, Zone{"_NOGLOVE", {Action{"Ouch", std::nullopt, "ouched=1"}}}};
    return s;
}

class SlotMachine : public runner_test::FlowRunnerRig<SlotFactory> {
public:
    // Must run before the scene is shown. A false flag only skips the write and does not delete a
    // file from an earlier call in the same test, so a second visit without an archive has to
    // remove the file itself.
    void writeArchives(const Spec& spec) {
        if (spec.arrows) {
            // The arrow archive is a parent node whose children are looked up by name. The last
            // child, "Unnamed", stands for content the game has no use for.
            auto root = mesh_test::record("TERenderNode");
            root->strings["RenderNodeName"] = "ArrowSlotMachine";
            for (const char* name : {"Arrow", "TimerOuter", "Spark01", "Spark02", "Spark03", "Wire", "WireKnot",
                                     "WireKnotSmall", "WireUnsheathed", "WireMoving", "WireAnchor", "Unnamed"})
                root->arrays["RenderNodeChilds"].push_back(node(name));
            bundle.write("ArrowSlotMachine.dat",
                         scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(root.get())));
        }
        if (spec.scalpel) {
            // Unlike the arrow archive, this one has the mesh itself as its root, with no parent
            // node around it.
            auto tool = node("ScalpelSlotMachine");
            bundle.write("ScalpelSlotMachine.dat",
                         scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(tool.get())));
        }
    }
    // The order matters: the game picks its mode and screw from the variables when its scene comes
    // up, so they are set first. Hall is shown before the machine so that loadPreviousScene() has
    // a scene to go back to.
    void enter(const std::vector<std::pair<std::string, int>>& variables, const Spec& spec = {}) {
        writeArchives(spec);
        for (const auto& [name, value] : variables) flow->setVariable(name, value);
        show("Hall", Scene{});
        show("SlotMachine", slotScene(spec));
    }
    // Null when the scene has no mini game or one of another type, so code that may outlive the
    // scene has to test the result before using it.
    MiniGameSlotMachine* game() const { return dynamic_cast<MiniGameSlotMachine*>(flow->sceneMiniGame()); }
    int var(const std::string& name) const { return flow->variableValueInteger(name); }
    // Turns the screw by `degrees` between two frames, as a finger would.
    void turn(float degrees) {
        // This assigns and does not add, so a second call before the next frame replaces the
        // first; follow each call with run(1). Negative values unscrew: -30 takes a screw from
        // -180 to -210. The sign is the reverse of circle(), where a positive step unscrews.
        now([&] { game()->turning().touchRotation = degrees; });
    }
    // A finger going once round the arrow in steps of `step` degrees, one
    // step a frame (positive: counter-clockwise, y being up).
    void circle(float step = 3) {
        // The centre is read once at the start, so the whole circle stays about the place where
        // the arrow was when the finger went down.
        const CGPoint c = game()->arrowLocation();
        const float r = 60;
        auto at = [&](float deg) {
            const float a = deg * static_cast<float>(M_PI) / 180;
            return CGPoint{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        };
        CGPoint p = at(0);
        Ref<Touch> t;
        now([&] { t = down(p.x, p.y); });
        // A step of 3 gives 120 moves and a step of 10 gives 36. The division is cut to a whole
        // number, so a step that does not divide 360 ends a little short of a full turn.
        const int steps = static_cast<int>(360 / std::fabs(step));
        // Stops early once the pie is full, because the screw is then out and more movement would
        // fall into the removal. The game is fetched anew on each pass since it can be gone after
        // a frame.
        for (int i = 1; i <= steps && game() && game()->turning().timerValue < 1; ++i) {
            p = at(step * static_cast<float>(i));
            now([&] { move(t, p.x, p.y); });
            run(1);
        }
        now([&] { up(t, p.x, p.y); });
    }
    // The lock opens on frame 78 (1.3 s at 60 frames a second), so 80 frames leave two to spare.
    void unlockAfterFadeIn() { run(80); }
};

TEST_F(SlotMachine, TheGameIsChosenFromTheVariables) {
    // Expected game numbers: 1 is the screws, 2 the wires, which start the accelerometer, and 0
    // the repaired machine with its wires already welded. The first case leaves a gap, screws 1
    // and 3 out, and expects the lowest one still in, which is 2. The last has all six out and
    // moves on to the wires although the scalpel variable is still set.
    struct Case {
        std::vector<std::pair<std::string, int>> variables;
        uint32_t game, screw;
        bool accelerometer;
        bool welded = false;  // the ten wires in their correct pairs
    } cases[] = {
        {{{"slotmachineusingscalpel", 1}, {"slotmachinescrew1removed", 1}, {"slotmachinescrew3removed", 1}},
         1, 2, false},
        {{{"slotmachineusingscalpel", 1}}, 1, 1, false},
        {{{"slotmachineusingscalpel", 0}, {"slotmachinerepaired", 0}}, 2, MiniGameSlotMachine::kNoScrew, true},
        {{{"slotmachinerepaired", 1}}, 0, MiniGameSlotMachine::kNoScrew, false, true},
        {{{"slotmachinerepaired", -1}}, 0, MiniGameSlotMachine::kNoScrew, false, true},  // set unless 0
        {{{"slotmachineusingscalpel", 1},
          {"slotmachinescrew1removed", 1},
          {"slotmachinescrew2removed", 1},
          {"slotmachinescrew3removed", 1},
          {"slotmachinescrew4removed", 1},
          {"slotmachinescrew5removed", 1},
          {"slotmachinescrew6removed", 1}},
         2, MiniGameSlotMachine::kNoScrew, true},
    };
    // Stands for "no partner". The wire indices run from 0 to 9, so 99 cannot be mistaken for one
    // of them.
    constexpr uint32_t kAlone = 99;
    // Looks an index up on both sides of the pairs, since welding is mutual: each wire of a pair
    // must name the other as its partner.
    auto partnerOf = [](uint32_t index) {
        for (const auto& [left, right] : MiniGameSlotMachine::kCorrectPairs) {
            if (left == index) return right;
            if (right == index) return left;
        }
        return kAlone;
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        // The flow controller lives through the whole loop, so without the reset the variables of
        // one case would leak into the next.
        flow->resetGameState();
        enter(c.variables);
        ASSERT_NE(game(), nullptr);
        EXPECT_EQ(game()->currentGame(), c.game);
        EXPECT_EQ(game()->currentScrew(), c.screw);
        EXPECT_EQ(game()->kit().accelerometerStarted(), c.accelerometer);
        // The wires are there whichever game is played; the cover hides them.
        EXPECT_EQ(game()->wireAlpha(), 0);
        ASSERT_EQ(game()->wires().size(), 10u);
        for (uint32_t w = 0; w < 10; ++w) {
            const Wire* partner = game()->wireAt(w)->weldedWire();
            EXPECT_EQ(partner ? partner->index() : kAlone, c.welded ? partnerOf(w) : kAlone)
                << "wire " << w;
        }
    }
}

TEST_F(SlotMachine, EachScrewsPlacement) {
    for (uint32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        flow->resetGameState();
        std::vector<std::pair<std::string, int>> vars{{"slotmachineusingscalpel", 1}};
        // Marks all lower screws as out, which makes n the first one left and so the current one.
        for (uint32_t k = 1; k < n; ++k) vars.push_back({MiniGameSlotMachine::screwVariable(k), 1});
        enter(vars);
        ASSERT_EQ(game()->currentScrew(), n);
        const MiniGameSlotMachine::ScrewPlacement& row = MiniGameSlotMachine::kScrews[n - 1];
        // The target grows by 120 degrees a screw, from -360 for the first to -960 for the sixth.
        // It is checked against the formula as well as the table, so a wrong table row cannot
        // confirm itself.
        EXPECT_EQ(game()->turning().rotationTarget, -360.0f - 120.0f * static_cast<float>(n - 1));
        EXPECT_EQ(game()->turning().rotationTarget, row.rotationTarget);
        // Screws 1 to 4 start half a turn in and screws 5 and 6 start at zero, so the distance to
        // the target is not the target alone: 180 degrees for screw 1, but 960 for screw 6.
        EXPECT_EQ(game()->turning().rotation, n <= 4 ? -180 : 0);
        EXPECT_EQ(game()->arrowLocation().x, row.arrow.x);
        EXPECT_EQ(game()->arrowLocation().y, row.arrow.y);
        EXPECT_EQ(game()->arrow()->anchor()->rotation(), row.rotation);
        EXPECT_EQ(game()->toolX(), row.x);
        EXPECT_EQ(game()->toolY(), row.y);
        EXPECT_EQ(game()->toolRotation().x, row.rx);
        EXPECT_EQ(game()->toolRotation().y, row.ry);
        EXPECT_EQ(game()->toolRotationZ(), row.rz);
        // Screws already out are hidden, the rest shown, each about its own pivot.
        for (uint32_t k = 1; k <= 6; ++k) {
            TERenderMesh* screw = game()->screwMesh(k, 'c');
            ASSERT_NE(screw, nullptr);
            // Screws below n were marked as out and must be invisible; n itself and those above it
            // are still in.
            EXPECT_EQ(screw->alphaFloat(), k < n ? 0 : 1) << k;
            const CGPoint pivot = MiniGameSlotMachine::kScrews[k - 1].pivot;
            ASSERT_NE(screw->anchor(), nullptr);
            EXPECT_EQ(screw->anchor()->position().x, pivot.x);
            EXPECT_EQ(screw->anchor()->position().y, pivot.y);
            // The anchor point is a fraction of the 480 by 320 screen while the position is in
            // points. Both must name the same pivot, or the mesh would shift from its place as
            // soon as the anchor is set.
            EXPECT_FLOAT_EQ(screw->anchor()->anchor().x, pivot.x / 480);
            EXPECT_FLOAT_EQ(screw->anchor()->anchor().y, pivot.y / 320);
            EXPECT_EQ(screw->anchor()->size().width, 480);
        }
    }
    // Out of range reads the first row.
    EXPECT_EQ(&MiniGameSlotMachine::placement(0), &MiniGameSlotMachine::kScrews[0]);
    EXPECT_EQ(&MiniGameSlotMachine::placement(MiniGameSlotMachine::kNoScrew), &MiniGameSlotMachine::kScrews[0]);
}

TEST_F(SlotMachine, OnlyTheNamedChildrenOfTheArrowArchiveAreKept) {
    enter({{"slotmachineusingscalpel", 1}});
    ASSERT_NE(game()->arrow(), nullptr);
    EXPECT_EQ(game()->arrow()->name(), "Arrow");
    ASSERT_NE(game()->timerOuter(), nullptr);
    // An anchor of 1 with a position of 320 holds the ring's top edge at the top of the screen.
    EXPECT_EQ(game()->timerOuter()->anchor()->anchor().y, 1);
    EXPECT_EQ(game()->timerOuter()->anchor()->position().y, 320);
    EXPECT_NE(game()->timerInnerTexure(), nullptr);
    ASSERT_NE(game()->mesh(), nullptr);
    EXPECT_EQ(game()->mesh()->name(), "ScalpelSlotMachine");
}

TEST_F(SlotMachine, AScrewsRemovalFrameByFrame) {
    enter({{"slotmachineusingscalpel", 1}, {"slotmachinescrew1removed", 1}, {"slotmachinescrew3removed", 1}});
    ASSERT_EQ(game()->currentScrew(), 2u);
    EXPECT_EQ(engine->userInteraction(), -1) << "locked for the fade-in";
    // Turning during the fade-in is dropped.
    turn(-2000);
    run(1);
    EXPECT_LT(game()->turning().timerValue, 1);
    // The lock opens after 1.3 s.
    const int open = runUntil("lock 0");
    // runUntil() gives the frame number at which the entry appears, not the frames it waited, so
    // the one frame already run above is part of the 78.
    EXPECT_EQ(open, 78);
    EXPECT_FLOAT_EQ(game()->arrowMesh()->alphaFloat(), 1);
    // A turn in the frame: the arrow and the middle mesh follow it.
    turn(-30);
    run(1);
    EXPECT_FLOAT_EQ(game()->turning().rotation, -210);
    EXPECT_FLOAT_EQ(game()->arrow()->anchor()->rotation(), -210);
    EXPECT_FLOAT_EQ(game()->screwMesh(2, 'b')->anchor()->rotation(), -210);
    // Only the middle mesh turns with the arrow; part a stays still.
    EXPECT_FLOAT_EQ(game()->screwMesh(2, 'a')->anchor()->rotation(), 0);
    // Enough to finish in one frame.
    restartTimeline();
    // The timeline was restarted so that the wait for "lock 0" below cannot match the unlock of
    // the fade-in, and so that frame numbers count from here. The turn goes well past the target:
    // -210 - 600 is -810, and screw 2 needs -480.
    turn(-600);
    run(1);
    EXPECT_EQ(game()->turning().timerValue, 1);
    EXPECT_TRUE(has("stop:unscrewing1"));
    EXPECT_TRUE(has("stop:unscrewing2"));
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_FLOAT_EQ(game()->turning().rotation, -210) << "no turn in the frame it is done";
    // The ring and arrow fade in 0.2 s (from the frame after the one that
    // finished); the frame after the fade opens the lock.
    const int hidden = runUntil("lock 0");
    // Frame 1 finishes the screw, the fade takes the 12 frames from 2 on, and the lock opens on
    // the frame after it.
    EXPECT_EQ(hidden, 15);
    EXPECT_EQ(game()->arrowMesh()->alphaFloat(), 0);
    EXPECT_EQ(var("slotmachinescrew2removed"), 0);
    // The screw and the scalpel fade out in 1.0 s; 1.1 s after the hide the screw counts as out.
    run(60);
    EXPECT_EQ(game()->screwMesh(2, 'a')->alphaFloat(), 0);
    EXPECT_EQ(game()->toolMesh()->alphaFloat(), 0);
    EXPECT_EQ(var("slotmachinescrew2removed"), 0);
    // The loop ends on the very frame that sets the variable, which makes the frame count below
    // exact. The limit of 10 lets a count that never comes fail in the checks instead of hanging.
    for (int i = 0; i < 10 && var("slotmachinescrew2removed") == 0; ++i) run(1);
    EXPECT_EQ(frameNumber - hidden, 67);  // 1.1 s, counted from the frame after the hide
    EXPECT_EQ(var("slotmachinescrew2removed"), 1);
    // The next screw is 4, locked again for its fade-in.
    EXPECT_EQ(game()->currentScrew(), 4u);
    EXPECT_EQ(game()->currentGame(), 1u);
    // The new screw begins with an empty pie; nothing of the large turn that finished screw 2
    // carries over.
    EXPECT_EQ(game()->turning().timerValue, 0);
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_EQ(var("ItemScalpel"), 0) << "no reserved zone while screws remain";
}

TEST_F(SlotMachine, CirclingTheArrowUnscrews) {
    flow->setVariable("ItemScalpel", 1);
    enter({{"slotmachineusingscalpel", 1}});
    unlockAfterFadeIn();
    ASSERT_EQ(engine->userInteraction(), 0);
    // Clockwise takes nothing; counter-clockwise at 180 degrees a second only
    // holds the start.
    circle(-6);
    EXPECT_EQ(game()->turning().timerValue, 0);
    circle(3);
    EXPECT_LT(game()->turning().timerValue, 0.01f);
    // At 600 a second the screw comes out within two turns.
    for (int i = 0; i < 2 && game()->turning().timerValue < 1; ++i) circle(10);
    EXPECT_EQ(game()->turning().timerValue, 1);
    run(100);
    EXPECT_EQ(var("slotmachinescrew1removed"), 1);
}

TEST_F(SlotMachine, TheLastScrewRunsTheReservedZoneUnlessItHasTwoActions) {
    // One action is the case that runs; two and none must both leave ItemScalpel at 1. The wire
    // game has to follow in all three cases.
    for (int actions : {1, 2, 0}) {
        SCOPED_TRACE(actions);
        flow->resetGameState();
        std::vector<std::pair<std::string, int>> vars{{"slotmachineusingscalpel", 1}, {"ItemScalpel", 1}};
        for (uint32_t k = 1; k < 6; ++k) vars.push_back({MiniGameSlotMachine::screwVariable(k), 1});
        Spec spec;
        spec.brokenActions = actions;
        enter(vars, spec);
        ASSERT_EQ(game()->currentScrew(), 6u);
        unlockAfterFadeIn();
        // Far more than any screw needs, the largest target being -960, so the screw is done in a
        // single frame.
        turn(-2000);
        run(1);
        // The removal needs 82 frames: the lock opens on frame 15 and the screw counts as out 67
        // frames later. A run of 100 covers that.
        run(100);
        EXPECT_EQ(var("slotmachinescrew6removed"), 1);
        EXPECT_EQ(game()->currentGame(), 2u) << "the wire game follows";
        EXPECT_TRUE(game()->kit().accelerometerStarted());
        // Gives the zone's action time to run before ItemScalpel is read, and lets any lock taken
        // on the way be given back.
        run(60);
        EXPECT_EQ(var("ItemScalpel"), actions == 1 ? 0 : 1);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(SlotMachine, HidingMidScrewFreezesThePieAndTheNextVisitStartsAgain) {
    enter({{"slotmachineusingscalpel", 1}});
    unlockAfterFadeIn();
    for (int i = 0; i < 30; ++i) {
        // Many small turns rather than one large one, so that the pie is partly filled when the
        // scene is left.
        turn(-6);
        run(1);
    }
    const float p = game()->turning().timerValue;
    ASSERT_GT(p, 0.1f);
    // Kept along with the value because the two are checked separately: neither the progress nor
    // the drawn pie may change while the scene fades out.
    const uint32_t count = game()->turning().timerPrimitiveCount;
    now([&] { flow->loadPreviousScene(); });
    run(1);
    // The mini game stays alive while its scene fades to black, which is why the frozen state can
    // still be read here.
    ASSERT_NE(game(), nullptr);
    EXPECT_TRUE(game()->turning().timerFreezed);
    run(6);
    EXPECT_EQ(game()->timerOuter()->alphaFloat(), 0);
    EXPECT_EQ(game()->arrowMesh()->alphaFloat(), 0);
    EXPECT_EQ(game()->turning().timerValue, p);
    EXPECT_EQ(game()->turning().timerPrimitiveCount, count);
    // Runs only as long as the scene change does. The cap of 400 frames turns a change that never
    // ends into a failed check on the scene name.
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "Hall");
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(var("slotmachinescrew1removed"), 0);
    // Back again: that screw from the start.
    show("SlotMachine", slotScene({}));
    EXPECT_EQ(game()->currentScrew(), 1u);
    EXPECT_EQ(game()->turning().timerValue, 0);
    EXPECT_EQ(game()->turning().rotation, -180);
    EXPECT_FALSE(game()->turning().timerFreezed);
}

TEST_F(SlotMachine, LeavingDuringTheFadeInGivesTheLockBack) {
    enter({{"slotmachineusingscalpel", 1}});
    ASSERT_EQ(engine->userInteraction(), -1);
    // Ten frames are well inside the 78 of the fade-in, so the game still holds its lock when the
    // player leaves.
    run(10);
    now([&] { flow->loadPreviousScene(); });
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "Hall");
    EXPECT_EQ(engine->userInteraction(), 0);
    // Goes past the point where the fade-in would have opened the lock. A second release would
    // raise the value above 0.
    run(120);
    EXPECT_EQ(engine->userInteraction(), 0) << "no late unlock either";
}

TEST_F(SlotMachine, LeavingAfterTheHideRunsNoLateStepAndTheScrewStaysIn) {
    enter({{"slotmachineusingscalpel", 1}});
    unlockAfterFadeIn();
    restartTimeline();
    turn(-2000);
    run(1);
    ASSERT_EQ(engine->userInteraction(), -1);
    ASSERT_GT(runUntil("lock 0"), 0);
    // In the open 1.1 s the player leaves.
    now([&] { flow->loadPreviousScene(); });
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "Hall");
    // The screw would have counted as out 67 frames after the hide, so 120 frames would show a
    // step that outlived its game.
    run(120);
    EXPECT_EQ(var("slotmachinescrew1removed"), 0);
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(SlotMachine, HidingInTheOpenSecondAfterTheHideCancelsTheCount) {
    enter({{"slotmachineusingscalpel", 1}});
    unlockAfterFadeIn();
    restartTimeline();
    turn(-2000);
    run(1);
    ASSERT_EQ(engine->userInteraction(), -1);
    ASSERT_GT(runUntil("lock 0"), 0);
    // The fade to black is long enough for the delayed count: it must not come.
    now([&] { game()->sceneWillHide(); });
    run(120);
    EXPECT_EQ(var("slotmachinescrew1removed"), 0);
    EXPECT_EQ(game()->currentScrew(), 1u);
}

// Hidden in the 0.2 s the overlays take to go after the last turn: their
// shorter fade replaces the removal's, and the unit it held comes back.
TEST_F(SlotMachine, HidingWhileTheOverlaysGoGivesTheLockBack) {
    enter({{"slotmachineusingscalpel", 1}});
    unlockAfterFadeIn();
    turn(-2000);
    run(1);
    ASSERT_EQ(game()->turning().timerValue, 1);
    // Three frames into the 12 of the overlay fade, so the lock is still held and the screw has
    // not yet begun to fade.
    run(3);
    ASSERT_EQ(engine->userInteraction(), -1);
    now([&] { game()->sceneWillHide(); });
    // Checked with no frame in between: the lock is given back by the hide itself, not at the end
    // of the shorter fade.
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(game()->kit().lockUnits(), 0);
    run(120);
    EXPECT_EQ(engine->userInteraction(), 0) << "given back once";
    EXPECT_EQ(var("slotmachinescrew1removed"), 0) << "the screw stays in";
    EXPECT_EQ(game()->screwMesh(1, 'a')->alphaFloat(), 1);
}

TEST_F(SlotMachine, TheCoverIsReadAfterEveryActionTheGlovesOnlyAtTheStart) {
    enter({{"slotmachinerepaired", 0}, {"slotmachineusinggloves", 0}});
    EXPECT_FALSE(game()->coverRemoved());
    EXPECT_FALSE(game()->usingGloves());
    flow->setVariable("slotmachinecoverremoved", 1);
    flow->setVariable("slotmachineusinggloves", 1);
    // Both variables have changed by now, but this call reads only the cover again. The gloves
    // keep the value they had when the game started.
    now([&] { game()->triggerActionVariables(nullptr); });
    EXPECT_TRUE(game()->coverRemoved());
    EXPECT_FALSE(game()->usingGloves());
}

TEST_F(SlotMachine, MissingPiecesGiveQuietResults) {
    // No arrows: no arrow, ring or pie, and no turning; the scene can be left.
    {
        Spec spec;
        spec.arrows = false;
        enter({{"slotmachineusingscalpel", 1}}, spec);
        EXPECT_EQ(game()->arrow(), nullptr);
        EXPECT_EQ(game()->timerOuter(), nullptr);
        EXPECT_EQ(game()->turning().timerPrimitiveCount, 0u);
        unlockAfterFadeIn();
        // A quarter turn counter-clockwise about (137, 183) with the same radius of 60 that
        // circle() uses. With arrows it would be a turn in the unscrewing direction.
        auto t = down(137 + 60, 183);
        move(t, 137, 183 + 60);
        up(t, 137, 183 + 60);
        run(2);
        EXPECT_EQ(game()->turning().timerValue, 0);
        EXPECT_EQ(game()->turning().timerPrimitiveCount, 0u);
        now([&] { flow->loadPreviousScene(); });
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
        EXPECT_EQ(flow->sceneName(), "Hall");
    }
    // No scalpel, no cover and a missing screw mesh: the rest goes on.
    {
        Spec spec;
        spec.scalpel = false;
        spec.cover = false;
        // Part b is the one that follows the arrow, so its absence touches both the turning and
        // the fade of the removal. The small turn below goes through the first, the large one
        // through the second.
        spec.missingScrews = {"Screw1b"};
        // The first block wrote this archive into the same bundle, and the spec alone would only
        // keep it from being written again.
        std::filesystem::remove(bundle.file("ScalpelSlotMachine.dat"));
        enter({{"slotmachineusingscalpel", 1}}, spec);
        EXPECT_EQ(game()->mesh(), nullptr);
        EXPECT_EQ(game()->cover(), nullptr);
        // With no cover to hide them, the wires are fully visible from the start.
        EXPECT_EQ(game()->wireAlpha(), 1);
        EXPECT_EQ(game()->screwMesh(1, 'b'), nullptr);
        unlockAfterFadeIn();
        turn(-30);
        run(1);
        turn(-2000);
        run(1);
        run(100);
        EXPECT_EQ(var("slotmachinescrew1removed"), 1);
        EXPECT_EQ(game()->screwMesh(1, 'a')->alphaFloat(), 0);
        EXPECT_EQ(game()->currentScrew(), 2u);
    }
}

TEST_F(SlotMachine, UnloadTwiceReleasesNothingTwice) {
    enter({{"slotmachineusingscalpel", 1}});
    MiniGameSlotMachine* g = game();
    // Both calls run in one step during the fade-in, while the lock is held. The first gives it
    // back, taking the value from -1 to 0; a second release would make it 1.
    now([&] {
        g->unload();
        g->unload();
    });
    EXPECT_EQ(g->arrow(), nullptr);
    EXPECT_EQ(g->mesh(), nullptr);
    EXPECT_EQ(engine->userInteraction(), 0);
    run(100);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(var("slotmachinescrew1removed"), 0);
}

// The demo's own machine, archives and sounds, as the bundle tool compiles them.
TEST_F(SlotMachine, TheDemoMachineUnscrewsAndTheCoverFades) {
    show("Hall", Scene{});
    const std::string saved = platformSettings().bundlePath;
    // Switched only after Hall has been shown from the test's own bundle, so the machine alone
    // comes from the built content.
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    flow->setVariable("slotmachineusingscalpel", 1);
    flow->setVariable("ItemScalpel", 1);
    flow->loadScene("SlotMachine");
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
    ASSERT_EQ(flow->sceneName(), "SlotMachine");
    restartTimeline();
    ASSERT_NE(game(), nullptr);
    ASSERT_NE(game()->arrowMesh(), nullptr);
    ASSERT_NE(game()->toolMesh(), nullptr);
    ASSERT_NE(game()->cover(), nullptr);
    ASSERT_NE(game()->timerInnerTexure(), nullptr);
    EXPECT_EQ(game()->timerInnerTexure()->pixelsWide(), 512u);
    EXPECT_EQ(game()->timerInnerTexure()->pixelsHigh(), 512u);
    EXPECT_EQ(game()->timerInnerTexure()->pixelFormat(), Texture2D::kFormatRGB565A8);
    EXPECT_EQ(game()->wireAlpha(), 0) << "the cover is on";
    ASSERT_NE(MiniGameKit::reservedZone("_SCALPELBROKEN", MiniGameKit::Actions::ExactlyOne), nullptr);
    for (const char* name : {"_NOGLOVE", "_WELDSUCCESS"})
        EXPECT_NE(MiniGameKit::reservedZone(name, MiniGameKit::Actions::ExactlyOne), nullptr) << name;
    for (uint32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(game()->currentScrew(), n);
        for (char part : {'a', 'b', 'c'}) {
            TERenderMesh* screw = game()->screwMesh(n, part);
            ASSERT_NE(screw, nullptr) << part;
            // Content anchors turn each screw about its pivot as the puzzle would.
            const CGPoint pivot = MiniGameSlotMachine::kScrews[n - 1].pivot;
            // A rotation leaves its own centre where it is, so the pivot put through the anchor's
            // transform must come out unchanged. If it moves, the content's anchor is not on the
            // pivot the puzzle uses.
            const CGPoint at = CGPointApplyAffineTransform(pivot, screw->anchor()->affineTransform());
            EXPECT_NEAR(at.x, pivot.x, 1e-3);
            EXPECT_NEAR(at.y, pivot.y, 1e-3);
        }
        unlockAfterFadeIn();
        EXPECT_EQ(game()->turning().timerPrimitiveCount, 12u) << "a full pie once the ring is in";
        turn(-30);
        run(1);
        EXPECT_NE(game()->screwMesh(n, 'b')->anchor()->rotation(), 0);
        turn(-5000);
        run(1);
        // The screw counts as out on frame 82 and the next one starts its fade-in there. The
        // frames left over here and the 80 at the top of the loop together cover its 78.
        run(100);
        EXPECT_EQ(var(MiniGameSlotMachine::screwVariable(n)), 1);
    }
    // The scalpel breaks after the last screw, in the player's words.
    ASSERT_GE(runUntil("dialog.startDialogFromAction", 200), 0);
    // The zone's action speaks a line first. Ending the playback by hand lets the action go on to
    // clear ItemScalpel without waiting for the sound's real length.
    now([&] { player()->finish(); });
    run(60);
    EXPECT_EQ(var("ItemScalpel"), 0);
    EXPECT_EQ(game()->currentGame(), 2u);
    // Taking the cover off fades it; the wires show through.
    flow->setVariable("slotmachinecoverremoved", 1);
    // Setting the variable alone changes nothing in the game, which reads the cover again only
    // when told of an action. The scene is refreshed as well so that its own meshes follow the
    // variable.
    now([&] {
        game()->triggerActionVariables(nullptr);
        flow->scene()->refreshFromVariables();
    });
    run(90);
    EXPECT_TRUE(game()->coverRemoved());
    EXPECT_GT(game()->wireAlpha(), 0.95f);
    platformSettings().bundlePath = saved;
}

}  // namespace
