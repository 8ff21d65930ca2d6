// Item models as the whole frame draws them on the offscreen context, with
// the demo's art: a picked-up card spinning in over the office, a torn note
// cut out by its alpha, and the 3D view showing the phone's front at load and
// its back after a half turn, inside the content area only. Each checked
// frame is also written as a PNG (build folder, test-dumps/).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "RunnerRig.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/Image.h"
#include "platform/Touch.h"
#include "scene/MagGlassSceneAssets.h"
#include "scene/TEScene.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

namespace {

struct Colour {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& os, Colour c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
int distance(Colour a, Colour b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

Colour at(const std::vector<uint8_t>& frame, float x, float y) {
    const Rgba p = pixelAtInterface(frame, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    return {p.r, p.g, p.b};
}

// Pixels of the box within `tolerance` of the colour.
int countNear(const std::vector<uint8_t>& frame, Colour c, int tolerance, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (distance(at(frame, static_cast<float>(x), static_cast<float>(y)), c) <= tolerance) ++n;
    return n;
}

class MenuAndCursorFactory : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        auto made = makeRef<InterfaceFinger>(root);
        InterfaceObjects::shared().finger = made;
        return made;
    }
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override {
        auto made = makeRef<InterfaceMenu>(root);
        InterfaceObjects::shared().menu = made;
        return made;
    }
};

class MenuItem3dPixelTest : public testing::Test {
protected:
    void SetUp() override {
        if (!interface_test::copyDemoInterface(bundle)) GTEST_SKIP() << "the demo content is not compiled";
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, GL_DEPTH_COMPONENT16_OES);
        ASSERT_TRUE(fb);
        drainGlErrors();
        for (const char* name : {"GlassMask.dat", "Misc.dat", "Misc-French.dat", "Room0907Day.dat",
                                 "Room0907Day-French.dat", "Phone.dat", "MessageHeap.dat", "VuzirerCard.dat"})
            std::filesystem::copy_file(interface_test::demoBundleFile(name), bundle.file(name),
                                       std::filesystem::copy_options::overwrite_existing);
        savedBundle = platformSettings().bundlePath;
        savedDocuments = platformSettings().documentsPath;
        redirected = true;
        platformSettings().bundlePath = bundle.path();
        platformSettings().documentsPath = bundle.file("Documents");

        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        MagGlassAssets::install(&MagGlassSceneAssets::shared());
        engine = std::make_unique<GameEngine>(
            [this] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        engine->setSoundEngine(makeRef<glass_test::QuietSound>());
        view = makeRef<glass_test::PresentingView>(&*fb);
        engine->setGlView(view);
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        renderer->viewportRestore();
        testing::internal::CaptureStderr();
        engine->initRenderWithMagGlass();
        testing::internal::GetCapturedStderr();
        flow().allocGame();
        flow().resetGameState();
        ASSERT_TRUE(menu());
        event = makeRef<Event>();
        // The office's first remark would play over everything.
        flow().setVariable("officeremarked", 1);
        flow().loadScene("Room0907Day");
        for (int i = 0; i < 600 && flow().sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow().sceneName(), "Room0907Day");
        frames(30);
    }
    void TearDown() override {
        engine.reset();
        renderer.reset();
        view.reset();
        fb.reset();
        MagGlassAssets::install(nullptr);
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        Utility::OS_resetForTesting();
        if (redirected) {
            platformSettings().bundlePath = savedBundle;
            platformSettings().documentsPath = savedDocuments;
        }
    }

    GameEngine_Menu& flow() const { return *static_cast<GameEngine_Menu*>(engine->gameEngineMenu()); }
    InterfaceMenu* menu() const { return InterfaceObjects::shared().menu.get(); }

    const std::vector<uint8_t>& frame() {
        clock.advance(1.0 / 60);
        engine->update();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return view->presented;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    Ref<Touch> down(CGPoint p) {
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now(), 1);
        onScreen.push_back(t);
        event->setAllTouches(onScreen);
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, CGPoint p) {
        t->moveTo({p.y, p.x}, clock.now());
        event->setAllTouches(onScreen);
        engine->touchesMoved({t}, event.get());
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock.now());
        event->setAllTouches(onScreen);
        engine->touchesEnded({t}, event.get());
        std::erase(onScreen, t);
    }
    // Opens the menu and shows the item on panel 3.
    void view3d(const std::string& item) {
        ASSERT_TRUE(menu()->autoOpenMenu());
        for (int i = 0; i < 200 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) frame();
        ASSERT_EQ(menu()->currentMenu(), 2u);
        menu()->setInventoryItem3dName(item);
        menu()->switchPanel(3, false);
        frames(30);
    }

    static void dump(const std::vector<uint8_t>& frame, const std::string& name) {
        std::vector<uint8_t> picture;
        picture.reserve(480 * 320 * 4);
        for (int row = 0; row < 320; ++row)
            for (int x = 0; x < 480; ++x) {
                const Rgba p = pixelAtInterface(frame, x, 319 - row);
                picture.insert(picture.end(), {p.r, p.g, p.b, 255});
            }
        const std::string folder = std::string(ADVENTURE_BINARY_DIR) + "/test-dumps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        EXPECT_TRUE(Image::writePNGFile(folder + "/" + name + ".png", picture.data(), 480, 320, false));
    }

