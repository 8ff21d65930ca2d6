// The load step of a scene change (the frame in which the new scene is read,
// bound, given its camera and its hooks) on the largest scene of the demo
// bundle, beside reading that scene alone. Texture uploads go to a GL
// recorder on both sides. Goal: the step adds at most 10 percent.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/DemoFlowRig.h"
#include "scene/TEScene.h"

namespace {

const char* const kDemoScenes[] = {"Room0907Day", "Hallway", "VuzirerOutside", "VuzirerCrates", "CashMachine"};

// The demo scene with the largest archive.
std::string largestScene(const std::string& bundle) {
    std::string best;
    std::uintmax_t bestSize = 0;
    for (const char* name : kDemoScenes) {
        std::error_code error;
        const auto size = std::filesystem::file_size(bundle + "/" + name + ".dat", error);
        if (!error && size > bestSize) {
            bestSize = size;
            best = name;
        }
    }
    return best;
}

struct Rig : DemoFlowRig {
    std::string scene = largestScene(ADVENTURE_DEMO_BUNDLE);
};

void BM_SceneNamedAlone(benchmark::State& state) {
    Rig rig;
    if (rig.scene.empty()) return state.SkipWithError("no demo bundle");
    for (auto _ : state) {
        Ref<TEScene> scene = TEScene::sceneNamed(rig.scene);
        if (!scene) return state.SkipWithError("the scene did not load");
        scene->unload();
    }
    state.SetLabel(rig.scene);
}

// Each iteration is one whole change; only the frame of the load step counts.
void BM_SceneChangeLoadStep(benchmark::State& state) {
    Rig rig;
    if (rig.scene.empty()) return state.SkipWithError("no demo bundle");
    rig.flow->loadScene(rig.scene);
    for (int i = 0; i < 200 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    for (auto _ : state) {
        rig.flow->loadScene(rig.scene);
        // Until the old scene has gone; the next frame loads.
        for (int i = 0; i < 200 && rig.flow->scene(); ++i) rig.frame();
        const auto start = std::chrono::steady_clock::now();
        rig.frame();
        const auto end = std::chrono::steady_clock::now();
        if (!rig.flow->scene()) return state.SkipWithError("the scene did not load");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        for (int i = 0; i < 200 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    }
    state.SetLabel(rig.scene);
}

}  // namespace

BENCHMARK(BM_SceneNamedAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneChangeLoadStep)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
