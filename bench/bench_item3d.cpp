// Loading an item's model for the 3D views: InterfaceMenu::loadItem3d of the
// largest demo model (decoded, started, made opaque with linear filtering)
// beside decoding its archive alone, in the same run. Goal: at most 1.5 times.
// (Each load writes its time to the error stream: run with 2>/dev/null.)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceMenu.h"
#include "scene/NodeArchive.h"
#include "scene/TERenderMesh.h"

namespace {

// The demo's item model with the largest archive.
std::string largestModel() {
    std::string best;
    std::uintmax_t bestSize = 0;
    for (const char* name : {"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard"}) {
        std::error_code ec;
        const std::uintmax_t size =
            std::filesystem::file_size(std::string(ADVENTURE_DEMO_BUNDLE) + "/" + name + ".dat", ec);
        if (!ec && size > bestSize) bestSize = size, best = name;
    }
    return best;
}

void BM_DecodeModelArchive(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    const std::string name = largestModel();
    if (name.empty()) return state.SkipWithError("no demo bundle");
    for (auto _ : state) {
        Ref<Object> root = unarchiveBundleArchive(name);
        benchmark::DoNotOptimize(root.get());
        discardArchiveRoot(std::move(root));
    }
    state.SetLabel(name);
}
BENCHMARK(BM_DecodeModelArchive)->Unit(benchmark::kMicrosecond);

void BM_LoadItem3d(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    const std::string name = largestModel();
    if (name.empty()) return state.SkipWithError("no demo bundle");
    for (auto _ : state) {
        Ref<TERenderMesh> model = InterfaceMenu::loadItem3d(name);
        benchmark::DoNotOptimize(model.get());
        if (model) model->unload();
    }
    state.SetLabel(name);
}
BENCHMARK(BM_LoadItem3d)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
