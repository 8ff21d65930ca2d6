// The sudoku on the demo scene with a note in all nine places of every blank
// cell (the most glyphs a player can write), GL calls only counted.
//
// - BM_SudokuGlyphRebuildAndRender: one note toggled (which marks the glyphs
//   for rebuilding), the puzzle's update (the rebuild into the batches) and
//   its render. Goal: under 3 percent of the 1/60 s frame.
//
// Prints "frame_%", its share of a 1/60 s frame, and "glyphs", the quads drawn.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "minigames/MiniGameSudoku.h"
#include "render/TEView.h"
#include "scene/TEMeshBatch.h"

namespace {

void BM_SudokuGlyphRebuildAndRender(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    rig.flow->loadScene("Sudoku");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    auto* sudoku = dynamic_cast<MiniGameSudoku*>(rig.flow->sceneMiniGame());
    if (!sudoku) {
        state.SkipWithError("no sudoku on the demo scene");
        return;
    }
    sudoku->viewTouchUpInside(rig.engine->viewWithIdent(MiniGameSudoku::kViewToggle));  // note mode
    uint32_t lastRow = 0, lastColumn = 0;
    for (uint32_t i = 0; i < 81; ++i) {
        if (sudoku->givens()[i] != 0) continue;
        sudoku->setCursor(i / 9, i % 9);
        for (unsigned d = 1; d <= 9; ++d) sudoku->writeDigit(d);
        lastRow = i / 9;
        lastColumn = i % 9;
    }
    sudoku->setCursor(lastRow, lastColumn);
    sudoku->update();
    unsigned quads = 0;
    for (const Ref<TEMeshBatch>& b : sudoku->batches()) quads += b->primitiveCount() / 6;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sudoku->writeDigit(5);
        sudoku->update();
        sudoku->render();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_%"] = state.iterations() ? 100.0 * 60.0 * seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["glyphs"] = quads;
}
BENCHMARK(BM_SudokuGlyphRebuildAndRender);

}  // namespace

BENCHMARK_MAIN();
