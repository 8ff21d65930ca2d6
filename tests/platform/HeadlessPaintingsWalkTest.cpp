// The real program on the demo content, headless: a game saved in the rack of
// paintings, continued from the main menu; the front edge pushed up, the
// front painting tapped, its comment and the guard's line played, and the
// game moved on to the yard.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

TEST(HeadlessPaintingsWalk, TheFrontPaintingShownBringsTheGuardAndTheYard) {
    TempDir dir;
    dir.write("docs/gameState0", savedGamePlist({.scene = "VuzirerPaintings",
                                                 .previousScene = "VuzirerCrates",
                                                 .variables = {{"vuzirerpaintingscoverunscrewed", "1"},
                                                               {"ItemScrewdriver", "1"}},
                                                 .inventoryItemOrder = std::vector<std::string>{"Screwdriver"}}));
    // Screen points from the top-left: edge 0 lies 266 to 288 down; once all
    // edges are up, the front painting shows between 160 and 266.
    const std::string text =
        "skip-intro\n"
        "menu-option MainMenuContinue\n"
        "settle\n"
        "expect-scene VuzirerPaintings\n"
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
    EXPECT_NE(out.find("scene change: VuzirerOutside"), std::string::npos) << out;
    const Png open = readPng(dir.file("dumps/rack-open.png"));
    ASSERT_TRUE(open.ok);
    // The rack open (the walk has named its scene): an open painting's
    // picture, undimmed, in the middle of the screen.
    const uint32_t colours[5] = {0xC82828, 0x28A03C, 0x2850D2, 0xDCB41E, 0x9632B4};
    const uint32_t middle = open.rgb(240, 180);
    bool painting = false;
    for (uint32_t c : colours) {
        bool close = true;
        for (int shift : {16, 8, 0})
            close = close && std::abs(static_cast<int>((middle >> shift) & 0xFF) - static_cast<int>((c >> shift) & 0xFF)) <= 12;
        painting = painting || close;
    }
    EXPECT_TRUE(painting) << std::hex << middle;
}
