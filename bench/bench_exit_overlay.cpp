// One frame of the exit-hotspot overlay with 8 icons shown over a 960 x 320
// scene, in percent of a 1/60 s frame ("frame%"): each icon placed through
// the camera, its pulse stepped and its frame, arrow and glass (the demo's
// art) added to the batch drawn below the menu. Goal: under 0.5 %.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceObjects.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEScene.h"
#include "tests/scene/SceneArchiveFixtures.h"

namespace {

constexpr int kIcons = 8;

// Eight doors along the room, each leading out through its own exit.
Ref<TEScene> makeScene() {
    scene_test::SceneSpec spec;
    spec.camera->size = {960, 320};
    for (int i = 0; i < kIcons; ++i) {
        const std::string exit = "Exit" + std::to_string(i);
        scene_test::ZoneSpec door{"Door" + std::to_string(i), scene_test::rect(20.0f + 110 * i, 20, 60, 60),
                                  {{"Open", std::nullopt, "GOTO=" + exit + "Room"}}};
        door.linkedExit = exit;
        spec.zones.push_back(door);
        spec.exits.push_back({exit, {(60.0f + 55 * i) / 960, (i % 2 ? 100.0f : 220.0f) / 320}});
    }
    Ref<TEScene> scene = refCast<TEScene>(scene_test::decode(scene_test::sceneArchive(spec)));
    if (scene) scene->postInit("Bench");
    return scene;
}

void BM_ExitOverlayFrameWithEightIcons(benchmark::State& state) {
    DemoFlowRig rig;
    InterfaceFinger* finger = InterfaceObjects::shared().finger.get();
    if (!finger) return state.SkipWithError("no finger");
    rig.flow->setScene(makeScene());
    rig.flow->setSceneName("Bench");
    rig.flow->setRenderMode(1);
    finger->exitHotspotShow();
    if (!finger->exitHotspotReady()) return state.SkipWithError("the overlay did not show");
    TEMeshBatch* below = rig.flow->interfaceMeshBatchBelow();
    TEMeshBatch* above = rig.flow->interfaceMeshBatchAbove();
    unsigned quads = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        below->reset();
        above->reset();
        finger->updateBelow(below, above);
        quads = below->primitiveCount() / 6;
        benchmark::DoNotOptimize(quads);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame%"] = seconds / static_cast<double>(state.iterations()) * 60.0 * 100.0;
    state.counters["quads"] = quads;
    if (quads != 3 * kIcons) state.SkipWithError("not every icon was drawn");
    finger->exitHotspotHide();
    rig.flow->setScene(nullptr);
}
BENCHMARK(BM_ExitOverlayFrameWithEightIcons)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
