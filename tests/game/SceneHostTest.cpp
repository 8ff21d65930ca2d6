#include <gtest/gtest.h>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "game/MiniGame.h"

using namespace scene_test;

namespace {

// A puzzle object answering the whole contract, writing down the frame calls.
class PuzzleDouble : public MiniGame {
public:
    explicit PuzzleDouble(Log& log) : log_(log) {}
    void update() override { log_.push_back("puzzle.update"); }
    void render() override { log_.push_back("puzzle.render"); }
    float sceneBlur() override { return 0; }
    void sceneWillHide() override {}
    void unload() override {}
    void sceneDidShow() override {}
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet&, Event*) override {}
    void touchesCancelled(const TouchSet&, Event*) override {}
    void viewTouchUpInside(TEView*) override {}
    void buttonBackTouchUpInside() override {}
    void triggerActionVariables(TEAction*) override {}
    bool isTriggerActionAllowed(TEAction*, CGPoint) override { return true; }

private:
    Log& log_;
};

// The flow controller serves the scene: it installs itself while it lives,
// and the scene updates and draws the puzzle and the crowbar it holds.
class FlowControllerAsSceneHost : public SceneRig {
protected:
    void SetUp() override {
        menu = makeRef<GameEngine_Menu>();
        menu->resetGameState();
    }
    void TearDown() override {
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

    menu->setSceneMiniGame(makeRef<PuzzleDouble>(log));
    int made = 0;
    menu->setInterfaceCrowbarFactory([&] {
        ++made;
        auto crowbar = makeRef<CrowbarDouble>(log);
        crowbar->running = true;
        return Ref<SceneCrowbar>(crowbar);
    });
    EXPECT_EQ(made, 1);
    scene->update();
    scene->render();
    EXPECT_EQ(log, (Log{"node.update", "crowbar.update", "puzzle.update", "node.render", "puzzle.render",
                        "crowbar.render"}));

    menu->setRenderMode(2);
    EXPECT_EQ(SceneHost::current()->renderMode(), 2);
    menu->setSceneMiniGame(nullptr);
    menu->setInterfaceCrowbarFactory(nullptr);
    log.clear();
    scene->update();
    EXPECT_EQ(log, (Log{"node.update"}));
    release(scene);
}

TEST_F(FlowControllerAsSceneHost, AmbienceFromTheListsSet) {
    Ref<TEScene> scene = open("Room", SceneSpec{});
    SceneHost::setCurrent(menu.get());
    menu->setSceneName("Room");
    ArchiveBuilder b;
    Ref<TESound> birds =
        refCast<TESound>(decode(ArchiveBuilder::archive(b.make("TESound").set("SoundName", std::string("Birds")))));
    Ref<TESound> rain =
        refCast<TESound>(decode(ArchiveBuilder::archive(b.make("TESound").set("SoundName", std::string("Rain")))));
    menu->setAmbiance({birds}, {rain});
    log.clear();
    scene->refreshSounds();
    EXPECT_EQ(log, (Log{"stop:Rain", "start:Birds@0.6+loop"}));
    menu->setAmbiance({}, {});
    birds.reset();
    rain.reset();
    release(scene);
}

}  // namespace
