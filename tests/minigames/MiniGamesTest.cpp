// The main-menu object's scene flags.

#include <gtest/gtest.h>

#include "game/GameEngine_Menu.h"
#include "minigames/MiniGameMainMenu.h"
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

}  // namespace
