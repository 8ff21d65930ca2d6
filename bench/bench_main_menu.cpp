// The main menu on the demo street at rest, with a list of five options (the
// extras) shown, reached as at a first start: the first flag of the language
// page tapped, the intro double-tapped away. The menu reads its camera's
// matrices back once, from a real offscreen context; after that GL calls go
// to a recorder that only counts them, so the figures are the game's own work.
//
// - BM_MainMenuHitTestAndHighlight: one highlight refresh from a finger point
//   (the unprojection onto the menu plane and the test of the five options),
//   the finger going round the five options and off them. Goal: under 0.5
//   percent of the 1/60 s frame.
// - BM_MainMenuFrameAtRest: the update and render of one frame in state 4
//   with the five options shown. Goal: under 2 percent of the frame.
//
// - BM_MainMenuCreditsClipAndDraw: the credits' clip to their window and
//   their draw, with a finger holding the roll inside the window. Goal: under
//   1 percent of the frame.
// - BM_MainMenuLoadMenuFrame: the load menu's update and draw with six used
//   slots, each with a screenshot. Goal: under 1 percent of the frame.
//
// Each prints "frame_%", its share of a 1/60 s frame.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "bench/DemoFlowRig.h"
#include "game/TEGameStateSlotInfo.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/Backend.h"
#include "platform/EglOffscreen.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/TEView.h"
#include "tests/game/MagGlassRig.h"
#include "tests/support/TempDir.h"

namespace {

// Times the loop itself: the share of a 1/60 s frame one iteration takes.
class FrameShare {
public:
    FrameShare() : start_(std::chrono::steady_clock::now()) {}
    double percent(const benchmark::State& state) const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return state.iterations() ? 100.0 * 60.0 * seconds / static_cast<double>(state.iterations()) : 0;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// The chosen language is saved: into a folder of the run's own.
struct DocumentsInTempDir {
    TempDir documents;
    std::string savedDocuments = platformSettings().documentsPath;
    DocumentsInTempDir() { platformSettings().documentsPath = documents.path(); }
    ~DocumentsInTempDir() { platformSettings().documentsPath = savedDocuments; }
};

struct MenuRig : DocumentsInTempDir {
    std::unique_ptr<EglOffscreen> context = EglOffscreen::create();
    std::optional<OffscreenFramebuffer> fb;
    std::unique_ptr<DemoFlowRig> rig;
    Ref<glass_test::PresentingView> view;
    MiniGameMainMenu* menu = nullptr;
    std::array<CGPoint, 5> options{};

    MenuRig() {
        if (!context) return;
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        if (!fb) return;
        rig = std::make_unique<DemoFlowRig>(GLRecorder::Mode::Forward, GLRecorder::Record::Counts);
        // The surfaceless context starts with an empty viewport.
        gl::Viewport(0, 0, 320, 480);
        view = makeRef<glass_test::PresentingView>(&*fb);
        view->keepFrames = false;
        rig->engine->setGlView(view);
        // The launch reads the bundle's languages and finds no saved choice.
        rig->engine->applicationDidFinishLaunching();
        MiniGameMainMenu::resetIntroForTesting();
        rig->flow->loadScene("MainMenuStreet");
        // The language page's first flag, then the intro: the notice and the
        // title, each skipped by a double tap.
        for (int i = 0; i < 3000 && !atRest(); ++i) {
            if (menu && menu->state() == MiniGameMainMenu::kStateLanguage)
                tapFirstFlag();
            else if (menu && menu->state() < MiniGameMainMenu::kStateMenu && MiniGameMainMenu::introSkippable())
                doubleTap();
            rig->frame();
            menu = dynamic_cast<MiniGameMainMenu*>(rig->flow->sceneMiniGame());
        }
        if (!atRest()) {
            clear();
            return;
        }
        menu->menuViewTouchUpInside(MiniGameMainMenu::kStringFirstOption + MiniGameMainMenu::kOptionExtras);
        for (int i = 0; i < 600 && !menu->menuInputOpen(); ++i) rig->frame();
        const std::array<const char*, 5> keys = {"MainMenuPreviously", "MainMenuMoreGames", "MainMenuCredits",
                                                 "MainMenuLanguage", "MainMenuBack"};
        for (size_t i = 0; i < keys.size(); ++i) {
            std::optional<CGPoint> at = menu->optionLocation(keys[i]);
            if (!at) {
                clear();
                return;
            }
            options[i] = *at;
        }
        // From here on only counted.
        rig->recordWith(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    }
    ~MenuRig() {
        rig.reset();
        fb.reset();
    }
    bool ready() const { return rig && menu; }

    // A finger down at a point of the drawing space (landscape, y up), as
    // the backend hands it over.
    void press(CGPoint at) {
        const TouchTracker::Delivery d = tracker.began({{0, portrait(at)}}, rig->clock.now());
        rig->engine->touchesBegan(d.changed, d.event.get());
    }

private:
    static CGPoint portrait(CGPoint at) { return {at.y, at.x}; }
    bool atRest() const { return menu && menu->state() == MiniGameMainMenu::kStateMenu && menu->menuInputOpen(); }
    void clear() {
        menu = nullptr;
        rig.reset();
    }
    void tap(CGPoint at) {
        press(at);
        const TouchTracker::Delivery d = tracker.ended({{0, portrait(at)}}, rig->clock.now());
        rig->engine->touchesEnded(d.changed, d.event.get());
    }
    // Two taps a frame apart: the tracker counts the second as a double tap.
    void doubleTap() {
        tap({240, 160});
        rig->frame();
        tap({240, 160});
    }
    void tapFirstFlag() {
        TEView* flag = rig->engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag);
        if (flag && flag->enabled() && rig->engine->userInteraction() == 0) tap(flag->position());
    }

