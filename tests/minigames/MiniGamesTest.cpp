// The main-menu object's scene flags, and the tutorial script's gates.

#include <gtest/gtest.h>

#include "game/GameEngine_Menu.h"
#include "minigames/MiniGameMainMenu.h"
#include "minigames/MiniScriptTutorial.h"
#include "scene/TEScene.h"

namespace {

// Made right after its scene is loaded, the main menu makes that scene its
// own: no pan, direct touches, no back button, and the pull menu not forced.
TEST(MiniGames, TheMainMenuSetsItsScenesFourFlags) {
    auto menu = makeRef<GameEngine_Menu>();
    auto scene = makeRef<TEScene>();
    menu->setScene(scene);
    auto mainMenu = makeRef<MiniGameMainMenu>();
    EXPECT_TRUE(scene->noMove());
    EXPECT_TRUE(scene->directInteraction());
    EXPECT_TRUE(scene->noBackButton());
    EXPECT_FALSE(scene->forcePullMenu());
    EXPECT_EQ(mainMenu->sceneBlur(), 0.0f);

    // Without a scene, or without a flow controller, there is nothing to set.
    menu->setScene(nullptr);
    EXPECT_NE(makeRef<MiniGameMainMenu>(), nullptr);
    menu.reset();
    ASSERT_EQ(GameEngine_Menu::instance(), nullptr);
    EXPECT_NE(makeRef<MiniGameMainMenu>(), nullptr);
}

// The tutorial never allows the autosave; every other feature is open.
TEST(MiniGames, TheTutorialRefusesOnlyTheAutosave) {
    auto tutorial = makeRef<MiniScriptTutorial>();
    EXPECT_FALSE(tutorial->saveEnabled());
    const struct {
        const char* name;
        bool (MiniScript::*gate)();
    } open[] = {
        {"sceneZoom", &MiniScript::sceneZoomEnabled},       {"sceneMove", &MiniScript::sceneMoveEnabled},
        {"fingerMagGlass", &MiniScript::fingerMagGlassEnabled}, {"fingerPopup", &MiniScript::fingerPopupEnabled},
        {"exitHotspot", &MiniScript::exitHotspotEnabled},   {"menuSlider", &MiniScript::menuSliderEnabled},
        {"menuButtons", &MiniScript::menuButtonsEnabled},   {"menuClose", &MiniScript::menuCloseEnabled},
        {"menuItemDrag", &MiniScript::menuItemDragEnabled}, {"menuItem3d", &MiniScript::menuItem3dEnabled},
        {"menuUseWith", &MiniScript::menuUseWithEnabled},
    };
    for (const auto& g : open) EXPECT_TRUE((tutorial.get()->*g.gate)()) << g.name;
}

}  // namespace
