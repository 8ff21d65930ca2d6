// Cost of laying out and rasterizing interface text into the shared 512 x 1024
// coverage texture, as a dialogue line change does, and of measuring alone.
#include "platform/Text.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const char* kLine =
    "You found a rusty key under the doormat. Maybe it opens the cellar door at the end of the hallway?";

void BM_MeasureWrapped(benchmark::State& state) {
    Ref<Font> font = Font::named("MarkerFelt-Thin", 14);
    for (auto _ : state) benchmark::DoNotOptimize(sizeWithFont(kLine, *font, {440, 0}, LineBreakMode::WordWrap));
    state.counters["strings/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasureWrapped);

void BM_DrawWrapped(benchmark::State& state) {
    Ref<Font> font = Font::named("MarkerFelt-Thin", 14);
    std::vector<uint8_t> texture(512 * 1024);
    TextCanvas canvas{texture.data(), 512, 1024, 512, {0, 32}};
    sizeWithFont(kLine, *font, {440, 0}, LineBreakMode::WordWrap);  // glyphs cached, as in a running game
    for (auto _ : state) {
        drawInRect(kLine, canvas, CGRectMake(0, 0, 440, 96), *font, LineBreakMode::WordWrap, TextAlignment::Left);
        benchmark::ClobberMemory();
    }
    state.counters["strings/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawWrapped);

void BM_FirstUseOfAFont(benchmark::State& state) {
    // A new size each round: opening the face and rendering its glyphs.
    float size = 10;
    std::vector<uint8_t> texture(512 * 64);
    TextCanvas canvas{texture.data(), 512, 64, 512, {0, 0}};
    for (auto _ : state) {
        size += 0.01f;
        Ref<Font> font = Font::named("Helvetica-Bold", size);
        drawInRect(kLine, canvas, CGRectMake(0, 0, 512, 64), *font, LineBreakMode::WordWrap, TextAlignment::Center);
    }
    state.counters["fonts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstUseOfAFont)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
