// A scene's picture tree per frame: update and render of a decoded tree of
// 300 nodes (a camera root, 3 parallax layers, 150 mesh nodes of which 100
// play looping animations, some gliding, and plain anchored nodes) under a
// panning camera, on a stepped clock. Reports microseconds per engine frame
// without the tree, with it (GL calls to a recorder), with its update alone,
// and with the GL calls sent to Mesa (goal: the tree's update and render
// under 3 percent of 1/60 s, 500 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/EglOffscreen.h"
#include "tests/scene/MeshFixtures.h"

using namespace mesh_test;

namespace {

Ref<Record> anchorRecord(float x, float y, const Ref<Record>& reference = {}, int depth = 1) {
    auto a = record("TEAnchor");
    a->ints["AnchorDepth"] = depth;
    a->floats = {{"AnchorDepthRatio", 1}, {"AnchorSizeW", 64},      {"AnchorSizeH", 64},
                 {"AnchorScaleX", 1},     {"AnchorScaleY", 1},      {"AnchorPositionX", x},
                 {"AnchorPositionY", y},  {"AnchorAutoRotation", 0}};
    if (reference) a->objects["AnchorReferenceAnchor"] = reference;
    return a;
}

Ref<Record> textureRecord() {
    auto t = record("Texture2D");
    t->ints = {{"TextureFormat", 3}, {"TextureBufferColorDataSize", 64 * 64 * 2}, {"TextureSizeWidth", 64},
               {"TextureSizeHeight", 64}};
    t->datas["TextureBufferColorData"] = Data(std::vector<uint8_t>(64 * 64 * 2, 0x33));
    return t;
}

Ref<Record> frameRecord(const Ref<Record>& texture, int i) {
    auto s = record("TEMeshSplit");
    s->objects["MeshSplitTexture"] = texture;
    s->datas["MeshSplitBufferData"] = vertexData(quad(0, 0, 40 + i % 7, 40));
    s->datas["MeshSplitIndicesData"] = indexData(quadIndices(1));
    s->ints["MeshSplitPrimitiveCount"] = 6;
    auto f = record("TEMesh");
    f->objects["MeshMeshSplit1"] = s;
    return f;
}

Ref<Record> animationRecord(int i) {
    std::vector<Ref<Object>> keys;
    for (int k = 0; k < 3; ++k) {
        auto key = record("TEMeshAnimKey");
        key->floats = {{"MeshAnimKeyDurationMin", 0.05 + 0.01 * (i % 5)}, {"MeshAnimKeyDurationMax", 0.2}};
        key->ints = {{"MeshAnimKeyFrame", k}, {"MeshAnimKeyOpacity", 100 - 20 * k}};
        key->bools["MeshAnimKeyInterpolation"] = i % 2 == 0;
        keys.push_back(key);
    }
    auto a = record("TEMeshAnim");
    a->arrays["RenderMeshAnimKeys"] = keys;
    a->bools["RenderMeshAnimReverse"] = i % 3 == 0;
    return a;
}

// 1 root + 3 layers + 296 children: 150 meshes (100 animated) and 146 plain nodes.
Ref<TERenderNode> sceneTree() {
    auto texture = textureRecord();
    auto camera = anchorRecord(0, 0);
    camera->floats["AnchorSizeW"] = 960;
    camera->floats["AnchorSizeH"] = 320;
    auto root = record("TERenderNode");
    root->objects["RenderNodeAnchor"] = camera;
    std::vector<Ref<Object>> layers;
    int meshes = 0, animated = 0;
    const int codes[] = {2, 3, 4};
    for (int l = 0; l < 3; ++l) {
        auto layer = record("TERenderNode");
        layer->objects["RenderNodeAnchor"] = anchorRecord(0, 0, camera, codes[l]);
        std::vector<Ref<Object>> childs;
        const int count = l < 2 ? 99 : 98;
        for (int c = 0; c < count; ++c) {
            const float x = static_cast<float>((c * 37) % 900), y = static_cast<float>((c * 13) % 280);
            if (meshes < 150 && c % 2 == 0) {
                auto m = record("TERenderMesh");
                m->objects["RenderNodeAnchor"] = anchorRecord(x, y);
                m->arrays["RenderMeshArrayOfMesh"] = {frameRecord(texture, c), frameRecord(texture, c + 1),
                                                      frameRecord(texture, c + 2)};
                if (animated < 100 && meshes % 3 != 2) {
                    m->dicts["RenderMeshDictionaryOfMeshAnim"] = {{"loop", animationRecord(c)}};
                    ++animated;
                }
                childs.push_back(m);
                ++meshes;
            } else {
                auto n = record("TERenderNode");
                n->objects["RenderNodeAnchor"] = anchorRecord(x, y);
                childs.push_back(n);
            }
        }
        layer->arrays["RenderNodeChilds"] = childs;
        layers.push_back(layer);
    }
    root->arrays["RenderNodeChilds"] = layers;
    Ref<TERenderNode> tree = decode<TERenderNode>(root.get());
    if (tree) tree->start();
    return tree;
}

enum class Gl { Recorder, Mesa };

void runFrames(benchmark::State& state, bool withTree, bool draw = true, Gl kind = Gl::Recorder) {
    std::unique_ptr<EglOffscreen> context;
    if (kind == Gl::Mesa && (!(context = EglOffscreen::create()) || !context->makeCurrent())) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    std::unique_ptr<GLRecorder> recorder = kind == Gl::Recorder ? std::make_unique<GLRecorder>() : nullptr;
    ManualClock clock(1000.0);
    Clock::setSource(&clock);
    {
        auto engine = std::make_unique<GameEngine>();
        auto renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        Ref<TERenderNode> tree = withTree ? sceneTree() : nullptr;
        if (withTree && !tree) {
            state.SkipWithError("tree not decoded");
            return;
        }
        Texture2D::resetTextureUploaded();
        int frame = 0;
        for (auto _ : state) {
            clock.advance(1.0 / 60.0);
            engine->update();
            if (tree) {
                // Pans left and back across the wide scene.
                tree->anchor()->translate({frame % 240 < 120 ? -4.0f : 4.0f, 0});
                tree->update();
                if (draw) tree->render();
            }
            if (recorder) recorder->clear();
            ++frame;
        }
        state.counters["frames_per_s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        if (tree) tree->unload();
    }
    Clock::setSource(nullptr);
}

void BM_FrameWithoutTree(benchmark::State& state) { runFrames(state, false); }
void BM_FrameWithSceneTree(benchmark::State& state) { runFrames(state, true); }
void BM_FrameWithSceneTreeUpdateOnly(benchmark::State& state) { runFrames(state, true, false); }
// The GL calls on the real driver (no framebuffer bound, so nothing is
// rasterized) instead of the recorder, which formats a line per call.
void BM_FrameWithSceneTreeMesa(benchmark::State& state) { runFrames(state, true, true, Gl::Mesa); }

}  // namespace

BENCHMARK(BM_FrameWithoutTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithSceneTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithSceneTreeUpdateOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithSceneTreeMesa)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
