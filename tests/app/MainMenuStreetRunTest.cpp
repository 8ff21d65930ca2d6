// The main menu's street on the demo content, drawn through the program's
// composition on Mesa offscreen: the street moves with the camera's ride, and
// once at rest an option under the finger shows lit where the menu's stored
// matrices put it, clear of the lamp, Varer and the car.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/AppComposition.h"
#include "engine/GameEngine.h"
#include "engine/MagGlassAssets.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_Menu.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/TEView.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

bool near(const Rgba& p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// The demo on the fixed-step clock with empty Documents, drawing into a
// portrait framebuffer that every frame is read back from.
class StreetRun {
public:
    explicit StreetRun(OffscreenFramebuffer* fb) : clock_(100.0) {
        Clock::setSource(&clock_);
        RunLoop::main().reset();
        savedBundle_ = platformSettings().bundlePath;
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        platformSettings().documentsPath = documents_.file("Documents");
        installGameTables();
        engine = std::make_unique<GameEngine>(gameFlowControllerFactory());
        engine->setSoundEngine(makeRef<glass_test::QuietSound>());
        view = makeRef<glass_test::PresentingView>(fb);
        view->keepFrames = false;
        engine->setGlView(view);
        renderer_ = makeRef<Renderer>();
        engine->setRenderer(renderer_.get());
        testing::internal::CaptureStderr();
        engine->applicationDidFinishLaunching();
        engine->start();
    }
    ~StreetRun() {
        testing::internal::GetCapturedStderr();
        engine.reset();
        renderer_.reset();
        MagGlassAssets::install(nullptr);
        SoundTables::install(nullptr);
        platformSettings().bundlePath = savedBundle_;
        platformSettings().documentsPath = savedDocuments_;
        RunLoop::main().reset();
        Clock::setSource(nullptr);
    }
    void frame() {
        clock_.advance(1.0 / 60);
        engine->update();
    }
    // Frames until `done` holds, at most `limit`; false when it never did.
    template <class F>
    bool until(F&& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    MiniGameMainMenu* menu() const {
        auto* flow = static_cast<GameEngine_Menu*>(engine->gameEngineMenu());
        return flow ? dynamic_cast<MiniGameMainMenu*>(flow->sceneMiniGame()) : nullptr;
    }
    unsigned state() const { return menu() ? menu()->state() : 99; }
    // A touch at a drawing-space point of the landscape-right screen.
    Ref<Touch> down(CGPoint p, int taps = 1) {
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock_.now(), taps);
        TouchSet set{t};
        Ref<Event> event = makeRef<Event>(set);
        engine->touchesBegan(set, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, CGPoint p) {
        t->moveTo({p.y, p.x}, clock_.now());
        TouchSet set{t};
        Ref<Event> event = makeRef<Event>(set);
        engine->touchesMoved(set, event.get());
    }
    void cancel(const Ref<Touch>& t) {
        t->cancel(clock_.now());
        TouchSet set{t};
        Ref<Event> event = makeRef<Event>(set);
        engine->touchesCancelled(set, event.get());
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock_.now());
        TouchSet set{t};
        Ref<Event> event = makeRef<Event>(set);
        engine->touchesEnded(set, event.get());
    }
    void doubleTap() {
        up(down({240, 160}, 1));
        frame();
        up(down({240, 160}, 2));
        frame();
    }
    // The next frame, read back.
    std::vector<uint8_t> picture() {
        view->keepFrames = true;
        frame();
        view->keepFrames = false;
        return view->presented;
    }

    std::unique_ptr<GameEngine> engine;
    Ref<glass_test::PresentingView> view;

private:
    ManualClock clock_;
    TempDir documents_;
    std::string savedBundle_, savedDocuments_;
    Ref<Renderer> renderer_;
};

// The street's moon (drawing-space row of its middle, column 380), none when
// it is off screen.
std::optional<int> moonRow(const std::vector<uint8_t>& picture) {
    int first = -1, last = -1;
    for (int y = 0; y < 320; ++y)
        if (near(pixelAtInterface(picture, 380, y), 214, 214, 196, 10)) {
            if (first < 0) first = y;
            last = y;
        }
    if (first < 0) return std::nullopt;
    return (first + last) / 2;
}

struct Lit {
    int exact = 0;   // pixels of the lit colour itself around the option
    int tinted = 0;  // pixels of its hue (the glyphs' edges over the street)
    int under = 0;   // of the tinted, inside the box
};

// The lit colour's pixels within 150 x 22 points of `centre`, and how many
// fall in the box x0..x1, y0..y1 (drawing space).
Lit litAround(const std::vector<uint8_t>& picture, CGPoint centre, int x0, int y0, int x1, int y1) {
    Lit lit;
    for (int y = static_cast<int>(centre.y) - 22; y <= static_cast<int>(centre.y) + 22; ++y)
        for (int x = static_cast<int>(centre.x) - 150; x <= static_cast<int>(centre.x) + 150; ++x) {
            if (x < 0 || x >= 480 || y < 0 || y >= 320) continue;
            const Rgba p = pixelAtInterface(picture, x, y);
            lit.exact += near(p, 255, 203, 41, 6);
            const bool tinted = p.r > 120 && p.r - p.b > 90 && std::abs(p.g - p.r * 203 / 255) < 24;
            if (!tinted) continue;
            ++lit.tinted;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) ++lit.under;
        }
    return lit;
}

