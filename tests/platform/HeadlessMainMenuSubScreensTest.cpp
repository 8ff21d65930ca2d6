// The real program on the demo content, headless: the main menu's load menu
// into a game saved in slot 1, the more-games page and back, and the credits
// rolled by hand to their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& name, const std::string& text, std::string* out) {
    dir.write(name + ".txt", text);
    return runProgram("--headless --walk " + dir.file(name + ".txt") + " --documents " + dir.file("docs") +
                          " --dump-dir " + dir.file("dumps"),
                      out, "LANGUAGE=en");
}

Png dump(TempDir& dir, const std::string& name) { return readPng(dir.file("dumps/" + name + ".png")); }

bool near(uint32_t c, uint32_t want, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Points of a rectangle whose weakest channel is above `level`: text.
int whitish(const Png& png, int x0, int y0, int x1, int y1, unsigned level = 150) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = png.rgb(x, y);
            n += std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) > level;
        }
    return n;
}

}  // namespace

// Slot 1 holds a game in the office with a variable of its own; Load, the
// slot, yes: the zoom and that game, with its variables.
TEST(HeadlessMainMenuSubScreens, LoadTakesTheGameOfTheChosenSlot) {
    TempDir dir;
    dir.write("docs/gameState1",
              savedGamePlist({.scene = "Room0907Day", .previousScene = "MainMenuStreet",
                              .variables = {{"askedkey", "1"}, {"ItemVuzirerCard", "1"}}}));
    dir.write("docs/gameState1Info",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>playtime</key><real>754</real><key>date</key><date>2026-12-24T20:00:00Z</date>"
              "</dict></plist>\n");
    std::string out;
    ASSERT_EQ(walk(dir, "load",
                   "skip-intro\n"
                   "menu-option MainMenuLoad\n"
                   "idle 3               # the list leaves, the blur, then the slots fade in\n"
                   "dump loadmenu\n"
                   "tap-view 96\n"
                   "alert yes\n"
                   "talk                 # the office's first-visit remark\n"
                   "settle\n"
                   "expect-scene Room0907Day\n"
                   "expect askedkey 1\n",
                   &out),
              0)
        << out;
    const Png menu = dump(dir, "loadmenu");
    ASSERT_TRUE(menu.ok);
    EXPECT_EQ(out.find("Could not find file"), std::string::npos) << out;
    // Slot 1 has no picture and slots 2 to 6 are empty: each shows the
    // empty-slot art, its dark rim and light inner line, slot 1 in the upper
    // row, slot 6 in the lower.
    for (const auto& [x, top] : {std::pair{100, 80}, std::pair{380, 180}}) {
        EXPECT_TRUE(near(menu.rgb(x, top + 3), 0x292829, 12)) << std::hex << menu.rgb(x, top + 3);
        EXPECT_TRUE(near(menu.rgb(x, top + 6), 0x6B717B, 12)) << std::hex << menu.rgb(x, top + 6);
    }
    // Under slot 6 its "Empty" text, none between the slots.
    EXPECT_GT(whitish(menu, 360, 234, 400, 248), 20);
    EXPECT_EQ(whitish(menu, 150, 234, 190, 248), 0);
    // Under slot 1 its date and play time.
    EXPECT_GT(whitish(menu, 60, 134, 140, 166), 40);
}

// Extras: More games and back; Credits, each part dragged up to its end and
// let go, then the root list again.
TEST(HeadlessMainMenuSubScreens, MoreGamesAndBackThenTheCreditsDraggedToTheirEnd) {
    TempDir dir;
    std::string drags;
    for (int part = 0; part < 5; ++part) drags += "drag 240 300 240 10 0.3\n";
    std::string out;
    ASSERT_EQ(walk(dir, "extras",
                   "skip-intro\n"
                   "menu-option MainMenuExtras\n"
                   "menu-option MainMenuMoreGames\n"
                   "idle 3\n"
                   "dump moregames\n"
                   "tap-view 106          # the back button\n"
                   "menu-option MainMenuExtras\n"
                   "menu-option MainMenuCredits\n"
                   "idle 8\n"
                   "dump credits\n" +
                       drags +
                       "menu-option MainMenuExtras\n",
                   &out),
              0)
        << out;
    EXPECT_TRUE(dump(dir, "moregames").ok);
    // The page's picture: the first game's blue cover, the second's sun.
    const Png page = dump(dir, "moregames");
    EXPECT_TRUE(near(page.rgb(60, 40), 0x3C5AA0, 16)) << std::hex << page.rgb(60, 40);
    EXPECT_TRUE(near(page.rgb(76, 117), 0xFAC850, 16)) << std::hex << page.rgb(76, 117);
    // The first part's lines in the window over the street, none above it.
    const Png credits = dump(dir, "credits");
    ASSERT_TRUE(credits.ok);
    // (white at 0.4 over the dark street)
    EXPECT_GT(whitish(credits, 0, 60, 300, 180, 100), 100);
    EXPECT_EQ(whitish(credits, 130, 0, 300, 10, 100), 0);
}

// New over a game in progress asks first; yes starts a new game in the office.
TEST(HeadlessMainMenuSubScreens, NewOverAGameInProgressAsksThenStartsAfresh) {
    TempDir dir;
    dir.write("docs/gameState0",
              savedGamePlist({.scene = "Hallway", .previousScene = "Room0907Day", .variables = {{"askedkey", "1"}}}));
    std::string out;
    ASSERT_EQ(walk(dir, "new",
                   "skip-intro\n"
                   "menu-option MainMenuNew\n"
                   "alert yes\n"
                   "talk                 # the office's first-visit remark, after the movie\n"
                   "settle\n"
                   "expect-scene Room0907Day\n"
                   "expect ItemVuzirerCard 1\n",
                   &out),
              0)
        << out;
    EXPECT_EQ(out.find("scene change: Hallway"), std::string::npos) << out;
}
