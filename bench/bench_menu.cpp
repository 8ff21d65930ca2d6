// One frame of the pull-down menu's own work during a panel switch, with the
// demo's lever, panel and gear art, in percent of a 1/60 s frame ("frame%"):
// the lever, panel and gear updates and the fill of the two interface
// batches while the gears turn and the screen flips. Goal: under 1 %.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceObjects.h"
#include "render/TEView.h"
#include "scene/TEMeshBatch.h"

namespace {

void BM_MenuFrameDuringAPanelSwitch(benchmark::State& state) {
    DemoFlowRig rig;
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    if (!menu || !menu->nodePullCatch()) return state.SkipWithError("no menu or no lever art");
    rig.flow->setRenderMode(1);
    menu->startPulling(nullptr);
    menu->openMenu();
    for (int i = 0; i < 120 && menu->currentMenu() != 2; ++i) rig.frame();
    if (menu->currentMenu() != 2) return state.SkipWithError("the menu did not open");
    TEMeshBatch* below = rig.flow->interfaceMeshBatchBelow();
    TEMeshBatch* above = rig.flow->interfaceMeshBatchAbove();
    unsigned quads = 0;
    double seconds = 0;
    long frames = 0;
    uint32_t next = 7;
    for (auto _ : state) {
        state.PauseTiming();
        // A switch under way: start another once the former has ended.
        if (menu->nextMenu() == 1 && rig.engine->userInteraction() == 0) {
            menu->switchPanel(next);
            next = next == 7 ? 6 : 7;
        }
        rig.frame();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        below->reset();
        above->reset();
        menu->updateBelow(below, above);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        quads = (below->primitiveCount() + above->primitiveCount()) / 6;
        benchmark::DoNotOptimize(quads);
    }
    state.counters["frame%"] = frames ? seconds / static_cast<double>(frames) * 60.0 * 100.0 : 0;
    state.counters["quads"] = quads;
}
BENCHMARK(BM_MenuFrameDuringAPanelSwitch)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
