// The magnifying glass's cost on Mesa: whole frames (GameEngine::update,
// drawing finished with glFinish) of a full-screen scene of three veiled
// layers and eleven small meshes, with the glass over the finger and
// without it. The glass adds the scene drawn again into the 128 x 128
// capture and one 6-vertex lens draw with two texture stages.
// BM_GlassFrameRatio times both kinds of frame in turns and reports the
// ratio of their medians (goal: at most 1.5). With llvmpipe's worker threads
// the capture must be finished before the lens samples it, one more hand-off
// per frame; LP_NUM_THREADS=0 measures the drawing work alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "bench/MesaGlassRig.h"

namespace {

using namespace glass_test;

struct MesaFrame : MesaGlassRig {
    MesaFrame() : MesaGlassRig([](GlassRig& glass) { glass.engine->initRenderWithMagGlass(); }) {
        if (rig) rig->showGlass({100, 200});
    }
    void frame(bool glass) {
        rig->finger().glass = glass;
        rig->frame();
    }
};

void runFrames(benchmark::State& state, bool glass) {
    MesaFrame mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (int i = 0; i < 10; ++i) mesa.frame(glass);
    for (auto _ : state) mesa.frame(glass);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameWithoutGlass(benchmark::State& state) { runFrames(state, false); }
void BM_FrameWithGlass(benchmark::State& state) { runFrames(state, true); }

// Both kinds of frame in turns, so that the machine's load falls on both alike.
void BM_GlassFrameRatio(benchmark::State& state) {
    MesaFrame mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (int i = 0; i < 10; ++i) mesa.frame(i % 2 == 0);
    std::vector<double> without, with;
    for (auto _ : state) {
        for (bool glass : {false, true}) {
            const auto start = std::chrono::steady_clock::now();
            mesa.frame(glass);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            (glass ? with : without).push_back(took.count());
        }
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    if (without.empty()) return;
    const double a = median(without), b = median(with);
    state.counters["without_us"] = a;
    state.counters["with_us"] = b;
    state.counters["ratio"] = b / a;
}

}  // namespace

BENCHMARK(BM_FrameWithoutGlass)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithGlass)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GlassFrameRatio)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
