// The cost on Mesa of clearing the colour buffer at the start of every live
// scene frame (render mode 1), against the whole frame it is part of: the
// magnifying-glass benchmark's full-screen scene of three veiled layers and
// eleven small meshes, drawn through the flow controller and finished with
// glFinish. BM_ClearShareOfFrame times a frame and a clear alone (also
// finished) in turns and reports the ratio of their medians as clear_share;
// the clear timed alone carries a glFinish of its own, so the share is an
// upper bound. LP_NUM_THREADS=0 measures the drawing work on one thread.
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
    MesaFrame() {
        if (rig) rig->finger().glass = false;
    }
    void clear() {
        fb->bind();
        gl::Clear(GL_COLOR_BUFFER_BIT);
        gl::Finish();
    }
};

double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_ModeOneFrame(benchmark::State& state) {
    MesaFrame mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (int i = 0; i < 10; ++i) mesa.rig->frame();
    for (auto _ : state) mesa.rig->frame();
}

void BM_ColourClear(benchmark::State& state) {
    MesaFrame mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (int i = 0; i < 10; ++i) mesa.clear();
    for (auto _ : state) mesa.clear();
}

// Both in turns, so that the machine's load falls on both alike.
void BM_ClearShareOfFrame(benchmark::State& state) {
    MesaFrame mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    for (int i = 0; i < 10; ++i) mesa.rig->frame();
    std::vector<double> frames, clears;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        mesa.rig->frame();
        std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        frames.push_back(took.count());
        start = std::chrono::steady_clock::now();
        mesa.clear();
        took = std::chrono::steady_clock::now() - start;
        clears.push_back(took.count());
    }
    if (frames.empty()) return;
    const double frame = median(frames), clear = median(clears);
    state.counters["frame_us"] = frame;
    state.counters["clear_us"] = clear;
    state.counters["clear_share"] = clear / frame;
}

}  // namespace

BENCHMARK(BM_ModeOneFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ColourClear)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClearShareOfFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
