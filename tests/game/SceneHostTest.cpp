/*
 * Runs a real GameEngine_Menu as the host of a scene and checks what the scene takes from it: the
 * puzzle and crowbar to update and draw, the render mode, and the state by which ambience is
 * picked. Nodes and sounds report into log and the doubles into calls, so the order of events is
 * compared as a list. The current host is shared state, so tests that open a scene by hand set it
 * again before driving that scene. The last test goes through startMainMenu and lets time run
 * until the fade has loaded the scene.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "game/MiniGame.h"
#include "tests/game/GameDoubles.h"

using namespace scene_test;

namespace {

// The flow controller serves the scene: it installs itself while it lives,
// and the scene updates and draws the puzzle and the crowbar it holds.
class FlowControllerAsSceneHost : public SceneRig {
protected:
    void SetUp() override {
        menu = makeRef<GameEngine_Menu>();
        menu->resetGameState();
    }
    void TearDown() override {
        // Dropped before the count is read, since whatever the controller still holds would
        // otherwise be alive at that moment.
        menu.reset();
        EXPECT_EQ(Live::count, 0);
    }
    Ref<GameEngine_Menu> menu;
};

TEST_F(FlowControllerAsSceneHost, InstallsItselfWhileItLives) {
    EXPECT_EQ(SceneHost::current(), menu.get());
    EXPECT_EQ(menu->renderMode(), 0);
    EXPECT_EQ(menu->sceneMiniGame(), nullptr);
    EXPECT_EQ(menu->interfaceCrowbar(), nullptr) << "no crowbar without a factory";
    menu.reset();
    EXPECT_EQ(SceneHost::current(), nullptr);
}

TEST_F(FlowControllerAsSceneHost, SceneRunsThePuzzleAndCrowbarItHolds) {
    Ref<TEScene> scene = open("Room", SceneSpec{});
    SceneHost::setCurrent(menu.get());
    log.clear();

    game_test::CallLog calls;
    auto factory = std::make_shared<game_test::DoubleFactory>(calls);
    // The new controller is built before the assignment releases the old one, so the host is set
    // again below instead of relying on what that release leaves behind.
    menu = makeRef<GameEngine_Menu>(factory);
    menu->allocGame();
    menu->resetGameState();
    SceneHost::setCurrent(menu.get());
    menu->setSceneMiniGame(makeRef<game_test::PuzzleDouble>(calls));
    ASSERT_TRUE(factory->crowbar);
    factory->crowbar->isStarted = true;
    calls.clear();
    scene->update();
    scene->render();
    EXPECT_EQ(log, (Log{"node.update", "node.render"}));
    // The two orders differ: the crowbar updates before the puzzle but is drawn after it, hence on
    // top.
    EXPECT_EQ(calls, (game_test::CallLog{"crowbar.update", "puzzle.update", "puzzle.render", "crowbar.render"}));

    menu->setRenderMode(2);
    EXPECT_EQ(SceneHost::current()->renderMode(), 2);
    menu->setSceneMiniGame(nullptr);
    factory->crowbar->isStarted = false;
    log.clear();
    calls.clear();
    scene->update();
    EXPECT_EQ(log, (Log{"node.update"}));
    EXPECT_TRUE(calls.empty());
    release(scene);
}

TEST_F(FlowControllerAsSceneHost, AmbienceChosenByTheScripts) {
    registerSceneArchiveClasses();
    ZoneSpec sounds;
    sounds.ident = "_SOUNDS";
    sounds.script = true;
    // Both actions name the room, but Rain also asks for storm=1, which nothing here sets. The
    // refresh therefore stops Rain and starts Birds as a loop.
    sounds.actions = {{"Birds", "SCENE=Room", std::nullopt, {{"Birds", "NORMAL", "LOOP"}}},
                      {"Rain", "SCENE=Room,storm=1", std::nullopt, {{"Rain", "NORMAL", "LOOP"}}}};
    SceneSpec misc;
    misc.zones = {sounds};
    write("Misc", misc);
    menu->allocGame();
    menu->resetGameState();
    Ref<TEScene> scene = open("Room", SceneSpec{});
    SceneHost::setCurrent(menu.get());
    menu->setSceneName("Room");
    log.clear();
    scene->refreshSounds();
    EXPECT_EQ(log, (Log{"stop:Rain", "start:Birds@0.6+loop"}));
    release(scene);
}

}  // namespace

namespace {

// The start of the game shows its start scene (no start-up picture here: it fades through black).
TEST_F(FlowControllerAsSceneHost, StartShowsTheStartSceneLive) {
    registerSceneArchiveClasses();
    SceneSpec spec;
    spec.camera->size = {960, 320};
    write("Hall", spec);
    SceneHost::setCurrent(menu.get());

    menu->setStartSceneName("Nowhere");
    menu->startMainMenu();
    EXPECT_EQ(menu->scene(), nullptr);
    EXPECT_EQ(menu->renderMode(), 0);

    engine->setGameEngineMenu(menu);
    menu->setStartSceneName("Hall");
    menu->startMainMenu();
    EXPECT_EQ(menu->scene(), nullptr) << "the scene loads behind the fade to black";
    runFor(1.5);
    ASSERT_NE(menu->scene(), nullptr);
    EXPECT_EQ(menu->scene()->fileName(), "Hall");
    EXPECT_EQ(menu->sceneName(), "Hall");
    EXPECT_EQ(menu->renderMode(), 1);

    // Its camera moves with the flow controller's update.
    Probe probe(log, "p");
    menu->scene()->moveTo({480, 160}, &probe, selector(&Probe::a));
    runFor(1.5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "p.a"), 1);
    // The target ends up in the middle of a 480 x 320 screen: 240 - 480 = -240 across and 160 -
    // 160 = 0 up.
    EXPECT_EQ(menu->scene()->anchor()->position(), (CGPoint{-240, 0}));
    // Drawn in render mode 1 only: the camera's matrix is pushed.
    int pushes = gl.count("glPushMatrix");
    menu->render();
    EXPECT_GT(gl.count("glPushMatrix"), pushes);
    menu->setRenderMode(0);
    pushes = gl.count("glPushMatrix");
    menu->render();
    EXPECT_EQ(gl.count("glPushMatrix"), pushes);
}

}  // namespace
