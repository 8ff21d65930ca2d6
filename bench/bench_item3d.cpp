// Loading an item's model for the 3D views: InterfaceMenu::loadItem3d of the
// largest demo model (decoded, started, made opaque with linear filtering)
// beside decoding its archive alone, in the same run. Goal: at most 1.5 times.
// And a whole frame of the office with the menu's 3D view showing the phone,
// GL to a counting recorder, in frame% of 1/60 s (goal under 1 %), beside
// the same frame on the inventory panel.
// On Mesa (llvmpipe, offscreen EGL), the same two whole frames drawn and
// finished, in ms: the 3D view's frame at most 1.5 times the inventory
// panel's, in the same run ("x_inventory" is that ratio).
// And loading the six save-slot previews, written first with their pictures
// into a temporary Documents folder, on Mesa: goal under one frame.
// Times on Mesa are medians in ms; frame% is the median over 1/60 s. Both
// skip when no offscreen GL context opens.
// (Each load writes its time to the error stream: run with 2>/dev/null.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/DemoFlowRig.h"
#include "bench/MesaFlow.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/EglOffscreen.h"
#include "scene/NodeArchive.h"
#include "scene/TERenderMesh.h"
#include "tests/game/MagGlassRig.h"
#include "tests/support/TempDir.h"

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

double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void reportMedian(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    const double m = median(ms);
    state.counters["median_ms"] = m;
    state.counters["frame%"] = m / (1000.0 / 60) * 100;
}

// The inventory panel's median frame on Mesa in this run, for the ratio.
double inventoryMesaMedianMs = 0;

double mesaMenuFrame(benchmark::State& state, uint32_t panel) {
    MesaFlow mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return 0;
    }
    if (!openOffice(*mesa.rig, panel)) {
        state.SkipWithError("no demo bundle or no menu");
        return 0;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mesa.rig->frame();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    if (!menu || menu->currentMenu() != panel) {
        state.SkipWithError("the menu left its panel");
        return 0;
    }
    reportMedian(state, ms);
    return ms.empty() ? 0 : median(ms);
}

void BM_MesaInventoryPanelFrame(benchmark::State& state) { inventoryMesaMedianMs = mesaMenuFrame(state, 2); }
BENCHMARK(BM_MesaInventoryPanelFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_MesaItem3dViewFrame(benchmark::State& state) {
    const double m = mesaMenuFrame(state, 3);
    if (m > 0 && inventoryMesaMedianMs > 0) state.counters["x_inventory"] = m / inventoryMesaMedianMs;
}
BENCHMARK(BM_MesaItem3dViewFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// The six slots saved from the office, each with its preview, then their
// summaries read back as the slot pages do: file, picture and texture.
void BM_LoadSixSlotPreviews(benchmark::State& state) {
    MesaFlow mesa;
    if (!mesa.rig) return state.SkipWithError("no offscreen GL context");
    if (!openOffice(*mesa.rig, 2)) return state.SkipWithError("no demo bundle or no menu");
    GameEngine_Menu& flow = *mesa.rig->flow;
    for (int slot = 1; slot <= GameEngine_Menu::kSlotCount; ++slot) flow.saveGameStateSlot(slot);
    std::vector<Ref<TEGameStateSlotInfo>> infos;
    for (int slot = 1; slot <= GameEngine_Menu::kSlotCount; ++slot) {
        infos.push_back(makeRef<TEGameStateSlotInfo>());
        flow.loadGameStateSlotInfo(infos.back().get(), slot);
        if (infos.back()->empty() || !infos.back()->screenshot())
            return state.SkipWithError("a slot was not saved with its preview");
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int slot = 1; slot <= GameEngine_Menu::kSlotCount; ++slot)
            flow.loadGameStateSlotInfo(infos[static_cast<size_t>(slot - 1)].get(), slot);
        gl::Finish();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    reportMedian(state, ms);
}
BENCHMARK(BM_LoadSixSlotPreviews)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
