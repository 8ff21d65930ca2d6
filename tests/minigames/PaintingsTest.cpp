// The rack of paintings in its scene on the fixed-step clock, with the real
// flow controller and runner: edge bounds, drags and drift, pushing the
// neighbours, a finger past the strip, selection and cancelling, showing a
// painting with its comment, the guard's end, missing zones and meshes, and
// leaving in the middle of a show.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "minigames/MiniGamePaintings.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "scene/TERenderMesh.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/minigames/OnePuzzleFactory.h"
#include "tests/support/TrackedFingers.h"

namespace {

using runner_test::Action;
using runner_test::Scene;
using runner_test::Zone;

using PaintingsFactory =
    game_test::OnePuzzleFactory<MiniGamePaintings, "MiniGamePaintings", runner_test::RunnerOnlyFactory>;

// An item archive: one frame whose first split shows a quad of a small A8
// texture; `primitives` is the archived count (6 fits the quad).
std::string itemArchive(const std::string& name, int primitives = 6) {
    std::vector<uint8_t> alpha(16, 255);
    auto texture = mesh_test::record("Texture2D");
    texture->ints["TextureFormat"] = Texture2D::kFormatA8;
    texture->datas["TextureBufferAlphaData"] = Data(alpha.data(), alpha.size());
    texture->ints["TextureBufferAlphaDataSize"] = static_cast<int64_t>(alpha.size());
    texture->ints["TextureSizeWidth"] = 4;
    texture->ints["TextureSizeHeight"] = 4;
    auto split = mesh_test::record("TEMeshSplit");
    split->objects["MeshSplitTexture"] = texture;
    split->datas["MeshSplitBufferData"] = mesh_test::vertexData(mesh_test::quad(-100, -100, 100, 100));
    split->datas["MeshSplitIndicesData"] = mesh_test::indexData(mesh_test::quadIndices(1));
    split->ints["MeshSplitPrimitiveCount"] = primitives;
    auto mesh = mesh_test::record("TEMesh");
    mesh->objects["MeshMeshSplit1"] = split;
    auto node = mesh_test::record("TERenderMesh");
    node->strings["RenderNodeName"] = name;
    node->arrays["RenderNodeChilds"] = {};
    node->arrays["RenderMeshArrayOfMesh"] = {mesh};
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(node.get());
    return archive ? scene_test::gameDataFile(*archive) : std::string();
}

Zone zoneSetting(const std::string& name, const std::string& variable) {
    Zone z = runner_test::script(name, {Action{"A1"}});
    z.actions[0].variable = variable;
    return z;
}

class Paintings : public runner_test::FlowRunnerRig<PaintingsFactory> {
public:
    // `primitives` for every painting; a painting in `missing` has no archive.
    void enter(std::vector<Zone> zones = {}, int primitives = 6, std::vector<int> missing = {}) {
        for (int n = 1; n <= 5; ++n) {
            const std::string name = "Painting0" + std::to_string(n);
            if (std::find(missing.begin(), missing.end(), n) == missing.end())
                bundle.write(name + ".dat", itemArchive(name, primitives));
        }
        writeScene("VuzirerOutside", Scene{});
        show("Hall", Scene{});
        Scene rack;
        rack.zones = std::move(zones);
        show("VuzirerPaintings", rack);
    }
    MiniGamePaintings* game() const { return dynamic_cast<MiniGamePaintings*>(flow->sceneMiniGame()); }
    Painting& painting(size_t i) const { return *game()->paintings()[i]; }
    float position(size_t i) const { return painting(i).position; }
    void setPositions(std::vector<float> p) {
        for (size_t i = 0; i < p.size(); ++i) painting(i).position = p[i];
    }
    std::vector<float> positions() const {
        std::vector<float> p;
        for (size_t i = 0; i < 5; ++i) p.push_back(position(i));
        return p;
    }
    float step() const { return MiniGamePaintings::kDriftSpeed * GameEngine::deltaTime(); }
    // One frame after each move, as the backend sends them.
    Ref<Touch> press(float x, float y) {
        Ref<Touch> t;
        now([&] { t = down(x, y); });
        return t;
    }
    void slide(const Ref<Touch>& t, float x, float y) {
        now([&] { move(t, x, y); });
        run(1);
    }
    void lift(const Ref<Touch>& t) {
        now([&] { up(t); });
    }
    void tap(float x, float y) {
        auto t = press(x, y);
        lift(t);
    }
    // Frames until the rack is usable again, at most `limit`.
    int runUntilUsable(int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (game() && game()->movingPaintingsAllowed()) return i;
            run(1);
        }
        return -1;
    }
};

