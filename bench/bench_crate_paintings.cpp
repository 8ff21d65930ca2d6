// The rack of paintings on the demo scene, GL calls only counted.
//
// - BM_PaintingsRackFrame: the puzzle's update and render with all five
//   paintings half open, one of them chosen (so the others draw dimmed).
//   Goal: under 1 percent of the 1/60 s frame.
//
// Prints "frame_%", its share of a 1/60 s frame, and "draws", the paintings drawn.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "minigames/MiniGamePaintings.h"

namespace {

void BM_PaintingsRackFrame(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    rig.flow->loadScene("VuzirerPaintings");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    auto* rack = dynamic_cast<MiniGamePaintings*>(rig.flow->sceneMiniGame());
    if (!rack || rack->meshCount() != 5) {
        state.SkipWithError("no rack of five paintings on the demo scene");
        return;
    }
    for (size_t i = 0; i < 5; ++i) {
        if (!rack->meshAtIndex(i)) {
            state.SkipWithError("a painting's model is missing from the demo bundle");
            return;
        }
        Painting& p = *rack->paintings()[i];
        p.position = (p.positionMin() + p.positionMax()) / 2;
    }
    rack->setSelectedIndexForTesting(2);
    const int before = rig.gl->count(GLEntry::DrawElements);
    rack->render();
    const int draws = rig.gl->count(GLEntry::DrawElements) - before;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rack->update();
        rack->render();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_%"] = state.iterations() ? 100.0 * 60.0 * seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["draws"] = draws;
}
BENCHMARK(BM_PaintingsRackFrame);

}  // namespace

BENCHMARK_MAIN();
