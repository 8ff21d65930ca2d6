// The slot machine's wire game, in percent of a 1/60 s frame on one core
// ("frame%" or "frame_%").
//
// - BM_WirePhysicsTenWires: the physics step of the ten wires alone, each
//   end swinging on its spring while the device turns.
// - BM_WireFrameTenWires: the puzzle's whole update on the demo scene with
//   the cover off (GL calls only counted): the return of a let-go end, the
//   physics, the spark cycles, the sort (after each let-go, as a lifted
//   finger asks for it), and both batches filled; two ends held 40 apart and
//   a welded pair among them.
//   Goal: under 1 percent.
// - BM_WireBatchesDrawMesa: both batches full (100 quads each, the wire
//   pieces and the sparks of the demo's art) drawn on Mesa and finished.
//   Run with LP_NUM_THREADS=0 for the drawing work on one thread. Goal: under
//   10 percent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "bench/DemoFlowRig.h"
#include "minigames/MiniGameSlotMachine.h"
#include "minigames/SlotMachineWire.h"
#include "platform/EglOffscreen.h"
#include "platform/Touch.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// The hooks of the machine in the drawing space.
const CGPoint kHooks[] = {{91, 273}, {56, 223}, {100, 178}, {62, 124}, {106, 83},
                          {379, 275}, {416, 226}, {375, 181}, {416, 127}, {375, 85}};

double percentOfFrame(double seconds, benchmark::IterationCount iterations) {
    return iterations ? 100.0 * seconds / kFrameSeconds / static_cast<double>(iterations) : 0;
}

// One frame of the ten wires under a sample that tilts a little every frame,
// so each end keeps swinging and the shared direction is stored every frame.
void BM_WirePhysicsTenWires(benchmark::State& state) {
    std::vector<SlotMachineWire> wires;
    for (CGPoint h : kHooks) wires.emplace_back(h);
    for (size_t i = 0; i < wires.size(); ++i)
        wires[i].resumePhysic({kHooks[i].x + 30, kHooks[i].y - 40}, {1, 0, true});
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        const WireGravityInput sample{std::cos(angle), 0.5f * std::sin(angle), true};
        for (SlotMachineWire& w : wires) w.step(static_cast<float>(kFrameSeconds), sample);
        benchmark::DoNotOptimize(wires.back().massPosition());
    }
    state.counters["frame%"] = benchmark::Counter(
        kFrameSeconds / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WirePhysicsTenWires);

void BM_WireFrameTenWires(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    rig.flow->setVariable("slotmachineusinggloves", 1);
    rig.flow->setVariable("slotmachinecoverremoved", 1);
    rig.flow->loadScene("SlotMachine");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    auto* slots = dynamic_cast<MiniGameSlotMachine*>(rig.flow->sceneMiniGame());
    if (!slots || slots->currentGame() != 2) {
        state.SkipWithError("no wire game on the demo scene");
        return;
    }
    for (int i = 0; i < 90; ++i) rig.frame();  // the cover has faded
    // Two ends held 40 apart (landscape right: the portrait point is (y, x)),
    // a welded pair, the rest free.
    auto held = [](CGPoint p) { return makeRef<Touch>(CGPoint{p.y, p.x}, 0.0, 1); };
    Ref<Touch> a = held({180 - 60, 200}), b = held({220 + 60, 200});
    slots->wireAt(0)->setPullingTouch(a.get());
    slots->wireAt(8)->setPullingTouch(b.get());
    slots->wireAt(3)->setWeldedWire(slots->wireAt(5));
    slots->wireAt(5)->setWeldedWire(slots->wireAt(3));
    Wire* swinging = slots->wireAt(9);
    unsigned wireQuads = 0, sparkQuads = 0;
    const unsigned sortsBefore = slots->wireSortCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // An end let go now and then, so the return and the sort run too.
        if (!swinging->pullingTouch() && !swinging->physics().elastic.animating) {
            // Lifted at once: the puzzle's next update lets the end go and sorts.
            Ref<Touch> t = held({swinging->hookPosition().x - 150, swinging->hookPosition().y});
            swinging->setPullingTouch(t.get());
            t->end(t->location(), 0);
        }
        rig.clock.advance(kFrameSeconds);
        slots->update();
        wireQuads = slots->wireBatch()->primitiveCount() / 6;
        sparkQuads = std::max(sparkQuads, slots->sparkBatch()->primitiveCount() / 6);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame_%"] = percentOfFrame(seconds, state.iterations());
    state.counters["wire_quads"] = wireQuads;
    state.counters["spark_quads_max"] = sparkQuads;
    state.counters["sorts"] = slots->wireSortCount() - sortsBefore;
}
BENCHMARK(BM_WireFrameTenWires);

