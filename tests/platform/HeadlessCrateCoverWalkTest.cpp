// The real program on the demo content, headless: a game saved in the dark
// storeroom with the flashlight, continued from the main menu; the storeroom
// lit with the flashlight (its popup's choice lies by the menu's handle), the
// light dragged onto the screwdriver, which is taken, and the screwdriver used
// on the crate under the light; at the cover each of the twelve screws
// brought under the cross by a drag computed from the known camera and turned
// out with a circle round the arrow; then the rack of paintings, its front
// edge pushed up and the front painting tapped, which brings the guard and
// the yard. And a screw taken out, then the run ended: the game continued in
// a second run has it out. Without the screwdriver the lid is tried by hand:
// a screw dragged to the middle and tapped only brings a comment, then the
// storeroom.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The lid's painted head (a blue-grey) rather than its brown wood.
bool headAt(const Png& png, int x, int y) {
    const uint32_t c = png.rgb(x, y);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 90 && std::abs(r - g) < 20 && b >= r && b - r < 40;
}

// The screw layer's slot, a dark bar across its middle, at a screen point
// (top-left origin); the lid's own painted head there is light grey.
bool slotAt(const Png& png, int x, int y) {
    int dark = 0;
    for (int dx : {-6, -3, 0, 3, 6}) {
        const uint32_t c = png.rgb(x + dx, y);
        dark += ((c >> 16) & 0xFF) < 70 && ((c >> 8) & 0xFF) < 70 && (c & 0xFF) < 80;
    }
    return dark >= 4;
}

// A game saved in the dark storeroom, the flashlight held.
void saveInTheDarkStoreroom(TempDir& dir) {
    dir.write("docs/gameState0", savedGamePlist({.scene = "VuzirerCrates",
                                                 .previousScene = "VuzirerOutside",
                                                 .variables = {{"ItemFlashLight", "1"}},
                                                 .inventoryItemOrder = std::vector<std::string>{"FlashLight"}}));
}

// That game continued, and the light switched on round the middle of the screen.
constexpr const char* kLightUp = "skip-intro\n"
                                 "menu-option MainMenuContinue\n"
                                 "settle\n"
                                 "expect-scene VuzirerCrates\n"
                                 "open-inventory\n"
                                 "use-item FlashLight Darkness\n"
                                 "settle\n"
                                 "expect flashlightswitchedon 1\n";

}  // namespace

TEST(HeadlessCrateCoverWalk, StoreroomLitThenTwelveScrewsOutThenTheFrontPaintingBringsTheGuard) {
    TempDir dir;
    saveInTheDarkStoreroom(dir);
    const std::string text = std::string(kLightUp) +
                             "dump storeroom-lit\n"
                             // The light, round the middle of the screen, dragged onto the shelf.
                             "drag 240 160 380 130 0.5\n"
                             "settle\n"
                             "act Screwdriver\n"
                             "talk\n"
                             "settle\n"
                             "expect ItemScrewdriver 1\n"
                             // A drag outside the light pans the picture; the light stays over the crate.
                             "drag 460 290 60 290 1\n"
                             "settle\n"
                             "open-inventory\n"
                             "use-item Screwdriver Crate\n"
                             "settle\n"
                             "expect vuzirerpaintingscoverusingscrewdriver 1\n"
                             "expect-scene VuzirerPaintingsCover\n"
                             "dump cover-start\n" +
                             crateCoverScrews("dump cover-first-under\n", "dump cover-first-out\n") +
                             // The last one has faded out, and the camera has not gone back yet.
                             "idle 0.2\n"
                             "dump cover-done\n"
                             "settle\n"
                             "expect vuzirerpaintingscoverunscrewed 1\n"
                             "expect vuzirerpaintingscoverscrew9removed 1\n"
                             "expect-scene VuzirerPaintings\n"
                             // Edge 0 lies 266 to 288 down; pushed up it carries the others.
                             "slide 240 277 0 -180 0.5\n"
                             "idle 0.5\n"
                             "dump rack-open\n"
                             "tap 240 220\n"
                             "talk\n"
                             "talk\n"
                             "expect guardcaught 1\n"
                             "idle 3\n"
                             "expect-scene VuzirerOutside\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("scene change: VuzirerPaintings\n"), std::string::npos) << out;
    EXPECT_NE(out.find("scene change: VuzirerOutside"), std::string::npos) << out;

    const Png lit = readPng(dir.file("dumps/storeroom-lit.png")), start = readPng(dir.file("dumps/cover-start.png")),
              firstUnder = readPng(dir.file("dumps/cover-first-under.png")),
              firstOut = readPng(dir.file("dumps/cover-first-out.png")), done = readPng(dir.file("dumps/cover-done.png")),
              rack = readPng(dir.file("dumps/rack-open.png"));
    ASSERT_TRUE(lit.ok && start.ok && firstUnder.ok && firstOut.ok && done.ok && rack.ok);
    // The light round the middle of the screen, the dark beyond it.
    EXPECT_GT(brightness(lit.rgb(240, 100)), brightness(lit.rgb(20, 40)) + 150)
        << std::hex << lit.rgb(240, 100) << " " << lit.rgb(20, 40);
    // No screw under the cross at the start; the first drag brings screw 10
    // there, and once out only the lid's painted head shows.
    EXPECT_FALSE(slotAt(start, 240, 160)) << std::hex << start.rgb(240, 160);
    EXPECT_TRUE(slotAt(firstUnder, 240, 160)) << std::hex << firstUnder.rgb(240, 160);
    EXPECT_FALSE(slotAt(firstOut, 240, 160)) << std::hex << firstOut.rgb(240, 160);
    EXPECT_TRUE(headAt(firstOut, 240, 160)) << std::hex << firstOut.rgb(240, 160);
    // The last one, screw 9, gone from under the middle of the screen too.
    EXPECT_FALSE(slotAt(done, 240, 160)) << std::hex << done.rgb(240, 160);
    EXPECT_TRUE(headAt(done, 240, 160)) << std::hex << done.rgb(240, 160);

    // The rack open (the walk has named its scene): the front painting's
    // picture, undimmed, in the middle of the screen.
    EXPECT_TRUE(rgbNear(rack.rgb(240, 180), 150, 50, 180, 12)) << std::hex << rack.rgb(240, 180);
}

