// Saving the game: the autosave of slot 0 with 300 variables, misc data,
// both orders and the camera (goal: under 10 percent of the 1/60 s frame),
// and the menu's save into a slot, which adds the copies of the game and the
// photo and the preview: the scene drawn into the snapshot framebuffer on
// Mesa, read back, halved, deflated and written (goal: under one frame).
// Both write through a temporary file that is synced before it is renamed,
// so the figures include the file system's sync on this machine.
// Times are medians in milliseconds; frame% is the median over 1/60 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/MesaGlassRig.h"
#include "platform/Settings.h"
#include "tests/support/TempDir.h"

namespace {

using namespace glass_test;

// Saved files go to a folder of the run's own, set before the game starts.
struct DocumentsInTempDir {
    TempDir documents;
    std::string savedDocuments = platformSettings().documentsPath;
    DocumentsInTempDir() { platformSettings().documentsPath = documents.path(); }
    ~DocumentsInTempDir() { platformSettings().documentsPath = savedDocuments; }
};

struct SaveRig : DocumentsInTempDir, MesaGlassRig {
    SaveRig() {
        if (!rig) return;
        rig->frame();
        GameEngine_Menu& menu = rig->menu();
        menu.resetGameState();
        menu.setSceneName("Room0907Day");
        menu.setPreviousSceneName("Hallway");
        for (int i = 0; i < 300; ++i)
            menu.setVariable((i % 10 == 0 ? "ItemThing" : "Room0907Day_Zone") + std::to_string(i), i % 7);
        for (const char* name : {"Anna", "Don", "Felicity", "Stranger", "Todd", "Varer", "Vuzirer"})
            menu.dialogWithCharacter(name);
        menu.setMiscData(Data(std::vector<uint8_t>(81 * 2, 3)), "Sudoku");
        menu.saveGameStateCameraShot();
    }
};

double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <class Step>
void timeSteps(benchmark::State& state, Step step) {
    SaveRig save;
    if (!save.rig) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    GameEngine_Menu& menu = save.rig->menu();
    for (int i = 0; i < 3; ++i) step(menu);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step(menu);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    if (ms.empty()) return;
    const double m = median(ms);
    state.counters["median_ms"] = m;
    state.counters["frame%"] = m / (1000.0 / 60) * 100;
}

void BM_AutosaveSlot0(benchmark::State& state) {
    timeSteps(state, [&](GameEngine_Menu& menu) {
        if (!menu.saveGameState()) state.SkipWithError("the autosave failed");
    });
}

void BM_SaveIntoSlotWithPreview(benchmark::State& state) {
    // Slot 1 stays empty, so each save copies at once without the question.
    timeSteps(state, [](GameEngine_Menu& menu) {
        GameEngine::instance()->removeFile(GameEngine_Menu::gameStateSlotFileName(1));
        menu.saveGameStateSlot(1);
    });
}

// The preview alone: draw, read back, halve.
void BM_PreviewPicture(benchmark::State& state) {
    timeSteps(state, [](GameEngine_Menu& menu) { benchmark::DoNotOptimize(menu.screenshotTextureData()); });
}

}  // namespace

BENCHMARK(BM_AutosaveSlot0)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveIntoSlotWithPreview)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PreviewPicture)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