constexpr float kX = 200;

TEST_F(Paintings, EdgeBoundsPerIndexAndTheStartingRack) {
    enter();
    ASSERT_NE(game(), nullptr);
    ASSERT_EQ(game()->meshCount(), 5u);
    const float mins[5] = {32, 54, 76, 98, 120}, maxs[5] = {182, 204, 226, 248, 270};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(painting(i).index, i);
        EXPECT_EQ(painting(i).positionMin(), mins[i]);
        EXPECT_EQ(painting(i).positionMax(), maxs[i]);
        EXPECT_EQ(position(i), mins[i]);
        EXPECT_EQ(painting(i).edge(), (CGRect{{40, mins[i]}, {400, 22}}));
        ASSERT_NE(game()->meshAtIndex(i), nullptr);
    }
    // Index 0, the front one, is made from the fifth item.
    EXPECT_EQ(game()->meshAtIndex(0)->name(), "Painting05");
    EXPECT_EQ(game()->meshAtIndex(4)->name(), "Painting01");
    EXPECT_EQ(game()->meshAtIndex(5), nullptr);
    EXPECT_EQ(game()->selectedIndex(), MiniGamePaintings::kNoSelection);
    EXPECT_TRUE(game()->movingPaintingsAllowed());
    // The strip is [y, y + 22) and [40, 440).
    struct Case {
        CGPoint p;
        bool on;
    } cases[] = {{{40, 32}, true}, {{439, 53.9f}, true}, {{39.9f, 40}, false}, {{440, 40}, false},
                 {{200, 31.9f}, false}, {{200, 54}, false}};
    for (const Case& c : cases) EXPECT_EQ(painting(0).locationOnEdge(c.p), c.on) << c.p.x << "," << c.p.y;
}

// A finger lifted while input is locked is never heard to end: its edge is
// let go, and the next finger drags an edge again.
TEST_F(Paintings, AFingerLiftedWhileInputIsHeldLetsGoOfItsEdge) {
    enter();
    setPositions({32, 54, 76, 98, 120});
    TrackedFingers fingers{[this] { return clock.now(); }};
    now([&] { fingers.down(0, {kX, 43}); });
    now([&] { fingers.move(0, {kX, 53}); });
    run(1);
    ASSERT_EQ(game()->movingPaintingTouch(), fingers.touch(0));
    engine->setUserInteraction(engine->userInteraction() - 1);
    now([&] { fingers.up(0, {kX, 53}); });
    run(1);
    EXPECT_EQ(game()->movingPaintingTouch(), nullptr);
    engine->setUserInteraction(engine->userInteraction() + 1);
    run(200);

    const float before = position(0);
    now([&] { fingers.down(1, {kX, before + 11}); });
    now([&] { fingers.move(1, {kX, before + 31}); });
    run(1);
    EXPECT_NE(game()->movingPaintingTouch(), nullptr) << "the next finger holds an edge";
    EXPECT_FLOAT_EQ(position(0), before + 20);
    now([&] { fingers.up(1, {kX, before + 31}); });
    run(1);
}

