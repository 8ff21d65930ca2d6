// How fast a 480 x 320 H.264 clip is decoded and shown over the game: the
// player stepped one movie frame per game frame, each new picture uploaded and
// drawn aspect-fit by the movie layer on the offscreen GL context (llvmpipe),
// the decoder on one thread. Frames per second and multiple of real time (the
// clip runs at 30 frames per second).

#include <benchmark/benchmark.h>

#include "bench/BenchClip.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/EglOffscreen.h"
#include "platform/MoviePlayer.h"
#include "render/MovieLayer.h"
#include "render/Renderer.h"

namespace {

constexpr double kClipFps = BenchClip::kFps;


void BM_MovieLayerDecodesAndShows(benchmark::State& state) {
    static BenchClip clip(false);
    if (clip.path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is libx264 there?)");
        return;
    }
    std::unique_ptr<EglOffscreen> context = EglOffscreen::create();
    if (!context) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    std::optional<OffscreenFramebuffer> fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
    if (!fb) {
        state.SkipWithError("no framebuffer");
        return;
    }
    {
        Renderer renderer;
        renderer.initView();
        MovieLayer layer;
        int64_t frames = 0;
        for (auto _ : state) {
            auto player = makeRef<MoviePlayer>(clip.path);
            player->prepareToPlay();
            player->play();
            double now = 0;
            player->update(now);
            while (player->playbackState() == MoviePlaybackState::Playing) {
                layer.draw(renderer, *player, CGSizeMake(480, 320));
                player->update(now += 1 / kClipFps);
            }
            gl::Finish();
        }
        frames = static_cast<int64_t>(layer.uploadCount());
        state.SetItemsProcessed(frames);
        state.counters["frames_per_second"] =
            benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
        state.counters["x_real_time"] =
            benchmark::Counter(static_cast<double>(frames) / kClipFps, benchmark::Counter::kIsRate);
        layer.unload();
    }
    fb.reset();
}
BENCHMARK(BM_MovieLayerDecodesAndShows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
