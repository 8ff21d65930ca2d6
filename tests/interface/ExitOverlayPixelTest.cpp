// The exit icons as the game draws them on the offscreen context: over the
// zoomed-out scene, each with its grey frame and its arrow turned to the
// exit's angle, and the one under a resting finger in its second (yellow) art.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FingerRig.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

namespace {

// Channels from 0 to 255, held as ints so that EXPECT_NEAR can compare them within a tolerance.
struct Colour {
    int r, g, b;
};
const Colour kFrame{150, 154, 160};   // the ring at rest
const Colour kPressed{255, 203, 41};  // the ring pressed
const Colour kArrow{225, 228, 235};
const Colour kArrowPressed{255, 232, 150};

// Runs the whole engine on a hand-driven clock and draws into an offscreen framebuffer; a test
// steps frames, sends touches and reads pixels from the image the view last presented.
class ExitOverlayPixel : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        // Portrait, although the game draws in landscape: down() and pixelAtInterface() take
        // landscape points.
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        // Clears errors left from before, so that the GL error check ending the test reports only
        // what happened since.
        drainGlErrors();
        ASSERT_TRUE(interface_test::copyDemoInterface(bundle)) << "the demo bundle is built with the tests";
        // Kept before they are overwritten, because the settings outlive the fixture and TearDown
        // puts them back.
        savedBundle = platformSettings().bundlePath;
        savedDocuments = platformSettings().documentsPath;
        platformSettings().bundlePath = bundle.path();
        platformSettings().documentsPath = bundle.file("Documents");
        bundle.write("Info.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                               "<key>UIInterfaceOrientation</key>"
                                               "<string>UIInterfaceOrientationLandscapeRight</string></dict></plist>"));
        // Set before the engine exists, so engine time and touch times come from the same clock.
        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        engine = std::make_unique<GameEngine>([this] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        engine->setSoundEngine(makeRef<glass_test::QuietSound>());
        view = makeRef<glass_test::PresentingView>(&*fb);
        engine->setGlView(view);
        renderer = makeRef<Renderer>();
        // The engine gets a bare pointer while the fixture holds the reference, so the renderer
        // has to outlive the engine.
        engine->setRenderer(renderer.get());
        renderer->viewportRestore();
        flow().allocGame();
        flow().resetGameState();
        event = makeRef<Event>();
    }
    void TearDown() override {
        // Users go before what they use: the engine first, then the renderer and the view, and
        // last the framebuffer the view points to.
        engine.reset();
        renderer.reset();
        view.reset();
        fb.reset();
        RunLoop::main().reset();
        // The clock is a member of the fixture, so it must be unhooked before the fixture is
        // destroyed.
        Clock::setSource(nullptr);
        Utility::OS_resetForTesting();
        platformSettings().bundlePath = savedBundle;
        platformSettings().documentsPath = savedDocuments;
    }

    // The cast is unchecked; it holds because the factory lambda in SetUp makes a GameEngine_Menu.
    GameEngine_Menu& flow() const { return *static_cast<GameEngine_Menu*>(engine->gameEngineMenu()); }
    InterfaceFinger* finger() const { return InterfaceObjects::shared().finger.get(); }
    void frame() {
        clock.advance(1.0 / 60);
        engine->update();
    }
    // Drawing-space points (landscape right: the portrait point is (y, x)).
    Ref<Touch> down(CGPoint p) {
        // For example, the drawing point (300, 250) becomes the portrait point (250, 300).
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now());
        onScreen.push_back(t);
        event->setAllTouches(onScreen);
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock.now());
        // The lifted touch is still listed while touchesEnded runs and leaves onScreen only
        // afterwards.
        event->setAllTouches(onScreen);
        engine->touchesEnded({t}, event.get());
        std::erase(onScreen, t);
    }

    static void expectColour(const std::vector<uint8_t>& f, CGPoint p, float dx, float dy, Colour want,
                             const char* what) {
        const int x = static_cast<int>(p.x + dx), y = static_cast<int>(p.y + dy);
        const Rgba got = pixelAtInterface(f, x, y);
        EXPECT_NEAR(got.r, want.r, 10) << what << " at (" << x << ", " << y << ")";
        EXPECT_NEAR(got.g, want.g, 10) << what << " at (" << x << ", " << y << ")";
        EXPECT_NEAR(got.b, want.b, 10) << what << " at (" << x << ", " << y << ")";
    }

    // The icon's dark face, partly see-through over the black around the scene.
    static void expectDark(const std::vector<uint8_t>& f, CGPoint p, float dx, float dy, const char* what) {
        const int x = static_cast<int>(p.x + dx), y = static_cast<int>(p.y + dy);
        const Rgba got = pixelAtInterface(f, x, y);
        // Tests the brightest channel, so neither the ring (150 and up) nor the arrow (225 and up)
        // can pass as dark.
        EXPECT_LT(std::max({got.r, got.g, got.b}), 60) << what << " at (" << x << ", " << y << ")";
    }

    std::optional<OffscreenFramebuffer> fb;
    TempDir bundle;
    std::string savedBundle, savedDocuments;
    game_test::CallLog calls;
    // Built from calls, so it must stay declared after it.
    std::shared_ptr<finger_test::FingerFactory> factory = std::make_shared<finger_test::FingerFactory>(calls);
    ManualClock clock{100.0};
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<glass_test::PresentingView> view;
    Ref<Event> event;
    TouchSet onScreen;
};

