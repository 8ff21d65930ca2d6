// The slot machine's wire game in its scene on the fixed-step clock, with the
// real flow controller and runner, driven by scripted fingers: grabbing the
// ends, welding a left end to a right one, the knot and its break, letting
// go near and far from the hook, success, and the glove rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "minigames/MiniGameSlotMachine.h"
#include "platform/Motion.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "tests/minigames/OnePuzzleFactory.h"

namespace {

using runner_test::Action;
using runner_test::Mesh;
using runner_test::Scene;
using runner_test::Zone;

using SlotFactory =
    game_test::OnePuzzleFactory<MiniGameSlotMachine, "MiniGameSlotMachine", runner_test::RunnerOnlyFactory>;

Ref<mesh_test::Record> node(const std::string& name) {
    auto n = mesh_test::record("TERenderMesh");
    n->strings["RenderNodeName"] = name;
    n->arrays["RenderMeshArrayOfMesh"].push_back(portrait_test::frameOf(portrait_test::kBody));
    return n;
}

// A piece of the wire art: one w x h quad of `texture`, its anchor of that
// size with the pivot at (ax, ay) of it.
Ref<mesh_test::Record> piece(const std::string& name, const Ref<mesh_test::Record>& texture, int w, int h, float ax,
                             float ay) {
    auto split = mesh_test::record("TEMeshSplit");
    split->objects["MeshSplitTexture"] = texture;
    split->datas["MeshSplitBufferData"] = mesh_test::vertexData(mesh_test::quad(0, 0, w, h));
    split->datas["MeshSplitIndicesData"] = mesh_test::indexData(mesh_test::quadIndices(1));
    split->ints["MeshSplitPrimitiveCount"] = 6;
    auto frame = mesh_test::record("TEMesh");
    frame->objects["MeshMeshSplit1"] = split;
    auto anchor = mesh_test::record("TEAnchor");
    anchor->ints["AnchorDepth"] = 1;
    anchor->floats = {{"AnchorDepthRatio", 1}, {"AnchorSizeW", static_cast<float>(w)},
                      {"AnchorSizeH", static_cast<float>(h)}, {"AnchorAnchorX", ax},
                      {"AnchorAnchorY", ay}, {"AnchorScaleX", 1},
                      {"AnchorScaleY", 1}, {"AnchorPositionX", 0},
                      {"AnchorPositionY", 0}, {"AnchorRotation", 0},
                      {"AnchorAutoRotation", 0}};
    auto n = mesh_test::record("TERenderMesh");
    n->strings["RenderNodeName"] = name;
    n->objects["RenderNodeAnchor"] = anchor;
    n->arrays["RenderMeshArrayOfMesh"].push_back(frame);
    return n;
}

// Quads in a batch, and the middle of two corners of quad q.
unsigned quads(const TEMeshBatch* b) { return b ? b->primitiveCount() / 6 : 0; }
CGPoint corners(const TEMeshBatch* b, unsigned q, unsigned i, unsigned j) {
    const tagGLboVCT* v = b->bufferData() + 4 * q;
    return {(v[i].vertex.x + v[j].vertex.x) / 2.0f, (v[i].vertex.y + v[j].vertex.y) / 2.0f};
}

class CountingSink : public VibrationSink {
public:
    void vibrate() override { ++count; }
    int count = 0;
};

class SlotMachineWires : public runner_test::FlowRunnerRig<SlotFactory> {
public:
    // The wire pieces share one texture, the sparks another; with
    // `foreignKnot` the knot is cut from a third.
    void enter(bool gloves, bool coverRemoved, bool successZone = true, bool noGloveZone = true,
               bool foreignKnot = false) {
        auto root = mesh_test::record("TERenderNode");
        root->strings["RenderNodeName"] = "ArrowSlotMachine";
        for (const char* name : {"Arrow", "TimerOuter"}) root->arrays["RenderNodeChilds"].push_back(node(name));
        auto wires = portrait_test::solidTexture(portrait_test::kBody.colour);
        auto sparks = portrait_test::solidTexture(portrait_test::kBody.colour);
        auto other = portrait_test::solidTexture(portrait_test::kBody.colour);
        auto& childs = root->arrays["RenderNodeChilds"];
        for (const char* name : {"Spark01", "Spark02", "Spark03"}) childs.push_back(piece(name, sparks, 32, 32, 0.5f, 0.5f));
        childs.push_back(piece("Wire", wires, 8, 32, 0.5f, 1));
        childs.push_back(piece("WireKnot", foreignKnot ? other : wires, 12, 12, 0.5f, 0.5f));
        childs.push_back(piece("WireKnotSmall", wires, 8, 8, 0.5f, 0.5f));
        childs.push_back(piece("WireUnsheathed", wires, 4, 16, 0.5f, 1));
        childs.push_back(piece("WireMoving", wires, 8, 32, 0.5f, 1));
        childs.push_back(piece("WireAnchor", wires, 16, 16, 0.5f, 0.75f));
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

// ---- Drawing order

// Every key against hand-made states, standalone: keys plus indices, the
// largest drawn first, so held wires come last, on top.
TEST(WireDrawOrder, KeysPutWeldedRightWiresFirstAndHeldWiresOnTop) {
    std::vector<Ref<Wire>> wires;
    for (uint32_t i = 0; i < 10; ++i) wires.push_back(makeRef<Wire>(MiniGameSlotMachine::kHooks[i], i));
    auto finger = [] { return makeRef<Touch>(CGPoint{0, 0}, 0.0, 1); };
    Ref<Touch> f6 = finger(), f9 = finger(), k2 = finger();
    wires[6]->setPullingTouch(f6.get());  // two held wires: 6 over 9
    wires[9]->setPullingTouch(f9.get());
    wires[1]->setWeldedWire(wires[7].get());  // welded at rest
    wires[7]->setWeldedWire(wires[1].get());
    wires[2]->setWeldedWire(wires[8].get());  // welded, 2 holds the knot
    wires[8]->setWeldedWire(wires[2].get());
    wires[2]->setKnotTouch(k2.get());

    struct Key {
        uint32_t wire;
        int key;
    } keys[] = {{0, 1000}, {1, 10000}, {2, 1}, {3, 1000}, {4, 1000},
                {5, 1000}, {6, 1},     {7, 100000}, {8, 100}, {9, 1}};
    for (const Key& a : keys)
        for (const Key& b : keys)
            EXPECT_EQ(compareWireDrawOrder(wires[a.wire].get(), wires[b.wire].get(), nullptr),
                      (b.key + int(b.wire) > a.key + int(a.wire)) - (b.key + int(b.wire) < a.key + int(a.wire)))
                << a.wire << " against " << b.wire;

    std::sort(wires.begin(), wires.end(), [](const Ref<Wire>& a, const Ref<Wire>& b) {
        return compareWireDrawOrder(a.get(), b.get(), nullptr) < 0;
    });
    std::vector<uint32_t> order;
    for (const Ref<Wire>& w : wires) order.push_back(w->index());
    EXPECT_EQ(order, (std::vector<uint32_t>{7, 1, 5, 4, 3, 0, 8, 9, 6, 2}));
}

TEST_F(SlotMachineWires, TheWiresAreSortedOnlyInTheFrameAfterAChange) {
    enter(true, true);
    run(1);
    const unsigned first = game()->wireSortCount();
    EXPECT_EQ(first, 1u);
    EXPECT_FALSE(game()->needWireSort());
    run(10);
    EXPECT_EQ(game()->wireSortCount(), first);
    // Higher index first among the free wires.
    EXPECT_EQ(game()->wires().front()->index(), 9u);
    Ref<Touch> t = press(wire(2)->sparkPosition());
    ASSERT_EQ(wire(2)->state(), Wire::Pulled);
    run(1);
    EXPECT_EQ(game()->wireSortCount(), first + 1);
    EXPECT_EQ(game()->wires().back()->index(), 2u);
    run(5);
    EXPECT_EQ(game()->wireSortCount(), first + 1);
    lift(t);
    run(1);
    EXPECT_EQ(game()->wireSortCount(), first + 2);
    EXPECT_EQ(game()->wires().back()->index(), 0u);
}

// ---- Sparks

// A free end, stepped on its own with a seeded random: each pause is the
// next 10 + 10 x random, then three frames of 0.1 s, all at scale 0.6.
TEST(WireSparks, AFreeEndSparksEveryTenToTwentySecondsAtScaleSixTenths) {
    auto m1 = makeRef<TERenderMesh>(), m2 = makeRef<TERenderMesh>(), m3 = makeRef<TERenderMesh>();
    for (unsigned seed : {7u, 1234u}) {
        srandom(seed);
        std::vector<float> pauses;
        for (int i = 0; i < 4; ++i) pauses.push_back(10 + 10 * Utility::randomPositiveFloat());
        srandom(seed);
        auto w = makeRef<Wire>(MiniGameSlotMachine::kHooks[0], 0);
        w->spark01 = m1.get();
        w->spark02 = m2.get();
        w->spark03 = m3.get();
        ASSERT_FLOAT_EQ(w->sparkDuration, pauses[0]);
        const float dt = 1.0f / 60;
        float t = 0, pauseStart = 0, frameStart = 0;
        uint32_t last = w->sparkFrame;
        size_t pause = 0;
        std::vector<uint32_t> seen;
        while (pause < 3 && t < 80) {
            w->updateSpark(dt, {});
            t += dt;
            EXPECT_EQ(w->sparkScale, (CGPoint{0.6f, 0.6f}));
            if (w->sparkFrame == last) continue;
            seen.push_back(w->sparkFrame);
            const TERenderMesh* expected[] = {m1.get(), m2.get(), m3.get(), nullptr};
            EXPECT_EQ(w->spark.get(), expected[w->sparkFrame]);
            if (w->sparkFrame == 0) {
                EXPECT_NEAR(t - pauseStart, pauses[pause], dt) << "seed " << seed << " pause " << pause;
                EXPECT_GE(t - pauseStart, 10 - dt);
                EXPECT_LE(t - pauseStart, 20 + dt);
                ++pause;
            } else {
                EXPECT_NEAR(t - frameStart, 0.1f, dt);
            }
            if (w->sparkFrame == Wire::kSparkPause) {
                pauseStart = t;
                EXPECT_FLOAT_EQ(w->sparkDuration, pauses[pause]);
            }
            frameStart = t;
            last = w->sparkFrame;
        }
        EXPECT_EQ(pause, 3u);
        ASSERT_EQ(seen.size(), 9u);
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i % 4) << i;
    }
}

TEST(WireSparks, OneFrameChangeAnUpdateEvenAtDurationZero) {
    auto w = makeRef<Wire>(MiniGameSlotMachine::kHooks[5], 5);
    w->sparkDuration = 0;
    w->sparkTime = 0;
    w->updateSpark(0, {});
    EXPECT_EQ(w->sparkFrame, 0u);
    EXPECT_FLOAT_EQ(w->sparkDuration, 0.1f);
    w->updateSpark(0, {});
    EXPECT_EQ(w->sparkFrame, 0u);
}

// Two held ends 40 apart: pauses of 0.1 s at scale 0.95; parted again, only
// the scale goes back.
TEST_F(SlotMachineWires, HeldEndsFortyApartWaitATenthBetweenSparksAtScaleNinetyFiveHundredths) {
    enter(true, true);
    Ref<Touch> a = press(wire(0)->sparkPosition());
    Ref<Touch> b = press(wire(8)->sparkPosition());
    to(a, {180 - 60, 200});
    to(b, {220 + 60, 200});
    ASSERT_EQ(wire(0)->state(), Wire::Pulled);
    ASSERT_NEAR(dist(wire(0)->sparkPosition(), wire(8)->sparkPosition()), 40, 1e-3);
    EXPECT_FLOAT_EQ(wire(0)->distance2ToClosestPossibleWeld(game()->wires()), 1600);
    EXPECT_EQ(wire(3)->distance2ToClosestPossibleWeld(game()->wires()), FLT_MAX);
    // The first frame shortens the running pause to 0.1 s.
    run(1);
    for (uint32_t i : {0u, 8u}) {
        EXPECT_NEAR(wire(i)->sparkScale.x, 0.95f, 1e-5) << i;
        EXPECT_NEAR(wire(i)->sparkScale.y, 0.95f, 1e-5);
        EXPECT_LE(wire(i)->sparkDuration, 0.1f + 1e-6);
    }
    EXPECT_EQ(wire(3)->sparkScale, (CGPoint{0.6f, 0.6f}));
    // Sparks come every 0.4 s: 0.3 s showing, 0.1 s waiting.
    int starts = 0, pauseFrames = 0;
    uint32_t last = wire(0)->sparkFrame;
    for (int f = 0; f < 120; ++f) {
        run(1);
        const uint32_t now = wire(0)->sparkFrame;
        if (now == 0 && last != 0) ++starts;
        if (now == Wire::kSparkPause) ++pauseFrames;
        // The pause drawn on entry is cut short in its next frame.
        if (now == Wire::kSparkPause && last == Wire::kSparkPause) {
            EXPECT_NEAR(wire(0)->sparkDuration, 0.1f, 1e-5);
            EXPECT_NEAR(wire(0)->sparkScale.x, 0.95f, 1e-5);
        }
        last = now;
    }
    EXPECT_GE(starts, 4);
    EXPECT_LE(starts, 6);
    EXPECT_NEAR(pauseFrames, 30, 6);
    // Parted: back to 0.6, the shortened pause runs out first.
    to(b, {440, 60});
    while (wire(0)->sparkFrame != Wire::kSparkPause) run(1);
    run(1);
    EXPECT_EQ(wire(0)->sparkScale, (CGPoint{0.6f, 0.6f}));
    lift(a);
    lift(b);
}

// The shock spark: scale 2 over the wires, three frames, once; a second
// impulse while it shows is ignored; the pool goes with the puzzle.
TEST_F(SlotMachineWires, TheShockSparkShowsOnceAtTwiceTheSizeAndASecondImpulseIsIgnored) {
    enter(false, true);
    ASSERT_EQ(Spark::pool().size(), 1u);
    const Ref<Spark> spark = Spark::pool()[0];
    EXPECT_FALSE(spark->active);
    EXPECT_EQ(spark->meshBatch.get(), game()->sparkBatch());
    Ref<Touch> t = press({200, 150});
    ASSERT_TRUE(spark->active);
    Spark::impulsePoolPosition({20, 20}, 3);
    EXPECT_EQ(spark->position, (CGPoint{200, 150}));
    EXPECT_EQ(spark->scale, (CGPoint{2, 2}));
    int shown = 0;
    for (int f = 0; f < 40; ++f) {
        run(1);
        if (!game()) break;
        const TEMeshBatch* sparks = game()->sparkBatch();
        // Free ends in their pause: the shock is the batch's only quad.
        if (spark->active) {
            ++shown;
            ASSERT_EQ(quads(sparks), 1u) << f;
            // 32 x 32 at twice the size, centred on the touch.
            EXPECT_NEAR(corners(sparks, 0, 0, 3).x, 200, 1);
            EXPECT_NEAR(corners(sparks, 0, 0, 3).y, 150, 1);
            EXPECT_NEAR(sparks->bufferData()[1].vertex.x - sparks->bufferData()[0].vertex.x, 64, 1);
        }
    }
    EXPECT_NEAR(shown, 18, 2);
    EXPECT_FALSE(spark->active);
    lift(t);
    for (int i = 0; i < 400 && flow->sceneName() != "Hall"; ++i) run(1);
    EXPECT_TRUE(Spark::pool().empty());
}

// ---- The pieces in the batches

TEST_F(SlotMachineWires, AWeldedPairShowsOneKnotAtTheMiddleWithThePiecesStoppingEightShort) {
    enter(true, true);
    run(1);
    // Free ends: one bare wire each, no spark during the pause.
    EXPECT_EQ(quads(game()->wireBatch()), 10u);
    EXPECT_EQ(quads(game()->sparkBatch()), 0u);
    auto [a, b] = join(3, 5, {230, 170});
    lift(a);
    lift(b);
    ASSERT_EQ(wire(3)->weldedWire(), wire(5));
    run(1);
    const TEMeshBatch* batch = game()->wireBatch();
    // 5 (wire, fixing) first, then 3 (wire, fixing, knot), then the free eight.
    ASSERT_EQ(quads(batch), 13u);
    ASSERT_EQ(game()->wires()[0]->index(), 5u);
    ASSERT_EQ(game()->wires()[1]->index(), 3u);
    const CGPoint h3 = wire(3)->hookPosition(), h5 = wire(5)->hookPosition();
    const CGPoint mid{(h3.x + h5.x) / 2, (h3.y + h5.y) / 2};
    const float half = dist(h3, h5) / 2;
    const CGPoint dir{(h5.x - h3.x) / (2 * half), (h5.y - h3.y) / (2 * half)};
    // The far end of each wire piece is its quad's first two corners.
    const CGPoint end5 = corners(batch, 0, 0, 1), end3 = corners(batch, 2, 0, 1);
    EXPECT_NEAR(end3.x, mid.x - 8 * dir.x, 1.5f);
    EXPECT_NEAR(end3.y, mid.y - 8 * dir.y, 1.5f);
    EXPECT_NEAR(end5.x, mid.x + 8 * dir.x, 1.5f);
    EXPECT_NEAR(end5.y, mid.y + 8 * dir.y, 1.5f);
    // Their other ends start 2 off the hooks.
    EXPECT_NEAR(dist(corners(batch, 2, 2, 3), h3), 2, 1.5f);
    EXPECT_NEAR(dist(corners(batch, 0, 2, 3), h5), 2, 1.5f);
    // One knot, centred on the middle.
    EXPECT_NEAR(corners(batch, 4, 0, 3).x, mid.x, 1);
    EXPECT_NEAR(corners(batch, 4, 0, 3).y, mid.y, 1);

    // The knot held: the small knot at the finger, both wires to it.
    Ref<Touch> k = press(mid);
    ASSERT_EQ(wire(3)->knotTouch(), k.get());
    to(k, {mid.x, mid.y + 30});
    run(1);
    batch = game()->wireBatch();
    ASSERT_EQ(quads(batch), 13u);
    // Wire 5, whose partner holds the knot, and 3 holding it come last.
    EXPECT_EQ(game()->wires()[8]->index(), 5u);
    EXPECT_EQ(game()->wires()[9]->index(), 3u);
    EXPECT_NEAR(corners(batch, 12, 0, 3).x, mid.x, 1);
    EXPECT_NEAR(corners(batch, 12, 0, 3).y, mid.y + 30, 1);
    EXPECT_NEAR(corners(batch, 10, 0, 1).y, mid.y + 30, 1.5f);
    lift(k);
}

// A knot cut from another texture is refused by the batch: the pair draws
// without it and nothing else is lost.
TEST_F(SlotMachineWires, AKnotFromAnotherTextureIsLeftOut) {
    enter(true, true, true, true, true);
    auto [a, b] = join(3, 5, {230, 170});
    lift(a);
    lift(b);
    run(1);
    EXPECT_EQ(quads(game()->wireBatch()), 12u);
}

// A held end: the wire from the hook to the finger, the moving bit from the
// finger to the end 60 beside it, and its spark there once it shows.
TEST_F(SlotMachineWires, AHeldEndDrawsTheWireToTheFingerAndTheMovingBitToTheEnd) {
    enter(true, true);
    Ref<Touch> t = press(wire(0)->sparkPosition());
    to(t, {150, 150});
    wire(0)->sparkTime = 0;
    wire(0)->sparkDuration = 0;
    run(1);
    const TEMeshBatch* batch = game()->wireBatch();
    ASSERT_EQ(quads(batch), 12u);
    ASSERT_EQ(game()->wires().back()->index(), 0u);
    // Its pieces are the last three: wire, fixing, moving bit.
    EXPECT_NEAR(corners(batch, 9, 0, 1).x, 150, 1.5f);
    EXPECT_NEAR(corners(batch, 9, 0, 1).y, 150, 1.5f);
    EXPECT_NEAR(corners(batch, 11, 2, 3).x, 150, 1.5f);
    EXPECT_NEAR(corners(batch, 11, 2, 3).y, 150, 1.5f);
    // The moving bit points at the end (60 to the right): turned -90.
    EXPECT_NEAR(corners(batch, 11, 0, 1).x, 150 + 32, 1.5f);
    ASSERT_EQ(quads(game()->sparkBatch()), 1u);
    EXPECT_NEAR(corners(game()->sparkBatch(), 0, 0, 3).x, 210, 1);
    EXPECT_NEAR(corners(game()->sparkBatch(), 0, 0, 3).y, 150, 1);
    lift(t);
}

// The cover's rule: its animation's alpha while one plays; else its drawn
// opacity, so an intact cover without an animation still hides the wires;
// without a cover, full alpha.
TEST_F(SlotMachineWires, AnOpaqueCoverHidesAndStillsTheWiresWithOrWithoutItsAnimation) {
    for (bool animated : {true, false}) {
        enter(true, false);
        if (!animated) {
            Scene s;
            s.meshes.push_back(Mesh{"Cover"});
            show("SlotMachine", s);
        }
        TERenderMesh* cover = game()->cover();
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(cover->currentMeshAnim() != nullptr, animated);
        const CGPoint before = wire(0)->sparkPosition();
        const uint32_t frame = wire(0)->sparkFrame;
        const float time = wire(0)->sparkTime;
        run(30);
        EXPECT_FLOAT_EQ(game()->wireAlpha(), 0) << animated;
        EXPECT_TRUE(game()->wireBatch()->isEmpty());
        EXPECT_TRUE(game()->sparkBatch()->isEmpty());
        EXPECT_EQ(wire(0)->sparkPosition(), before);
        EXPECT_EQ(wire(0)->sparkFrame, frame);
        EXPECT_EQ(wire(0)->sparkTime, time);
        if (!animated) {
            // Drawn at a quarter: the wires at three quarters.
            cover->setAlphaFloat(0.25f);
            run(1);
            EXPECT_NEAR(game()->wireAlpha(), 0.75f, 0.01f);
            EXPECT_EQ(quads(game()->wireBatch()), 10u);
        }
    }
}

// A piece that cannot be stretched (no height, or a bare wire pivoted at its
// foot) or that is missing is left out; the rest of the wire still draws.
TEST_F(SlotMachineWires, PiecesThatCannotBeStretchedOrAreMissingAreLeftOut) {
    enter(true, true);
    run(1);
    ASSERT_EQ(quads(game()->wireBatch()), 10u);
    TEAnchor* bare = wire(0)->wireUnsheathed.get()->ensureAnchor();
    bare->setSize({4, 0});
    run(1);
    EXPECT_EQ(quads(game()->wireBatch()), 0u);
    bare->setSize({4, 16});
    bare->setAnchor({0.5f, 0});
    run(1);
    EXPECT_EQ(quads(game()->wireBatch()), 0u);
    bare->setAnchor({0.5f, 1});
    run(1);
    EXPECT_EQ(quads(game()->wireBatch()), 10u);
    for (const Ref<Wire>& w : game()->wires()) EXPECT_TRUE(std::isfinite(w->wireUnsheathed.get()->anchor()->scale().y));

    // A returning end without its wire piece: only the fixing.
    wire(9)->wire = nullptr;
    Ref<Touch> t = press(wire(9)->sparkPosition());
    to(t, {wire(9)->hookPosition().x - 150, wire(9)->hookPosition().y});
    lift(t);
    ASSERT_EQ(wire(9)->state(), Wire::Returning);
    run(1);
    EXPECT_EQ(quads(game()->wireBatch()), 10u);
    TEAnchor* stretched = wire(0)->wire.get()->ensureAnchor();
    stretched->setSize({8, 0});
    wire(9)->wire = wire(0)->wire.get();
    run(1);
    EXPECT_EQ(quads(game()->wireBatch()), 10u);
    EXPECT_TRUE(std::isfinite(stretched->scale().y));
}

}  // namespace