// Each screw but the last saves the game as it comes out: a run that ends
// with one screw out, and nothing else saved, is continued with it out.
TEST(HeadlessCrateCoverWalk, AScrewTakenOutStaysOutWhenTheGameIsContinued) {
    TempDir dir;
    dir.write("docs/gameState0",
              savedGamePlist({.scene = "VuzirerPaintingsCover",
                              .previousScene = "VuzirerCrates",
                              .variables = {{"ItemScrewdriver", "1"},
                                            {"flashlightswitchedon", "1"},
                                            {"vuzirerpaintingscoverusingscrewdriver", "1"}},
                              .inventoryItemOrder = std::vector<std::string>{"Screwdriver"}}));
    const std::string intoTheCover = "skip-intro\n"
                                     "menu-option MainMenuContinue\n"
                                     "settle\n"
                                     "expect-scene VuzirerPaintingsCover\n";
    // Screw 10 brought under the cross from the cover's starting view.
    using namespace demo_walks;
    const std::string underTheCross =
        slideThroughTheMiddle(kCoverStartX - kCoverScrews[9][0], kCoverScrews[9][1] - kCoverStartY) + "settle\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir,
                               intoTheCover + underTheCross +
                                   "circle 240 160 60 -2880 1.6\n"
                                   "settle\n"
                                   "expect vuzirerpaintingscoverscrew10removed 1\n",
                               &out),
              0)
        << out;
    ASSERT_EQ(walkWithoutMovie(dir,
                               intoTheCover +
                                   "expect vuzirerpaintingscoverscrew10removed 1\n"
                                   "expect vuzirerpaintingscoverscrew11removed 0\n" +
                                   underTheCross + "dump continued\n",
                               &out),
              0)
        << out;
    // Nothing under the cross to snap onto, so the drag leaves the picture
    // near, not at, the place: there the lid's painted head shows, no screw.
    const Png continued = readPng(dir.file("dumps/continued.png"));
    ASSERT_TRUE(continued.ok);
    int n = 0, sx = 0, sy = 0;
    for (int y = 130; y <= 190; ++y)
        for (int x = 210; x <= 270; ++x)
            if (headAt(continued, x, y)) {
                ++n;
                sx += x;
                sy += y;
            }
    ASSERT_GT(n, 50) << "no painted head within 30 of the middle";
    EXPECT_FALSE(slotAt(continued, sx / n, sy / n)) << sx / n << ", " << sy / n;
}

TEST(HeadlessCrateCoverWalk, WithoutTheScrewdriverTheLidIsTriedByHandAndAScrewOnlyBringsAComment) {
    TempDir dir;
    saveInTheDarkStoreroom(dir);
    const std::string text = std::string(kLightUp) +
                             "drag 460 290 60 290 1  # the crate under the light\n"
                             "settle\n"
                             "act Crate 2          # Open, by hand\n"
                             "settle\n"
                             "expect-scene VuzirerPaintingsCover\n"
                             "expect vuzirerpaintingscoverusingscrewdriver 0\n" +
                             // The lid can be looked over: screw 10 dragged to the middle.
                             slideThroughTheMiddle(demo_walks::kCoverStartX - demo_walks::kCoverScrews[9][0],
                                                   demo_walks::kCoverScrews[9][1] - demo_walks::kCoverStartY) +
                             "settle\n"
                             "dump by-hand\n"
                             "tap 240 160          # the screw\n"
                             "talk                 # a screwdriver is needed\n"
                             "settle\n"
                             "expect-scene VuzirerCrates\n"
                             "expect vuzirerpaintingscoverscrew10removed 0\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    const Png byHand = readPng(dir.file("dumps/by-hand.png"));
    ASSERT_TRUE(byHand.ok);
    // The screw came near the middle of the screen by the drag (no camera
    // snaps onto it here), with no cross pulsing over it.
    bool slot = false;
    for (int y = 145; y <= 175 && !slot; ++y)
        for (int x = 225; x <= 255 && !slot; ++x) slot = slotAt(byHand, x, y);
    EXPECT_TRUE(slot);
    // The cross's upper arm would be red and white here; the lid's wood shows.
    const uint32_t arm = byHand.rgb(240, 136);
    EXPECT_LT(static_cast<int>((arm >> 16) & 0xFF) - static_cast<int>((arm >> 8) & 0xFF), 50) << std::hex << arm;
    EXPECT_LT(brightness(arm), 350) << std::hex << arm;
}
