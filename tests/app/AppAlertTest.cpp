// The running demo game shows its alerts with the program's own objects: a
// store link without a connection, a save over a used slot and a refused
// save, each drawn over the dimmed room, answered by a finger on its button
// through the engine's touches, and gone again with input open.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/AppComposition.h"
#include "engine/GameEngine.h"
#include "engine/MagGlassAssets.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the whole demo offscreen as far as its first room, then makes the game raise its alert and
// answers it by touch. The fixture builds the engine on a manual clock, so game time moves only
// when frames() advances it, and runWhile, tapAndWait and expectShownOver all step through that.
// Each test samples the room before its first alert, triggers the alert through the menu, checks
// text and pixels, taps a button and checks what followed. The clock, run loop, settings and
// installed tables are process-wide, so TearDown puts them back or clears them.
class StoreCaller : public Object {
public:
    // Counts instead of setting a flag, so that a report sent twice fails the test as surely as
    // one never sent.
    void didNotOpen() { ++calls; }
    int calls = 0;
};

// Reads in binary mode so that saves compare byte for byte; a file that cannot be opened gives an
// empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppAlert : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES);
        ASSERT_TRUE(fb);
        gl::Viewport(0, 0, 320, 480);
        drainGlErrors();
        Clock::setSource(&clock);
        RunLoop::main().reset();
        savedBundle = platformSettings().bundlePath;
        savedDocuments = platformSettings().documentsPath;
        savedNetwork = platformSettings().network;
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        platformSettings().documentsPath = documents.file("Documents");
        // Reports the network as unreachable whatever the machine has, which is what makes the
        // store link raise its alert.
        platformSettings().network = NetworkReachability::No;
        installGameTables();
        engine = std::make_unique<GameEngine>(gameFlowControllerFactory());
        engine->setSoundEngine(makeRef<glass_test::QuietSound>());
        view = makeRef<glass_test::PresentingView>(&*fb);
        engine->setGlView(view);
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        event = makeRef<Event>();
        // The captured text is dropped after the start, which keeps anything the start prints out
        // of the test's output.
        testing::internal::CaptureStderr();
        engine->applicationDidFinishLaunching();
        engine->start();
        testing::internal::GetCapturedStderr();
        menu = static_cast<GameEngine_Menu*>(engine->gameEngineMenu());

        // New game: the office.
        runWhile([&] { return menu->sceneChangeRunning(); });
        ASSERT_TRUE(menu->isMainMenu());
        auto* mainMenu = dynamic_cast<MiniGameMainMenu*>(menu->sceneMiniGame());
        ASSERT_NE(mainMenu, nullptr);
        mainMenu->newGame();
        // One update before waiting: were neither flag below up yet, the wait would end at once,
        // still on the main menu.
        frames(1);
        runWhile([&] { return menu->startPathRunning() || menu->sceneChangeRunning(); });
        ASSERT_NE(menu->scene(), nullptr);
        ASSERT_EQ(menu->scene()->fileName(), "Room0907Day");
        frames(5);
        alert = InterfaceObjects::shared().alertView.get();
        ASSERT_NE(alert, nullptr);
    }
    // The engine goes first, while the renderer, tables and paths it was started with are still in
    // place. The clock source is cleared because it points at a member that dies with the fixture.
    void TearDown() override {
        engine.reset();
        renderer.reset();
        MagGlassAssets::install(nullptr);
        SoundTables::install(nullptr);
        platformSettings().bundlePath = savedBundle;
        platformSettings().documentsPath = savedDocuments;
        platformSettings().network = savedNetwork;
        RunLoop::main().reset();
        Clock::setSource(nullptr);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(1.0 / 60);
            engine->update();
        }
    }
    // Tests the condition before each frame, so a condition already false runs none. At the limit
    // it gives up silently (2400 frames are 40 s of game time), so callers have to assert the
    // outcome themselves.
    template <class Busy>
    void runWhile(Busy&& busy, int limit = 2400) {
        for (int i = 0; i < limit && busy(); ++i) frames(1);
    }
    // A finger down and up on a drawing-space point, then the frames until
    // the alert has closed (the tap is reported a moment after the lift).
    void tapAndWait(CGPoint p) {
        // Touches are in the portrait screen's coordinates while buttons are in landscape drawing
        // space, so the axes swap: drawing point (300, 100) is touched at (100, 300).
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now(), 1);
        event->setAllTouches({t});
        engine->touchesBegan({t}, event.get());
        frames(1);
        t->end(t->location(), clock.now());
        engine->touchesEnded({t}, event.get());
        runWhile([&] { return alert->active(); }, 120);
    }
    std::string message() const {
        const TEString* text = TileStringEngine::getInstance()->stringWithIdent(InterfaceAlertView::kStringMessage);
        // The fallback differs from the "?" the tests use for a missing localized string, so two
        // missing texts cannot compare equal.
        return text ? text->string() : "(none)";
    }
    // Reads the last presented picture, so a frame has to run after a change before its pixels can
    // be seen here.
    Rgba presented(CGPoint p) const { return pixelAtInterface(view->presented, int(p.x), int(p.y)); }

    // Shown and grown in: the room off the box is dimmed to 95/255 of what
    // it was, and the button art lies under each button's centre.
    void expectShownOver(const Rgba& room, CGPoint button) {
        runWhile([&] { return !alert->answering(); }, 120);
        ASSERT_TRUE(alert->answering());
        frames(1);
        const Rgba dimmed = presented(kOffBox);
        // A channel of 200 should come out near 200 * 95 / 255 = 74; the tolerance of 3 takes up
        // rounding in the blend.
        for (auto [was, now] : {std::pair{room.r, dimmed.r}, {room.g, dimmed.g}, {room.b, dimmed.b}})
            EXPECT_NEAR(now, was * 95 / 255, 3) << "dimmed";
        const Rgba art = presented(button);
        // Adds up the difference of the three channels against the dimmed sample off the box; bare
        // dimmed room of the same colour would give a sum near 0.
        EXPECT_GT(std::abs(art.r - dimmed.r) + std::abs(art.g - dimmed.g) + std::abs(art.b - dimmed.b), 60);
        EXPECT_EQ(engine->userInteraction(), 0);
    }

    // The same point is read before, during and after an alert, so it must stay outside the box
    // for the comparisons to mean anything.
    static constexpr CGPoint kOffBox{40, 40};

    TempDir documents;
    ManualClock clock{100.0};
    // The view keeps a pointer to this framebuffer; declared earlier, it is destroyed after the
    // view.
    std::optional<OffscreenFramebuffer> fb;
    std::string savedBundle, savedDocuments;
    NetworkReachability savedNetwork = NetworkReachability::Automatic;
    std::unique_ptr<GameEngine> engine;
    Ref<glass_test::PresentingView> view;
    Ref<Renderer> renderer;
    Ref<Event> event;
    // Borrowed from the engine, and not to be used once TearDown has reset it.
    GameEngine_Menu* menu = nullptr;
    InterfaceAlertView* alert = nullptr;
};

