// The torn message's frame on the demo's archive, GL calls only counted.
//
// - BM_TornMessageFrame: the puzzle in play with the ring shown on a piece
//   being turned: the twelve pieces and the ring (with its reflection)
//   stepped and batched, then the render (the background, the batch and the
//   bands). Goal: under 1 percent of the 1/60 s frame.
//
// Prints "frame_%", its share of a 1/60 s frame, and "quads", the batch's size.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoFlowRig.h"
#include "minigames/MiniGameMessage.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

namespace {

void BM_TornMessageFrame(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    Ref<MiniGameMessage> message = MiniGameMessage::make();
    if (!message || message->messagePieces().size() != 12) {
        state.SkipWithError("no torn message in the demo bundle");
        return;
    }
    message->startDidEndTarget(nullptr, nullptr);
    for (int i = 0; i < 200 && message->state() != 3; ++i) rig.frame();
    if (message->state() != 3) {
        state.SkipWithError("the puzzle never came up");
        return;
    }
    TERenderMesh* piece = message->messagePieces()[5].get();
    message->showRotationRingOnPiece(piece);
    for (int i = 0; i < 20; ++i) rig.frame();
    uint32_t quads = 0;
    float turn = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        turn += 1;
        piece->anchor()->setRotation(turn);
        message->updateBelow(nullptr, nullptr);
        message->render();
        quads = message->piecesBatch()->primitiveCount() / 6;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_%"] = state.iterations() ? 100.0 * 60.0 * seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["quads"] = quads;
    message->unload();
}
BENCHMARK(BM_TornMessageFrame);

}  // namespace

BENCHMARK_MAIN();
