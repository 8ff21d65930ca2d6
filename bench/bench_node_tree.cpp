// The node tree's own cost per frame: update and render of a decoded tree of
// 300 nodes under a panning camera (3 parallax layers of 99 anchored nodes,
// a third of them moving and turning), GL calls going to a recorder, on a
// stepped clock. Mesh drawing is not part of it. Reports microseconds per
// frame of the engine frame with the tree, without it, with the update alone,
// and with the matrix calls sent to Mesa (no drawing) instead of the recorder.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "render/Renderer.h"
#include "scene/TERenderNode.h"
#include "tests/scene/NodeFixtures.h"

using namespace node_test;

namespace {

class TreeMenu : public GameEngine_Menu {
public:
    void update() override {
        if (!root) return;
        TEAnchor* camera = root->anchor();
        camera->translate({direction, 0});
        if (camera->position().x <= -1440 || camera->position().x >= 0) direction = -direction;
        root->update();
        // Keep a third of the nodes moving.
        for (TEAnchor* a : movers)
            if (!a->timingPosition().animating) a->positionTo({a->position().x + 40, a->position().y}, 4, 0.5f);
    }
    void render() override {
        if (root && draw) root->render();
    }
    bool draw = true;
    Ref<TERenderNode> root;
    std::vector<TEAnchor*> movers;
    float direction = -4;
};

Ref<TERenderNode> buildTree() {
    std::vector<Ref<Coding>> keep;
    auto cameraAnchor = AnchorRecord::full(1920, 320);
    std::vector<const Object*> layers;
    const unsigned codes[3] = {2, 3, 4};
    for (int l = 0; l < 3; ++l) {
        auto layerAnchor = AnchorRecord::full(1920, 320);
        layerAnchor->reference = cameraAnchor.get();
        layerAnchor->depth = codes[l];
        layerAnchor->floats["AnchorDepthRatio"] = 0.25f * (l + 1);
        std::vector<const Object*> childs;
        for (int i = 0; i < 99; ++i) {
            auto a = AnchorRecord::full(64, 64, static_cast<float>(i * 19), static_cast<float>(i % 5) * 50);
            a->floats["AnchorAnchorX"] = 0.5f;
            a->floats["AnchorAnchorY"] = 0.5f;
            if (i % 3 == 0) a->floats["AnchorAutoRotation"] = 30;
            auto n = NodeRecord::named("Node" + std::to_string(i));
            n->anchor = a.get();
            childs.push_back(n.get());
            keep.push_back(a);
            keep.push_back(n);
        }
        auto layer = NodeRecord::named("Layer" + std::to_string(l), childs);
        layer->anchor = layerAnchor.get();
        layers.push_back(layer.get());
        keep.push_back(layerAnchor);
        keep.push_back(layer);
    }
    auto root = NodeRecord::named("Root", layers);
    root->anchor = cameraAnchor.get();
    return decode(root.get());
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
        auto menu = makeRef<TreeMenu>();
        engine->setGameEngineMenu(menu);
        menu->draw = draw;
        if (withTree) {
            menu->root = buildTree();
            if (!menu->root) {
                state.SkipWithError("tree not decoded");
                return;
            }
            for (const auto& layer : menu->root->childs())
                for (size_t i = 0; i < layer->childs().size(); i += 3) menu->movers.push_back(layer->childs()[i]->anchor());
            menu->root->start();
        }
        for (auto _ : state) {
            clock.advance(1.0 / 60.0);
            engine->update();
            if (recorder) recorder->clear();
        }
        state.counters["frames_per_s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        if (menu->root) menu->root->unload();
    }
    RunLoop::main().reset();
    Clock::setSource(nullptr);
}

void BM_FrameWithoutTree(benchmark::State& state) { runFrames(state, false); }
void BM_FrameWithTree300(benchmark::State& state) { runFrames(state, true); }
void BM_FrameWithTree300UpdateOnly(benchmark::State& state) { runFrames(state, true, false); }
// The matrix calls on the real driver instead of the recorder, which formats a line per call.
void BM_FrameWithTree300Mesa(benchmark::State& state) { runFrames(state, true, true, Gl::Mesa); }

}  // namespace

BENCHMARK(BM_FrameWithoutTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithTree300)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithTree300UpdateOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithTree300Mesa)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