TEST_F(AppAlert, AStoreLinkWithoutAConnectionSaysSoAndContinues) {
    const Rgba room = presented(kOffBox);
    auto caller = makeRef<StoreCaller>();
    menu->launchiTunes("soundtrack", 1, caller.get(), selector(&StoreCaller::didNotOpen));
    ASSERT_TRUE(alert->active());
    EXPECT_EQ(alert->type(), 0);
    EXPECT_EQ(message(), menu->localizedMenuString("AlertNoInternetConnection").value_or("?"));
    // Input is held at -1 from the moment the alert is raised; expectShownOver finds it back at 0
    // once the alert takes answers.
    EXPECT_EQ(engine->userInteraction(), -1);
    expectShownOver(room, *alert->buttonCentre(InterfaceAlertView::Button::Continue));

    tapAndWait(*alert->buttonCentre(InterfaceAlertView::Button::Continue));
    EXPECT_FALSE(alert->active());
    EXPECT_EQ(caller->calls, 1) << "the page did not open";
    EXPECT_EQ(engine->userInteraction(), 0);
    // The alert has just closed, so one more frame is drawn before the room is compared with its
    // first sample.
    frames(1);
    const Rgba after = presented(kOffBox);
    EXPECT_NEAR(after.r, room.r, 2);
    EXPECT_NEAR(after.g, room.g, 2);
    EXPECT_NEAR(after.b, room.b, 2);
}

TEST_F(AppAlert, ASaveOverAUsedSlotAsksFirstAndARefusedSaveSaysSo) {
    const std::string slot = documents.file("Documents") + "/" + GameEngine_Menu::gameStateSlotFileName(1);
    menu->saveGameStateSlot(1);
    EXPECT_FALSE(alert->active()) << "a free slot saves at once";
    ASSERT_TRUE(std::filesystem::exists(slot));
    const std::string first = fileBytes(slot);
    const Rgba room = presented(kOffBox);

    // No has to come before Yes: both cases compare with the first save, and after a replacement
    // the slot would differ from it even when No was answered.
    struct Case {
        InterfaceAlertView::Button button;
        bool replaced;
    } cases[] = {{InterfaceAlertView::Button::No, false}, {InterfaceAlertView::Button::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced ? "yes" : "no");
        // Changes the game state before each save, 1 for No and 2 for Yes, so that a replaced file
        // has different bytes and cannot be mistaken for an untouched one.
        menu->setVariable("alertanswered", c.replaced ? 2 : 1);
        menu->saveGameStateSlot(1);
        ASSERT_TRUE(alert->active());
        EXPECT_EQ(alert->type(), 1);
        EXPECT_EQ(message(), menu->localizedMenuString("AlertSaveGameReplace").value_or("?"));
        expectShownOver(room, *alert->buttonCentre(c.button));
        tapAndWait(*alert->buttonCentre(c.button));
        EXPECT_FALSE(alert->active());
        EXPECT_EQ(fileBytes(slot) != first, c.replaced);
        EXPECT_EQ(engine->userInteraction(), 0);
    }

    menu->setSaveDisabled(true);
    // Slot 2 is still free, so the alert can only come from the refusal and not from the question
    // about replacing a save.
    menu->saveGameStateSlot(2);
    ASSERT_TRUE(alert->active());
    EXPECT_EQ(message(), menu->localizedMenuString("AlertSaveGameNotAllowed").value_or("?"));
    expectShownOver(room, *alert->buttonCentre(InterfaceAlertView::Button::Continue));
    tapAndWait(*alert->buttonCentre(InterfaceAlertView::Button::Continue));
    EXPECT_FALSE(alert->active());
    EXPECT_FALSE(std::filesystem::exists(documents.file("Documents") + "/" + GameEngine_Menu::gameStateSlotFileName(2)));
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace
