// The slot machine's wire game, in percent of a 1/60 s frame on one core
// ("frame%"): the physics step of its ten wires, each end swinging on its
// spring while the device turns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "minigames/SlotMachineWire.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// The hooks of the machine in the drawing space.
const CGPoint kHooks[] = {{91, 273}, {56, 223}, {100, 178}, {62, 124}, {106, 83},
                          {379, 275}, {416, 226}, {375, 181}, {416, 127}, {375, 85}};

// One frame of the ten wires under a sample that tilts a little every frame,
// so each end keeps swinging and the shared direction is stored every frame.
void BM_WirePhysicsTenWires(benchmark::State& state) {
    std::vector<SlotMachineWire> wires;
    for (CGPoint h : kHooks) wires.emplace_back(h);
    for (size_t i = 0; i < wires.size(); ++i)
        wires[i].resumePhysic({kHooks[i].x + 30, kHooks[i].y - 40}, {1, 0, true});
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        const WireGravityInput sample{std::cos(angle), 0.5f * std::sin(angle), true};
        for (SlotMachineWire& w : wires) w.step(static_cast<float>(kFrameSeconds), sample);
        benchmark::DoNotOptimize(wires.back().massPosition());
    }
    state.counters["frame%"] = benchmark::Counter(
        kFrameSeconds / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WirePhysicsTenWires);

}  // namespace

BENCHMARK_MAIN();
