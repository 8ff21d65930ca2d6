// The real program on the demo content, headless, in two runs sharing one
// Documents folder: the first starts a new game, reads the office's
// newspaper and writes one digit into the sudoku, then quits; the test reads
// the grid the game saved, and the second run continues the game (in the
// sudoku, where it was saved), leaves for the office, comes back by the
// newspaper to the same grid and solves it by taps on its cells and its pad,
// which gives the scalpel and leads back to the office. Both runs took 8 to
// 19 s under the ci preset on a loaded machine: the long class's limit holds.
// A saved game holding an almost solved grid of each level plays the three
// levels in turn, each solved one leading to the next.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Data.h"
#include "platform/PropertyList.h"
#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& name, const std::string& text, std::string* out) {
    dir.write(name + ".txt", text);
    return runProgram("--headless --walk " + dir.file(name + ".txt") + " --bundle " + bundleWithoutMovie(dir) +
                          " --documents " + dir.file("docs") + " --dump-dir " + dir.file("dumps"),
                      out, "LANGUAGE=en");
}

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Points of the pen digits' blue ink, and of the givens' near-black ink, in
// the cell of row r and column c (screen points from the top left).
struct CellInk {
    int pen = 0, given = 0;
};
CellInk inkAt(const Png& png, int r, int c) {
    CellInk ink;
    const int x = 45 + 37 * c, y = 33 + 32 * r;
    for (int yy = y - 12; yy < y + 12; ++yy)
        for (int xx = x - 14; xx < x + 14; ++xx) {
            const uint32_t p = png.rgb(xx, yy);
            const int red = channel(p, 16), green = channel(p, 8), blue = channel(p, 0);
            ink.pen += blue > 160 && red < 90;
            ink.given += red < 40 && green < 40 && blue < 50;
        }
    return ink;
}

const char* kToTheSudoku =
    "act Newspaper\n"
    "settle\n"
    "expect-scene Sudoku\n"
    "expect sudokulevel 1\n";

}  // namespace

TEST(HeadlessSudokuSolve, TheSavedGridIsSolvedInASecondRunForTheScalpel) {
    TempDir dir;
    std::string out;
    // Run 1: row 1, column 3 is blank in every level-1 grid; a 1 goes there.
    ASSERT_EQ(walk(dir, "first",
                   std::string("skip-intro\n"
                               "menu-option MainMenuNew\n"
                               "talk\n"
                               "settle\n"
                               "expect-scene Room0907Day\n") +
                       kToTheSudoku +
                       "tap 156 65\n"
                       "tap-view 126\n"
                       "idle 0.5\n"
                       "expect-file gameState0\n",
                   &out),
              0)
        << out;

    const std::optional<PlistValue> saved = readSavedGame(dir);
    ASSERT_TRUE(saved) << "gameState0 is a saved game";
    const PlistValue& misc = (*saved)["miscData"];
    const Data full = misc["sudokugamestate1full"].dataValue();
    const Data fix = misc["sudokugamestate1fix"].dataValue();
    const Data input = misc["sudokugamestate1input"].dataValue();
    ASSERT_EQ(full.length(), 81u);
    ASSERT_EQ(fix.length(), 81u);
    ASSERT_EQ(input.length(), 324u);
    EXPECT_EQ(input.bytes()[4 * 12], 1u << 1) << "the pen 1 at row 1, column 3";

    // Run 2: every blank cell tapped and given its digit from the pad; the
    // last one wins.
    std::string solve;
    int blanks = 0;
    for (int i = 0; i < 81; ++i) {
        const int solution = full.bytes()[i], given = fix.bytes()[i];
        ASSERT_TRUE(solution >= 1 && solution <= 9) << i;
        if (given != 0) continue;
        ++blanks;
        solve += "tap " + std::to_string(45 + 37 * (i % 9)) + " " + std::to_string(33 + 32 * (i / 9)) + "\n";
        solve += "tap-view " + std::to_string(125 + solution) + "\n";
    }
    ASSERT_GT(blanks, 20);
    ASSERT_EQ(walk(dir, "second",
                   std::string("skip-intro\n"
                               "menu-option MainMenuContinue\n"
                               "settle\n"
                               "expect-scene Sudoku      # saved there\n"
                               "expect ItemScalpel 0\n"
                               "act Back\n"
                               "settle\n"
                               "expect-scene Room0907Day\n") +
                       kToTheSudoku + solve +
                       "idle 0.3\n"
                       "dump solved\n"
                       "settle\n"
                       "expect ItemScalpel 1\n"
                       "expect-scene Room0907Day\n",
                   &out),
              0)
        << out;

    // The solved grid as it was drawn before the win: each blank cell in pen
    // ink, each given in its own.
    const Png solved = readPng(dir.file("dumps/solved.png"));
    ASSERT_TRUE(solved.ok);
    for (int i = 0; i < 81; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const CellInk ink = inkAt(solved, i / 9, i % 9);
        if (fix.bytes()[i] == 0) {
            EXPECT_GT(ink.pen, 20);
            EXPECT_EQ(ink.given, 0);
        } else {
            EXPECT_GT(ink.given, 20);
            EXPECT_EQ(ink.pen, 0);
        }
    }
}

