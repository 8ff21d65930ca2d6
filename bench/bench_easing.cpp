// Cost of the easing curves and of stepping animation records, the work every
// animated view, string and node does once per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/Utility.h"

namespace {

void BM_TimingCurve(benchmark::State& state) {
    const int curve = static_cast<int>(state.range(0));
    float t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Utility::timing(t, curve));
        t += 0.001f;
        if (t > 1) t = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
// Linear, a table curve, back, elastic and bounce.
BENCHMARK(BM_TimingCurve)->Arg(1)->Arg(4)->Arg(5)->Arg(10)->Arg(11);

// One frame of 1000 running records (restarted as they end).
void BM_KtTimingFrame(benchmark::State& state) {
    std::vector<KtTiming> records(1000);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].start(static_cast<int>(i % 12), 0, 0.5f + 0.001f * i, {}, {100, 50, 1});
    for (auto _ : state) {
        for (KtTiming& k : records) {
            k.update(1.0f / 60);
            if (!k.animating) k.start(k.timing, 0, 0.5f, k.value, {0, 0, 0});
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KtTimingFrame);

}  // namespace

BENCHMARK_MAIN();
