// The real program on the demo content, headless: a new game from the main
// menu, the office's newspaper to the sudoku, one pen digit through the pad
// (saved), then a shake answered yes that erases it again.

#include <gtest/gtest.h>

#include <cstdlib>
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

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Points of the pen digits' blue ink in a rectangle.
int blueInk(const Png& png, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = png.rgb(x, y);
            n += channel(c, 0) > 160 && channel(c, 16) < 90;
        }
    return n;
}

}  // namespace

// Row 1, column 3 is blank in every level-1 grid; its centre is (156, 65)
// from the top-left of the screen.
TEST(HeadlessSudokuWalk, TheNewspaperLeadsToTheSudokuWhereADigitIsSavedAndAShakeErasesIt) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir, "first",
                   "skip-intro\n"
                   "menu-option MainMenuNew\n"
                   "idle 3\n"
                   "talk\n"
                   "settle\n"
                   "expect-scene Room0907Day\n"
                   "act Newspaper\n"
                   "settle\n"
                   "expect-scene Sudoku\n"
                   "expect sudokulevel 1\n"
                   "tap 156 65\n"
                   "idle 0.5\n"
                   "tap-view 126\n"
                   "idle 0.5\n"
                   "dump written\n"
                   "expect-file gameState0\n"
                   "shake\n"
                   "idle 1\n"
                   "alert yes\n"
                   "settle\n"
                   "idle 0.5\n"
                   "dump erased\n",
                   &out),
              0)
        << out;
    const Png written = readPng(dir.file("dumps/written.png"));
    const Png erased = readPng(dir.file("dumps/erased.png"));
    ASSERT_TRUE(written.ok && erased.ok);
    EXPECT_GT(blueInk(written, 140, 50, 172, 80), 20) << "the pen 1 at its cell";
    EXPECT_EQ(blueInk(erased, 140, 50, 172, 80), 0) << "erased by the shake";
}
