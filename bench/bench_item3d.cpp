// Loading an item's model for the 3D views: InterfaceMenu::loadItem3d of the
// largest demo model (decoded, started, made opaque with linear filtering)
// beside decoding its archive alone, in the same run. Goal: at most 1.5 times.
// And a whole frame of the office with the menu's 3D view showing the phone,
// GL to a counting recorder, in frame% of 1/60 s (goal under 1 %), beside
// the same frame on the inventory panel.
// (Each load writes its time to the error stream: run with 2>/dev/null.)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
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

// The office with the menu open on `panel` (3 showing the phone).
bool openOffice(DemoFlowRig& rig, uint32_t panel) {
    rig.flow->setVariable("officeremarked", 1);
    rig.flow->setVariable("ItemPhone", 1);
    rig.flow->loadScene("Room0907Day");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    if (!menu || !menu->autoOpenMenu()) return false;
    for (int i = 0; i < 200 && menu->currentMenu() != 2; ++i) rig.frame();
    if (panel == 3) {
        menu->setInventoryItem3dName("Phone");
        menu->switchPanel(3, false);
    }
    for (int i = 0; i < 60; ++i) rig.frame();
    return menu->currentMenu() == panel && (panel != 3 || menu->item3d());
}

void menuFrame(benchmark::State& state, uint32_t panel) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    if (!openOffice(rig, panel)) return state.SkipWithError("no demo bundle or no menu");
    const int before = rig.gl->total();
    for (auto _ : state) rig.frame();
    state.SetLabel(std::to_string((rig.gl->total() - before) / std::max<int64_t>(1, state.iterations())) +
                   " GL calls a frame");
    state.counters["frame%"] = benchmark::Counter(static_cast<double>(state.iterations()) / (100 * 60),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Item3dViewFrame(benchmark::State& state) { menuFrame(state, 3); }
BENCHMARK(BM_Item3dViewFrame)->Unit(benchmark::kMicrosecond);

void BM_InventoryPanelFrame(benchmark::State& state) { menuFrame(state, 2); }
BENCHMARK(BM_InventoryPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
