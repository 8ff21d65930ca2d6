// The shared puzzle kit on a fixture scene with the real flow controller and
// action runner: which zone a result goes to, when the completion comes, that
// a leaving action drops it, and that the input lock and delayed calls a
// puzzle holds are all given back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

using namespace runner_test;

namespace {

class KitPuzzle : public MiniGameBase<MiniGame> {
public:
    KitPuzzle() : kit(this) {}
    ~KitPuzzle() override { unload(); }
    void unload() override { kit.unload(); }
    void done() {
        ++completions;
        unitsAtCompletion = kit.lockUnits();
    }
    // A step that would give its unit back after a delay.
    void delayedUnlock() {
        ++delayedRuns;
        kit.unlockInput();
    }
    MiniGameKit kit;
    int completions = 0;
    int unitsAtCompletion = -1;
    int delayedRuns = 0;
};

class Kit : public FlowRunnerRig<> {
protected:
    void showZones(std::vector<Zone> zones) {
        Scene a;
        a.meshes = {Mesh{"Door", {{"Open", 3}}}};
        a.zones = std::move(zones);
        show("A", a);
        puzzle = makeRef<KitPuzzle>();
    }
    static Zone zone(std::string name, std::vector<Action> actions) {
        Zone z;
        z.ident = std::move(name);
        z.actions = std::move(actions);
        return z;
    }
    Ref<KitPuzzle> puzzle;
};

// An action that takes a few frames: its entry animation plays first.
Action act(const char* ident, const char* variable, std::optional<std::string> condition = std::nullopt) {
    Action a{ident, std::move(condition), std::string(variable)};
    a.animationIn = "Door#Open";
    return a;
}

// Where a result goes, and what runs when: a missing zone, one without
// actions, one or two actions under both variants, and a condition that does
// not hold (still run).
TEST_F(Kit, ReservedZonesTable) {
    Scene b;
    writeScene("B", b);
    using A = MiniGameKit::Actions;
    using M = MiniGameKit::IfMissing;
    const struct Case {
        const char* name;
        std::vector<Zone> zones;
        A actions;
        M missing;
        bool handedOver;
        int completionsAtOnce;
        int completionsAtEnd;
        const char* ran;  // the variable the action that ran set ("" none)
    } cases[] = {
        {"missing, complete", {zone("Other", {act("Use", "other=1")})}, A::AtLeastOne, M::Complete, false, 1, 1, ""},
        {"missing, nothing", {}, A::AtLeastOne, M::Nothing, false, 0, 0, ""},
        {"without actions", {zone("_WINNER", {}), zone("Late", {})}, A::AtLeastOne, M::Complete, false, 1, 1, ""},
        {"one action", {zone("_WINNER", {act("Use", "first=1")})}, A::AtLeastOne, M::Complete, true, 0, 1, "first"},
        {"one action, exactly one", {zone("_WINNER", {act("Use", "first=1")})}, A::ExactlyOne, M::Nothing, true, 0,
         1, "first"},
        {"two actions: the first", {zone("_WINNER", {act("Use", "first=1"), act("Look", "second=1")})},
         A::AtLeastOne, M::Complete, true, 0, 1, "first"},
        {"two actions, exactly one: a later zone",
         {zone("_WINNER", {act("Use", "first=1"), act("Look", "second=1")}),
          zone("_WINNER", {act("Only", "later=1")})},
         A::ExactlyOne, M::Nothing, true, 0, 1, "later"},
        {"two actions, exactly one, none other", {zone("_WINNER", {act("Use", "first=1"), act("Look", "second=1")})},
         A::ExactlyOne, M::Nothing, false, 0, 0, ""},
        {"an action with nothing to wait for", {zone("_WINNER", {{"Use", {}, "first=1"}})}, A::AtLeastOne,
         M::Complete, true, 1, 1, "first"},
        {"false condition still runs", {zone("_WINNER", {act("Use", "first=1", "never=1")})},
         A::AtLeastOne, M::Complete, true, 0, 1, "first"},
        {"leaving action: no completion", {zone("_WINNER", {act("Use", "first=1,GOTO=B")})}, A::AtLeastOne,
         M::Complete, true, 0, 0, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showZones(c.zones);
        // The puzzle holds a unit, as during its own animation: it goes before the hand-over.
        puzzle->kit.lockInput();
        ASSERT_EQ(engine->userInteraction(), -1);
        bool handed = false;
        now([&] { handed = puzzle->kit.triggerReservedZone("_WINNER", selector(&KitPuzzle::done), c.missing, c.actions); });
        EXPECT_EQ(handed, c.handedOver);
        EXPECT_EQ(puzzle->kit.lockUnits(), 0);
        EXPECT_EQ(puzzle->completions, c.completionsAtOnce);
        EXPECT_EQ(engine->userInteraction(), c.handedOver && !c.completionsAtOnce ? -1 : 0) << "only the runner's unit";
        for (int i = 0; i < 200 && (runner()->holdsInputLock() || flow->sceneChangeRunning()); ++i) run(1);
        EXPECT_EQ(puzzle->completions, c.completionsAtEnd);
        if (c.completionsAtEnd) EXPECT_EQ(puzzle->unitsAtCompletion, 0) << "given back before, not after";
        EXPECT_EQ(engine->userInteraction(), 0);
        for (const char* v : {"first", "second", "later", "other"})
            EXPECT_EQ(flow->variableValueInteger(v), std::string(c.ran) == v ? 1 : 0) << v;
        puzzle->unload();
        puzzle.reset();
        flow->loadScene("A");
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
        flow->resetGameState();
    }
}

// Units taken are given back once each, whatever path: a late unlock with
// nothing held changes nothing; unload gives back what the cancelled delayed
// calls would have; unload twice and the destructor after it are no-ops.
TEST_F(Kit, LockUnitsAndDelayedCallsBalance) {
    showZones({});
    engine->setUserInteraction(-1);  // someone else's unit, left alone throughout
    puzzle->kit.lockInput();
    puzzle->kit.lockInput();
    EXPECT_EQ(engine->userInteraction(), -3);
    puzzle->kit.unlockInput();
    puzzle->kit.unlockInput();
    puzzle->kit.unlockInput();
    EXPECT_EQ(engine->userInteraction(), -1);

    // A delayed call that gives its unit back runs and balances.
    puzzle->kit.lockInput();
    puzzle->kit.perform(selector(&KitPuzzle::delayedUnlock), 0.5f);
    run(40);
    EXPECT_EQ(puzzle->delayedRuns, 1);
    EXPECT_EQ(engine->userInteraction(), -1);

    // Unloaded while it waits: the call is cancelled and the unit comes back.
    puzzle->kit.lockInput();
    puzzle->kit.perform(selector(&KitPuzzle::delayedUnlock), 0.5f);
    puzzle->kit.startLoop("Hum");
    puzzle->kit.keep(makeRef<Object>());
    puzzle->kit.startAccelerometer();
    EXPECT_TRUE(engine->accelerometerEnabled());
    calls.clear();
    puzzle->unload();
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_EQ(engine->pendingRequestCount(), 0u);
    EXPECT_EQ(puzzle->kit.keptCount(), 0u);
    EXPECT_FALSE(engine->accelerometerEnabled());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stop:Hum"), calls.end());
    calls.clear();
    puzzle->unload();
    EXPECT_TRUE(calls.empty()) << "nothing left to stop";
    run(40);
    EXPECT_EQ(puzzle->delayedRuns, 1);

    // Released while holding a unit and a call: the destructor gives both back.
    puzzle->kit.lockInput();
    puzzle->kit.perform(selector(&KitPuzzle::delayedUnlock), 0.5f);
    puzzle.reset();
    EXPECT_EQ(engine->userInteraction(), -1);
    run(40);
    EXPECT_EQ(engine->userInteraction(), -1);
    engine->setUserInteraction(0);
}

// Variables: read through the scene, written through the flow controller;
// nothing to read or write without them.
TEST_F(Kit, VariablesGoThroughTheSceneAndTheFlowController) {
    showZones({});
    MiniGameKit::setVariable("state", std::string("code1"));
    MiniGameKit::setVariable("count", 3);
    EXPECT_EQ(MiniGameKit::variableString("state"), "code1");
    EXPECT_EQ(MiniGameKit::variableInteger("count"), 3);
    EXPECT_EQ(flow->variableValueString("state"), "code1");
    MiniGameKit::refreshScene();
    Ref<TEScene> shown(flow->scene());
    flow->setScene(nullptr);
    EXPECT_EQ(MiniGameKit::variableInteger("count"), 0);
    EXPECT_EQ(MiniGameKit::variableString("state"), "");
    EXPECT_EQ(MiniGameKit::reservedZone("_WINNER"), nullptr);
    flow->setScene(shown);
}

}  // namespace
