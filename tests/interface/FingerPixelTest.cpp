// The finger cursor's glass and popup as the whole frame draws them on the
// offscreen context, with the demo's interface art: the lens showing the
// piece of the office under the finger inside the glass art, the zone's name
// above it, and the popup's four labelled boxes opening to the right, or to
// the left by the right edge. Each checked frame is also written as a PNG
// (build folder, test-dumps/) for a look by eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DemoScreenRig.h"
#include "RunnerRig.h"
#include "interface/InterfaceFinger.h"
#include "scene/TEScene.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using screen_test::distance;
constexpr float kPi = 3.14159265f;

// Where a rectangle of the frame (drawing space, x0 <= x < x1, y0 <= y < y1)
// holds text ink: near-white pixels.
struct Ink {
    int count = 0, minX = 480, maxX = -1, minY = 320, maxY = -1;
};
Ink inkIn(const std::vector<uint8_t>& frame, float x0, float y0, float x1, float y1) {
    Ink ink;
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(320, static_cast<int>(y1)); ++y)
        for (int x = std::max(0, static_cast<int>(x0)); x < std::min(480, static_cast<int>(x1)); ++x) {
            const Colour c = at(frame, static_cast<float>(x), static_cast<float>(y));
            if (std::min({c.r, c.g, c.b}) < 200) continue;
            ++ink.count;
            ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
        }
    return ink;
}

class FingerPixelTest : public screen_test::DemoScreenRig<screen_test::CursorFactory> {
protected:
    void ready() override { ASSERT_TRUE(finger() && finger()->fingerNode() && finger()->fingerPopupNode()); }
};

// The office's desk held: the glass goes 70 points above the finger, its
// lens shows the office as it lies round the finger (not round the glass),
// the rings cover the lens's rim and the side boxes sit 23 points out; the
// art draws nothing beyond the gear's reach (no seam of the atlas art beside
// it); the zone's name is centred 50 points above the glass.
TEST_F(FingerPixelTest, TheLensShowsThePieceUnderTheFingerInsideTheGlassArtWithTheZoneName) {
    flow().setVariable("officeremarked", 1);
    show("Room0907Day");
    TEScene* office = flow().scene();
    ASSERT_TRUE(office);
    office->translateTo({400, 185});
    frames(10);
    const CGPoint touch{240, 130};
    ASSERT_EQ(office->zoneNameUnderLocation(touch), "BUREAU");
    const std::vector<uint8_t> before = frame();
    Ref<Touch> t = down(touch);
    for (int i = 0; i < 30 && !finger()->renderMagGlass(); ++i) frame();
    ASSERT_TRUE(finger()->renderMagGlass());
    frames(2);
    const std::vector<uint8_t> held = frame();
    dump(held, "finger-lens");
    const CGPoint g{240, 200};
    ASSERT_EQ(finger()->renderMagGlassLocation(), g);

    // The lens: a grid over its disc, leaving out the glass's shine (up and
    // left of the centre) and the caption's band.
    int samples = 0, telling = 0;
    for (int dx = -54; dx <= 54; dx += 6)
        for (int dy = -54; dy <= 54; dy += 6) {
            if (dx * dx + dy * dy > 56 * 56 || std::hypot(dx + 25, dy - 25) < 20 || (dy >= 38 && dy <= 62)) continue;
            SCOPED_TRACE(testing::Message() << "lens at " << dx << ", " << dy);
            ++samples;
            const Colour under = at(before, touch.x + dx, touch.y + dy);
            EXPECT_LE(distance(at(held, g.x + dx, g.y + dy), under), 12) << under;
            if (distance(at(before, g.x + dx, g.y + dy), under) > 40) ++telling;
        }
    EXPECT_GT(telling, samples / 2) << "the office round the finger differs from that round the glass";

    // The rings hide the office round the lens's rim (where the office is
    // itself dark grey, they may look alike).
    int hidden = 0;
    for (int a = 0; a < 360; a += 5) {
        const float r = 68, x = g.x + r * std::cos(a * kPi / 180), y = g.y + r * std::sin(a * kPi / 180);
        if (distance(at(held, x, y), at(before, x, y)) > 20) ++hidden;
    }
    EXPECT_GE(hidden, 60) << "of 72";
    // The side boxes, 24 points wide: their rims at 82 and 59 points left of
    // the centre and 58 and 81 right of it, their grey faces between.
    const Colour boxRim{150, 154, 160};
    for (float dx : {-82.0f, -60.0f, 58.0f, 80.0f})
        for (float dy : {-10.0f, 0.0f, 10.0f}) {
            EXPECT_LE(distance(at(held, g.x + dx, g.y + dy), boxRim), 24) << "box rim at " << dx << ", " << dy;
            EXPECT_LE(distance(at(held, g.x + dx + 1, g.y + dy), boxRim), 24) << "box rim at " << dx + 1;
        }
    for (float dx : {-70.0f, 70.0f}) {
        const Colour face = at(held, g.x + dx, g.y);
        EXPECT_LT(std::abs(face.r - face.b), 16) << face;
        EXPECT_GT(distance(face, boxRim), 80) << face;
    }
    // Beyond the gear the office shows untouched.
    int changed = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x)
            if (std::hypot(x + 0.5f - g.x, y + 0.5f - g.y) > 86 && distance(at(held, x, y), at(before, x, y)) > 3)
                ++changed;
    EXPECT_EQ(changed, 0);

    // The caption: white ink centred on the glass, 50 points above it.
    TEString* caption = string(InterfaceFinger::kCaptionStringIdent);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->string(), "BUREAU");
    const Ink ink = inkIn(held, g.x - 70, g.y + 38, g.x + 70, g.y + 64);
    ASSERT_GT(ink.count, 40);
    EXPECT_NEAR((ink.minX + ink.maxX + 1) / 2.0, g.x, 2);
    EXPECT_NEAR(ink.maxX + 1 - ink.minX, caption->actualStringSize().width, 4);
    EXPECT_NEAR((ink.minY + ink.maxY + 1) / 2.0, g.y + 50, 3);
    EXPECT_EQ(inkIn(before, g.x - 70, g.y + 38, g.x + 70, g.y + 64).count, 0);
    up(t);
}