namespace {

// A grid of each level almost solved, as the game keeps it in a saved game:
// level L's solution is a shifted pattern, and only the cell of row 0,
// column L - 1 is blank.
int solutionDigit(int level, int cell) {
    const int r = cell / 9, c = cell % 9;
    return (r * 3 + r / 3 + c + level) % 9 + 1;
}

std::string savedWithGrids(SavedGame game) {
    const std::string xml = savedGamePlist(game);
    std::optional<PlistValue> plist = PlistValue::parse(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    PlistDict misc;
    for (int level = 1; level <= 3; ++level) {
        std::vector<uint8_t> full(81), fix(81), input(324, 0);
        for (int i = 0; i < 81; ++i) full[size_t(i)] = fix[size_t(i)] = uint8_t(solutionDigit(level, i));
        fix[size_t(level - 1)] = 0;
        const std::string key = "sudokugamestate" + std::to_string(level);
        misc.set(key + "full", Data(std::move(full)));
        misc.set(key + "fix", Data(std::move(fix)));
        misc.set(key + "input", Data(std::move(input)));
    }
    plist->asDict()->set("miscData", std::move(misc));
    return *plist->toXml();
}

// The newspaper to the sudoku of that level, its blank cell written, won,
// and back in the office.
std::string solveLevel(int level) {
    const int blank = level - 1;
    return "act Newspaper\n"
           "settle\n"
           "expect-scene Sudoku\n"
           "expect sudokulevel " + std::to_string(level) + "\n" +
           "tap " + std::to_string(45 + 37 * blank) + " 33\n" +
           "tap-view " + std::to_string(125 + solutionDigit(level, blank)) + "\n" +
           "settle\n"
           "expect-scene Room0907Day\n";
}

}  // namespace

TEST(HeadlessSudokuSolve, EachSolvedLevelLeadsToTheNextAndTheScalpelComesWithTheFirstOnly) {
    TempDir dir;
    std::string out;
    dir.write("docs/gameState0", savedWithGrids({.scene = "Room0907Day",
                                                 .previousScene = "Hallway",
                                                 .variables = {{"officeremarked", "1"}}}));
    ASSERT_EQ(walk(dir, "levels",
                   "skip-intro\n"
                   "menu-option MainMenuContinue\n"
                   "settle\n" +
                       solveLevel(1) +
                       "expect ItemScalpel 1\n"
                       "expect sudokulevel 2\n" +
                       solveLevel(2) + "expect sudokulevel 3\n" + solveLevel(3) +
                       "expect sudokulevel 3      # the last level stays\n"
                       "expect sudokuwon 0\n",
                   &out),
              0)
        << out;

    // The scalpel broken at the slot machine: a later level gives no other.
    TempDir later;
    later.write("docs/gameState0", savedWithGrids({.scene = "Room0907Day",
                                                   .previousScene = "Hallway",
                                                   .variables = {{"officeremarked", "1"},
                                                                 {"sudokulevel", "2"},
                                                                 {"slotmachinescrew6removed", "1"}}}));
    ASSERT_EQ(walk(later, "level2",
                   "skip-intro\n"
                   "menu-option MainMenuContinue\n"
                   "settle\n" +
                       solveLevel(2) +
                       "expect ItemScalpel 0\n"
                       "expect sudokulevel 3\n",
                   &out),
              0)
        << out;
}
