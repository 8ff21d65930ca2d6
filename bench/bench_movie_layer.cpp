// How fast a 480 x 320 H.264 clip is decoded and shown over the game: the
// player stepped one movie frame per game frame, each new picture uploaded and
// drawn aspect-fit by the movie layer on the offscreen GL context (llvmpipe),
// the decoder on one thread. Frames per second and multiple of real time (the
// clip runs at 30 frames per second).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/EglOffscreen.h"
#include "platform/MoviePlayer.h"
#include "render/MovieLayer.h"
#include "render/Renderer.h"

namespace {

constexpr double kClipFps = 30;
constexpr int kClipSeconds = 10;

struct Clip {
    std::filesystem::path dir;
    std::string path;
    Clip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-movie-layer-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        std::string out = (dir / "clip.mp4").string();
        std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=480x320:rate=30:duration=" +
            std::to_string(kClipSeconds) + " -c:v libx264 -profile:v baseline -pix_fmt yuv420p -b:v 1M " + out;
        if (std::system(command.c_str()) == 0) path = out;
    }
    ~Clip() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_MovieLayerDecodesAndShows(benchmark::State& state) {
    static Clip clip;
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
