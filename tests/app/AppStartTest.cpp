// The program's start on the demo content: the game is built from the
// bundle's "Interface" and "Misc" archives with the program's own objects,
// and the start scene is drawn through the flow controller's composition.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "app/AppComposition.h"
#include "engine/GameEngine.h"
#include "engine/MagGlassAssets.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_Dialog.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameMainMenu.h"
#include "platform/Clock.h"
#include "platform/EglOffscreen.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/TEView.h"
#include "render/TileViewEngine.h"
#include "scene/NodeArchive.h"
#include "scene/TEAction.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "tests/game/MagGlassRig.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

// The atlas of the "SceneFilter" mesh, read from the bundle on its own.
Ref<Texture2D> sceneFilterTexture() {
    Ref<TERenderNode> root = loadNodeArchive<TERenderNode>("Interface");
    auto* filter = root ? dynamic_cast<TERenderMesh*>(root->firstChildNamed("SceneFilter")) : nullptr;
    TEMesh* mesh = filter ? filter->currentMesh() : nullptr;
    TEMeshSplit* split = mesh ? mesh->meshSplit1() : nullptr;
    return split ? Ref<Texture2D>(split->texture()) : nullptr;
}

TEST(AppStart, TheDemoStartsWithTheGamesObjectsAndDrawsItsSceneThroughTheComposition) {
    SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
    std::optional<OffscreenFramebuffer> fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES);
    ASSERT_TRUE(fb);
    // As the program's view does for its own surface.
    gl::Viewport(0, 0, 320, 480);
    drainGlErrors();
    ManualClock clock(100.0);
    Clock::setSource(&clock);
    RunLoop::main().reset();
    const std::string savedBundle = platformSettings().bundlePath;
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    // A new game erases the game in progress: only ever a temporary one.
    TempDir documents;
    const std::string savedDocuments = platformSettings().documentsPath;
    platformSettings().documentsPath = documents.file("Documents");
    installGameTables();
    {
        auto engine = std::make_unique<GameEngine>(gameFlowControllerFactory());
        engine->setSoundEngine(makeRef<glass_test::QuietSound>());
        auto view = makeRef<glass_test::PresentingView>(&*fb);
        engine->setGlView(view);
        Ref<Renderer> renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        testing::internal::CaptureStderr();
        engine->applicationDidFinishLaunching();
        // The engine's start runs the flow controller's startMainMenu.
        engine->start();
        testing::internal::GetCapturedStderr();
        auto& menu = *static_cast<GameEngine_Menu*>(engine->gameEngineMenu());

        ASSERT_NE(menu.miscActions(), nullptr);
        EXPECT_EQ(menu.miscActions()->fileName(), "Misc");

        // Every view element is cut from the filter mesh's atlas.
        Ref<Texture2D> atlas = sceneFilterTexture();
        ASSERT_NE(atlas, nullptr);
        ASSERT_NE(menu.textureInterface(), nullptr);
        EXPECT_FALSE(atlas->digest().isNull());
        EXPECT_EQ(menu.textureInterface()->digest(), atlas->digest());
        EXPECT_EQ(menu.textureInterface()->pixelsWide(), atlas->pixelsWide());
        EXPECT_EQ(menu.textureInterface()->pixelsHigh(), atlas->pixelsHigh());
        ASSERT_NE(renderer->tileViewEngine(), nullptr);
        EXPECT_EQ(renderer->tileViewEngine()->texture(), menu.textureInterface());

        // The program's own screens, each also found by its class.
        const InterfaceObjects& objects = InterfaceObjects::shared();
        const struct {
            const char* name;
            const Object *held, *made;
        } screens[] = {
            {"alert", menu.interfaceAlertView(), objects.alertView.get()},
            {"game over", menu.interfaceGameOver(), objects.gameOver.get()},
            {"finger", menu.interfaceFinger(), objects.finger.get()},
            {"choice", menu.interfaceDialog(), objects.dialog.get()},
            {"cellphone", menu.interfaceCellphone(), objects.cellphone.get()},
            {"crowbar", menu.interfaceCrowbar(), objects.crowbar.get()},
            {"menu", menu.interfaceMenu(), objects.menu.get()},
        };
        for (const auto& screen : screens) {
            EXPECT_NE(screen.made, nullptr) << screen.name;
            EXPECT_EQ(screen.held, screen.made) << screen.name;
        }
        ASSERT_NE(menu.dialogEngine(), nullptr);
        EXPECT_EQ(typeid(*menu.dialogEngine()), typeid(GameEngine_Dialog));

        // The start changes to the main menu; its New game leads to the first room.
        EXPECT_EQ(menu.sceneName(), GameEngine_Menu::kDefaultStartScene);
        // Long enough for the new-game movie, when the demo has one.
        auto runWhile = [&](auto&& busy) {
            for (int i = 0; i < 2400 && busy(); ++i) {
                clock.advance(1.0 / 60);
                engine->update();
            }
        };
        runWhile([&] { return menu.sceneChangeRunning(); });
        ASSERT_TRUE(menu.isMainMenu());
        auto* mainMenu = dynamic_cast<MiniGameMainMenu*>(menu.sceneMiniGame());
        ASSERT_NE(mainMenu, nullptr);
        mainMenu->newGame();
        runWhile([&] { return !menu.startPathRunning(); });
        runWhile([&] { return menu.startPathRunning() || menu.sceneChangeRunning(); });
        ASSERT_NE(menu.scene(), nullptr);
        EXPECT_EQ(menu.scene()->fileName(), "Room0907Day");
        EXPECT_FALSE(menu.previousSceneName().has_value()) << "a new game has no way back";
        EXPECT_FALSE(menu.saveDisabled());

        // The first room greets the new game with its first-visit remark; taps
        // end it (the first may only show the whole line).
        auto* dialogue = static_cast<GameEngine_Dialog*>(menu.dialogEngine());
        runWhile([&] { return !dialogue->dialog(); });
        ASSERT_TRUE(dialogue->dialog()) << "the first-visit remark";
        ASSERT_NE(dialogue->currentAction(), nullptr);
        EXPECT_EQ(dialogue->currentAction()->ident(), "First");
        for (int taps = 0; taps < 4 && dialogue->dialog(); ++taps) {
            Ref<Touch> t = makeRef<Touch>(CGPoint{160, 240}, Clock::absoluteTime());
            TouchSet set{t};
            Ref<Event> event = makeRef<Event>(set);
            engine->touchesBegan(set, event.get());
            t->end(CGPoint{160, 240}, Clock::absoluteTime());
            engine->touchesEnded(set, event.get());
            for (int i = 0; i < 30; ++i) {
                clock.advance(1.0 / 60);
                engine->update();
            }
        }
        EXPECT_FALSE(dialogue->dialog());
        EXPECT_EQ(menu.variableValueString("officeremarked"), "1");
        EXPECT_EQ(menu.renderMode(), 1);
        EXPECT_EQ(engine->userInteraction(), 0);

        // A frame: the office's pale yellow notice board shows where its
        // starting camera puts it.
        clock.advance(1.0 / 60);
        engine->update();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(view->presented.size(), 320u * 480 * 4);
        ASSERT_FALSE(engine->isOrientationLandscapeLeft()) << "the demo's bundle turns the device right";
        const Rgba p = pixelAtInterface(view->presented, 130, 320 - 80);
        EXPECT_NEAR(p.r, 206, 10);
        EXPECT_NEAR(p.g, 203, 10);
        EXPECT_NEAR(p.b, 123, 10);

        engine.reset();
        renderer.reset();
    }
    EXPECT_EQ(InterfaceObjects::shared().finger.get(), nullptr);
    MagGlassAssets::install(nullptr);
    SoundTables::install(nullptr);
    platformSettings().bundlePath = savedBundle;
    platformSettings().documentsPath = savedDocuments;
    RunLoop::main().reset();
    Clock::setSource(nullptr);
}

}  // namespace