TEST_F(ExitOverlayPixel, IconsOverTheZoomedOutSceneAndThePressedOneInItsSecondArt) {
    runner_test::Scene s;
    s.camera = scene_test::zoomedOutCamera();
    s.exits = {{"Yard", {0.3f, 0.5f}, 0}, {"Roof", {0.7f, 0.6f}, 180}};
    // A 20 by 20 zone whose action goes to its linked exit with no condition, so that exit can be
    // taken and gets an icon.
    auto door = [](std::string ident, std::string exit, float x) {
        runner_test::Zone z;
        z.ident = std::move(ident);
        z.linkedExit = exit;
        z.actions = {{"Go", std::nullopt, "GOTO=" + exit}};
        z.points = {{x, 10}, {x + 20, 10}, {x + 20, 30}, {x, 30}};
        return z;
    };
    s.zones = {door("Door", "Yard", 10), door("Window", "Roof", 40)};
    bundle.write("Wide.dat", scene_test::gameDataFile(runner_test::sceneArchive(s)));
    bundle.write("Wide-French.dat", runner_test::sceneTexts(s));
    flow().loadScene("Wide");
    // Bounded at 400 frames, so a load that never ends fails the next assertion instead of
    // hanging.
    for (int i = 0; i < 400 && (flow().sceneChangeRunning() || flow().sceneName() != "Wide"); ++i) frame();
    ASSERT_EQ(flow().sceneName(), "Wide");
    TEScene* scene = flow().scene();
    // Zoomed in first, so that the overlay has a zoom-out to do; the 40 frames give the zoom about
    // 0.67 s to finish.
    scene->zoom(true, {240, 160}, false);
    for (int i = 0; i < 40; ++i) frame();
    ASSERT_TRUE(scene->zoom());

    // The braces put the fingers down in order, and no frame runs before the lifts, so the tap
    // takes no clock time.
    std::vector<Ref<Touch>> fingers{down({300, 250}), down({320, 250}), down({340, 250})};
    for (const Ref<Touch>& t : fingers) up(t);
    for (int i = 0; i < 60 && !finger()->exitHotspotReady(); ++i) frame();
    ASSERT_TRUE(finger()->exitHotspotReady());
    ASSERT_FALSE(scene->zoom()) << "zoomed out";
    const std::optional<CGPoint> yard = finger()->exitHotspotIconLocation("Yard");
    const std::optional<CGPoint> roof = finger()->exitHotspotIconLocation("Roof");
    ASSERT_TRUE(yard && roof);
    // Draws once more now that the icons are ready, so the image read next contains them.
    frame();
    std::vector<uint8_t> f = view->presented;
    ASSERT_EQ(f.size(), 320u * 480 * 4);
    for (auto [p, name] : {std::pair{*yard, "yard"}, {*roof, "roof"}}) {
        SCOPED_TRACE(name);
        expectColour(f, p, 0, 29, kFrame, "ring");
        expectColour(f, p, -29, 0, kFrame, "ring");
    }
    // The yard's arrow points right (0 degrees), the roof's left (180).
    expectColour(f, *yard, 10, -8, kArrow, "arrow head");
    expectDark(f, *yard, -10, -8, "beside the shaft");
    // Turning by 180 degrees takes (10, -8) to (-10, 8), yet the probe is at (-10, -8): the check
    // relies on the head reaching both sides of the shaft.
    expectColour(f, *roof, -10, -8, kArrow, "arrow head");
    expectDark(f, *roof, 10, -8, "beside the shaft");

    // A finger resting on the roof's icon.
    Ref<Touch> press = down(*roof);
    frame();
    frame();
    // Panning is refused while an icon is pressed, which makes this a test for the press.
    ASSERT_FALSE(finger()->sceneMoveEnabled()) << "pressed";
    f = view->presented;
    expectColour(f, *roof, 0, 29, kPressed, "pressed ring");
    expectColour(f, *roof, -10, -8, kArrowPressed, "pressed arrow");
    expectColour(f, *yard, 0, 29, kFrame, "the other ring");
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Hidden before the lift, since lifting on a shown icon would take the exit to "Roof", a scene
    // this test never writes.
    finger()->exitHotspotHide();
    up(press);
}

}  // namespace