// Four choices with labels of four lengths: beside the glass at x 100 the
// boxes open to the right with their labels right-aligned inside them; by
// the right edge (the glass tilted to x 412) the same popup opens to the
// left with its labels left-aligned.
TEST_F(FingerPixelTest, FourLabelledBoxesOpenToTheRightAndMirroredByTheRightEdge) {
    runner_test::Scene room;
    room.camera.size = {960, 320};
    runner_test::Zone wall;
    wall.ident = "Wall";
    wall.points = {{0, 0}, {960, 0}, {960, 320}, {0, 320}};
    const std::vector<std::string> verbs = {"GO", "READ", "LISTEN", "EXAMINE"};
    PlistDict texts;
    texts.set("Wall_ZoneName", std::string("Wall"));
    for (const std::string& verb : verbs) {
        wall.actions.push_back({verb});
        texts.set("Wall_" + verb + "_ActionVerb", verb);
    }
    room.zones = {wall};
    bundle.write("Room.dat", scene_test::gameDataFile(runner_test::sceneArchive(room)));
    bundle.write("Room-French.dat", scene_test::gameDataFile(Data(*PlistValue(std::move(texts)).toBinary())));
    show("Room");

    struct Case {
        CGPoint touch;
        CGPoint glass;
        bool flipped;
        const char* dumpName;
    };
    const Case cases[] = {{{100, 130}, {100, 200}, false, "finger-popup"},
                          {{440, 130}, {412, 194}, true, "finger-popup-mirrored"}};
    const Colour boxRim{150, 154, 160};
    const float labelShift[4] = {0, 16, 16, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dumpName);
        up(down(c.touch));
        ASSERT_TRUE(finger()->renderFingerPopup());
        frames(45);  // every box grown, every label faded in
        const std::vector<uint8_t> f = frame();
        dump(f, c.dumpName);
        const CGPoint g = c.glass;
        ASSERT_EQ(finger()->renderMagGlassLocation(), g);
        // x of a point `out` points from the glass on the open side.
        auto side = [&](float out) { return c.flipped ? g.x - out : g.x + out; };
        const Colour background = at(f, c.flipped ? 470 : 10, 300);
        for (unsigned i = 1; i <= 4; ++i) {
            SCOPED_TRACE(i);
            const float top = g.y + 66 - 34.0f * static_cast<float>(i - 1), middle = top - 15;
            // The open end's rim two points wide, 198 to 200 points out (so that a
            // glass at the flip line keeps its boxes on screen), the
            // dark face inside it and nothing beyond.
            EXPECT_LE(distance(at(f, side(198.5f), middle), boxRim), 24);
            EXPECT_LE(distance(at(f, side(199.5f), middle), boxRim), 24);
            EXPECT_LE(distance(at(f, side(202.5f), middle), background), 6);
            EXPECT_LE(distance(at(f, side(150.5f), top - 0.5f), boxRim), 24) << "the top rim";
            EXPECT_LE(distance(at(f, side(150.5f), top - 29.5f), boxRim), 24) << "the bottom rim";
            EXPECT_LE(distance(at(f, side(150.5f), top + 2.5f), background), 6) << "above";
            const Colour face = at(f, side(150.5f), top - 25.5f);  // below the label
            EXPECT_LT(face.r + face.g + face.b, 200) << face;

            // The label, white, right-aligned at 178 + d points out (left-aligned, mirrored).
            TEString* label = string(InterfaceFinger::kLabelStringIdent + static_cast<int>(i) - 1);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->string(), verbs[i - 1]);
            EXPECT_EQ(label->anchor(), c.flipped ? 4 : 5);
            const float end = side(178 + labelShift[i - 1]);
            EXPECT_EQ(label->position().x, end);
            const Ink ink = inkIn(f, std::min(side(62), side(196)), top - 28, std::max(side(62), side(196)), top - 2);
            ASSERT_GT(ink.count, 20);
            if (c.flipped) EXPECT_NEAR(ink.minX, end, 2);
            else EXPECT_NEAR(ink.maxX + 1, end, 2);
            EXPECT_NEAR(ink.maxX + 1 - ink.minX, label->actualStringSize().width, 4);
            EXPECT_NEAR((ink.minY + ink.maxY + 1) / 2.0, top - 13, 3);
        }
        up(down({c.flipped ? 20.0f : 460.0f, 10}));  // beside the choices: all of it goes
        frames(30);
        ASSERT_FALSE(finger()->renderMagGlass());
    }
}

}  // namespace
