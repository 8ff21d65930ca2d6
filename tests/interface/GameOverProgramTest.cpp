// The real program on the demo content, headless: a game saved in the yard
// after the guard has caught the player ends there once it is continued,
// with the title over black, and the last tap leads back to the main menu.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/MainMenuScript.h"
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
    // Continue in the main menu; a tap once the title is shown.
    const MainMenuScript continued = main_menu_script::continueWithoutSettings();
    const int d = continued.actionFrame - kScriptChoiceFrame;
    dir.write("script.txt", continued.then("460 down 1 240 160\n461 up 1 240 160\n"));
    auto at = [d](int frame) { return std::to_string(frame + d); };
    std::string out;
    const int status = runProgram("--headless --frames " + at(620) + " --dump-frames " + at(300) + "," + at(440) + "," +
                                      at(610) + " --dump-dir " + dir.file("dump") + " --documents " +
                                      dir.file("docs") + " --script " + dir.file("script.txt"),
                                  &out);
    ASSERT_EQ(status, 0) << out;
    const size_t yard = out.find("scene change: VuzirerOutside");
    ASSERT_NE(yard, std::string::npos) << out;
    EXPECT_NE(out.find("scene change: MainMenuStreet", yard), std::string::npos) << "back to the main menu\n" << out;

    // Before the letters: the whole screen under the black layer.
    const Png before = readPng(dir.file("dump/" + dumpedFrameName(300 + d)));
    ASSERT_TRUE(before.ok);
    EXPECT_TRUE(black(before, 8, 8));
    EXPECT_TRUE(black(before, 240, 161));
    // The title: white letters on the row through the centre, black around.
    const Png title = readPng(dir.file("dump/" + dumpedFrameName(440 + d)));
    ASSERT_TRUE(title.ok);
    EXPECT_TRUE(black(title, 8, 8));
    EXPECT_TRUE(black(title, 240, 40));
    EXPECT_TRUE(black(title, 240, 300));
    int lit = 0;
    for (int x = 100; x < 380; ++x)
        for (int y = 145; y < 178; ++y) lit += (title.rgb(x, y) & 0xFF) > 200;
    EXPECT_GT(lit, 100) << "letters on the title row";
    // The main menu street at rest.
    const Png menu = readPng(dir.file("dump/" + dumpedFrameName(610 + d)));
    ASSERT_TRUE(menu.ok);
    EXPECT_TRUE(showsStreetAtRest(menu)) << std::hex << menu.rgb(200, kStreetCarY);
}
