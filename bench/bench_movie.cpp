// How fast the movie layer decodes a 480 x 320 H.264 clip to RGBA frames on
// one core (the decoder limited to one thread), as frames per second and as a
// multiple of real time (the clip runs at 30 frames per second).

#include <benchmark/benchmark.h>

#include "bench/BenchClip.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MovieDecoder.h"
#include "platform/MoviePlayer.h"

namespace {

constexpr double kClipFps = BenchClip::kFps;


const std::string& clip() {
    static BenchClip c(true);
    return c.path;
}

void report(benchmark::State& state, int64_t frames) {
    state.SetItemsProcessed(frames);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / kClipFps, benchmark::Counter::kIsRate);
}

// Decoder alone: every frame decoded and converted to RGBA.
void BM_DecodeAndConvert(benchmark::State& state) {
    if (clip().empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is libx264 there?)");
        return;
    }
    int64_t frames = 0;
    std::vector<uint8_t> rgba(480 * 320 * 4);
    for (auto _ : state) {
        auto d = MovieDecoder::open(clip(), 1);
        if (!d) {
            state.SkipWithError("could not open the clip");
            return;
        }
        while (d->nextVideoFrame()) {
            d->convertCurrentFrame(rgba.data(), 480 * 4);
            ++frames;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    report(state, frames);
}
BENCHMARK(BM_DecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player as the frame loop drives it: one update per movie frame, each
// showing the next frame, the sound decoded and dropped on the silent clock.
void BM_PlayerShowsEveryFrame(benchmark::State& state) {
    if (clip().empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is libx264 there?)");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        auto player = makeRef<MoviePlayer>(clip());
        player->prepareToPlay();
        double now = 0;
        player->update(now);
        uint64_t serial = player->videoFrameSerial();
        while (player->playbackState() == MoviePlaybackState::Playing) {
            player->update(now += 1 / kClipFps);
            if (player->videoFrameSerial() != serial) ++frames;
            serial = player->videoFrameSerial();
        }
        ++frames;  // the first frame, shown when prepared
    }
    report(state, frames);
}
BENCHMARK(BM_PlayerShowsEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
