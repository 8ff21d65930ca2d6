// How fast a 480 x 320 H.264 clip is decoded and shown over the game: the
// player stepped one movie frame per game frame, each new picture uploaded and
// drawn aspect-fit by the movie layer on the offscreen GL context (llvmpipe),
// the decoder on one thread. Frames per second and multiple of real time (the
// clip runs at 30 frames per second). The second case shows a subtitle over
// the movie as the game does, its text changing every three seconds; compare
// its frames per second with the first (goal: at most 10 percent fewer); on a
// shared machine run with --benchmark_enable_random_interleaving and repetitions.

#include <benchmark/benchmark.h>

#include "bench/BenchClip.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "platform/EglOffscreen.h"
#include "platform/MoviePlayer.h"
#include "render/MovieLayer.h"
#include "render/Renderer.h"

namespace {

constexpr double kClipFps = BenchClip::kFps;


// Subtitle texts in turn, one on two lines.
const char* const kSubtitles[] = {"Somebody left the lights on in the hallway.",
                                  "Who is there?\nShow yourself!", "Nobody. Only the rain against the window."};
constexpr int kFramesPerSubtitle = 3 * static_cast<int>(kClipFps);

Ref<MovieLabel> makeSubtitle() {
    auto label = makeRef<MovieLabel>(CGRectMake(0, 0, 400, 120));
    label->setTransform(AffineTransform::rotation(1.5707963f));
    label->setCenter({40, 240});
    label->setFont("MarkerFelt-Thin", 20);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(3);
    label->setTextColor(RGBAColor::white());
    label->setShadowColor(RGBAColor::black());
    label->setShadowOffset({1, 1});
    return label;
}

void runClip(benchmark::State& state, bool withSubtitle) {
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
        Ref<MovieLabel> subtitle = withSubtitle ? makeSubtitle() : nullptr;
        int64_t frames = 0;
        for (auto _ : state) {
            auto player = makeRef<MoviePlayer>(clip.path);
            player->prepareToPlay();
            player->play();
            double now = 0;
            player->update(now);
            for (int frame = 0; player->playbackState() == MoviePlaybackState::Playing; ++frame) {
                layer.draw(renderer, *player, CGSizeMake(480, 320));
                if (subtitle) {
                    subtitle->setText(kSubtitles[(frame / kFramesPerSubtitle) % std::size(kSubtitles)]);
                    subtitle->drawOverMovie(renderer, CGSizeMake(480, 320));
                }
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
        if (subtitle) subtitle->unload();
    }
    fb.reset();
}

void BM_MovieLayerDecodesAndShows(benchmark::State& state) { runClip(state, false); }
void BM_MovieLayerDecodesAndShowsWithSubtitle(benchmark::State& state) { runClip(state, true); }
BENCHMARK(BM_MovieLayerDecodesAndShows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MovieLayerDecodesAndShowsWithSubtitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
