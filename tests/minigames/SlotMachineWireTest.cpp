// The slot machine's wire game in its scene on the fixed-step clock, with the
// real flow controller and runner, driven by scripted fingers: grabbing the
// ends, welding a left end to a right one, the knot and its break, letting
// go near and far from the hook, success, and the glove rule.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "minigames/MiniGameSlotMachine.h"
#include "platform/Motion.h"
#include "scene/TERenderMesh.h"

namespace {

using runner_test::Action;
using runner_test::Mesh;
using runner_test::Scene;
using runner_test::Zone;

class SlotFactory : public runner_test::RunnerOnlyFactory {
public:
    using RunnerOnlyFactory::RunnerOnlyFactory;
    Ref<MiniGame> makeMiniGame(std::string_view className) override {
        if (className == "MiniGameSlotMachine") return makeRef<MiniGameSlotMachine>();
        return RunnerOnlyFactory::makeMiniGame(className);
    }
};

Ref<mesh_test::Record> node(const std::string& name) {
    auto n = mesh_test::record("TERenderMesh");
    n->strings["RenderNodeName"] = name;
    n->arrays["RenderMeshArrayOfMesh"].push_back(portrait_test::frameOf(portrait_test::kBody));
    return n;
}

class CountingSink : public VibrationSink {
public:
    void vibrate() override { ++count; }
    int count = 0;
};

class SlotMachineWires : public runner_test::FlowRunnerRig<SlotFactory> {
public:
    void enter(bool gloves, bool coverRemoved, bool successZone = true, bool noGloveZone = true) {
        auto root = mesh_test::record("TERenderNode");
        root->strings["RenderNodeName"] = "ArrowSlotMachine";
        for (const char* name : {"Arrow", "TimerOuter", "Spark01", "Spark02", "Spark03", "Wire", "WireKnot",
                                 "WireKnotSmall", "WireUnsheathed", "WireMoving", "WireAnchor"})
            root->arrays["RenderNodeChilds"].push_back(node(name));
        bundle.write("ArrowSlotMachine.dat",
                     scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(root.get())));
        writeScene("SlotMachineFace", Scene{});
        flow->setVariable("slotmachineusinggloves", gloves ? 1 : 0);
        flow->setVariable("slotmachinecoverremoved", coverRemoved ? 1 : 0);
        Scene s;
        // An intact cover hides the wires and keeps them still; a removed one is gone.
        if (!coverRemoved) s.meshes.push_back(Mesh{"Cover", {{"intact", 1}}});
        if (noGloveZone) s.zones.push_back(Zone{"_NOGLOVE", {Action{"Ouch", std::nullopt, "ouched=1"}}});
        if (successZone) s.zones.push_back(Zone{"_WELDSUCCESS", {Action{"Mended", std::nullopt, "mended=1"}}});
        show("Hall", Scene{});
        show("SlotMachine", s);
    }
    MiniGameSlotMachine* game() const { return dynamic_cast<MiniGameSlotMachine*>(flow->sceneMiniGame()); }
    Wire* wire(uint32_t i) const { return game()->wireAt(i); }
    int var(const std::string& name) const { return flow->variableValueInteger(name); }
    Ref<Touch> press(CGPoint p) {
        Ref<Touch> t;
        now([&] { t = down(p.x, p.y); });
        return t;
    }
    void to(const Ref<Touch>& t, CGPoint p) {
        now([&] { move(t, p.x, p.y); });
    }
    void lift(const Ref<Touch>& t) {
        now([&] { up(t); });
    }
    // Both ends grabbed where they hang, then the fingers brought to `at`
    // (the left finger 60 left of it, the right one 60 right) so the ends meet.
    std::pair<Ref<Touch>, Ref<Touch>> join(uint32_t left, uint32_t right, CGPoint at, float gap = 0) {
        Ref<Touch> a = press(wire(left)->sparkPosition());
        Ref<Touch> b = press(wire(right)->sparkPosition());
        EXPECT_EQ(wire(left)->pullingTouch(), a.get());
        EXPECT_EQ(wire(right)->pullingTouch(), b.get());
        to(a, {at.x - 60, at.y});
        to(b, {at.x + gap + 60, at.y});
        return {a, b};
    }
    bool playedOnce(const std::string& sound) const {
        for (const std::string& c : calls)
            if (c == "once:" + sound) return true;
        return false;
    }
    // How often `entry` was called since the call numbered `from`.
    int count(const std::string& entry, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < calls.size(); ++i) n += calls[i] == entry;
        return n;
    }
    static float dist(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

TEST_F(SlotMachineWires, TenWiresHangFromTheirHooks) {
    enter(true, true);
    ASSERT_EQ(game()->currentGame(), 2u);
    ASSERT_EQ(game()->wires().size(), 10u);
    const float H = GameEngine::screenHeight();
    for (uint32_t i = 0; i < 10; ++i) {
        const Wire* w = wire(i);
        EXPECT_EQ(w->index(), i);
        EXPECT_EQ(w->hookPosition(), (CGPoint{MiniGameSlotMachine::kHooks[i].x, H - MiniGameSlotMachine::kHooks[i].y}));
        EXPECT_EQ(w->canRenderWeldedKnot(), i < 5);
        EXPECT_EQ(w->state(), Wire::Free);
        EXPECT_EQ(w->sparkFrame, Wire::kSparkPause);
        EXPECT_GE(w->sparkDuration, 10);
        EXPECT_LE(w->sparkDuration, 20);
    }
}

TEST_F(SlotMachineWires, AnEndIsGrabbedWithinThirtyTwoAndHeldSixtyTowardsTheMiddle) {
    enter(true, true);
    struct Case {
        uint32_t wire;
        float offset;
        bool grabbed;
    } cases[] = {{0, 31.9f, true}, {0, 32, false}, {7, 31.9f, true}, {7, 32, false}};
    for (const Case& c : cases) {
        const CGPoint end = wire(c.wire)->sparkPosition();
        const CGPoint p{end.x, end.y + c.offset};
        Ref<Touch> t = press(p);
        EXPECT_EQ(wire(c.wire)->state(), c.grabbed ? Wire::Pulled : Wire::Free) << c.wire << " at " << c.offset;
        if (c.grabbed) {
            EXPECT_EQ(game()->needWireSort(), true);
            // A left end sits right of the finger, a right end left of it.
            const float side = c.wire < 5 ? 60 : -60;
            to(t, {200, 160});
            EXPECT_EQ(wire(c.wire)->sparkPosition(), (CGPoint{200 + side, 160}));
            // A second finger on the held end is ignored.
            Ref<Touch> second = press({200 + side, 160});
            EXPECT_EQ(wire(c.wire)->pullingTouch(), t.get());
            lift(second);
            to(t, {wire(c.wire)->hookPosition().x, wire(c.wire)->hookPosition().y - 60});
        }
        lift(t);
        EXPECT_EQ(wire(c.wire)->state(), Wire::Free);
        run(1);
    }
}

TEST_F(SlotMachineWires, OnlyHeldEndsOnOppositeSidesWithinTwentyWeld) {
    struct Case {
        uint32_t a, b;
        float gap;
        bool welded;
    } cases[] = {{3, 5, 19.9f, true}, {3, 5, 20, false}, {0, 1, 0, false}, {6, 8, 0, false}, {2, 9, 0, true}};
    for (const Case& c : cases) {
        enter(true, true);
        const size_t mark = calls.size();
        auto [ta, tb] = join(c.a, c.b, {230, 170}, c.gap);
        EXPECT_EQ(wire(c.a)->weldedWire(), c.welded ? wire(c.b) : nullptr) << c.a << "-" << c.b << " " << c.gap;
        EXPECT_EQ(wire(c.b)->weldedWire(), c.welded ? wire(c.a) : nullptr);
        EXPECT_EQ(wire(c.a)->state(), c.welded ? Wire::Welded : Wire::Pulled);
        EXPECT_EQ(count("once:electricspark@0.80", mark), c.welded ? 1 : 0);
        if (c.welded) {
            // The fingers hold nothing now; the ends rest at the middle of the hooks.
            EXPECT_EQ(wire(c.a)->pullingTouch(), nullptr);
            const CGPoint ha = wire(c.a)->hookPosition(), hb = wire(c.b)->hookPosition();
            const CGPoint mid{(ha.x + hb.x) / 2, (ha.y + hb.y) / 2};
            EXPECT_EQ(wire(c.a)->sparkPosition(), mid);
            EXPECT_EQ(wire(c.b)->sparkPosition(), mid);
        }
        lift(ta);
        lift(tb);
    }
}

TEST_F(SlotMachineWires, AFreeEndDoesNotWeldToAHeldOne) {
    enter(true, true);
    const CGPoint rest = wire(5)->sparkPosition();
    Ref<Touch> a = press(wire(3)->sparkPosition());
    to(a, {rest.x - 60, rest.y});
    EXPECT_EQ(wire(3)->state(), Wire::Pulled);
    EXPECT_EQ(wire(5)->state(), Wire::Free);
    EXPECT_EQ(wire(3)->weldedWire(), nullptr);
}

TEST_F(SlotMachineWires, TheKnotIsOnlyTheLeftWiresAndBreaksBeyondSixty) {
    enter(true, true);
    auto [ta, tb] = join(3, 5, {230, 170});
    lift(ta);
    lift(tb);
    ASSERT_EQ(wire(3)->state(), Wire::Welded);
    const CGPoint mid = wire(3)->weldPosition();
    // Just outside the grab radius, then inside: the left wire takes it.
    Ref<Touch> far = press({mid.x + 32, mid.y});
    EXPECT_EQ(wire(3)->knotTouch(), nullptr);
    lift(far);
    Ref<Touch> k = press({mid.x + 31.9f, mid.y});
    EXPECT_EQ(wire(3)->knotTouch(), k.get());
    EXPECT_EQ(wire(5)->knotTouch(), nullptr);
    // Both ends follow the finger.
    to(k, {mid.x, mid.y + 60});
    EXPECT_EQ(wire(3)->state(), Wire::Welded);
    EXPECT_EQ(wire(5)->sparkPosition(), (CGPoint{mid.x, mid.y + 60}));
    // Let go within 60: the knot goes back to the middle.
    lift(k);
    EXPECT_EQ(wire(3)->sparkPosition(), mid);

    // The right wire never offers the knot, nor the left one while its partner holds it.
    auto other = makeRef<Touch>(CGPoint{mid.y, mid.x}, 0.0, 1);
    EXPECT_FALSE(wire(5)->startMovingKnot(other.get()));
    wire(5)->setKnotTouch(other.get());
    EXPECT_FALSE(wire(3)->startMovingKnot(other.get()));
    wire(5)->setKnotTouch(nullptr);

    const size_t mark = calls.size();
    k = press(mid);
    to(k, {mid.x, mid.y + 60.1f});
    for (uint32_t i : {3u, 5u}) {
        EXPECT_EQ(wire(i)->weldedWire(), nullptr) << i;
        EXPECT_EQ(wire(i)->knotTouch(), nullptr);
        EXPECT_EQ(wire(i)->sparkFrame, 0u);
        EXPECT_EQ(wire(i)->sparkScale, (CGPoint{1, 1}));
        EXPECT_FLOAT_EQ(wire(i)->sparkDuration, 0.1f);
        EXPECT_EQ(wire(i)->spark.get(), wire(i)->spark01.get());
        EXPECT_NE(wire(i)->spark01.get(), nullptr);
        // Far from both hooks: they spring back to 60 from their hooks.
        EXPECT_EQ(wire(i)->state(), Wire::Returning);
    }
    EXPECT_EQ(count("once:electricspark@0.80", mark), 1);
    // A returning end cannot be grabbed.
    Ref<Touch> again = press(wire(3)->sparkPosition());
    EXPECT_EQ(wire(3)->pullingTouch(), nullptr);
    lift(again);
    lift(k);
    run(25);
    EXPECT_EQ(wire(3)->state(), Wire::Free);
}

TEST_F(SlotMachineWires, LettingGoNearTheHookSwingsFarReturns) {
    enter(true, true);
    const CGPoint hook = wire(0)->hookPosition();
    // Along a slanted line from the hook, so the return's direction shows.
    const CGPoint dir{0.6f, -0.8f};
    struct Case {
        float distance;
        Wire::State after;
    } cases[] = {{119, Wire::Free}, {121, Wire::Returning}};
    for (const Case& c : cases) {
        ASSERT_EQ(wire(0)->state(), Wire::Free);
        Ref<Touch> t = press(wire(0)->sparkPosition());
        const CGPoint p{hook.x + dir.x * c.distance, hook.y + dir.y * c.distance};
        to(t, p);
        lift(t);
        EXPECT_EQ(wire(0)->state(), c.after) << c.distance;
        EXPECT_TRUE(wire(0)->physics().usingPhysic());
        const CGPoint q{hook.x + 60 * dir.x, hook.y + 60 * dir.y};
        if (c.after == Wire::Free) {
            // The finger's point, not the end 60 beside it.
            EXPECT_NEAR(wire(0)->physics().massPosition().x, p.x, 1e-3);
            EXPECT_NEAR(wire(0)->physics().massPosition().y, p.y, 1e-3);
            run(120);
        } else {
            EXPECT_NEAR(wire(0)->sparkPosition().x, p.x, 1e-3);
            EXPECT_NEAR(wire(0)->physics().massPosition().x, q.x, 1e-3);
            EXPECT_NEAR(wire(0)->physics().massPosition().y, q.y, 1e-3);
            const KtTiming& e = wire(0)->physics().elastic;
            EXPECT_EQ(e.timing, 4);
            EXPECT_NEAR(e.duration, 1 / 0.3f, 1e-4);
            // 0.3 s of frames brings it to q; one more ends the return.
            run(18);
            EXPECT_NEAR(wire(0)->sparkPosition().x, q.x, 1e-2);
            EXPECT_NEAR(wire(0)->sparkPosition().y, q.y, 1e-2);
            run(2);
            EXPECT_EQ(wire(0)->state(), Wire::Free);
        }
    }
}

TEST_F(SlotMachineWires, AWrongWeldIsBrokenThenTheRightPairsRepairTheMachine) {
    enter(true, true);
    auto [a, b] = join(3, 6, {230, 170});
    lift(a);
    lift(b);
    ASSERT_EQ(wire(3)->weldedWire(), wire(6));
    Ref<Touch> k = press(wire(3)->weldPosition());
    to(k, {wire(3)->weldPosition().x + 70, wire(3)->weldPosition().y});
    lift(k);
    ASSERT_EQ(wire(3)->weldedWire(), nullptr);
    // Until both ends hang still again, clear of their neighbours.
    run(300);

    const std::pair<uint32_t, uint32_t> pairs[] = {{3, 5}, {2, 7}, {0, 8}, {1, 6}};
    for (auto [l, r] : pairs) {
        auto [ta, tb] = join(l, r, {240, 160});
        ASSERT_EQ(wire(l)->weldedWire(), wire(r)) << l;
        lift(ta);
        lift(tb);
        run(30);
    }
    EXPECT_FALSE(game()->weldSuccessTriggered());
    // A finger holds a knot while the fifth weld is made (of the welded
    // left wires the highest index comes first in the order, so wire 3's
    // knot is taken over wire 2's, 26 away).
    Ref<Touch> knot = press(wire(3)->weldPosition());
    ASSERT_EQ(wire(3)->knotTouch(), knot.get());
    auto [ta, tb] = join(4, 9, {240, 100});
    EXPECT_TRUE(game()->weldSuccessTriggered());
    EXPECT_EQ(wire(3)->knotTouch(), nullptr);
    for (const Ref<Wire>& w : game()->wires()) {
        EXPECT_EQ(w->pullingTouch(), nullptr);
        EXPECT_EQ(w->state(), Wire::Welded);
    }
    EXPECT_EQ(engine->userInteraction(), -1);
    // Nothing more is taken while locked or after success.
    lift(knot);
    Ref<Touch> late = press(wire(0)->weldPosition());
    EXPECT_EQ(wire(0)->knotTouch(), nullptr);
    run(55);
    EXPECT_EQ(var("mended"), 0);
    EXPECT_EQ(var("slotmachinerepaired"), 0);
    for (int i = 0; i < 400 && flow->sceneName() != "SlotMachineFace"; ++i) run(1);
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
    EXPECT_EQ(var("mended"), 1);
    EXPECT_EQ(var("slotmachinerepaired"), 1);
    EXPECT_EQ(flow->sceneName(), "SlotMachineFace");
}

TEST_F(SlotMachineWires, WithoutTheSuccessZoneTheSceneChangesAtOnce) {
    enter(true, true, false);
    for (auto [l, r] : MiniGameSlotMachine::kCorrectPairs) {
        auto [ta, tb] = join(l, r, {240, 160});
        lift(ta);
        lift(tb);
        run(30);
    }
    EXPECT_TRUE(game() == nullptr || game()->weldSuccessTriggered());
    for (int i = 0; i < 400 && flow->sceneName() != "SlotMachineFace"; ++i) run(1);
    EXPECT_EQ(var("slotmachinerepaired"), 1);
    EXPECT_EQ(flow->sceneName(), "SlotMachineFace");
}

TEST_F(SlotMachineWires, WithoutGlovesTheFirstTouchShocksOnceAndLeaves) {
    CountingSink sink;
    Vibration::setSink(&sink);
    // The cover still on: nothing at all.
    enter(false, false);
    Ref<Touch> t = press(wire(0)->sparkPosition());
    lift(t);
    run(5);
    EXPECT_FALSE(game()->sparkNoGlovesTriggered());
    EXPECT_EQ(wire(0)->state(), Wire::Free);
    EXPECT_EQ(count("once:manouch@0.60"), 0);
    EXPECT_EQ(sink.count, 0);

    enter(false, true);
    const size_t mark = calls.size();
    t = press(wire(0)->sparkPosition());
    const CGPoint at = wire(0)->sparkPosition();
    EXPECT_TRUE(game()->sparkNoGlovesTriggered());
    ASSERT_EQ(Spark::pool().size(), 1u);
    EXPECT_TRUE(Spark::pool()[0]->active);
    EXPECT_EQ(Spark::pool()[0]->scale, (CGPoint{2, 2}));
    EXPECT_EQ(Spark::pool()[0]->position, at);
    EXPECT_EQ(wire(0)->state(), Wire::Free);
    EXPECT_EQ(count("once:manouch@0.60", mark), 1);
    EXPECT_EQ(count("once:electricspark@0.80", mark), 1);
    EXPECT_EQ(sink.count, Utility::OS_VibrationAvailable() ? 1 : 0);
    lift(t);
    for (int i = 0; i < 400 && flow->sceneName() != "Hall"; ++i) run(1);
    EXPECT_EQ(var("ouched"), 1);
    EXPECT_EQ(flow->sceneName(), "Hall");
    EXPECT_EQ(count("once:manouch@0.60", mark), 1);
    Vibration::setSink(nullptr);
}

TEST_F(SlotMachineWires, WithoutTheNoGloveZoneTheShockLeavesAtOnce) {
    enter(false, true, true, false);
    Ref<Touch> t = press({240, 160});
    EXPECT_TRUE(game() == nullptr || game()->sparkNoGlovesTriggered());
    EXPECT_TRUE(flow->sceneChangeRunning() || flow->sceneName() == "Hall");
    lift(t);
    for (int i = 0; i < 400 && flow->sceneName() != "Hall"; ++i) run(1);
    EXPECT_EQ(flow->sceneName(), "Hall");
}

TEST_F(SlotMachineWires, GlovesAreReadAtCreationTheCoverAfterEachAction) {
    enter(false, false);
    flow->setVariable("slotmachineusinggloves", 1);
    flow->setVariable("slotmachinecoverremoved", 1);
    now([&] { game()->triggerActionVariables(nullptr); });
    EXPECT_FALSE(game()->usingGloves());
    EXPECT_TRUE(game()->coverRemoved());
    // So the first touch still shocks.
    Ref<Touch> t = press({240, 160});
    EXPECT_TRUE(game()->sparkNoGlovesTriggered());
    lift(t);
}

TEST_F(SlotMachineWires, UpsAndCancelsReleaseWhileLocked) {
    enter(true, true);
    Ref<Touch> a = press(wire(0)->sparkPosition());
    Ref<Touch> b = press(wire(9)->sparkPosition());
    ASSERT_EQ(wire(0)->state(), Wire::Pulled);
    ASSERT_EQ(wire(9)->state(), Wire::Pulled);
    now([&] { engine->setUserInteraction(engine->userInteraction() - 1); });
    // Locked: a move welds nothing and a down grabs nothing.
    to(a, {wire(9)->sparkPosition().x - 120, wire(9)->sparkPosition().y});
    EXPECT_EQ(wire(0)->weldedWire(), nullptr);
    Ref<Touch> c = press(wire(5)->sparkPosition());
    EXPECT_EQ(wire(5)->state(), Wire::Free);
    // The engine holds the lift back while locked: the wires let go on the next frame.
    lift(a);
    now([&] { cancel(b); });
    run(1);
    EXPECT_EQ(wire(0)->pullingTouch(), nullptr);
    EXPECT_EQ(wire(9)->pullingTouch(), nullptr);
    EXPECT_NE(wire(0)->state(), Wire::Pulled);
    EXPECT_NE(wire(9)->state(), Wire::Pulled);
    lift(c);
    now([&] { engine->setUserInteraction(engine->userInteraction() + 1); });
}

}  // namespace
