/*
 * Checks which zone lies under a touch, which of its actions are available and how script zones
 * are found by name. A touch is mapped through the camera to a scene point, clamped in height when
 * the scene can zoom and shifted for a zone that follows a layer; the first zone in order that
 * contains it and has an available action wins. Conditions read the shared variables at the time
 * of the call, so a test sets them first and then asks.
 */
#include <gtest/gtest.h>

#include "EffectsFixtures.h"
#include "SceneFixtures.h"
#include "scene/TEAction.h"

using namespace scene_test;

namespace {

class SceneHit : public SceneRig {
protected:
    void TearDown() override { EXPECT_EQ(Live::count, 0); }
    void set(const std::string& name, const std::string& value) { variables.setVariable(name, value); }
};

TEST_F(SceneHit, ZonesUnderPoints) {
    SceneSpec spec;
    spec.camera->size = {960, 320};
    spec.layers = {{"Back", 2, {-30, 7}}, {"Fog", 5, {3, 20}}, {"Flat", 1, {100, 100}}};
    // After the actions come the layer a zone follows, its exit and the script flag. Wall leaves
    // its actions out and takes the spec's default, which can be hit; Mute gives an empty list and
    // cannot. Crate lies inside Wall, so their order decides at (150, 150).
    spec.zones = {
        {"Crate", rect(100, 100, 100, 100), {{"Open", "crate=1"}, {"Kick", "crate=2"}}},
        {"Wall", rect(50, 50, 300, 200)},
        {"_load", rect(0, 0, 960, 320), {{"Run", {}}}, {}, {}, true},
        {"Poster", rect(400, 100, 50, 50), {{"Look", {}}}, "Back"},
        {"Sign", rect(600, 80, 50, 20), {{"Look", {}}}, "Fog"},
        {"Lamp", rect(700, 100, 50, 50), {{"Look", {}}}, "Flat"},
        {"Ghost", rect(800, 100, 50, 50), {{"Look", {}}}, "Missing"},
        {"Mute", rect(860, 100, 50, 50), {}},
    };
    // The last argument maps zone names to localized ones. Zones without an entry are shown under
    // their own name; both kinds come back in capitals, accented letters included.
    Ref<TEScene> scene = open("Room", spec, {{"Crate", "Caisse à pommes"}});
    struct Case {
        const char* crate;
        CGPoint p;
        const char* name;
    } cases[] = {
        {"1", {150, 150}, "CAISSE À POMMES"},  // the earlier zone of two
        {"2", {150, 150}, "CAISSE À POMMES"},  // its second action is available
        {"0", {150, 150}, "WALL"},             // none of its actions: the later zone
        {"0", {60, 60}, "WALL"},
        {"1", {500, 300}, "-"},  // only the script zone lies there
        {"1", {380, 120}, "POSTER"},  // code 2: tested 30 to the right
        {"1", {440, 120}, "-"},
        {"1", {620, 70}, "SIGN"},  // code 5: tested 20 higher
        {"1", {620, 90}, "-"},
        {"1", {720, 120}, "LAMP"},   // code 1 follows nothing
        {"1", {820, 120}, "GHOST"},  // a missing layer neither
        {"1", {880, 120}, "-"},      // a zone without actions
    };
    // For Poster, which spans x 400 to 450, the touch at 380 is tested at 410 and hits, while 440
    // is tested at 470 and misses. For Sign, y 80 to 100, a touch at 70 is tested at 90 and one at
    // 90 at 110.
    for (const Case& c : cases) {
        set("crate", c.crate);
        EXPECT_EQ(scene->zoneNameUnderLocation(c.p), c.name) << "crate=" << c.crate << " at " << c.p.x << "," << c.p.y;
    }
    set("crate", "0");
    EXPECT_EQ(scene->zoneUnderLocation({150, 150}), scene->zones()[1].get());
    EXPECT_EQ(scene->zoneUnderLocation({500, 300}), nullptr);
    release(scene);
}

TEST_F(SceneHit, PannedCameraMapsTheTouch) {
    SceneSpec spec;
    spec.camera->size = {960, 320};
    spec.zones = {{"Far", rect(800, 100, 50, 50)}};
    Ref<TEScene> scene = open("Room", spec);
    EXPECT_EQ(scene->zoneNameUnderLocation({320, 120}), "-");
    // Shifting the camera by -480 brings scene x 320 + 480 = 800, where the zone begins, under the
    // same touch.
    scene->anchor()->translate({-480, 0});
    EXPECT_EQ(scene->zoneNameUnderLocation({320, 120}), "FAR");
    release(scene);
}

// A zoomable scene tests touches that map above 590 or below 10 at those
// heights; the other classes do not clamp.
TEST_F(SceneHit, ZoomableSceneClampsTheHeight) {
    SceneSpec tallSpec;
    tallSpec.zones = {{"Top", rect(0, 585, 100, 10)}, {"Bottom", rect(0, 5, 100, 10)}};
    tallSpec.camera->size = {800, 600};
    SceneSpec fixedSpec = tallSpec;
    fixedSpec.camera->size = {1024, 768};
    Ref<TEScene> zoomable = open("Zoomable", tallSpec);
    Ref<TEScene> fixed = open("Fixed", fixedSpec);
    // The rows below mean something only if the two sizes really fall into different classes.
    ASSERT_FALSE(zoomable->noZoom());
    ASSERT_TRUE(fixed->noZoom());
    // Top covers heights 585 to 595 and Bottom 5 to 15. A touch at 700 is tested at 590 in the
    // zoomable scene and hits Top, but stays outside in the fixed one; -40 becomes 10 and hits
    // Bottom. At 590 and 9 both scenes hit, since the points lie in the zones anyway.
    struct Case {
        CGPoint p;
        const char* zoomable;
        const char* fixed;
    } cases[] = {
        {{50, 700}, "TOP", "-"},
        {{50, 596}, "TOP", "-"},
        {{50, 590}, "TOP", "TOP"},
        {{50, -40}, "BOTTOM", "-"},
        {{50, 4}, "BOTTOM", "-"},
        {{50, 9}, "BOTTOM", "BOTTOM"},
        {{50, 300}, "-", "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoomable->zoneNameUnderLocation(c.p), c.zoomable) << c.p.y;
        EXPECT_EQ(fixed->zoneNameUnderLocation(c.p), c.fixed) << c.p.y;
    }
    release(zoomable);
    release(fixed);
}

TEST_F(SceneHit, AvailableActions) {
    SceneSpec spec;
    spec.zones = {{"Door", rect(0, 0, 10, 10), {{"Open", "door=1"}, {"Knock", "door=0"}, {"Look", {}}}},
                  {"Lock", rect(0, 0, 10, 10), {{"Pick", "lock=1"}}},
                  {"Bare", rect(0, 0, 10, 10), {}}};
    Ref<TEScene> scene = open("Room", spec);
    // Asks the scene afresh on each call, so the same zone can give another list once a variable
    // has changed. The order of the archive is kept, and Look, which has no condition, stays in
    // both lists.
    auto idents = [&](size_t zone) {
        std::vector<std::string> out;
        for (const Ref<TEAction>& a : scene->zoneActions(scene->zones()[zone].get())) out.push_back(a->ident());
        return out;
    };
    set("door", "1");
    EXPECT_EQ(idents(0), (std::vector<std::string>{"Open", "Look"}));
    set("door", "0");
    EXPECT_EQ(idents(0), (std::vector<std::string>{"Knock", "Look"}));
    EXPECT_TRUE(idents(1).empty());
    EXPECT_TRUE(idents(2).empty());
    EXPECT_TRUE(scene->zoneActions(nullptr).empty());
    release(scene);
}

TEST_F(SceneHit, ScriptLookupByWholeNameInAnyCase) {
    SceneSpec spec;
    // The archived names are plain Z0 to Z8 and the script names come in through the localization,
    // so a lookup that compared archived names would find nothing. The zones need no area for
    // this.
    for (const char* z : {"Z0", "Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "Z7", "Z8"})
        spec.zones.push_back({z, {}, {{"Run", {}}}, {}, {}, true});
    Ref<TEScene> scene = open("Room", spec,
                              {{"Z0", "_LOADX"},
                               {"Z1", "_load"},
                               {"Z2", "_Load"},
                               {"Z3", "_ShoW"},
                               {"Z4", "_auto"},
                               {"Z5", "_SOUNDS"},
                               {"Z6", "_soundfrom"},
                               {"Z7", "_SoundTo"},
                               {"Z8", "_music"}});
    // Refers into the scene, so it must not be used after the release below.
    const auto& z = scene->zones();
    EXPECT_EQ(scene->zoneScriptLoad(), z[1].get()) << "not the one that only begins with the name; the first match";
    EXPECT_EQ(scene->zoneScriptShow(), z[3].get());
    EXPECT_EQ(scene->zoneScriptAuto(), z[4].get());
    EXPECT_EQ(scene->zoneScriptSounds(), z[5].get());
    EXPECT_EQ(scene->zoneScriptSoundFrom(), z[6].get());
    EXPECT_EQ(scene->zoneScriptSoundTo(), z[7].get());
    EXPECT_EQ(scene->zoneScriptMusic(), z[8].get());
    EXPECT_EQ(scene->zoneScript("_LOADX"), z[0].get());
    EXPECT_EQ(scene->zoneScript("_LOA"), nullptr);
    release(scene);

    // Leaves just the zone whose name is longer than the one sought, so there is no later match to
    // hide a prefix comparison.
    spec.zones.resize(1);
    scene = open("Hall", spec, {{"Z0", "_LOADX"}});
    EXPECT_EQ(scene->zoneScriptLoad(), nullptr);
    release(scene);
}

// On the flashlight scene the touch variable is set for the point before the
// zones are tested, so a condition on it sees the light where the finger is.
TEST_F(SceneHit, FlashlightVariableComesFirst) {
    SceneSpec spec;
    spec.camera->size = {1180, 320};
    spec.zones = {{"Crates", rect(0, 0, 1180, 320), {{"Look", "touchflashlight=1"}}}};
    // Written before the scene is opened, because the flashlight is set up from this file during
    // loading.
    bundle.write("VuzirerCratesFlashLight.dat",
                 std::string(effects_test::torchArchive(effects_test::smallPictures()).view()));
    Ref<TEScene> scene = open("VuzirerCrates", spec);
    ASSERT_NE(scene->torchScene(), 0u);
    set("flashlightswitchedon", "1");
    scene->refreshFromVariables();
    EXPECT_EQ(scene->torchScene(), 2u);
    // The zone's single action depends on the variable, so this hit succeeds only if the variable
    // was written first. The test leaves its result behind: a point out of reach writes "0" over
    // the earlier "1". The reach is 100 points inclusive, as y 260 hits and 261 misses from a
    // light at y 160.
    EXPECT_EQ(scene->zoneNameUnderLocation({240, 160}), "CRATES");
    EXPECT_EQ(variables.variableValueString("touchflashlight"), "1");
    EXPECT_EQ(scene->zoneNameUnderLocation({240, 261}), "-") << "101 points from the light";
    EXPECT_EQ(variables.variableValueString("touchflashlight"), "0");
    EXPECT_EQ(scene->zoneNameUnderLocation({240, 260}), "CRATES") << "100 points from the light";

    set("flashlightswitchedon", "0");
    scene->refreshFromVariables();
    EXPECT_EQ(scene->torchScene(), 1u);
    EXPECT_EQ(scene->zoneNameUnderLocation({240, 160}), "-") << "no light while it is off";
    release(scene);
}

}  // namespace
