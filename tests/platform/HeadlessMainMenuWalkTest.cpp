// The real program on the demo content, headless, played from the main menu
// by walkthroughs, with empty Documents: the notice, the intro skipped, the
// street at rest with its root list, a new game through the movie to the
// office, the game continued in a second run, Tutorial to the tutorial room,
// and Extras, then Previously,
// which plays the movie and comes back to the street at rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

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

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

bool near(uint32_t c, uint32_t want, int tolerance = 10) {
    for (int shift : {16, 8, 0})
        if (std::abs(channel(c, shift) - channel(want, shift)) > tolerance) return false;
    return true;
}

// Points of a rectangle whose weakest channel is above `level`: white ink.
int whitish(const Png& png, int x0, int y0, int x1, int y1, int level) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = png.rgb(x, y);
            n += std::min({channel(c, 16), channel(c, 8), channel(c, 0)}) > level;
        }
    return n;
}

// The street at rest: its parked car, and the root list's lines
// (white at 0.4 over the dark street) from the top: New game and Load, the
// third line empty without a game, Tutorial and Extras.
void expectStreetWithRootList(const Png& png, bool continueShown) {
    ASSERT_TRUE(png.ok);
    EXPECT_TRUE(showsStreetAtRest(png)) << std::hex << png.rgb(200, kStreetCarY);
    // Left of Varer and the lamp, above the car; rows of the five slots.
    const int rows[5][2] = {{40, 75}, {80, 115}, {120, 155}, {160, 195}, {200, 222}};
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        const int ink = whitish(png, 92, rows[slot][0], 300, rows[slot][1], 95);  // every option clear of the props
        if (slot == 2 && !continueShown) EXPECT_EQ(ink, 0) << "Continue's line stays empty";
        else EXPECT_GT(ink, 40) << "an option's text";
    }
}

}  // namespace

// Two runs on one Documents folder. The first taps the first flag (English)
// of the language page, shows the notice, skips to the street, starts a new game and plays its
// movie, then takes the office's first remark; a tap on the secretary saves
// the game. The second shows Continue in the root list and goes back there.
TEST(HeadlessMainMenuWalk, ANewGameFromEmptyDocumentsReachesTheOfficeAndTheNextRunContinuesThere) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir, "first",
                   "expect-scene MainMenuStreet\n"
                   "tap-view 114         # English, the bundle's first language\n"
                   "idle 3.2             # the page leaves, the notice fades in\n"
                   "dump notice\n"
                   "skip-intro\n"
                   "dump rest\n"
                   "menu-option MainMenuNew\n"
                   "idle 3               # the list leaves, the movie plays\n"
                   "dump movie\n"
                   "talk                 # the office's first-visit remark, after the movie\n"
                   "settle\n"
                   "expect-scene Room0907Day\n"
                   "expect ItemVuzirerCard 1\n"
                   "act Secretary\n"
                   "talk\n"
                   "settle\n"
                   "expect-file gameState0\n",
                   &out),
              0)
        << out;
    EXPECT_NE(out.find("scene change: Room0907Day"), std::string::npos) << out;

    // The notice: the headphones in the middle of a black screen, the
    // notice's line above them.
    const Png notice = dump(dir, "notice");
    ASSERT_TRUE(notice.ok);
    EXPECT_TRUE(near(notice.rgb(216, 160), 0xC8C8D2)) << std::hex << notice.rgb(216, 160);
    EXPECT_EQ(notice.rgb(8, 8), 0u);
    EXPECT_EQ(notice.rgb(240, 300), 0u);
    EXPECT_GT(whitish(notice, 100, 35, 380, 70, 200), 30) << "the notice's line";
    expectStreetWithRootList(dump(dir, "rest"), false);
    // The new game's movie, by its dark blue ground.
    const Png movie = dump(dir, "movie");
    ASSERT_TRUE(movie.ok);
    EXPECT_TRUE(near(movie.rgb(4, 4), 0x1E1E3C, 12)) << std::hex << movie.rgb(4, 4);

    ASSERT_EQ(walk(dir, "second",
                   "skip-intro\n"
                   "dump continue\n"
                   "menu-option MainMenuContinue\n"
                   "settle\n"
                   "expect-scene Room0907Day\n",
                   &out),
              0)
        << out;
    expectStreetWithRootList(dump(dir, "continue"), true);
}

// Extras, then Previously: the movie plays out and the street comes back at
// rest, its root list shown again without an intro (skip-intro finds it at
// rest and only waits for the list).
TEST(HeadlessMainMenuWalk, ExtrasThenPreviouslyPlaysTheMovieAndTheStreetComesBackAtRest) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir, "extras",
                   "skip-intro\n"
                   "menu-option MainMenuExtras\n"
                   "menu-option MainMenuPreviously\n"
                   "idle 4\n"
                   "dump movie\n"
                   "skip-intro           # after the movie's 12 s, the street again\n"
                   "expect-scene MainMenuStreet\n"
                   "dump back\n",
                   &out),
              0)
        << out;
    const Png movie = dump(dir, "movie");
    ASSERT_TRUE(movie.ok);
    EXPECT_TRUE(near(movie.rgb(4, 4), 0x1E1E3C, 12)) << std::hex << movie.rgb(4, 4);
    expectStreetWithRootList(dump(dir, "back"), false);
    // The street was shown twice: before the movie and after it.
    int shown = 0;
    for (size_t at = out.find("scene change: MainMenuStreet"); at != std::string::npos;
         at = out.find("scene change: MainMenuStreet", at + 1))
        ++shown;
    EXPECT_EQ(shown, 2) << out;
}

// Tutorial goes to the tutorial room, which welcomes the player and saves no game.
TEST(HeadlessMainMenuWalk, TutorialOpensTheTutorialRoom) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir, "tutorial",
                   "skip-intro\n"
                   "menu-option MainMenuTutorial\n"
                   "talk\n"
                   "expect-scene Room0908Tutorial\n",
                   &out),
              0)
        << out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("docs/gameState0"))) << "the tutorial is never saved";
}
