// Processor cost of the picture layers at texture upload: PVRTC decoding (the GL
// here has no PVRTC) and PNG decoding, plus the PNG writer on a frame-sized
// picture for frame dumps. Goal: a 1024 x 1024 texture decodes well inside the
// 0.05 s step that the frame loop grants an upload frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/Image.h"
#include "platform/Pvrtc.h"

namespace {

std::vector<uint8_t> randomBytes(size_t n) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// A smooth picture with some noise: compresses like artwork, not like static.
std::vector<uint8_t> picture(unsigned width, unsigned height) {
    std::mt19937 random(9);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x / 4 + random() % 4);
            p[1] = uint8_t(y / 4 + random() % 4);
            p[2] = uint8_t((x + y) / 8);
            p[3] = uint8_t(x < width / 2 ? 255 : y);
        }
    return rgba;
}

void PvrtcToRgba8888(benchmark::State& state) {
    const unsigned side = unsigned(state.range(0));
    const std::vector<uint8_t> data = randomBytes(Pvrtc::dataSize(side, side));
    for (auto _ : state) {
        std::vector<uint8_t> out = Pvrtc::decodeRGBA8888(data.data(), data.size(), side, side);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(PvrtcToRgba8888)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void PvrtcToRgb565(benchmark::State& state) {
    const unsigned side = unsigned(state.range(0));
    const std::vector<uint8_t> data = randomBytes(Pvrtc::dataSize(side, side));
    for (auto _ : state) {
        std::vector<uint16_t> out = Pvrtc::decodeRGB565(data.data(), data.size(), side, side);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(PvrtcToRgb565)->Arg(1024)->Unit(benchmark::kMillisecond);

void PngDecode(benchmark::State& state) {
    const unsigned side = unsigned(state.range(0));
    const std::vector<uint8_t> rgba = picture(side, side);
    const Data png = Image::encodePNG(rgba.data(), side, side);
    for (auto _ : state) {
        Ref<Image> image = Image::decodePNG(png);
        benchmark::DoNotOptimize(image.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(png.length()));
}
BENCHMARK(PngDecode)->Arg(1024)->Unit(benchmark::kMillisecond);

void PngEncodeFrame(benchmark::State& state) {
    const std::vector<uint8_t> rgba = picture(480, 320);
    for (auto _ : state) {
        Data png = Image::encodePNG(rgba.data(), 480, 320, false);
        benchmark::DoNotOptimize(png.bytes());
    }
}
BENCHMARK(PngEncodeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
