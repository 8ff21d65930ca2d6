// The mesh batcher's frame work: two batches (the flow controller's below and
// above the interface) emptied and each filled with 100 one-quad mesh nodes
// of one RGB 565 + A8 atlas, every node placed by its own anchor (moved,
// scaled, some turned) inside a parent transform; optionally drawn into a GL
// recorder. Reports microseconds per frame (goal: filling both under 1
// percent of 1/60 s, that is 167 us) and quads per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/GLRecorder.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

namespace {

Ref<TERenderMesh> quadMesh(Texture2D* atlas, int i) {
    std::vector<tagGLboVCT> v(4);
    const int16_t w = 24, h = 24, u = static_cast<int16_t>((i % 8) * 128);
    v[0] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {u, 128}};
    v[1] = {{w, 0, 0, 0}, {255, 255, 255, 255}, {static_cast<int16_t>(u + 128), 128}};
    v[2] = {{0, h, 0, 0}, {255, 255, 255, 255}, {u, 0}};
    v[3] = {{w, h, 0, 0}, {255, 255, 255, 255}, {static_cast<int16_t>(u + 128), 0}};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    auto split = makeRef<TEMeshSplit>();
    split->setData(Data(v.data(), v.size() * sizeof v[0]), Data(indices, sizeof indices), 6);
    split->setTexture(Ref<Texture2D>(atlas));
    auto frame = makeRef<TEMesh>();
    frame->setMeshSplit1(split);
    auto mesh = makeRef<TERenderMesh>();
    mesh->setArrayOfMesh({frame});
    auto anchor = makeRef<TEAnchor>();
    anchor->setSize({24, 24});
    anchor->setAnchor({0.5f, 0.5f});
    anchor->setPosition({static_cast<float>(20 + (i % 20) * 22), static_cast<float>(20 + (i / 20) * 28)});
    anchor->setScale({1.0f + static_cast<float>(i % 3) * 0.25f, 1.0f});
    if (i % 5 == 0) anchor->setRotation(static_cast<float>(i));
    mesh->setAnchor(anchor);
    mesh->start();
    return mesh;
}

void fillBatches(benchmark::State& state, bool faded, bool draw) {
    GLRecorder gl;  // uploads and draws go to a recorder
    auto renderer = makeRef<Renderer>();
    renderer->initView();
    std::vector<uint8_t> colour(256 * 256 * 2, 0x5a), alpha(256 * 256, 0xff);
    Ref<Texture2D> atlas = Texture2D::initWithBuffer5658(colour.data(), static_cast<int>(colour.size()), alpha.data(),
                                                         static_cast<int>(alpha.size()), {256, 256});
    std::vector<Ref<TERenderMesh>> meshes;
    for (int i = 0; i < 200; ++i) {
        meshes.push_back(quadMesh(atlas.get(), i));
        if (faded && i % 4 == 0) meshes.back()->setAlphaFloat(0.5f);
    }
    const CGAffineTransform parent{1, 0, 0, 1, 4, -3};
    auto below = makeRef<TEMeshBatch>(), above = makeRef<TEMeshBatch>();
    for (auto _ : state) {
        below->reset();
        above->reset();
        for (int i = 0; i < 100; ++i) below->addNode(meshes[static_cast<size_t>(i)].get(), parent);
        for (int i = 100; i < 200; ++i) above->addNode(meshes[static_cast<size_t>(i)].get(), parent);
        if (draw) {
            below->render();
            above->render();
            gl.clear();
        }
        benchmark::DoNotOptimize(below->bufferData());
        benchmark::DoNotOptimize(above->bufferData());
    }
    if (!below->isFull() || !above->isFull()) state.SkipWithError("batches not full");
    state.counters["quads_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 200, benchmark::Counter::kIsRate);
}

void BM_FillTwoFullBatches(benchmark::State& state) { fillBatches(state, false, false); }
void BM_FillTwoFullBatchesSomeFaded(benchmark::State& state) { fillBatches(state, true, false); }
void BM_FillAndDrawTwoFullBatches(benchmark::State& state) { fillBatches(state, true, true); }

}  // namespace

BENCHMARK(BM_FillTwoFullBatches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillTwoFullBatchesSomeFaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndDrawTwoFullBatches)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
