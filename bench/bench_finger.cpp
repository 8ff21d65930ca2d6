// One frame of the finger cursor's own work while the magnifying glass is held
// over a scene of 64 zones (an 8 x 8 grid over 960 x 320, 24 corners each,
// conditions on game variables), in percent of a 1/60 s frame ("frame%"):
// the glass's placement and tilt for a finger that moves every frame, the
// caption's zone lookup and the fill of the batch drawn above the menu with
// the demo's glass art. Goal: under 1 %.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceObjects.h"
#include "platform/Touch.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEScene.h"
#include "tests/scene/SceneArchiveFixtures.h"

namespace {

constexpr int kZones = 64;
constexpr int kCorners = 24;

Ref<TEScene> makeScene() {
    scene_test::SceneSpec spec;
    spec.camera->size = {960, 320};
    for (int i = 0; i < kZones; ++i) {
        const CGPoint c{60.0f + 120.0f * (i % 8), 20.0f + 40.0f * (i / 8)};
        std::vector<CGPoint> points;
        for (int k = 0; k < kCorners; ++k) {
            const float a = static_cast<float>(2 * M_PI * k / kCorners);
            const float r = k % 2 ? 18.0f : 14.0f;
            points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        const std::string n = std::to_string(i);
        spec.zones.push_back({"Zone" + n, points, {{"Open", "Door" + n + "=1,Light=1"}, {"Look", "Seen" + n + "=1"}}});
    }
    Ref<TEScene> scene = refCast<TEScene>(scene_test::decode(scene_test::sceneArchive(spec)));
    if (scene) scene->postInit("Bench");
    return scene;
}

void BM_FingerFrameWithTheGlassHeld(benchmark::State& state) {
    DemoFlowRig rig;
    InterfaceFinger* finger = InterfaceObjects::shared().finger.get();
    if (!finger || !finger->fingerNode()) return state.SkipWithError("no finger or no glass art");
    for (int i = 0; i < kZones; ++i) rig.flow->setVariable("Door" + std::to_string(i), 1);
    rig.flow->setVariable("Light", 1);
    rig.flow->setScene(makeScene());
    rig.flow->setSceneName("Bench");
    rig.flow->setRenderMode(1);
    finger->sceneDidLoad();
    // A finger held on the screen (landscape right: the portrait point is (y, x)).
    auto touch = makeRef<Touch>(CGPoint{150, 200}, 0.0);
    auto event = makeRef<Event>(TouchSet{touch});
    rig.engine->touchesBegan({touch}, event.get());
    for (int i = 0; i < 30 && !finger->renderMagGlass(); ++i) rig.frame();
    if (!finger->renderMagGlass()) return state.SkipWithError("the glass did not show");
    TEMeshBatch* below = rig.flow->interfaceMeshBatchBelow();
    TEMeshBatch* above = rig.flow->interfaceMeshBatchAbove();
    unsigned quads = 0;
    int k = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Across the screen and back, over zones and between them.
        const float x = 20.0f + static_cast<float>(k++ % 440);
        touch->moveTo({150, x}, 0.0);
        below->reset();
        above->reset();
        finger->updateBelow(below, above);
        quads = above->primitiveCount() / 6;
        benchmark::DoNotOptimize(quads);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame%"] = seconds / static_cast<double>(state.iterations()) * 60.0 * 100.0;
    state.counters["quads"] = quads;
    rig.flow->setScene(nullptr);
}
BENCHMARK(BM_FingerFrameWithTheGlassHeld)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
