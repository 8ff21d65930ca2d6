// The program's wiring: the engine it makes runs the game's flow controller
// with its finger cursor, and the sound engine plays by the game's tables.

#include <gtest/gtest.h>

#include <memory>

#include "app/AppComposition.h"
#include "engine/GameEngine.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "engine/MagGlassAssets.h"
#include "interface/InterfaceObjects.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "render/Texture2D.h"
#include "scene/MagGlassSceneAssets.h"

// Checks what the program's composition functions wire together: the flow controller the engine
// runs, its start scene, and the sound tables and glass assets that get installed. A GLRecorder is
// held in place of an offscreen context, so nothing here is skipped for want of one. The interface
// objects are shared and appear only when startMainMenu runs, so the tests look at them before and
// after that call. Installed tables, the clock source and the bundle path outlive a test, so each
// one undoes what it set.
TEST(AppComposition, TheEngineGetsTheGamesFlowControllerAndTables) {
    GLRecorder gl;
    ManualClock clock(10.0);
    Clock::setSource(&clock);
    {
        auto engine = std::make_unique<GameEngine>(gameFlowControllerFactory());
        auto* menu = dynamic_cast<GameEngine_Menu*>(engine->gameEngineMenu());
        ASSERT_NE(menu, nullptr);
        // The interface objects are made with the game, at its start.
        EXPECT_EQ(engine->gameEngineMenu()->interfaceFinger(), nullptr);
        menu->startMainMenu();
        InterfaceObjects& objects = InterfaceObjects::shared();
        ASSERT_NE(objects.finger.get(), nullptr);
        EXPECT_EQ(menu->interfaceFinger(), objects.finger.get());
        // The base class hands the finger out as a MagnifyingGlassCursor, so the menu's own
        // pointer is converted first; both must lead to the same object.
        EXPECT_EQ(engine->gameEngineMenu()->interfaceFinger(),
                  static_cast<MagnifyingGlassCursor*>(menu->interfaceFinger()));
        EXPECT_FALSE(engine->gameEngineMenu()->interfaceFinger()->needRenderWithMagGlass());
        // Empties the shared slot while the engine is still alive, so the check below does not
        // depend on the engine's destructor.
        menu->releaseGame();
        EXPECT_EQ(objects.finger.get(), nullptr);
    }
    RunLoop::main().reset();
    // The clock is a local of this test, so it must stop being the source before it goes out of
    // scope.
    Clock::setSource(nullptr);

    // Cleared first, so that the name found further down can only come from the tables
    // makeGameDelegate installs.
    SoundTables::install(nullptr);
    EXPECT_FALSE(SoundTables::soundName(1).has_value());
    Ref<Project0907e02AppDelegate> delegate = makeGameDelegate();
    EXPECT_EQ(SoundTables::installed(), &GameEngine_GameDesc::soundTables());
    EXPECT_EQ(SoundTables::soundName(1), "Menu_Button_Select");
    SoundTables::install(nullptr);
}

TEST(AppComposition, TheFlowControllerGetsTheStartSceneAndTheCrowbar) {
    GLRecorder gl;
    ManualClock clock(10.0);
    Clock::setSource(&clock);
    {
        auto engine = std::make_unique<GameEngine>(gameFlowControllerFactory("Hallway"));
        auto* menu = dynamic_cast<GameEngine_Menu*>(engine->gameEngineMenu());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->startSceneName(), "Hallway");
        EXPECT_EQ(menu->interfaceCrowbar(), nullptr);
        menu->startMainMenu();
        ASSERT_NE(menu->interfaceCrowbar(), nullptr);
        EXPECT_EQ(menu->interfaceCrowbar(), InterfaceObjects::shared().crowbar.get());
        EXPECT_FALSE(menu->interfaceCrowbar()->started());
    }
    {
        // A scope of its own: the first engine is gone before this one is made without a scene
        // name and falls back to the default.
        auto engine = std::make_unique<GameEngine>(gameFlowControllerFactory());
        auto* menu = dynamic_cast<GameEngine_Menu*>(engine->gameEngineMenu());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->startSceneName(), GameEngine_Menu::kDefaultStartScene);
    }
    RunLoop::main().reset();
    Clock::setSource(nullptr);
}

// The glass's mask comes from the demo content's "GlassMask" archive through
// the scene model the program installs.
TEST(AppComposition, TheMagnifyingGlassFindsItsMaskInTheDemoContent) {
    GLRecorder gl;
    MagGlassAssets::install(nullptr);
    Ref<Project0907e02AppDelegate> delegate = makeGameDelegate();
    ASSERT_EQ(MagGlassAssets::installed(), &MagGlassSceneAssets::shared());
    const std::string saved = platformSettings().bundlePath;
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    Ref<Texture2D> mask = MagGlassAssets::installed()->loadMaskTexture();
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the demo path set for later tests.
    platformSettings().bundlePath = saved;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->pixelFormat(), Texture2D::kFormatA8);
    EXPECT_EQ(mask->pixelsWide(), 128u);
    EXPECT_EQ(mask->pixelsHigh(), 128u);
    MagGlassAssets::install(nullptr);
    SoundTables::install(nullptr);
}
