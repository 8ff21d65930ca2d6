// The slot machine's screw game on the demo scene, GL calls only counted.
//
// - BM_SlotMachineScrewFrame: a turn of the finger each frame (the input
//   gathered, the step with its pie rebuild and sounds, the scalpel, ring and
//   arrow stepped), then the render (the tool view with the scalpel, the
//   arrow, the pie and the ring). Goal: under 1 percent of the 1/60 s frame.
//
// Prints "frame_%", its share of a 1/60 s frame, and "pie", the pie's indices.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "minigames/MiniGameSlotMachine.h"

namespace {

void BM_SlotMachineScrewFrame(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    rig.flow->setVariable("slotmachineusingscalpel", 1);
    rig.flow->loadScene("SlotMachine");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    auto* slots = dynamic_cast<MiniGameSlotMachine*>(rig.flow->sceneMiniGame());
    if (!slots || slots->currentGame() != 1) {
        state.SkipWithError("no screw game on the demo scene");
        return;
    }
    // Past the fade-in, input open.
    for (int i = 0; i < 90; ++i) rig.frame();
    // A slow turn holds the screw part-way: the step never finishes it.
    ScrewTurning& turning = slots->turning();
    turning.timerValue = 0.4f;
    uint32_t pie = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        turning.touchRotation = -2;
        slots->update();
        slots->render();
        pie = turning.timerPrimitiveCount;
        if (turning.timerValue > 0.9f || turning.timerValue < 0.1f) turning.timerValue = 0.4f;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_%"] = state.iterations() ? 100.0 * 60.0 * seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["pie"] = pie;
}
BENCHMARK(BM_SlotMachineScrewFrame);

}  // namespace

BENCHMARK_MAIN();
