/*
 * Opens small scenes from a SceneSpec and checks which points their zones and exit hotspots
 * accept. The zone tests cover the path built from the points, its rebuilding and the shift by a
 * linked layer; the hotspot tests cover placement, radius and the extended reach. Each test reads
 * its objects through the scene's own lists and releases the scene last, so references such as z
 * and e serve only before that call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SceneFixtures.h"
#include "scene/TEExitHotspot.h"

using namespace scene_test;

namespace {

class ZoneGeometry : public SceneRig {};

// The five corners of a regular pentagon taken every second one: a star
// whose middle is wound twice.
std::vector<CGPoint> star(CGPoint c, float r) {
    std::vector<CGPoint> points;
    for (int k = 0; k < 5; ++k) {
        // Steps of 144 degrees from 90 give corners at 90, 234, 18, 162 and 306 degrees, so the
        // first lies at (c.x, c.y + r): (300, 250) for the star below.
        float angle = static_cast<float>(M_PI / 2 + k * 4 * M_PI / 5);
        points.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    }
    return points;
}

TEST_F(ZoneGeometry, PolygonsFollowTheEvenOddRule) {
    SceneSpec spec;
    spec.zones = {{"Square", rect(0, 0, 100, 100)},
                  {"Star", star({300, 150}, 100)},
                  {"Empty", {}},
                  {"Script", rect(0, 0, 480, 320), {{"Run", {}}}, {}, {}, true}};
    Ref<TEScene> scene = open("Room", spec);
    ASSERT_TRUE(scene);
    const auto& z = scene->zones();
    struct Case {
        size_t zone;
        CGPoint p;
        bool inside;
    };
    // The script zone's rectangle covers (240, 160), so only its flag can make that case false.
    for (const Case& c : {Case{0, {50, 50}, true},
                          Case{0, {150, 50}, false},
                          Case{1, {300, 150}, false},  // the star's middle is crossed twice
                          Case{1, {300, 235}, true},   // a point of the star
                          Case{2, {0, 0}, false},
                          Case{3, {240, 160}, false}})
        EXPECT_EQ(z[c.zone]->containsPoint(c.p), c.inside) << z[c.zone]->ident() << " " << c.p.x << "," << c.p.y;

    EXPECT_EQ(z[0]->pathBounds(), CGRectMake(0, 0, 100, 100));
    // Fatal on failure, because the next line dereferences the path.
    ASSERT_NE(z[2]->path(), nullptr) << "a zone without points gets an empty path";
    EXPECT_TRUE(z[2]->path()->isEmpty());
    // The null rectangle differs from a zero-sized one at the origin, so comparing with CGRectZero
    // would not do here.
    EXPECT_TRUE(CGRectIsNull(z[2]->pathBounds()));
    EXPECT_EQ(z[3]->path(), nullptr) << "a script zone gets none";
    EXPECT_TRUE(CGRectIsNull(z[3]->pathBounds()));
    release(scene);
    EXPECT_EQ(Live::count, 0);
}

TEST_F(ZoneGeometry, ApplyTransformMapsThePointsAndRebuilds) {
    SceneSpec spec;
    spec.zones = {{"Square", rect(0, 0, 100, 100)}};
    Ref<TEScene> scene = open("Room", spec);
    TEZone* zone = scene->zones()[0].get();
    // Doubles, then moves by (10, 20): the corner (100, 100) goes to (210, 220).
    CGAffineTransform t{2, 0, 0, 2, 10, 20};
    zone->applyTransform(&t);
    EXPECT_EQ(zone->pathBounds(), CGRectMake(10, 20, 200, 200));
    EXPECT_FLOAT_EQ(zone->points()[2]->x(), 210);
    // This point lies outside the original square, so it is a hit only if the path was rebuilt
    // from the mapped points.
    EXPECT_TRUE(zone->containsPoint({150, 150}));
    zone->applyTransform(nullptr);
    EXPECT_EQ(zone->pathBounds(), CGRectMake(10, 20, 200, 200)) << "no transform keeps the points";

    // A flag set later keeps the polygon until the next build.
    zone->setScript(true);
    EXPECT_TRUE(zone->containsPoint({150, 150}));
    // Without a transform the call still rebuilds, and now the script flag leaves the zone with no
    // path to hit.
    zone->applyTransform(nullptr);
    EXPECT_FALSE(zone->containsPoint({150, 150}));
    release(scene);
}

// The linked layer's parallax: code 5 adds the layer's y, every other code
// but 1 subtracts its x; code 1 and a missing layer change nothing.
TEST_F(ZoneGeometry, LinkedLayerParallax) {
    SceneSpec spec;
    spec.camera->size = {960, 320};
    spec.layers = {{"Back", 2, {-30, 7}}, {"Fog", 5, {3, 20}}, {"Flat", 1, {100, 100}}, {"Far", 3, {-30, 7}}};
    spec.zones = {{"Poster", rect(400, 100, 50, 50), {{"Look", {}}}, "Back"},
                  {"Sign", rect(0, 80, 100, 20), {{"Look", {}}}, "Fog"},
                  {"Lamp", rect(700, 100, 50, 50), {{"Look", {}}}, "Flat"},
                  {"Ghost", rect(800, 100, 50, 50), {{"Look", {}}}, "Missing"},
                  {"Crate", rect(400, 200, 50, 50), {{"Look", {}}}, "Far"}};
    Ref<TEScene> scene = open("Room", spec);
    const auto& z = scene->zones();
    struct Case {
        size_t zone;
        CGPoint p;
        bool inside;
    };
    // "Crate" repeats the shift of "Poster" under code 3: 380 - (-30) = 410, inside 400 to 450.
    // "Lamp" would be missed if its layer's 100 were subtracted from 720.
    for (const Case& c : {Case{0, {380, 120}, true},  // tested at (410, 120)
                          Case{0, {440, 120}, false},
                          Case{1, {50, 70}, true},  // tested at (50, 90)
                          Case{1, {50, 90}, false},
                          Case{2, {720, 120}, true},
                          Case{3, {820, 120}, true},
                          Case{4, {380, 220}, true}})
        EXPECT_EQ(z[c.zone]->containsPoint(c.p), c.inside) << z[c.zone]->ident() << " " << c.p.x << "," << c.p.y;
    release(scene);
}

TEST_F(ZoneGeometry, ExitHotspotPlacesAndHits) {
    SceneSpec spec;
    spec.camera->size = {960, 320};
    spec.layers = {{"Back", 2, {-30, 7}}};
    spec.exits = {{"Door", {0.5f, 0.25f}}, {"Gate", {0.5f, 0.25f}}, {"Hatch", {0.5f, 0.25f}}, {"Arch", {0.1f, 0.5f}}};
    // "Gate": linked through "Back"; "Hatch": its first zone has no layer, the
    // second one would; "Arch": its layer is missing.
    spec.zones = {{"Gate", rect(0, 0, 1, 1), {{"Go", {}}}, "Back", "Gate"},
                  {"Hatch1", rect(0, 0, 1, 1), {{"Go", {}}}, std::nullopt, "Hatch"},
                  {"Hatch2", rect(0, 0, 1, 1), {{"Go", {}}}, "Back", "Hatch"},
                  {"Arch", rect(0, 0, 1, 1), {{"Go", {}}}, "Missing", "Arch"}};
    Ref<TEScene> scene = open("Room", spec);
    const auto& e = scene->exitHotspots();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->offset(), (CGPoint{0, 0}));
    // The spec gives the place as fractions of the camera size: 0.5 * 960 = 480 and 0.25 * 320 =
    // 80. A linked layer's offset is then added, which puts "Gate" at (450, 87).
    EXPECT_EQ(e[0]->positionInScene(), (CGPoint{480, 80}));
    EXPECT_FLOAT_EQ(e[0]->radiusInScene(), 42.5f);
    EXPECT_EQ(e[1]->offset(), (CGPoint{-30, 7}));
    EXPECT_EQ(e[1]->positionInScene(), (CGPoint{450, 87}));
    EXPECT_EQ(e[2]->offset(), (CGPoint{0, 0})) << "the first linking zone decides";
    EXPECT_EQ(e[3]->positionInScene(), (CGPoint{96, 160}));

    struct Case {
        float distance;
        bool extended;
        bool inside;
    };
    // The distances bracket the reach from both sides: 1.5 * 42.5 = 63.75 normally and 3 * 42.5 =
    // 127.5 when extended. The directions have length 1, the slanted one included, so a square hit
    // area would fail.
    for (const Case& c : {Case{63, false, true}, Case{64, false, false}, Case{127, true, true}, Case{128, true, false}})
        for (CGPoint dir : {CGPoint{1, 0}, CGPoint{0, -1}, CGPoint{-0.6f, 0.8f}})
            EXPECT_EQ(e[0]->containsPoint({480 + dir.x * c.distance, 80 + dir.y * c.distance}, c.extended), c.inside)
                << c.distance << (c.extended ? " extended" : "");
    release(scene);
}

TEST_F(ZoneGeometry, ExitHotspotRadiusFollowsTheCameraScale) {
    SceneSpec spec;
    spec.camera = zoomedOutCamera();
    spec.exits = {{"Door", {0.5f, 0.5f}}};
    Ref<TEScene> scene = open("Room", spec);
    const TEExitHotspot* e = scene->exitHotspots()[0].get();
    EXPECT_FLOAT_EQ(e->radiusInScene(), 42.5f * 0.55f);
    EXPECT_EQ(e->positionInScene(), (CGPoint{400, 300}));
    // The reach shrinks with the radius: 42.5 * 0.55 = 23.375, and 1.5 times that is about 35.06,
    // between the two distances tried.
    EXPECT_TRUE(e->containsPoint({400 + 35, 300}, false));
    EXPECT_FALSE(e->containsPoint({400 + 36, 300}, false));
    release(scene);
}

}  // namespace
