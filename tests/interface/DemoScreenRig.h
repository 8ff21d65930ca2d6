#pragma once
// The demo's screens drawn whole on the offscreen context: the real flow
// controller on a factory of the test's choosing, the demo's art in a bundle
// of the test's own (the interface art and the files named) or the compiled
// bundle itself, a manual clock, quiet sound, and frames read back by
// drawing-space point. Touches are given in drawing-space points; checked
// frames can be written as PNGs (build folder, test-dumps/) for a look by eye.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/Image.h"
#include "platform/Touch.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/MagGlassSceneAssets.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

namespace screen_test {

struct Colour {
    int r, g, b;
};
inline std::ostream& operator<<(std::ostream& os, Colour c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
inline int distance(Colour a, Colour b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A presented frame (portrait, bottom-up) read by drawing-space point.
inline Colour at(const std::vector<uint8_t>& frame, float x, float y) {
    const Rgba p = pixelAtInterface(frame, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    return {p.r, p.g, p.b};
}

// The office and the glass: what every screen over the office needs.
inline const std::vector<std::string> kOfficeFiles = {"GlassMask.dat", "Misc.dat", "Misc-French.dat",
                                                      "Room0907Day.dat", "Room0907Day-French.dat"};

inline std::vector<std::string> officeAnd(std::initializer_list<const char*> more) {
    std::vector<std::string> files = kOfficeFiles;
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

template <class Factory>
class DemoScreenRig : public testing::Test {
protected:
    // `files` go into the test's bundle beside the interface art; `depth` is
    // the framebuffer's depth format (0: none).
    explicit DemoScreenRig(std::vector<std::string> files = kOfficeFiles, GLenum depth = 0)
        : files_(std::move(files)), depth_(depth) {}

    void SetUp() override {
        if (!contentBuilt()) GTEST_SKIP() << "the demo content is not compiled";
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, depth_);
        ASSERT_TRUE(fb);
        drainGlErrors();
        savedBundle = platformSettings().bundlePath;
        savedDocuments = platformSettings().documentsPath;
        redirected = true;
        placeBundle();

        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        registerSceneArchiveClasses();
        MagGlassAssets::install(&MagGlassSceneAssets::shared());
        engine = std::make_unique<GameEngine>(
            [this] { return Ref<FlowController>(makeRef<GameEngine_Menu>(factory)); });
        sound = makeRef<glass_test::QuietSound>();
        engine->setSoundEngine(sound);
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
        event = makeRef<Event>();
        ready();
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

    // False skips the test. By default the interface art copied into the
    // test's bundle.
    virtual bool contentBuilt() { return interface_test::copyDemoInterface(bundle); }
    // The bundle and Documents the program reads. By default the test's
    // bundle with the files named, and a Documents inside it.
    virtual void placeBundle() {
        for (const std::string& name : files_)
            std::filesystem::copy_file(interface_test::demoBundleFile(name), bundle.file(name),
                                       std::filesystem::copy_options::overwrite_existing);
        platformSettings().bundlePath = bundle.path();
        platformSettings().documentsPath = bundle.file("Documents");
    }
    // The test's own set-up once the game is allocated and reset.
    virtual void ready() {}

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

    // One finger at a time (landscape right: the portrait point is (y, x)).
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
    std::shared_ptr<Factory> factory = std::make_shared<Factory>(calls);
    ManualClock clock{100.0};
    std::optional<OffscreenFramebuffer> fb;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<glass_test::QuietSound> sound;
    Ref<glass_test::PresentingView> view;
    Ref<Event> event;

private:
    std::vector<std::string> files_;
    GLenum depth_;
};

// The real cursor; every other screen a double.
class CursorFactory : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        auto made = makeRef<InterfaceFinger>(root);
        InterfaceObjects::shared().finger = made;
        return made;
    }
};

// The real cursor and menu; every other screen a double.
class MenuAndCursorFactory : public CursorFactory {
public:
    using CursorFactory::CursorFactory;
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override {
        auto made = makeRef<InterfaceMenu>(root);
        InterfaceObjects::shared().menu = made;
        return made;
    }
};

}  // namespace screen_test