void BM_WireBatchesDrawMesa(benchmark::State& state) {
    std::unique_ptr<EglOffscreen> context = EglOffscreen::create();
    std::optional<OffscreenFramebuffer> fb;
    if (context) fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
    if (!fb) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    platformSettings().bundlePath = ADVENTURE_DEMO_BUNDLE;
    registerSceneArchiveClasses();
    auto renderer = makeRef<Renderer>();
    renderer->initView();
    renderer->viewportRestore();
    Ref<TERenderNode> root = loadNodeArchive("ArrowSlotMachine");
    auto mesh = [&](const char* name) {
        return root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)) : nullptr;
    };
    TERenderMesh* pieces[] = {mesh("Wire"), mesh("WireAnchor"), mesh("WireUnsheathed"), mesh("WireKnot")};
    TERenderMesh* sparks[] = {mesh("Spark01"), mesh("Spark02"), mesh("Spark03")};
    for (TERenderMesh* m : pieces)
        if (!m) return state.SkipWithError("no wire art in the demo bundle");
    for (TERenderMesh* m : sparks)
        if (!m) return state.SkipWithError("no spark art in the demo bundle");
    auto wires = makeRef<TEMeshBatch>(), sparkBatch = makeRef<TEMeshBatch>();
    // Stretched and turned across the screen, as ten pulled wires lie.
    for (unsigned i = 0; !wires->isFull() && i < 1000; ++i) {
        TERenderMesh* m = pieces[i % 4];
        TEAnchor* anchor = m->ensureAnchor();
        anchor->setPosition({40 + static_cast<float>(i % 10) * 40, 30 + static_cast<float>(i / 10) * 25});
        anchor->setRotation(static_cast<float>(i * 37 % 180) - 90);
        anchor->setScale({1, i % 4 == 0 ? 4.0f : 1.0f});
        m->setAlphaFloat(0.9f);
        wires->addNode(m);
    }
    for (unsigned i = 0; !sparkBatch->isFull() && i < 1000; ++i) {
        TERenderMesh* m = sparks[i % 3];
        TEAnchor* anchor = m->ensureAnchor();
        anchor->setPosition({20 + static_cast<float>(i % 20) * 22, 20 + static_cast<float>(i / 20) * 50});
        anchor->setScale({0.6f + 0.4f * static_cast<float>(i % 3) / 2, 0.6f + 0.4f * static_cast<float>(i % 3) / 2});
        m->setAlphaFloat(1);
        sparkBatch->addNode(m);
    }
    if (!wires->isFull() || !sparkBatch->isFull()) return state.SkipWithError("batches not full");
    fb->bind();
    for (int i = 0; i < 10; ++i) {
        wires->render();
        sparkBatch->render();
        gl::Finish();
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        gl::Clear(GL_COLOR_BUFFER_BIT);
        wires->render();
        sparkBatch->render();
        gl::Finish();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    state.counters["median_frame_%"] = times.empty() ? 0 : 100.0 * times[times.size() / 2] / kFrameSeconds;
    root->unload();
}
BENCHMARK(BM_WireBatchesDrawMesa)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