TEST_F(Paintings, LetGoAtThirtyPercentRisesAtTwentyFalls) {
    enter();
    struct Case {
        float percent;
        float end;
    } cases[] = {{30, 182}, {20, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        setPositions({32, 54, 76, 98, 120});
        const float by = 150 * c.percent / 100;
        auto t = press(kX, 43);
        slide(t, kX, 43 + by);
        EXPECT_FLOAT_EQ(position(0), 32 + by);
        lift(t);
        const float start = position(0);
        const int expected = static_cast<int>(std::ceil(std::fabs(c.end - start) / step() - 1e-4));
        int frames = 0;
        while (position(0) != c.end && frames < 200) {
            const float before = position(0);
            run(1);
            ++frames;
            if (position(0) != c.end) {
                EXPECT_NEAR(std::fabs(position(0) - before), step(), 1e-3);
            }
        }
        EXPECT_NEAR(frames, expected, 1);  // the last step may be cut by the bound
        run(5);
        EXPECT_EQ(position(0), c.end);
    }
}

TEST_F(Paintings, PushingAnEdgeCarriesTheOthersTwentyTwoApart) {
    enter();
    // Edge 2 up by 100 carries 3 and 4.
    auto t = press(kX, 80);
    slide(t, kX, 180);
    EXPECT_EQ(positions(), (std::vector<float>{32, 54, 176, 198, 220}));
    // Past its top, it and the others stop at their bounds.
    slide(t, kX, 400);
    EXPECT_EQ(positions(), (std::vector<float>{32, 54, 226, 248, 270}));
    lift(t);

    // Down from all up, edge 2 carries 0 and 1.
    setPositions({182, 204, 226, 248, 270});
    t = press(kX, 230);
    slide(t, kX, 150);
    EXPECT_EQ(positions(), (std::vector<float>{102, 124, 146, 248, 270}));
    slide(t, kX, -50);
    EXPECT_EQ(positions(), (std::vector<float>{32, 54, 76, 248, 270}));
    lift(t);
}

TEST_F(Paintings, AFingerPastTheStripPushesNothingUntilItComesBack) {
    enter();
    auto t = press(kX, 40);
    slide(t, kX, 250);
    EXPECT_EQ(position(0), 182);  // held at its top; the finger is above the strip (204)
    slide(t, kX, 220);
    EXPECT_EQ(position(0), 182);
    slide(t, kX, 204);
    EXPECT_EQ(position(0), 182);
    slide(t, kX, 190);
    EXPECT_EQ(position(0), 168);
    // Down from the strip's top the edge follows the finger.
    slide(t, kX, 100);
    EXPECT_EQ(position(0), 78);
    lift(t);

    // Below the strip, moving down pushes it to its bottom bound; moving up
    // pushes only from where the finger meets the strip.
    setPositions({32, 54, 76, 98, 120});
    auto u = press(kX, 40);
    slide(u, kX, 20);
    EXPECT_EQ(position(0), 32);
    slide(u, kX, 30);
    EXPECT_EQ(position(0), 32);
    slide(u, kX, 50);
    EXPECT_EQ(position(0), 50);
    lift(u);
}

TEST_F(Paintings, SelectionNeedsTwentyTwoFromBothEdges) {
    enter();
    struct Case {
        std::vector<float> rack;
        CGPoint p;
        uint32_t selected;
    } cases[] = {
        {{32, 54, 76, 98, 120}, {200, 100}, MiniGamePaintings::kNoSelection},  // all closed
        {{182, 204, 226, 248, 270}, {200, 54}, MiniGamePaintings::kNoSelection},
        {{182, 204, 226, 248, 270}, {200, 54.5f}, 0},
        {{182, 204, 226, 248, 270}, {200, 159.5f}, 0},
        {{182, 204, 226, 248, 270}, {200, 160}, MiniGamePaintings::kNoSelection},
        {{182, 204, 226, 248, 270}, {39, 100}, MiniGamePaintings::kNoSelection},
        {{182, 204, 226, 248, 270}, {439, 100}, 0},
        {{32, 204, 226, 248, 270}, {200, 100}, 1},  // 1 counts from the top of edge 0
        {{32, 204, 226, 248, 270}, {200, 76}, MiniGamePaintings::kNoSelection},
        {{32, 54, 226, 248, 270}, {200, 150}, 2},
        {{32, 54, 76, 98, 270}, {200, 200}, 4},
        {{32, 54, 76, 98, 270}, {200, 292}, MiniGamePaintings::kNoSelection},
    };
    for (const Case& c : cases) {
        setPositions(c.rack);
        Painting* p = game()->paintingUnderLocationForSelection(c.p);
        EXPECT_EQ(p ? p->index : MiniGamePaintings::kNoSelection, c.selected) << c.p.x << "," << c.p.y;
    }
}

TEST_F(Paintings, MovingOntoAnotherPaintingCancelsASecondFingerOnlyClears) {
    enter();
    setPositions({32, 54, 226, 248, 270});
    // Onto painting 0's edge region: the selection of 2 is cleared and no show starts.
    auto t = press(kX, 150);
    EXPECT_EQ(game()->selectedIndex(), 2u);
    now([&] { move(t, kX, 160); });
    EXPECT_EQ(game()->selectedIndex(), 2u);
    now([&] { move(t, kX, 90); });
    EXPECT_EQ(game()->selectedIndex(), MiniGamePaintings::kNoSelection);
    lift(t);
    EXPECT_TRUE(game()->movingPaintingsAllowed());
    EXPECT_EQ(engine->userInteraction(), 0);

    // A second finger clears a pending selection; it neither drags nor selects.
    t = press(kX, 150);
    auto second = press(kX, 40);
    EXPECT_EQ(game()->selectedIndex(), MiniGamePaintings::kNoSelection);
    EXPECT_EQ(painting(0).touch, second);
    auto third = press(kX, 150);
    EXPECT_EQ(game()->selectedIndex(), MiniGamePaintings::kNoSelection);
    EXPECT_EQ(painting(2).touch, nullptr);
    // Lifting any finger ends every drag.
    lift(t);
    EXPECT_EQ(game()->movingPaintingTouch(), nullptr);
    lift(second);
    lift(third);
    EXPECT_TRUE(game()->movingPaintingsAllowed());
}

TEST_F(Paintings, ShowingIndexTwoOpensTheRackPlaysTheCommentAndKeepsTheEdges) {
    enter({zoneSetting("_PAINTING3", "paintingthree=1"), zoneSetting("_PAINTING5", "paintingfive=1")});
    setPositions({40, 54, 200, 248, 270});
    tap(kX, 150);
    EXPECT_EQ(game()->selectedIndex(), 2u);
    EXPECT_EQ(positions(), (std::vector<float>{32, 54, 226, 248, 270}));
    EXPECT_FALSE(game()->movingPaintingsAllowed());
    EXPECT_EQ(engine->userInteraction(), -1);
    // Frozen: the edges neither drift nor take a finger.
    run(30);
    EXPECT_EQ(positions(), (std::vector<float>{32, 54, 226, 248, 270}));
    EXPECT_GT(game()->showValue1(), 0);
    EXPECT_EQ(game()->showValue2(), 0);
    const int usable = runUntilUsable();
    ASSERT_GT(usable, 0);
    // 1 s forward, 1 s turning, 2 s facing, 1 s + 1 s back, each a frame or so late.
    const int expected = static_cast<int>(6.0 / GameEngine::deltaTime()) - 30;
    EXPECT_NEAR(usable, expected, 12);
    EXPECT_EQ(flow->variableValueInteger("paintingthree"), 1);
    EXPECT_EQ(flow->variableValueInteger("paintingfive"), 0);
    EXPECT_EQ(game()->selectedIndex(), MiniGamePaintings::kNoSelection);
    EXPECT_EQ(game()->showValue1(), 0);
    EXPECT_EQ(game()->showValue2(), 0);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(game()->kit().lockUnits(), 0);
    run(30);
    EXPECT_EQ(positions(), (std::vector<float>{32, 54, 226, 248, 270}));
    EXPECT_EQ(flow->sceneName(), "VuzirerPaintings");
}

TEST_F(Paintings, ShowingIndexZeroBringsTheGuardAndLeavesKeepingThePreviousScene) {
    enter({zoneSetting("_PAINTING5", "paintingfive=1"), zoneSetting("_GUARD", "guardcaught=1")});
    setPositions({182, 204, 226, 248, 270});
    tap(kX, 100);
    ASSERT_EQ(game()->selectedIndex(), 0u);
    MiniGamePaintings* rack = game();
    for (int i = 0; i < 800 && flow->variableValueInteger("guardcaught") == 0; ++i) run(1);
    ASSERT_EQ(flow->variableValueInteger("guardcaught"), 1);
    EXPECT_EQ(flow->variableValueInteger("paintingfive"), 1);
    if (game() == rack) {
        // Frozen until the scene changes: no finger moves an edge.
        EXPECT_FALSE(rack->movingPaintingsAllowed());
        EXPECT_EQ(rack->selectedIndex(), 0u);
    }
    for (int i = 0; i < 600 && flow->sceneName() != "VuzirerOutside"; ++i) run(1);
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
    EXPECT_EQ(flow->sceneName(), "VuzirerOutside");
    EXPECT_EQ(flow->previousSceneName(), std::optional<std::string>("Hall"));
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(Paintings, MissingZonesSkipTheCommentAndKeepTheRack) {
    enter();
    setPositions({182, 204, 226, 248, 270});
    tap(kX, 100);
    ASSERT_EQ(game()->selectedIndex(), 0u);
    ASSERT_GT(runUntilUsable(), 0);
    EXPECT_EQ(flow->sceneName(), "VuzirerPaintings");
    EXPECT_EQ(game()->selectedIndex(), MiniGamePaintings::kNoSelection);
    EXPECT_EQ(engine->userInteraction(), 0);
    // Usable again: the edges stay open where the show put them, and a drag moves them.
    auto t = press(kX, 190);
    slide(t, kX, 100);
    EXPECT_EQ(position(0), 92);
    lift(t);
}

TEST_F(Paintings, LeavingDuringAShowGivesBackTheLockAndRunsNoLateCall) {
    for (int frames : {30, 90, 200}) {
        SCOPED_TRACE(frames);
        enter({zoneSetting("_GUARD", "guardcaught=1")});
        setPositions({182, 204, 226, 248, 270});
        tap(kX, 100);
        ASSERT_EQ(game()->selectedIndex(), 0u);
        run(frames);
        ASSERT_LT(engine->userInteraction(), 0);
        now([&] { flow->loadScene("Hall"); });
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
        ASSERT_EQ(flow->sceneName(), "Hall");
        EXPECT_EQ(engine->userInteraction(), 0);
        run(500);
        EXPECT_EQ(flow->sceneName(), "Hall");
        EXPECT_EQ(flow->variableValueInteger("guardcaught"), 0);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(Paintings, UnloadFreesThePaintingsAndStopsTheShow) {
    enter();
    setPositions({182, 204, 226, 248, 270});
    tap(kX, 100);
    run(10);
    ASSERT_EQ(game()->kit().lockUnits(), 1);
    game()->unload();
    EXPECT_EQ(game()->kit().lockUnits(), 0);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(game()->meshCount(), 0u);
    EXPECT_EQ(game()->meshAtIndex(0), nullptr);
    EXPECT_FALSE(game()->movingPaintingsAllowed());
    run(400);
    EXPECT_EQ(engine->userInteraction(), 0);
    auto t = press(kX, 100);
    lift(t);
}

TEST_F(Paintings, BadCountsAndMissingMeshesDrawNothing) {
    struct Case {
        int primitives;
        std::vector<int> missing;
        int draws;
    } cases[] = {{6, {}, 5}, {7, {}, 0}, {600, {}, 0}, {6, {1, 3}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primitives);
        enter({}, c.primitives, c.missing);
        ASSERT_NE(game(), nullptr);
        EXPECT_EQ(game()->meshCount(), 5u);
        const int before = gl.count(GLEntry::DrawElements);
        game()->render();
        EXPECT_EQ(gl.count(GLEntry::DrawElements) - before, c.draws);
        // The state is put back for the 2D layers.
        EXPECT_FALSE(renderer->cullFaceEnabled);
        EXPECT_FALSE(renderer->depthTestEnabled);
        EXPECT_FALSE(renderer->depthMaskEnabled);
        EXPECT_FALSE(renderer->alphaTestEnabled);
        for (int n : c.missing) bundle.write("Painting0" + std::to_string(n) + ".dat", std::string());
    }
}

}  // namespace