TEST(MainMenuStreetRun, TheStreetMovesWithTheRideAndEveryLitOptionLiesClearOfTheProps) {
    SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
    std::optional<OffscreenFramebuffer> fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES);
    ASSERT_TRUE(fb);
    gl::Viewport(0, 0, 320, 480);
    drainGlErrors();
    MiniGameMainMenu::resetIntroForTesting();
    {
        StreetRun run(&*fb);
        // The language page's first flag, then the notice, skipped to the
        // title, which gives way to the ride after 5 s.
        TEView* flag = nullptr;
        ASSERT_TRUE(run.until([&] {
            return run.state() == 0 && (flag = run.engine->viewWithIdent(MiniGameMainMenu::kViewFirstFlag));
        }, 600));
        run.up(run.down(flag->position()));
        ASSERT_TRUE(run.until([&] { return run.state() == 1 && MiniGameMainMenu::introSkippable(); }, 600));
        run.doubleTap();
        ASSERT_TRUE(run.until([&] { return run.state() == 2; }, 120));
        ASSERT_TRUE(run.until([&] { return run.state() == 3; }, 400));

        // The ride: the street goes up the screen as the camera goes down
        // it, slowly at first (in 5 s to a screen's height, easing in).
        for (int i = 0; i < 60; ++i) run.frame();
        const std::optional<int> early = moonRow(run.picture());
        for (int i = 0; i < 60; ++i) run.frame();
        const std::optional<int> later = moonRow(run.picture());
        ASSERT_TRUE(early.has_value()) << "the moon at the top of the street";
        ASSERT_TRUE(later.has_value());
        EXPECT_GT(*later, *early + 20) << "a second further down the street";

        // Skipped to the street at rest, its root list open.
        run.doubleTap();
        ASSERT_TRUE(run.until([&] { return run.state() == 4 && run.menu()->menuInputOpen(); }, 600));
        const std::vector<uint8_t> rest = run.picture();
        int car = 0;  // the red car parked below the options, through the rain
        for (int y = 22; y < 34; ++y)
            for (int x = 194; x < 206; ++x) car += near(pixelAtInterface(rest, x, y), 0x7B, 0x1C, 0x21, 12);
        EXPECT_GE(car, 72) << "the street at rest";

        // Each option of the root list under a held finger: lit in its place,
        // and none of the street's props (the lamp's pole, the car) in
        // its stretch of the street, so that every letter shows.
        const std::optional<CGPoint> newGame = run.menu()->optionLocation("MainMenuNew");
        ASSERT_TRUE(newGame.has_value());
        // Not lit before the finger came: the same place shows no lit colour.
        EXPECT_EQ(litAround(rest, *newGame, 0, 0, 0, 0).tinted, 0);
        Ref<Touch> finger = run.down(*newGame);
        const std::pair<const char*, int> options[] = {{"MainMenuNew", MiniGameMainMenu::kOptionNew},
                                                       {"MainMenuLoad", MiniGameMainMenu::kOptionLoad},
                                                       {"MainMenuTutorial", MiniGameMainMenu::kOptionTutorial},
                                                       {"MainMenuExtras", MiniGameMainMenu::kOptionExtras}};
        for (const auto& [key, option] : options) {
            SCOPED_TRACE(key);
            const std::optional<CGPoint> at = run.menu()->optionLocation(key);
            ASSERT_TRUE(at.has_value());
            run.move(finger, *at);
            for (int i = 0; i < 3; ++i) run.frame();
            EXPECT_EQ(run.menu()->stringHighlight(), MiniGameMainMenu::kStringFirstOption + option);
            const std::vector<uint8_t> lit = run.picture();
            const Lit onOption = litAround(lit, *at, 0, 0, 0, 0);
            EXPECT_GT(onOption.exact, 20) << "the lit colour where the matrices put the option";
            EXPECT_GT(onOption.tinted, 100);
            int props = 0;
            for (int y = static_cast<int>(at->y) - 22; y <= static_cast<int>(at->y) + 22; ++y)
                for (int x = std::max(0, static_cast<int>(at->x) - 150); x <= std::min(479, static_cast<int>(at->x) + 150); ++x) {
                    const Rgba p = pixelAtInterface(lit, x, y);
                    // The pole, the car's body and its roof (the glyphs' soft edges
                    // over the dark street pass for Varer's greys, so he is left out).
                    props += near(p, 50, 52, 60, 1) || near(p, 120, 30, 35, 6) || near(p, 96, 24, 30, 6);
                }
            EXPECT_EQ(props, 0) << "a prop in the option's stretch of the street";
        }
        run.cancel(finger);
        run.frame();
    }
    MiniGameMainMenu::resetIntroForTesting();
}

}  // namespace
