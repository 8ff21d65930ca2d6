// The engine's own cost of one frame: GameEngine::update with 100 registered
// views and 50 pending delayed invocations, nothing drawn (no GL view), on a
// stepped clock. Reports microseconds per frame (goal: under 2 percent of
// 1/60 s, that is 333 us) and frames per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/GameEngine.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "render/Renderer.h"
#include "render/TEView.h"

namespace {

class Sleeper : public Object {
public:
    void wake() { ++wakes; }
    int wakes = 0;
};

void runFrames(benchmark::State& state, bool animate) {
    GLRecorder gl;  // nothing is drawn; the renderer's set-up goes to a recorder
    ManualClock clock(1000.0);
    Clock::setSource(&clock);
    {
        auto engine = std::make_unique<GameEngine>();
        auto renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        engine->applicationDidFinishLaunching();
        for (int i = 0; i < 100; ++i) {
            TEView* v = engine->allocViewWithIdent(i + 1);
            v->setPosition({static_cast<float>(i * 4), 100});
            v->setSize({40, 40});
            v->setEnabled(true);
            v->setRollover(true);
        }
        std::vector<Sleeper> sleepers(50);
        for (Sleeper& s : sleepers) engine->performTarget(&s, selector(&Sleeper::wake), 1e9f);

        int frame = 0;
        for (auto _ : state) {
            if (animate && frame % 30 == 0) {
                for (const auto& v : engine->arrayOfView()) v->alphaTo(frame % 60 ? 1.0f : 0.5f, 4, 0, 0.4f, nullptr, nullptr);
            }
            clock.advance(1.0 / 60.0);
            engine->update();
            ++frame;
        }
        benchmark::DoNotOptimize(sleepers.front().wakes);
        if (engine->pendingRequestCount() != 50) state.SkipWithError("requests lost");
        // Time per iteration is the cost of one frame; frames_per_s is its inverse.
        state.counters["frames_per_s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    RunLoop::main().reset();
    Clock::setSource(nullptr);
}

void BM_FrameIdleViews(benchmark::State& state) { runFrames(state, false); }
void BM_FrameAnimatedViews(benchmark::State& state) { runFrames(state, true); }

}  // namespace

BENCHMARK(BM_FrameIdleViews)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameAnimatedViews)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
