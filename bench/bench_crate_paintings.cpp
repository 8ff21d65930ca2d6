// The crate cover and the rack of paintings on the demo scenes, GL calls only
// counted.
//
// - BM_CrateCoverFrame: the cover's update and render while a screw is being
//   turned out, all twelve screws in place and the pie at half its work.
//   Goal: under 1 percent of the 1/60 s frame.
// - BM_PaintingsRackFrame: the puzzle's update and render with all five
//   paintings half open, one of them chosen (so the others draw dimmed).
//   Goal: under 1 percent of the 1/60 s frame.
//
// Prints "frame_%", its share of a 1/60 s frame, and "draws", the draw calls of
// one frame (the paintings drawn, for the rack).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "minigames/MiniGamePaintings.h"
#include "minigames/MiniGamePaintingsCover.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEScene.h"

namespace {

void frameShare(benchmark::State& state, double seconds, int draws) {
    state.counters["frame_%"] = state.iterations() ? 100.0 * 60.0 * seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["draws"] = draws;
}

void BM_CrateCoverFrame(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    rig.flow->setVariable("vuzirerpaintingscoverusingscrewdriver", 1);
    rig.flow->loadScene("VuzirerPaintingsCover");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    auto* cover = dynamic_cast<MiniGamePaintingsCover*>(rig.flow->sceneMiniGame());
    TEScene* scene = rig.flow->scene();
    if (!cover || !scene || cover->state() != 1 || !cover->screwdriver() || !cover->timerOuter()) {
        state.SkipWithError("no cover with the screwdriver in use on the demo scene");
        return;
    }
    // The camera on the first screw, then the snap onto it.
    const CGPoint screw = MiniGamePaintingsCover::kScrewPoints[0];
    scene->translateTo({screw.x, scene->anchor()->size().height - screw.y});
    if (!cover->sceneDidMoveSnapToScrew()) {
        state.SkipWithError("the first screw is not under the cross");
        return;
    }
    for (int i = 0; i < 600 && (cover->state() != 2 || rig.engine->userInteraction() != 0); ++i) rig.frame();
    if (cover->state() != 2) {
        state.SkipWithError("the snap did not start the turning");
        return;
    }
    // Half the work done, held there so that every frame draws the same pie.
    cover->turning().timerValue = 0.5f;
    cover->refreshTimer();
    cover->turning().timerFreezed = true;
    cover->update();
    if (cover->turning().timerPrimitiveCount == 0 || cover->screwBatch()->isEmpty()) {
        state.SkipWithError("no pie or no screws to draw");
        return;
    }
    const int before = rig.gl->count(GLEntry::DrawElements) + rig.gl->count(GLEntry::DrawArrays);
    cover->render();
    const int draws = rig.gl->count(GLEntry::DrawElements) + rig.gl->count(GLEntry::DrawArrays) - before;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cover->update();
        cover->render();
    }
    frameShare(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), draws);
}
BENCHMARK(BM_CrateCoverFrame);

void BM_PaintingsRackFrame(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    rig.flow->loadScene("VuzirerPaintings");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    auto* rack = dynamic_cast<MiniGamePaintings*>(rig.flow->sceneMiniGame());
    if (!rack || rack->meshCount() != 5) {
        state.SkipWithError("no rack of five paintings on the demo scene");
        return;
    }
    for (size_t i = 0; i < 5; ++i) {
        if (!rack->meshAtIndex(i)) {
            state.SkipWithError("a painting's model is missing from the demo bundle");
            return;
        }
        Painting& p = *rack->paintings()[i];
        p.position = (p.positionMin() + p.positionMax()) / 2;
    }
    rack->setSelectedIndexForTesting(2);
    const int before = rig.gl->count(GLEntry::DrawElements);
    rack->render();
    const int draws = rig.gl->count(GLEntry::DrawElements) - before;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rack->update();
        rack->render();
    }
    frameShare(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), draws);
}
BENCHMARK(BM_PaintingsRackFrame);

}  // namespace

BENCHMARK_MAIN();
