// The main-menu object and the tutorial script as the flow controller and the
// touch routing find them before their own behaviour is built.

#include <gtest/gtest.h>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "minigames/MiniGameMainMenu.h"
#include "render/TEView.h"
#include "tests/engine/GameEngineTestRig.h"
#include "minigames/MiniScriptTutorial.h"
#include "scene/TEScene.h"

namespace {

// Made right after its scene is loaded, the main menu makes that scene its
// own: no pan, direct touches, no back button, the pull menu forced.
TEST(MiniGames, TheMainMenuSetsItsScenesFourFlags) {
    auto menu = makeRef<GameEngine_Menu>();
    auto scene = makeRef<TEScene>();
    menu->setScene(scene);
    auto mainMenu = makeRef<MiniGameMainMenu>();
    EXPECT_TRUE(scene->noMove());
    EXPECT_TRUE(scene->directInteraction());
    EXPECT_TRUE(scene->noBackButton());
    EXPECT_TRUE(scene->forcePullMenu());
    EXPECT_EQ(mainMenu->sceneBlur(), 0.0f);

    // Without a scene, or without a flow controller, there is nothing to set.
    menu->setScene(nullptr);
    EXPECT_NE(makeRef<MiniGameMainMenu>(), nullptr);
    menu.reset();
    ASSERT_EQ(GameEngine_Menu::instance(), nullptr);
    EXPECT_NE(makeRef<MiniGameMainMenu>(), nullptr);
}

// Its three invisible buttons, in the main menu's view idents, start a new
// game, continue the game in progress and play the story so far; they go with
// the object's unload.
class MainMenuButtons : public ::testing::Test, public EngineRig {};

TEST_F(MainMenuButtons, TapsStartTheGameOrContinueIt) {
    auto flow = makeRef<GameEngine_Menu>();
    engine->setGameEngineMenu(flow);
    auto mainMenu = makeRef<MiniGameMainMenu>();
    flow->setSceneMiniGame(mainMenu);
    for (int ident : {MiniGameMainMenu::kViewNewGame, MiniGameMainMenu::kViewContinue, MiniGameMainMenu::kViewPreviously}) {
        TEView* view = engine->viewWithIdent(ident);
        ASSERT_NE(view, nullptr) << ident;
        EXPECT_TRUE((ident >= 96 && ident <= 101) || (ident >= 108 && ident <= 125)) << ident;
        EXPECT_TRUE(view->noTexture()) << "drawn by nothing";
    }

    // A tap beside the buttons asks for nothing.
    up(down(240, 280));
    EXPECT_FALSE(flow->startPathRunning());
    // Continue loads slot 0; New game, tapped while that is on its way, is ignored.
    up(down(MiniGameMainMenu::kContinueAt.x, MiniGameMainMenu::kContinueAt.y));
    EXPECT_TRUE(flow->startPathRunning());
    EXPECT_EQ(flow->slotToLoad(), 0);
    mainMenu->viewTouchUpInside(engine->viewWithIdent(MiniGameMainMenu::kViewNewGame));
    EXPECT_EQ(flow->slotToLoad(), 0);

    mainMenu->unload();
    EXPECT_EQ(engine->viewWithIdent(MiniGameMainMenu::kViewNewGame), nullptr);
    EXPECT_EQ(engine->viewWithIdent(MiniGameMainMenu::kViewContinue), nullptr);
    EXPECT_EQ(engine->viewWithIdent(MiniGameMainMenu::kViewPreviously), nullptr);
    flow->setSceneMiniGame(nullptr);
    engine->setGameEngineMenu(menu);
}

TEST_F(MainMenuButtons, NewGameAsksForTheNewGameSlot) {
    auto flow = makeRef<GameEngine_Menu>();
    engine->setGameEngineMenu(flow);
    auto mainMenu = makeRef<MiniGameMainMenu>();
    flow->setSceneMiniGame(mainMenu);
    up(down(MiniGameMainMenu::kNewGameAt.x, MiniGameMainMenu::kNewGameAt.y));
    EXPECT_TRUE(flow->startPathRunning());
    EXPECT_EQ(flow->slotToLoad(), GameEngine_Menu::kSlotNewGame);
    flow->setSceneMiniGame(nullptr);
    mainMenu.reset();
    EXPECT_EQ(engine->viewWithIdent(MiniGameMainMenu::kViewNewGame), nullptr) << "released, the buttons go";
    engine->setGameEngineMenu(menu);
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
