// The real program on the demo content, headless: a game saved in the yard
// as the guard catches the player ends there once it is continued and the
// player goes along, with the title over black, and the last tap leads back
// to the main menu.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kCaughtInTheYard = savedGamePlist({.scene = "VuzirerOutside",
                                                     .previousScene = "Hallway",
                                                     .variables = {{"guardcaught", "1"},
                                                                   {"guardwarned", "1"},
                                                                   {"yardremarked", "1"},
                                                                   {"yardvisited", "1"}},
                                                     .inventoryItemOrder = std::vector<std::string>{}});

bool black(const Png& png, int x, int y) { return png.rgb(x, y) == 0; }

}  // namespace

TEST(GameOverProgram, ACaughtGameContinuedShowsTheTitleThenTheMainMenu) {
    TempDir dir;
    dir.write("docs/gameState0", kCaughtInTheYard);
    // Continue in the main menu: the guard holds the player, who goes along;
    // a tap once the title is shown.
    std::string out;
    const int status = walkWithoutMovie(dir,
                                        "skip-intro\n"
                                        "menu-option MainMenuContinue\n"
                                        "talk\n"
                                        "settle\n"
                                        "act Guard\n"
                                        "talk\n"
                                        "idle 2\n"
                                        "dump before\n"
                                        "idle 2.8\n"
                                        "dump title\n"
                                        "idle 2.5             # every letter in\n"
                                        "tap 240 160\n"
                                        "idle 5\n"
                                        "dump menu\n",
                                        &out);
    ASSERT_EQ(status, 0) << out;
    const size_t yard = out.find("scene change: VuzirerOutside");
    ASSERT_NE(yard, std::string::npos) << out;
    EXPECT_NE(out.find("scene change: MainMenuStreet", yard), std::string::npos) << "back to the main menu\n" << out;

    // Before the letters: the whole screen under the black layer.
    const Png before = readPng(dir.file("dumps/before.png"));
    ASSERT_TRUE(before.ok);
    EXPECT_TRUE(black(before, 8, 8));
    EXPECT_TRUE(black(before, 240, 161));
    // The title: white letters on the row through the centre, black around.
    const Png title = readPng(dir.file("dumps/title.png"));
    ASSERT_TRUE(title.ok);
    EXPECT_TRUE(black(title, 8, 8));
    EXPECT_TRUE(black(title, 240, 40));
    EXPECT_TRUE(black(title, 240, 300));
    int lit = 0;
    for (int x = 100; x < 380; ++x)
        for (int y = 145; y < 178; ++y) lit += (title.rgb(x, y) & 0xFF) > 200;
    EXPECT_GT(lit, 100) << "letters on the title row";
    // The main menu street at rest.
    const Png menu = readPng(dir.file("dumps/menu.png"));
    ASSERT_TRUE(menu.ok);
    EXPECT_TRUE(showsStreetAtRest(menu)) << std::hex << menu.rgb(200, kStreetCarY);
}
