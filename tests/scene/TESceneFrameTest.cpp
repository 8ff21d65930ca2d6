#include <gtest/gtest.h>

#include "SceneFixtures.h"

using namespace scene_test;

namespace {

class SceneFrame : public SceneRig {
protected:
    void TearDown() override {
        host.start.clear();
        host.stop.clear();
        EXPECT_EQ(Live::count, 0);
    }
    Ref<TESound> sound(const std::string& name, const std::string& volume) {
        ArchiveBuilder b;
        Archived& s = b.make("TESound").set("SoundName", name).set("SoundVolume", volume);
        return refCast<TESound>(decode(ArchiveBuilder::archive(s)));
    }
    Ref<TEScene> room() {
        Ref<TEScene> scene = open("Room", SceneSpec{});
        log.clear();
        return scene;
    }
};

TEST_F(SceneFrame, UpdateAndRenderOrder) {
    Ref<TEScene> scene = room();
    MiniGameDouble puzzle(log);
    CrowbarDouble crowbar(log);
    struct Case {
        bool puzzle, crowbar, running;
        Log update, render;
    } cases[] = {
        {false, false, false, {"node.update"}, {"node.render"}},
        {true, true, false, {"node.update", "puzzle.update"}, {"node.render", "puzzle.render"}},
        // The puzzle is updated after the crowbar and drawn before it.
        {true, true, true,
         {"node.update", "crowbar.update", "puzzle.update"},
         {"node.render", "puzzle.render", "crowbar.render"}},
        {false, true, true, {"node.update", "crowbar.update"}, {"node.render", "crowbar.render"}},
    };
    for (const Case& c : cases) {
        host.miniGame = c.puzzle ? &puzzle : nullptr;
        host.crowbar = c.crowbar ? &crowbar : nullptr;
        crowbar.running = c.running;
        log.clear();
        scene->update();
        EXPECT_EQ(log, c.update) << c.puzzle << c.crowbar << c.running;
        log.clear();
        scene->render();
        EXPECT_EQ(log, c.render) << c.puzzle << c.crowbar << c.running;
    }

    // Without the flow controller only the tree runs.
    SceneHost::setCurrent(nullptr);
    log.clear();
    scene->update();
    scene->render();
    EXPECT_EQ(log, (Log{"node.update", "node.render"}));

    log.clear();
    scene->unloadResources();
    EXPECT_EQ(log, (Log{"node.unloadResources"}));
    release(scene);
}

TEST_F(SceneFrame, RefreshFromVariablesThenAmbienceThenMusic) {
    Ref<TEScene> scene = room();
    host.name = "Hall";
    host.start = {sound("Birds", "LOUD"), sound("Wind", "SUBTLE")};
    host.stop = {sound("Rain", "QUIET")};
    scene->refreshFromVariables();
    EXPECT_EQ(log, (Log{"node.refresh", "ambiance:->Hall+current", "stop:Rain", "start:Birds@1.0+loop",
                        "start:Wind@0.2+loop", "refreshMusic"}));

    log.clear();
    scene->preloadSounds(true);
    EXPECT_EQ(log, (Log{"ambiance:->Hall+current", "load:Rain", "load:Birds", "load:Wind"}));
    log.clear();
    scene->preloadSounds(false);
    EXPECT_EQ(log, (Log{"ambiance:->Hall+current", "load:Birds", "load:Wind"}));

    // Without the flow controller there is no ambience and no music.
    SceneHost::setCurrent(nullptr);
    log.clear();
    scene->refreshFromVariables();
    scene->refreshSounds();
    EXPECT_EQ(log, (Log{"node.refresh"}));
    release(scene);
}

// Rain and dust stand still under every picture but the live scene.
TEST_F(SceneFrame, EffectTimeRunsOnlyInRenderMode1) {
    frames(3);
    ASSERT_GT(GameEngine::deltaTime(), 0);
    for (int mode : {0, 1, 2, 3, 4}) {
        host.mode = mode;
        EXPECT_EQ(TEScene::effectDeltaTime(), mode == 1 ? GameEngine::deltaTime() : 0.0f) << mode;
    }
    SceneHost::setCurrent(nullptr);
    EXPECT_EQ(TEScene::effectDeltaTime(), 0.0f);
}

}  // namespace
