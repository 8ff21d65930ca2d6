// The inventory panel as the whole frame draws it on the offscreen context,
// with the demo's interface art and item pictures: the list clipped to the
// menu's content rectangle, and a carried item drawn over everything, the
// finger's layer included. Each checked frame is also written as a PNG
// (build folder, test-dumps/).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "interface/InterfaceMenu.h"
#include "RunnerRig.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceObjects.h"
#include "platform/Image.h"
#include "platform/Touch.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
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
constexpr float kPi = 3.14159265f;

// A presented frame (portrait, bottom-up) read by drawing-space point.
Colour at(const std::vector<uint8_t>& frame, float x, float y) {
    const Rgba p = pixelAtInterface(frame, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    return {p.r, p.g, p.b};
}

class MenuInventoryPixelTest : public testing::Test {
protected:
    void SetUp() override {
        if (!interface_test::copyDemoInterface(bundle)) GTEST_SKIP() << "the demo content is not compiled";
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        drainGlErrors();
        for (const char* name : {"GlassMask.dat", "Misc.dat", "Misc-French.dat", "Room0907Day.dat",
                                 "Room0907Day-French.dat", "InterfaceItems.dat"})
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
        ASSERT_TRUE(finger() && menu());
        event = makeRef<Event>();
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
    InterfaceFinger* finger() const { return InterfaceObjects::shared().finger.get(); }
    InterfaceMenu* menu() const { return InterfaceObjects::shared().menu.get(); }
    TEString* string(int ident) const { return TileStringEngine::getInstance()->stringWithIdent(ident); }

    const std::vector<uint8_t>& frame() {
        clock.advance(1.0 / 60);
        engine->update();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return view->presented;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void show(const std::string& name) {
        flow().loadScene(name);
        for (int i = 0; i < 600 && flow().sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow().sceneName(), name);
        frames(30);
    }

    // Touches in drawing-space points (landscape right: the portrait point is (y, x)).
    Ref<Touch> down(CGPoint p) {
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now(), 1);
        event->setAllTouches({t});
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, CGPoint p) {
        t->moveTo(CGPoint{p.y, p.x}, clock.now());
        event->setAllTouches({t});
        engine->touchesMoved({t}, event.get());
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock.now());
        event->setAllTouches({});
        engine->touchesEnded({t}, event.get());
    }

    // The frame as the player sees it, into the build folder.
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
    std::shared_ptr<runner_test::ScreensFactory> factory = std::make_shared<runner_test::ScreensFactory>(calls);
    ManualClock clock{100.0};
    std::optional<OffscreenFramebuffer> fb;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<glass_test::PresentingView> view;
    Ref<Event> event;

    // The menu opened by the program, on the office, with the items held.
    void openOn(const std::vector<std::string>& items) {
        flow().setVariable("officeremarked", 1);
        for (const std::string& item : items) flow().setVariable(GameEngine_Menu::itemVariable(item), 1);
        show("Room0907Day");
        ASSERT_TRUE(menu()->autoOpenMenu());
        for (int i = 0; i < 120 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) frame();
        ASSERT_EQ(menu()->currentMenu(), 2u);
        frames(20);
    }
};

const std::vector<std::string> kNine = {"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard",
                                        "Scalpel", "Crowbar", "FlashLight", "Dollars50"};

// Scrolled 80 points: the first column stands at x = 17, half across the
// content's left edge (x = 37). Its picture shows right of the edge and
// nowhere left of it; the last column, past the right edge, shows nothing
// beyond it either.
TEST_F(MenuInventoryPixelTest, TheListIsClippedToTheContentRectangle) {
    openOn({});
    const std::vector<uint8_t> empty = frame();
    menu()->unloadCurrentMenu();
    flow().resetGameState();
    for (const std::string& item : kNine) flow().setVariable(GameEngine_Menu::itemVariable(item), 1);
    menu()->loadMenu(2);
    frames(20);
    Ref<Touch> t = down({300, 195});
    move(t, {220, 195});
    frames(2);
    up(t);
    frames(2);
    ASSERT_FLOAT_EQ(menu()->inventoryOffset(), -80);
    const std::vector<uint8_t> full = frame();
    dump(full, "inventory-clipped");
    int insideChanged = 0, outsideChanged = 0;
    for (int y = 205; y < 275; ++y) {
        for (int x = 38; x < 56; ++x) insideChanged += distance(at(full, x, y), at(empty, x, y)) > 24;
        for (int x = 0; x < 36; ++x) outsideChanged += distance(at(full, x, y), at(empty, x, y)) > 24;
        for (int x = 346; x < 360; ++x) outsideChanged += distance(at(full, x, y), at(empty, x, y)) > 24;
    }
    EXPECT_GT(insideChanged, 100) << "the first column's picture inside the content";
    EXPECT_EQ(outsideChanged, 0) << "nothing of the list beyond the content's edges";
}

// Carried over the panel's gear, outside the content rectangle, the picture
// is drawn whole and over the finger's layer.
TEST_F(MenuInventoryPixelTest, ACarriedItemIsDrawnOverTheFingerLayer) {
    openOn({"Gloves", "Phone"});
    Ref<Touch> t = down({97, 240});
    for (int i = 0; i < 40 && !menu()->inventoryDragItem(); ++i) frame();
    ASSERT_NE(menu()->inventoryDragItem(), nullptr);
    move(t, {400, 150});
    frames(3);
    const std::vector<uint8_t> carried = frame();
    dump(carried, "inventory-carried");
    TERenderMesh* phone = menu()->inventoryDragItem()->mesh.get();
    ASSERT_FLOAT_EQ(phone->anchor()->position().x, 400);
    ASSERT_FLOAT_EQ(phone->anchor()->position().y, 190);
    up(t);
    for (int i = 0; i < 120 && menu()->inventoryDragItem(); ++i) frame();
    frames(5);
    const std::vector<uint8_t> back = frame();
    int changed = 0;
    for (int y = 165; y < 215; ++y)
        for (int x = 375; x < 425; ++x) changed += distance(at(carried, x, y), at(back, x, y)) > 24;
    EXPECT_GT(changed, 300) << "the phone's picture where it was carried";
    // Returned, the phone shows in its slot again.
    int slot = 0;
    for (int y = 215; y < 265; ++y)
        for (int x = 72; x < 122; ++x) slot += distance(at(carried, x, y), at(back, x, y)) > 24;
    EXPECT_GT(slot, 300) << "its slot was empty while carried";
}

}  // namespace
