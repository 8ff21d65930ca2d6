// The game-over screen's heaviest frame: the one in which it opens its
// picture scene and makes the title's letter strings (rasterized as that
// frame's strings are), on the compiled demo bundle. The blurred snapshot
// stays on screen meanwhile, so the goal is two frames at 60 a second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceGameOver.h"
#include "render/TileStringEngine.h"

namespace {

void BM_GameOverLoadFrame(benchmark::State& state) {
    const char* kind = state.range(0) == 0 ? "JAIL" : "KILLED";
    DemoFlowRig rig;
    rig.flow->loadScene("VuzirerOutside");
    for (int i = 0; i < 300 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    if (!rig.flow->scene()) return state.SkipWithError("no demo bundle");
    TileStringEngine* strings = TileStringEngine::getInstance();
    auto screen = makeRef<InterfaceGameOver>();
    size_t letters = 0;
    for (auto _ : state) {
        screen->start(kind);
        for (int i = 0; i < 200 && !screen->scene() && screen->state() == 1; ++i) {
            const auto start = std::chrono::steady_clock::now();
            rig.frame();
            // The flow controller of this rig has no screens: the frame's step is ours.
            screen->update();
            if (strings) strings->renderOutdatedString();
            const auto end = std::chrono::steady_clock::now();
            if (screen->scene()) state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
        if (!screen->scene()) return state.SkipWithError("the picture did not load");
        letters = 0;
        for (int i = 0; i < InterfaceGameOver::kMaxLetters; ++i)
            letters += strings && strings->stringWithIdent(InterfaceGameOver::kFirstLetterIdent + i) ? 1 : 0;
        screen->unload();
        rig.flow->setRenderMode(1);
    }
    state.SetLabel(std::string(kind) + ", " + std::to_string(letters) + " letters");
}

}  // namespace

BENCHMARK(BM_GameOverLoadFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
