// The real program on the demo content, headless: the crowbar in the yard,
// taken, drawn in front of the yard while it waits, then used on the shed
// and the car by a shake of the device.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

TEST(HeadlessCrowbar, TheYardsCrowbarIsTakenAndAShakeForcesTheShed) {
    TempDir dir;
    dir.write("docs/gameState0", hallwayWithTheYardOpen());
    const std::string text = "skip-intro\n"
                             "menu-option MainMenuContinue\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "drag 460 160 0 160 0.3  # the yard door is on the right\n"
                             "settle\n"
                             "act YardDoor\n"
                             "talk                 # the guard's warning\n"
                             "settle\n"
                             "expect-scene VuzirerOutside\n"
                             "act Crowbar 2        # Take\n"
                             "settle\n"
                             "expect ItemCrowbar 1\n"
                             "act Shed 2           # Force\n"
                             "idle 0.5\n"
                             "expect shedopen 0    # the crowbar waits for the shake\n"
                             "dump crowbar\n"
                             "shake\n"
                             "settle\n"
                             "expect shedopen 1\n"
                             "act Car 2            # Force\n"
                             "idle 0.5\n"
                             "shake\n"
                             "settle\n"
                             "expect carforced 1\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    // The device lies still: the crowbar fully raised, in front of the yard
    // at the lower left, and the back button in the corner.
    const Png shot = readPng(dir.file("dumps/crowbar.png"));
    ASSERT_TRUE(shot.ok);
    auto reddish = [&](int x, int y) {
        const uint32_t c = shot.rgb(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r > 110 && g < 90 && b < 90;
    };
    EXPECT_TRUE(reddish(172, 260)) << std::hex << shot.rgb(172, 260);
    EXPECT_FALSE(reddish(240, 300));
    EXPECT_FALSE(reddish(320, 100));
}
