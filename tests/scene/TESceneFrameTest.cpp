/*
 * Checks what a scene passes on in a frame or a refresh, and in which order. The tree, the doubles
 * and the host write to one shared log, so most tests clear it, make a call and compare the whole
 * log. The host stands for the flow controller and supplies the puzzle, crowbar, sounds and render
 * mode. The rain and map tests read the state of decoded meshes instead. Scenes are released
 * inside the test, because the teardown counts what is still alive.
 */
#include <gtest/gtest.h>

#include "EffectsFixtures.h"
#include "SceneFixtures.h"

using namespace scene_test;

namespace {

class SceneFrame : public SceneRig {
protected:
    // The host's lists hold references to sounds, so they are emptied before the live count is
    // read.
    void TearDown() override {
        host.start.clear();
        host.stop.clear();
        EXPECT_EQ(Live::count, 0);
    }
    // The volume is a word in the archive: LOUD shows up as 1.0 and SUBTLE as 0.2 in the start
    // entries below.
    Ref<TESound> sound(const std::string& name, const std::string& volume) {
        ArchiveBuilder b;
        Archived& s = b.make("TESound").set("SoundName", name).set("SoundVolume", volume);
        return refCast<TESound>(decode(ArchiveBuilder::archive(s)));
    }
    // Drops what opening leaves in the log, so that a test sees just the entries of its own calls.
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
    // One scene serves the whole table, so a puzzle or crowbar remembered from an earlier row
    // would show as an extra entry. In the second row the crowbar is set but not running, and it
    // is neither updated nor drawn.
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
    // The last row left a running crowbar in the host, so an entry from it here would mean the
    // scene still reached that host.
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
    // Differs from the scene's own name, Room, so the log shows that the ambience is asked for
    // under the host's name.
    host.name = "Hall";
    host.start = {sound("Birds", "LOUD"), sound("Wind", "SUBTLE")};
    host.stop = {sound("Rain", "QUIET")};
    scene->refreshFromVariables();
    EXPECT_EQ(log, (Log{"node.refresh", "ambiance:->Hall+current", "stop:Rain", "start:Birds@1.0+loop",
                        "start:Wind@0.2+loop", "refreshMusic"}));

    log.clear();
    // With true the sounds to stop are loaded too, ahead of those to start; with false Rain is
    // left out. Nothing is started and the music is left alone.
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

// The scene steps its effects with the flow controller's render mode: the
// rain falls over the live scene and stands still under a snapshot.
TEST_F(SceneFrame, RainFallsOnlyOverTheLiveScene) {
    using namespace effects_test;
    Ref<Record> rain = meshNodeRecord("FullScreenRain", {frameRecord(quadSplitRecord({}), quadSplitRecord({}))},
                                      anchorRecord(480, 320));
    Ref<Record> archived = record("TEScene");
    archived->objects["SceneRootNode"] = nodeRecord("Root", {rain}, anchorRecord(960, 320));
    Ref<TEScene> scene = mesh_test::decode<TEScene>(archived.get());
    ASSERT_TRUE(scene && scene->meshRain());
    scene->postInit("Room");
    step(scene.get());
    frames(2);
    CGPoint falling = scene->effects().meshRainTranslate1();
    EXPECT_NE(falling, (CGPoint{0, 0}));
    // The modes run one after another against the same sample, so even a small drift in one of
    // them fails the rows after it.
    for (int mode : {2, 3, 4, 0}) {
        host.mode = mode;
        frames(2);
        EXPECT_EQ(scene->effects().meshRainTranslate1(), falling) << mode;
    }
    host.mode = 1;
    frames(1);
    EXPECT_NE(scene->effects().meshRainTranslate1(), falling);
    // Detaches the scene from the frame stepping before its last reference goes.
    step(nullptr);
    release(scene);
}

}  // namespace

namespace {

// A map: "Map" first, then markers named after scenes; a scene shown once
// (its "Visited" variable not 0) shows clear, the others lie under a cover.
TEST_F(SceneFrame, MapMarkersFollowTheVisitedScenes) {
    using namespace effects_test;
    // Gives the scenes of this test the same map name, so that only the order of the children can
    // decide whether one is treated as a map.
    auto sceneOf = [](std::vector<std::string> children) {
        std::vector<Ref<Object>> layers;
        for (const std::string& name : children)
            layers.push_back(meshNodeRecord(name, {frameRecord(quadSplitRecord({}))}, anchorRecord(480, 320)));
        Ref<Record> archived = record("TEScene");
        archived->objects["SceneRootNode"] = nodeRecord("Root", layers, anchorRecord(480, 320));
        Ref<TEScene> scene = mesh_test::decode<TEScene>(archived.get());
        if (scene) scene->postInit("MapHotel11thFloor");
        return scene;
    };
    // Gives -1 when there is no mesh to read, which matches none of the expected values.
    auto alphaOf = [](TEScene& scene, const char* name) {
        auto* mesh = static_cast<TERenderMesh*>(scene.rootNode()->firstChildMeshNamed(name));
        return mesh && mesh->currentMesh() ? int(mesh->currentMesh()->alpha()) : -1;
    };
    variables.setVariable("HallVisited", "1");
    variables.setVariable("YardVisited", "0");

    Ref<TEScene> map = sceneOf({"Map", "Hall", "Yard", "Roof"});
    ASSERT_TRUE(map);
    map->udpateSpecificNodes();
    // The marker's mesh is itself the cover: alpha 0 uncovers a visited scene, 191 of 255 (about
    // 75%) dims the map below. The map's own mesh keeps 255.
    EXPECT_EQ(alphaOf(*map, "Map"), 255);
    EXPECT_EQ(alphaOf(*map, "Hall"), 0);
    EXPECT_EQ(alphaOf(*map, "Yard"), 191);
    EXPECT_EQ(alphaOf(*map, "Roof"), 191) << "never set";
    variables.setVariable("YardVisited", "1");
    map->udpateSpecificNodes();
    EXPECT_EQ(alphaOf(*map, "Yard"), 0);
    release(map);

    Ref<TEScene> other = sceneOf({"Hall", "Map", "Yard"});
    // Both variables are "1" by now, so a map would have cleared these two markers to 0.
    other->udpateSpecificNodes();
    EXPECT_EQ(alphaOf(*other, "Hall"), 255) << "not a map: the first child is not \"Map\"";
    EXPECT_EQ(alphaOf(*other, "Yard"), 255);
    release(other);

    Ref<TEScene> empty = sceneOf({});
    empty->udpateSpecificNodes();
    release(empty);
}

}  // namespace
