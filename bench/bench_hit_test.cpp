// The scene's hit test (zoneUnderLocation) on a made-up scene of 64 zones of
// 24 corners whose actions have conditions on game variables: a touch over
// empty ground (every polygon tested, none contains it) and a touch over 64
// stacked zones of which only the last offers an action (every polygon
// contains it and every condition is evaluated). Goal: one query below 0.1
// percent of the 1/60 s frame, on one core.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "game/GameEngine_Menu.h"
#include "scene/TEScene.h"
#include "tests/scene/SceneArchiveFixtures.h"

namespace {

constexpr int kZones = 64;
constexpr int kCorners = 24;
constexpr double kFrameSeconds = 1.0 / 60.0;

std::vector<CGPoint> polygon(CGPoint c, float r) {
    std::vector<CGPoint> points;
    for (int k = 0; k < kCorners; ++k) {
        float a = static_cast<float>(2 * M_PI * k / kCorners);
        // Alternating radii: a star-shaped outline, as hand-drawn zones are.
        float rk = k % 2 ? r : r * 0.8f;
        points.push_back({c.x + rk * std::cos(a), c.y + rk * std::sin(a)});
    }
    return points;
}

// Spread: an 8 x 8 grid of zones over a 960 x 320 scene. Stacked: every zone
// round the middle of the scene.
Ref<TEScene> makeScene(bool stacked) {
    scene_test::SceneSpec spec;
    spec.camera->size = {960, 320};
    for (int i = 0; i < kZones; ++i) {
        CGPoint c = stacked ? CGPoint{480, 160} : CGPoint{60.0f + 120.0f * (i % 8), 20.0f + 40.0f * (i / 8)};
        float r = stacked ? 100.0f + i : 15.0f;
        std::string n = std::to_string(i);
        // Only the last stacked zone offers an action.
        std::string holds = stacked && i == kZones - 1 ? "0" : "1";
        spec.zones.push_back({"Zone" + n,
                              polygon(c, r),
                              {{"Open", "Room0908Door" + n + "=" + holds + ",Room0908Light=1"},
                               {"Look", "Room0908Seen" + n + "=" + holds}}});
    }
    Ref<TEScene> scene = refCast<TEScene>(scene_test::decode(scene_test::sceneArchive(spec)));
    if (scene) scene->postInit("Bench");
    return scene;
}

void run(benchmark::State& state, bool stacked, CGPoint p) {
    auto menu = makeRef<GameEngine_Menu>();
    menu->resetGameState();
    menu->setVariable("Room0908Light", "1");
    Ref<TEScene> scene = makeScene(stacked);
    if (!scene || scene->zones().size() != kZones) {
        state.SkipWithError("the scene did not decode");
        return;
    }
    TEZone* expected = stacked ? scene->zones().back().get() : nullptr;
    for (auto _ : state) {
        TEZone* hit = scene->zoneUnderLocation(p);
        benchmark::DoNotOptimize(hit);
        if (hit != expected) state.SkipWithError("the hit test found another zone");
    }
    state.counters["frame%"] = benchmark::Counter(
        kFrameSeconds / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    scene->unload();
}

// Between the zones of the grid.
void BM_HitTestEmptyGround(benchmark::State& state) { run(state, false, {120, 40}); }
void BM_HitTestStackedZones(benchmark::State& state) { run(state, true, {480, 160}); }
BENCHMARK(BM_HitTestEmptyGround)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestStackedZones)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
