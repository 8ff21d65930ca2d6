// The real program on the demo content, headless: the language page of the
// first start and from the extras list, the main menu's load menu into a game
// saved in slot 1, the more-games page and back, and the credits rolled by
// hand to their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& name, const std::string& text, std::string* out,
         const std::string& docs = "docs") {
    dir.write(name + ".txt", text);
    return runProgram("--headless --walk " + dir.file(name + ".txt") + " --documents " + dir.file(docs) +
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

// The bytes of a file; empty when it cannot be read.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The saved settings name this locale and no other of the demo's two.
bool settingsHold(TempDir& dir, const std::string& docs, const std::string& locale) {
    const std::string bytes = fileBytes(dir.file(docs + "/settings"));
    const std::string other = locale == "English" ? "French" : "English";
    return bytes.find(locale) != std::string::npos && bytes.find(other) == std::string::npos;
}

// Points of a rectangle far from black: the flags' colours.
int coloured(const Png& png, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = png.rgb(x, y);
            n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 150;
        }
    return n;
}

}  // namespace

// From empty Documents the language page asks first, on black: the demo's two
// languages are English (view 114, the bundle's first) and French (115). The
// flag tapped decides the notice's language and is saved; a run that taps the
// other flag shows another notice.
TEST(HeadlessMainMenuSubScreens, TheFirstStartAsksTheLanguageAndTheNoticeSpeaksIt) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir, "english",
                   "expect-scene MainMenuStreet\n"
                   "idle 1.5             # the street's scene change, then the page\n"
                   "dump flags\n"
                   "tap-view 114         # English\n"
                   "idle 3.2             # the page fades to black, the notice fades in\n"
                   "dump notice\n"
                   "skip-intro\n"
                   "expect-file settings\n",
                   &out),
              0)
        << out;
    EXPECT_TRUE(settingsHold(dir, "docs", "English"));
    const Png flags = dump(dir, "flags");
    ASSERT_TRUE(flags.ok);
    // The English flag about x 190, its red cross in the middle; the French
    // about 290, blue, white and red from the left; black around them.
    EXPECT_TRUE(near(flags.rgb(190, 160), 0xCE1124, 24)) << std::hex << flags.rgb(190, 160);
    EXPECT_TRUE(near(flags.rgb(170, 150), 0xFAFAFA, 24)) << std::hex << flags.rgb(170, 150);
    EXPECT_TRUE(near(flags.rgb(266, 160), 0x0055A4, 24)) << std::hex << flags.rgb(266, 160);
    EXPECT_TRUE(near(flags.rgb(290, 160), 0xFAFAFA, 24)) << std::hex << flags.rgb(290, 160);
    EXPECT_TRUE(near(flags.rgb(314, 160), 0xEF4135, 24)) << std::hex << flags.rgb(314, 160);
    EXPECT_GT(coloured(flags, 158, 139, 222, 181), 64 * 42 * 9 / 10);
    EXPECT_GT(coloured(flags, 258, 139, 322, 181), 64 * 42 * 9 / 10);
    EXPECT_EQ(coloured(flags, 0, 0, 480, 130), 0) << "no street, no back button";
    EXPECT_EQ(coloured(flags, 226, 130, 254, 190), 0);
    const Png english = dump(dir, "notice");
    ASSERT_TRUE(english.ok);
    EXPECT_GT(whitish(english, 100, 35, 380, 70, 200), 30) << "the notice's line";

    ASSERT_EQ(walk(dir, "french",
                   "tap-view 115         # French\n"
                   "idle 3.2\n"
                   "dump notice-french\n"
                   "skip-intro\n",
                   &out, "docs-french"),
              0)
        << out;
    EXPECT_TRUE(settingsHold(dir, "docs-french", "French"));
    const Png french = dump(dir, "notice-french");
    ASSERT_TRUE(french.ok);
    EXPECT_GT(whitish(french, 100, 35, 380, 70, 200), 30);
    int differ = 0;
    for (int y = 35; y < 70; ++y)
        for (int x = 100; x < 380; ++x) differ += english.rgb(x, y) != french.rgb(x, y);
    EXPECT_GT(differ, 100) << "the two notices show other words";
    // Below the line the two notices are one picture: the headphones.
    EXPECT_EQ(english.rgb(216, 160), french.rgb(216, 160));
}

// From the extras list the page stands over the blurred street with the back
// button: French is taken and saved, and the root list comes back; the page
// again, and back changes nothing.
TEST(HeadlessMainMenuSubScreens, LanguageFromExtrasTakesFrenchAndBackKeepsIt) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir, "language",
                   "skip-intro           # English, the first flag\n"
                   "menu-option MainMenuExtras\n"
                   "menu-option MainMenuLanguage\n"
                   "idle 2               # the list leaves, the street blurs\n"
                   "dump language\n"
                   "tap-view 115         # French\n"
                   "menu-option MainMenuExtras\n"
                   "expect-file settings\n",
                   &out),
              0)
        << out;
    EXPECT_TRUE(settingsHold(dir, "docs", "French"));
    const Png page = dump(dir, "language");
    ASSERT_TRUE(page.ok);
    // The flags over the street (not black), at full alpha once blurred in.
    EXPECT_TRUE(near(page.rgb(190, 160), 0xCE1124, 24)) << std::hex << page.rgb(190, 160);
    EXPECT_TRUE(near(page.rgb(266, 160), 0x0055A4, 24)) << std::hex << page.rgb(266, 160);
    EXPECT_GT(coloured(page, 0, 0, 480, 120), 1000) << "the blurred street";

    ASSERT_EQ(walk(dir, "back",
                   "skip-intro\n"
                   "menu-option MainMenuExtras\n"
                   "menu-option MainMenuLanguage\n"
                   "tap-view 106         # the back button\n"
                   "menu-option MainMenuExtras\n",
                   &out),
              0)
        << out;
    EXPECT_TRUE(settingsHold(dir, "docs", "French"));
}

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
