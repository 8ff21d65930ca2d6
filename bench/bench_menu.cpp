// The pull-down menu's own frame while it switches panels, in percent of a
// 1/60 s frame ("frame%"): the menu's per-frame update (lever, panel, gears,
// lock and screen turning, the cover) and its fill of the two interface
// batches, over whole switches between the options panel and the empty one,
// on the demo's interface art over the office. The game runs whole frames
// (the menu's animations step once per engine frame); only the menu's update
// inside them is timed. Goal: under 1 % (mean frame of a switch).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/AppGameObjects.h"
#include "bench/DemoFlowRig.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "scene/TEMeshBatch.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The program's menu, its update timed.
class TimedMenu : public InterfaceMenu {
public:
    using InterfaceMenu::InterfaceMenu;
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override {
        const SteadyClock::time_point start = SteadyClock::now();
        InterfaceMenu::updateBelow(below, above);
        last = SteadyClock::now() - start;
        quads = static_cast<unsigned>(((below ? below->primitiveCount() : 0) + (above ? above->primitiveCount() : 0)) / 6);
    }
    SteadyClock::duration last{};
    unsigned quads = 0;
};

class TimedMenuObjects : public AppGameObjects {
public:
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override {
        auto made = makeRef<TimedMenu>(root);
        menu = made.get();
        InterfaceObjects::shared().menu = Weak<InterfaceMenu>(static_cast<InterfaceMenu*>(menu));
        return made;
    }
    TimedMenu* menu = nullptr;
};

// The demo rig's setup with the timed menu in the program's objects.
struct MenuRig {
    MenuRig() {
        platformSettings().bundlePath = ADVENTURE_DEMO_BUNDLE;
        registerSceneArchiveClasses();
        Clock::setSource(&clock);
        flow = makeRef<GameEngine_Menu>(objects);
        engine = std::make_unique<GameEngine>([this] { return Ref<FlowController>(flow); });
        engine->setSoundEngine(makeRef<QuietSound>());
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        flow->allocGame();
        flow->resetGameState();
    }
    ~MenuRig() {
        engine.reset();
        flow.reset();
        renderer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
    }
    void frame() {
        clock.advance(1.0 / 60);
        engine->update();
    }

    GLRecorder gl{GLRecorder::Mode::Answer, GLRecorder::Record::Counts};
    ManualClock clock{100.0};
    std::shared_ptr<TimedMenuObjects> objects = std::make_shared<TimedMenuObjects>();
    Ref<GameEngine_Menu> flow;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
};

// A switch takes about 50 frames (cover, gears, screen, cover); more means
// it never ended.
constexpr int kFrameLimit = 240;

void BM_MenuFrameDuringAPanelSwitch(benchmark::State& state) {
    MenuRig rig;
    rig.flow->setVariable("officeremarked", 1);
    rig.flow->loadScene("Room0907Day");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    TimedMenu* menu = rig.objects->menu;
    if (!menu || !rig.flow->scene()) return state.SkipWithError("no menu or no office");
    auto settled = [&](uint32_t panel) {
        return menu->currentMenu() == panel && rig.engine->userInteraction() == 0;
    };
    if (!menu->autoOpenMenu()) return state.SkipWithError("the menu did not open");
    for (int i = 0; i < kFrameLimit && !settled(2); ++i) rig.frame();
    if (!settled(2)) return state.SkipWithError("the menu did not show its first panel");
    rig.frame();

    SteadyClock::duration total{}, longest{};
    long frames = 0;
    unsigned quads = 0;
    uint32_t next = 7;
    for (auto _ : state) {
        menu->switchPanel(next);
        int i = 0;
        for (; i < kFrameLimit && !settled(next); ++i) {
            rig.frame();
            total += menu->last;
            longest = std::max(longest, menu->last);
            quads = std::max(quads, menu->quads);
        }
        frames += i;
        if (!settled(next)) return state.SkipWithError("a switch did not end");
        next = next == 7 ? 1 : 7;
    }
    const double frame = 1.0 / 60;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["frame%"] =
        std::chrono::duration<double>(total).count() / static_cast<double>(std::max(frames, 1L)) / frame * 100;
    state.counters["longest%"] = std::chrono::duration<double>(longest).count() / frame * 100;
    state.counters["quads"] = quads;
}
// Each iteration is one whole switch, alternately to the options and back to
// the empty panel; the time per iteration counts the game's whole frames.
BENCHMARK(BM_MenuFrameDuringAPanelSwitch)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
