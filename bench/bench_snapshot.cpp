// The CPU side of taking a snapshot: a 320 x 480 RGBA read-back truncated to
// RGB 565 and halved three times into the 40 x 60 mip. It runs once when a
// screen freezes the picture; goal: under 3 percent of the 1/60 s frame on
// one core (frame% is one snapshot as a percentage of the frame).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/GameEngine_Menu.h"

namespace {

constexpr int kWidth = 320, kHeight = 480;
constexpr double kFrameSeconds = 1.0 / 60.0;

// A picture with detail everywhere, so that no branch or cache line is spared.
std::vector<uint8_t> readBack() {
    std::vector<uint8_t> rgba(size_t{kWidth} * kHeight * 4);
    uint32_t seed = 907;
    for (uint8_t& b : rgba) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return rgba;
}

void frameShare(benchmark::State& state) {
    state.counters["frame%"] = benchmark::Counter(
        kFrameSeconds / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SnapShotCpu(benchmark::State& state) {
    const std::vector<uint8_t> rgba = readBack();
    std::vector<uint16_t> pixels(size_t{kWidth} * kHeight);
    std::vector<uint16_t> pixels2(size_t{kWidth / 2} * (kHeight / 2 + kHeight / 4));
    std::vector<uint16_t> pixels3(64 * 64);
    for (auto _ : state) {
        GameEngine_Menu::snapShot_generateMipMapPixels(rgba.data(), kWidth, kHeight, pixels.data(), pixels2.data(),
                                                       pixels3.data());
        benchmark::DoNotOptimize(pixels3.data());
        benchmark::ClobberMemory();
    }
    frameShare(state);
    state.counters["pixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SnapShotCpu)->Unit(benchmark::kMicrosecond);

// The first halving alone (320 x 480 to 160 x 240 with blur), the largest of the three.
void BM_SnapShotFirstHalving(benchmark::State& state) {
    std::vector<uint16_t> pixels(size_t{kWidth} * kHeight);
    uint32_t seed = 17;
    for (uint16_t& p : pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<uint16_t>(seed >> 16);
    }
    std::vector<uint16_t> half(size_t{kWidth / 2} * (kHeight / 2));
    for (auto _ : state) {
        GameEngine_Menu::snapShot_generateMipMapSrc(pixels.data(), kWidth, kHeight, kWidth, half.data(), kWidth / 2, 2,
                                                    true);
        benchmark::DoNotOptimize(half.data());
        benchmark::ClobberMemory();
    }
    frameShare(state);
}
BENCHMARK(BM_SnapShotFirstHalving)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
