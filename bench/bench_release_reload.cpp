// A trip to the background and back in the demo's heaviest state (the crate
// scene with its flashlight, the interface atlas): releaseResources plus
// reloadResources, beside opening the same archives from scratch (decoded,
// started, their textures uploaded, then freed). Texture uploads go to a GL
// recorder on both sides. Goal: the trip costs at most 1.25 times the opening.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/DemoFlowRig.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TEScene.h"

namespace {

struct Rig : DemoFlowRig {
    Rig() {
        flow->setVariable("flashlightswitchedon", 1);
        flow->setScene(TEScene::sceneNamed("VuzirerCrates"));
        // The archives a trip reads, as the release records them.
        flow->releaseResources();
        if (const auto& registry = flow->releaseRegistry()) {
            sceneNames = registry->sceneNames;
            dataNames = registry->dataNames;
            released = registry->textures.size();
        }
        flow->reloadResources();
    }

    std::vector<std::string> sceneNames, dataNames;
    size_t released = 0;
};

std::string label(const Rig& rig) {
    return std::to_string(rig.sceneNames.size()) + " scene + " + std::to_string(rig.dataNames.size()) +
           " node archives, " + std::to_string(rig.released) + " textures";
}

void BM_ReleaseReload(benchmark::State& state) {
    Rig rig;
    if (!rig.flow->scene() || rig.released == 0) return state.SkipWithError("no demo bundle");
    for (auto _ : state) {
        rig.flow->releaseResources();
        rig.flow->reloadResources();
    }
    state.SetLabel(label(rig));
}

void BM_OpenArchivesFresh(benchmark::State& state) {
    Rig rig;
    if (!rig.flow->scene() || rig.released == 0) return state.SkipWithError("no demo bundle");
    for (auto _ : state) {
        for (const std::string& name : rig.sceneNames)
            if (Ref<TEScene> scene = TEScene::openArchive(name)) {
                if (TERenderNode* root = scene->rootNode()) root->start();
                scene->unload();
            }
        for (const std::string& name : rig.dataNames) {
            Ref<Object> root = unarchiveBundleArchive(name);
            if (auto* node = dynamic_cast<TERenderNode*>(root.get())) node->start();
            discardArchiveRoot(std::move(root));
        }
    }
    state.SetLabel(label(rig));
}

}  // namespace

BENCHMARK(BM_ReleaseReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenArchivesFresh)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
