/*
 * Checks how a scene is built from its archive and that it goes away completely. The archived size
 * picks a class, and the class decides the movement flags, whether the archived camera is kept and
 * whether zone points are mapped back through it. Further tests take away the camera, its scale or
 * the root, and open files that are absent or broken. The scenes are released inside the test,
 * since the teardown expects a live count of 0.
 */
#include <gtest/gtest.h>

#include "EffectsFixtures.h"
#include "SceneFixtures.h"
#include "scene/TEAction.h"

using namespace scene_test;

namespace {

class SceneLoad : public SceneRig {
protected:
    void TearDown() override { EXPECT_EQ(Live::count, 0) << "every record of every scene is gone"; }
};

// The camera an archive holds, off the origin and scaled, so that a reset shows.
CameraSpec archivedCamera(CGSize size) {
    CameraSpec c;
    c.size = size;
    c.anchor = {0.5f, 0.5f};
    c.scale = {0.8f, 0.8f};
    c.position = {300, 200};
    return c;
}

TEST_F(SceneLoad, SizeClassesSetFlagsAndCamera) {
    // The sizes sit on both sides of the limits: width 480 or 481 at height 320, height 320 or
    // 321, and height 600 or 601. In these rows zoom() equals noZoom(): it starts true where the
    // scene cannot zoom and false where it can. The camera is kept just in the zoomable rows and
    // otherwise reset to position 0 and scale 1.
    struct Case {
        CGSize size;
        bool sizeKeys;
        bool zoom, noZoom, noMove, direct;
        bool cameraKept;
    } cases[] = {
        {{480, 320}, true, true, true, true, true, false},      // fixed, played directly
        {{481, 320}, true, true, true, false, false, false},    // pans
        {{960, 320}, true, true, true, false, false, false},    // pans
        {{480, 321}, true, false, false, false, false, true},   // zooms
        {{800, 600}, true, false, false, false, false, true},   // zooms
        {{800, 601}, true, true, true, false, true, false},     // tall: direct
        {{1024, 768}, true, true, true, false, true, false},    // tall: direct
        {{1024, 768}, false, true, true, true, true, false},    // no size: 0 x 0
    };
    for (const Case& c : cases) {
        SceneSpec spec;
        spec.camera = archivedCamera(c.size);
        // Without the keys the size decodes as 0 x 0, so a scene meant to be 1024 x 768 lands in
        // the smallest class.
        spec.camera->sizeKeys = c.sizeKeys;
        Ref<TEScene> scene = open("Room", spec);
        ASSERT_TRUE(scene);
        std::string what = std::to_string(int(c.size.width)) + "x" + std::to_string(int(c.size.height)) +
                           (c.sizeKeys ? "" : " without size keys");
        EXPECT_EQ(scene->zoom(), c.zoom) << what;
        EXPECT_EQ(scene->noZoom(), c.noZoom) << what;
        EXPECT_EQ(scene->noMove(), c.noMove) << what;
        EXPECT_EQ(scene->directInteraction(), c.direct) << what;
        EXPECT_FALSE(scene->noBackButton()) << what;
        EXPECT_FALSE(scene->forcePullMenu()) << what;
        const TEAnchor* camera = scene->anchor();
        if (c.cameraKept) {
            EXPECT_EQ(camera->position(), (CGPoint{300, 200})) << what;
            EXPECT_EQ(camera->scale(), (CGPoint{0.8f, 0.8f})) << what;
        } else {
            EXPECT_EQ(camera->position(), (CGPoint{0, 0})) << what;
            EXPECT_EQ(camera->scale(), (CGPoint{1, 1})) << what;
        }
        EXPECT_EQ(camera->anchor(), (CGPoint{0.5f, 0.5f})) << what << ": the pivot stays as archived";
        release(scene);
    }
}

TEST_F(SceneLoad, ZoomableSceneMapsZonePointsThroughTheArchivedCamera) {
    SceneSpec spec;
    spec.camera = zoomedOutCamera();
    // Given in the archived camera's view.
    spec.zones = {{"Door", rect(110, 105, 55, 55)}};
    Ref<TEScene> scene = open("Room", spec);
    // The archived width 55 becomes 100, a scale of 0.55: x is 110 / 0.55 = 200 and y is (105 + 5)
    // / 0.55 = 200. A touch at x 130 then maps to about 236, inside 200 to 300, while x 100 maps
    // to about 182 and misses. The comparison is approximate because the division is not exact in
    // floating point.
    CGRect bounds = scene->zones()[0]->pathBounds();
    EXPECT_NEAR(bounds.origin.x, 200, 1e-3);
    EXPECT_NEAR(bounds.origin.y, 200, 1e-3);
    EXPECT_NEAR(bounds.size.width, 100, 1e-3);
    EXPECT_NEAR(bounds.size.height, 100, 1e-3);
    // The scene starts zoomed out under that camera: the same screen spot hits.
    EXPECT_EQ(scene->zoneNameUnderLocation({130, 130}), "DOOR");
    EXPECT_EQ(scene->zoneNameUnderLocation({100, 130}), "-");
    release(scene);
}

TEST_F(SceneLoad, SingularCameraKeepsZonePointsAndHitsNothing) {
    SceneSpec spec;
    spec.camera->size = {800, 600};
    spec.camera->scaleKeys = false;  // scale 0
    spec.zones = {{"Door", rect(110, 105, 55, 55)}};
    Ref<TEScene> scene = open("Room", spec);
    // A scale of 0 has no inverse, so the points cannot be mapped back and stay as archived.
    EXPECT_EQ(scene->zones()[0]->pathBounds(), CGRectMake(110, 105, 55, 55));
    EXPECT_FALSE(scene->zoom());
    // The point (130, 130) lies inside the zone as stored, so the miss comes from the camera and
    // not from the zone's place.
    for (CGPoint p : {CGPoint{130, 130}, CGPoint{0, 0}}) EXPECT_EQ(scene->zoneUnderLocation(p), nullptr);
    release(scene);
}

TEST_F(SceneLoad, SceneWithoutRootAnchorIsSmallAndIgnoresTheCamera) {
    SceneSpec spec;
    spec.camera.reset();
    spec.zones = {{"Door", rect(100, 100, 50, 50)}};
    Ref<TEScene> scene = open("Room", spec);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->anchor(), nullptr);
    EXPECT_TRUE(scene->noMove() && scene->noZoom() && scene->directInteraction());
    EXPECT_EQ(scene->zoneNameUnderLocation({120, 120}), "DOOR") << "screen points are scene points";