    TempDir bundle;
    std::string savedBundle, savedDocuments;
    bool redirected = false;
    game_test::CallLog calls;
    std::shared_ptr<MenuAndCursorFactory> factory = std::make_shared<MenuAndCursorFactory>(calls);
    ManualClock clock{100.0};
    std::optional<OffscreenFramebuffer> fb;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<glass_test::PresentingView> view;
    Ref<Event> event;
    TouchSet onScreen;
};

// The phone's screen (a blue gradient) and its body.
const Colour kScreenBlue{50, 95, 155};
const Colour kPaper{236, 230, 210};

TEST_F(MenuItem3dPixelTest, APickedUpCardSpinsInAtTheCentreAndRestsFacingThePlayer) {
    menu()->pickedUpItem("Phone", nullptr, nullptr);
    frames(60);
    const std::vector<uint8_t>& mid = frame();
    dump(mid, "picked-up-card-mid-spin");
    // Mid-spin the card is smaller than at rest, and nowhere but round the centre.
    EXPECT_EQ(countNear(mid, kScreenBlue, 60, 0, 0, 140, 320), 0);
    EXPECT_EQ(countNear(mid, kScreenBlue, 60, 340, 0, 480, 320), 0);
    frames(80);
    const std::vector<uint8_t>& rest = frame();
    dump(rest, "picked-up-card-at-rest");
    EXPECT_LE(distance(at(rest, 240, 160), kScreenBlue), 90) << at(rest, 240, 160);
    // 24000 x 46000 units at scale 0.001: about 75 x 143 points, upright.
    EXPECT_GT(countNear(rest, kScreenBlue, 90, 200, 100, 280, 220), 2000);
    EXPECT_EQ(countNear(rest, kScreenBlue, 60, 0, 0, 190, 320), 0);
    EXPECT_EQ(countNear(rest, kScreenBlue, 60, 290, 0, 480, 320), 0);
}

TEST_F(MenuItem3dPixelTest, AMessageCardShowsTheSceneThroughItsCutOutEdges) {
    menu()->pickedUpItem("MessageHeap", nullptr, nullptr);
    frames(140);
    const std::vector<uint8_t>& rest = frame();
    dump(rest, "picked-up-message-cut-out");
    // The note's paper near the centre; its picture's clear corners (the card
    // spans about 156 x 124 points) show the blurred office, never black.
    EXPECT_GT(countNear(rest, kPaper, 40, 170, 100, 310, 220), 1500);
    for (CGPoint corner : {CGPoint{164, 99}, CGPoint{316, 99}, CGPoint{164, 221}, CGPoint{316, 221}}) {
        const Colour c = at(rest, corner.x, corner.y);
        EXPECT_GT(c.r + c.g + c.b, 30) << corner.x << ", " << corner.y << ": " << c;
        EXPECT_GT(distance(c, kPaper), 40) << corner.x << ", " << corner.y << ": " << c;
    }
}

TEST_F(MenuItem3dPixelTest, TheViewShowsTheFrontAtLoadAndTheBackAfterAHalfTurnInsideTheContentArea) {
    view3d("Phone");
    const std::vector<uint8_t>& front = frame();
    dump(front, "item3d-phone-front");
    // The content area's centre is (190, 184) in points.
    EXPECT_LE(distance(at(front, 190, 170), kScreenBlue), 90) << at(front, 190, 170);
    EXPECT_EQ(menu()->item3dOrientation("Phone"), "FRONT");

    Ref<Touch> t = down({60, 184});
    move(t, {160, 184});
    move(t, {260, 184});
    up(t);
    frames(2);
    EXPECT_EQ(menu()->item3dOrientation("Phone"), "BACK");
    const std::vector<uint8_t>& back = frame();
    dump(back, "item3d-phone-back");
    EXPECT_EQ(countNear(back, kScreenBlue, 60, 40, 80, 340, 290), 0) << "the screen is turned away";
    // The grey disc in the middle of the phone's back.
    EXPECT_LE(distance(at(back, 190, 184), {130, 130, 138}), 40) << at(back, 190, 184);

    // Zoomed right in, the card is cut at the content area's edges.
    Ref<Touch> a = down({150, 184});
    Ref<Touch> b = down({170, 184});
    move(b, {330, 184});
    frames(2);
    up(b);
    up(a);
    EXPECT_FLOAT_EQ(menu()->item3dZoom(), 1);
    const std::vector<uint8_t>& zoomed = frame();
    dump(zoomed, "item3d-phone-zoomed-clipped");
    const Colour body{58, 58, 64};
    EXPECT_LE(distance(at(zoomed, 190, 100), body), 40) << at(zoomed, 190, 100);
    EXPECT_GT(distance(at(zoomed, 190, 60), body), 40) << "below the content area: " << at(zoomed, 190, 60);
}

}  // namespace
