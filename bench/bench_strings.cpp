// The string batch's cost per frame with the most strings there can be (32:
// 29 one-line and one two-line string in all 31 rows, two from the glyph
// strip), in microseconds:
//  - every string outdated: rasterize all of them, upload, rebuild the quads
//    and draw (on a recording GL, and on the offscreen Mesa context where one
//    exists, which adds the real 512 KB upload);
//  - nothing changed: step the strings, the refresh that finds nothing to do
//    and the one draw. Goal: under 1 percent of the 1/60 s frame (167 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "tests/support/GlContext.h"

namespace {

struct Scene {
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    std::vector<TEString*> strings;

    Scene() {
        engine = std::make_unique<GameEngine>();
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        TileStringEngine& s = *renderer->tileStringEngine();
        for (int i = 0; i < 29; ++i) strings.push_back(s.allocString(i + 1, "", 14, 480, 1));
        strings.push_back(s.allocString(30, "Helvetica", 12, 300, 2));
        strings.push_back(s.allocStringUsingPreRenderedFont(31));
        strings.push_back(s.allocStringUsingPreRenderedFont(32));
        for (TEString* t : strings) {
            t->setPosition({240, 160});
            t->setRenderOutline(t->ident() % 3 == 0);
        }
        setTexts(0);
        refresh();
    }
    ~Scene() {
        engine.reset();
        renderer.reset();
        RunLoop::main().reset();
    }
    bool complete() const {
        for (TEString* t : strings)
            if (!t) return false;
        return true;
    }
    void setTexts(int round) {
        const std::string n = std::to_string(round);
        for (size_t i = 0; i < 30; ++i)
            strings[i]->setString(i == 29 ? "The cellar key *KEY*opens* the door\\nbehind the wine rack " + n
                                          : "Look at the painting by the window " + n);
        strings[30]->setString("SCORE " + n);
        strings[31]->setString("LEVEL " + n);
    }
    void refresh() {
        TileStringEngine& s = *renderer->tileStringEngine();
        s.refresh(engine->needRefreshStrings());
        renderer->loadOrthoProjection();
        s.render();
        engine->setNeedRefreshStrings(false);
    }
};

void reportPerFrame(benchmark::State& state) {
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void allOutdated(benchmark::State& state, Scene& scene, GLRecorder* recorder) {
    if (!scene.complete()) {
        state.SkipWithError("strings could not be allocated");
        return;
    }
    int round = 1;
    for (auto _ : state) {
        scene.setTexts(round++);
        scene.refresh();
        if (recorder && (round & 255) == 0) recorder->clear();
    }
    reportPerFrame(state);
}

void BM_StringsAllOutdated(benchmark::State& state) {
    GLRecorder gl;
    ManualClock clock(1000.0);
    Clock::setSource(&clock);
    {
        Scene scene;
        allOutdated(state, scene, &gl);
    }
    Clock::setSource(nullptr);
}

void BM_StringsAllOutdatedMesa(benchmark::State& state) {
    EglOffscreen* context = glTestContext();
    auto framebuffer = context ? OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0) : std::nullopt;
    if (!framebuffer) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    ManualClock clock(1000.0);
    Clock::setSource(&clock);
    {
        Scene scene;
        allOutdated(state, scene, nullptr);
        gl::Finish();
    }
    Clock::setSource(nullptr);
}

void BM_StringsNothingChanged(benchmark::State& state) {
    GLRecorder gl;
    ManualClock clock(1000.0);
    Clock::setSource(&clock);
    {
        Scene scene;
        TileStringEngine& s = *scene.renderer->tileStringEngine();
        unsigned frames = 0;
        for (auto _ : state) {
            s.update();
            scene.refresh();
            // The recorder keeps a line per call; forgetting them now and then costs little.
            if ((++frames & 1023) == 0) gl.clear();
        }
        if (s.indicesCount() == 0) state.SkipWithError("nothing was drawn");
        reportPerFrame(state);
    }
    Clock::setSource(nullptr);
}

}  // namespace

BENCHMARK(BM_StringsAllOutdated)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StringsAllOutdatedMesa)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StringsNothingChanged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