    TouchTracker tracker;
};

void BM_MainMenuHitTestAndHighlight(benchmark::State& state) {
    MenuRig m;
    if (!m.ready()) return state.SkipWithError("no offscreen context or no menu at rest");
    // Round the five options, then off them all (a sixth point between two lines, far right).
    std::array<CGPoint, 6> points{};
    for (size_t i = 0; i < 5; ++i) points[i] = m.options[i];
    points[5] = {470, 10};
    size_t i = 0;
    int lit = 0;
    const FrameShare share;
    for (auto _ : state) {
        lit += m.menu->refreshMenuHighlight(points[i], false) ? 1 : 0;
        i = (i + 1) % points.size();
    }
    state.counters["frame_%"] = share.percent(state);
    state.counters["lit"] = benchmark::Counter(lit, benchmark::Counter::kAvgIterations);
}

void BM_MainMenuFrameAtRest(benchmark::State& state) {
    MenuRig m;
    if (!m.ready()) return state.SkipWithError("no offscreen context or no menu at rest");
    m.rig->gl->clear();
    const FrameShare share;
    for (auto _ : state) m.rig->frame();
    state.counters["frame_%"] = share.percent(state);
    state.counters["gl_calls"] = benchmark::Counter(m.rig->gl->total(), benchmark::Counter::kAvgIterations);
    if (m.menu->state() != MiniGameMainMenu::kStateMenu) state.SkipWithError("the menu left its rest");
}

void BM_MainMenuCreditsClipAndDraw(benchmark::State& state) {
    MenuRig m;
    if (!m.ready()) return state.SkipWithError("no offscreen context or no menu at rest");
    m.menu->removeMenu();
    m.menu->startCredits();
    for (int i = 0; i < 600 && !(m.menu->creditsVisible() && m.menu->creditsScroll() > 150); ++i) m.rig->frame();
    // A finger held on the street stops the roll where it is.
    m.press({240, 160});
    m.rig->gl->clear();
    int visible = 0;
    const FrameShare share;
    for (auto _ : state) {
        m.menu->updateCredits();
        m.menu->renderCredits();
        visible += m.menu->creditsVisible() ? 1 : 0;
    }
    state.counters["frame_%"] = share.percent(state);
    state.counters["gl_calls"] = benchmark::Counter(m.rig->gl->total(), benchmark::Counter::kAvgIterations);
    if (visible != static_cast<int>(state.iterations())) state.SkipWithError("the roll left its window");
}

void BM_MainMenuLoadMenuFrame(benchmark::State& state) {
    MenuRig m;
    if (!m.ready()) return state.SkipWithError("no offscreen context or no menu at rest");
    m.menu->removeMenu();
    m.menu->showLoadMenu();
    for (int i = 0; i < 600 && m.menu->backButtonState() != 1; ++i) m.rig->frame();
    if (m.menu->backButtonState() != 1) return state.SkipWithError("the load menu did not open");
    std::vector<uint8_t> pixels(256 * 256 * 4, 128);
    for (int n = 1; n <= MiniGameMainMenu::kSaveSlots; ++n) {
        TEGameStateSlotInfo* info = m.menu->slotInfo(n);
        info->setEmpty(false);
        info->setScreenshot(Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {256, 256}));
    }
    m.rig->gl->clear();
    const FrameShare share;
    for (auto _ : state) {
        m.menu->updateLoadMenu();
        m.menu->renderLoadMenu();
    }
    state.counters["frame_%"] = share.percent(state);
    state.counters["gl_calls"] = benchmark::Counter(m.rig->gl->total(), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_MainMenuHitTestAndHighlight);
BENCHMARK(BM_MainMenuCreditsClipAndDraw);
BENCHMARK(BM_MainMenuLoadMenuFrame);
BENCHMARK(BM_MainMenuFrameAtRest)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