    log.clear();
    Probe probe(log, "p");
    // Without an anchor there is nothing to move, yet a caller waiting for its selector must still
    // get it. Just the first two requests name a target, hence two entries; the others have to
    // return quietly.
    scene->zoom(false, {240, 160}, true, &probe, selector(&Probe::a));
    scene->moveTo({10, 10}, &probe, selector(&Probe::b));
    scene->zoomAndMoveTo({10, 10}, nullptr, nullptr);
    scene->translateTo({10, 10});
    scene->initialZoom(false, {5, 5});
    scene->initialPosition({5, 5});
    scene->move({5, 5}, nullptr);
    EXPECT_EQ(log, (Log{"p.a", "p.b"})) << "requests that cannot run still call back";
    release(scene);

    // Now the root node is gone as well as the camera; zones still work, and a frame must pass
    // with no tree to run.
    spec.root = false;
    scene = open("Bare", spec);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->zoneNameUnderLocation({120, 120}), "DOOR");
    scene->update();
    scene->render();
    release(scene);
}

TEST_F(SceneLoad, MiscZonesAreAllScripts) {
    SceneSpec spec;
    spec.zones = {{"MENU", rect(0, 0, 480, 320)}, {"USE", rect(0, 0, 480, 320)}};
    Ref<TEScene> misc = open("Misc", spec);
    Ref<TEScene> other = open("Room", spec);
    // Marked after the polygons are built (it is never shown, so they stay).
    for (const Ref<TEZone>& z : misc->zones()) EXPECT_TRUE(z->script());
    EXPECT_FALSE(other->zones()[0]->script());
    // The same spec under another name keeps its zones touchable. Both cover the whole area, so
    // the earlier one is found.
    EXPECT_EQ(other->zoneNameUnderLocation({240, 160}), "MENU");
    release(misc);
    release(other);
}

TEST_F(SceneLoad, OpeningByName) {
    SceneSpec spec;
    write("Room", spec);
    bundle.write("Broken.dat", "not a container");
    EXPECT_TRUE(TEScene::sceneExists("Room"));
    EXPECT_FALSE(TEScene::sceneExists("Hall"));
    EXPECT_TRUE(TEScene::sceneExists("Broken")) << "the file is there; it is not opened";

    // A missing file and an unreadable one both give null, so a true from sceneExists does not
    // promise that the scene opens.
    EXPECT_EQ(TEScene::sceneNamed("Hall", loggingRegistry()), nullptr);
    EXPECT_EQ(TEScene::sceneNamed("Broken", loggingRegistry()), nullptr);

    testing::internal::CaptureStderr();
    Ref<TEScene> scene = TEScene::sceneNamed("Room", loggingRegistry());
    // Ends the capture before the assertion, which would leave the test at once on failure and
    // keep stderr captured.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene);
    EXPECT_NE(err.find("scene load = "), std::string::npos) << err;
    EXPECT_EQ(scene->fileName(), "Room");
    ASSERT_NE(scene->localization(), nullptr);
    // The log has not been cleared in this test, so the single entry also shows that the two
    // failed openings started nothing.
    EXPECT_EQ(log, (Log{"node.start"})) << "the tree is started once";
    release(scene);
}

// Scenes of every size class, with conditions, layers, hotspots and a
// flashlight, loaded and unloaded again and again: nothing stays alive (and
// LeakSanitizer sees no leak).
TEST_F(SceneLoad, RepeatedLoadsLeaveNothingAlive) {
    SceneSpec spec;
    spec.layers = {{"Back", 2, {-30, 7}}};
    spec.zones = {{"Door", rect(0, 0, 100, 100), {{"Open", "door=1"}, {"Look", {}}}, "Back", "Exit"},
                  {"_load", {}, {{"Run", {}}}, {}, {}, true}};
    spec.exits = {{"Exit", {0.5f, 0.5f}}};
    bundle.write("VuzirerCratesFlashLight.dat",
                 std::string(effects_test::torchArchive(effects_test::smallPictures()).view()));
    for (CGSize size : {CGSize{480, 320}, CGSize{960, 320}, CGSize{800, 600}, CGSize{1180, 320}}) {
        spec.camera->size = size;
        for (const char* name : {"Room", "VuzirerCrates", "Misc"}) {
            for (int i = 0; i < 3; ++i) {
                Ref<TEScene> scene = open(name, spec);
                ASSERT_TRUE(scene);
                // The flashlight file is in the bundle for all the scenes, so this shows that the
                // scene's name decides and not its size.
                EXPECT_EQ(scene->torchScene() != 0, std::string(name) == "VuzirerCrates") << name;
                scene->refreshFromVariables();
                scene->zoneUnderLocation({50, 50});
                scene->update();
                scene->render();
                // The variable lives until the end of the pass, so its reference has to go before
                // the count is read. Counting after each load, 36 in all, ties a leftover to the
                // name that caused it.
                release(scene);
                EXPECT_EQ(Live::count, 0) << name;
            }
        }
    }
}

}  // namespace
