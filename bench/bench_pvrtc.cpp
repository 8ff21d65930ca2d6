// PVRTC decoding at texture upload against the alternative of storing the same
// texture as zlib-compressed RGB 565: both turn file bytes into the pixels GL
// takes. Goal: decoding a 1024 x 1024 PVRTC texture costs no more than
// inflating its 565 pixels (ratio decode / inflate at most 1). Prints megapixels
// per second for each and the ratio of the medians.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "platform/Pvrtc.h"

namespace {

constexpr unsigned kSide = 1024;

// PVRTC words shaped like an encoder's output for artwork: the two colours of
// each word follow a smooth picture (A darker, B lighter), the modulation
// follows its fine detail with some noise. Blocks in Morton order.
std::vector<uint8_t> realisticPvrtc(unsigned side) {
    std::mt19937 random(5);
    const unsigned words = side / 4;
    std::vector<uint8_t> data(Pvrtc::dataSize(side, side));
    for (unsigned by = 0; by < words; ++by)
        for (unsigned bx = 0; bx < words; ++bx) {
            const double u = double(bx) / words, v = double(by) / words;
            auto level = [](double x) { return uint32_t(std::lround(std::clamp(x, 0.0, 1.0) * 31)); };
            const double r = 0.5 + 0.4 * std::sin(6 * u + 2 * v), g = 0.5 + 0.4 * std::cos(5 * v - u),
                         b = 0.3 + 0.3 * u * v;
            const uint32_t colourB = 0x80000000u | level(r + 0.1) << 26 | level(g + 0.1) << 21 | level(b + 0.1) << 16;
            const uint32_t colourA = 0x8000u | level(r - 0.1) << 10 | level(g - 0.1) << 5 | (level(b - 0.1) >> 1) << 1;
            uint32_t modulation = 0;
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned detail = ((bx * 4 + i % 4) / 3 + (by * 4 + i / 4) / 5 + random() % 2) & 3;
                modulation |= uint32_t(detail) << (2 * i);
            }
            size_t index = 0;
            for (unsigned bit = 0; (1u << bit) < words; ++bit)
                index |= size_t((by >> bit) & 1) << (2 * bit) | size_t((bx >> bit) & 1) << (2 * bit + 1);
            uint8_t* p = &data[index * 8];
            const uint32_t colour = colourB | colourA;
            for (int i = 0; i < 4; ++i) {
                p[i] = uint8_t(modulation >> (8 * i));
                p[4 + i] = uint8_t(colour >> (8 * i));
            }
        }
    return data;
}

const std::vector<uint8_t>& pvrtcData() {
    static const std::vector<uint8_t> data = realisticPvrtc(kSide);
    return data;
}

// The decoded picture as 565, deflated at zlib's default level.
const Data& deflated565() {
    static const Data packed = [] {
        const std::vector<uint16_t> pixels =
            Pvrtc::decodeRGB565(pvrtcData().data(), pvrtcData().size(), kSide, kSide);
        uLongf length = compressBound(uLong(pixels.size() * 2));
        std::vector<uint8_t> out(length);
        if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(pixels.data()), uLong(pixels.size() * 2),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            std::abort();
        out.resize(length);
        return Data(std::move(out));
    }();
    return packed;
}

void PvrtcDecodeToRgb565(benchmark::State& state) {
    const std::vector<uint8_t>& data = pvrtcData();
    for (auto _ : state) {
        std::vector<uint16_t> out = Pvrtc::decodeRGB565(data.data(), data.size(), kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void PvrtcDecodeToRgba8888(benchmark::State& state) {
    const std::vector<uint8_t>& data = pvrtcData();
    for (auto _ : state) {
        std::vector<uint8_t> out = Pvrtc::decodeRGBA8888(data.data(), data.size(), kSide, kSide);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void InflateRgb565(benchmark::State& state) {
    const Data& packed = deflated565();
    for (auto _ : state) {
        Data out = Utility::gzipInflate(packed, kSide * kSide * 2);
        if (out.length() != size_t{kSide} * kSide * 2) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.bytes());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.counters["ratio"] = double(packed.length()) / (kSide * kSide * 2);
}

BENCHMARK(PvrtcDecodeToRgb565)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PvrtcDecodeToRgba8888)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(InflateRgb565)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps the median real time of each benchmark for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median" || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                medians[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e-3;  // ms -> s
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // seconds per 1024 x 1024 texture
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double megapixels = double(kSide) * kSide / 1e6;
    std::printf("\n%ux%u texture, medians (565 deflated to %.1f%% of its size):\n", kSide, kSide,
                100.0 * double(deflated565().length()) / (kSide * kSide * 2));
    for (const auto& [name, seconds] : reporter.medians)
        std::printf("  %-24s %8.3f ms  %8.1f Mpixel/s\n", name.c_str(), seconds * 1e3, megapixels / seconds);
    auto decode = reporter.medians.find("PvrtcDecodeToRgb565");
    auto inflate = reporter.medians.find("InflateRgb565");
    if (decode != reporter.medians.end() && inflate != reporter.medians.end())
        std::printf("  ratio PVRTC decode / 565 inflate: %.2f (goal: at most 1)\n",
                    decode->second / inflate->second);
    return 0;
}
