// The sudoku as the whole frame draws it on the offscreen context, with the
// demo's board and glyph art: a given, a pen digit and three notes in their
// glyph colours at their cells, every note of a full grid across the glyph
// batches, the pad fading in and out over 0.2 s, and the cursor's bars only
// while there is a cursor. Each checked frame is also
// written as a PNG (build folder, test-dumps/) for a look by eye.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "minigames/MiniGameSudoku.h"
#include "render/TEView.h"
#include "tests/interface/DemoScreenRig.h"
#include "tests/minigames/OnePuzzleFactory.h"

namespace {

using screen_test::at;
using screen_test::Colour;
using screen_test::distance;

// The demo's art: the paper of the grid, the board round it, the glyph inks
// and the pen pad's blue toggle band. The opaque board arrives a few steps
// off its painted colours (16-bit texture), hence kOnPaper and kOnBoard.
constexpr Colour kPaper{245, 240, 225};
constexpr Colour kBoard{70, 60, 50};
constexpr Colour kGivenInk{20, 20, 30};
constexpr Colour kPenInk{30, 70, 220};
constexpr Colour kNoteInk{110, 110, 110};
constexpr Colour kPadBand{30, 70, 220};
constexpr CGPoint kBandPoint{369, 36};  // the toggle's face, left of its mark
constexpr int kOnPaper = 14, kOnBoard = 8;

// Where the board's art has the middle of row r (0 at the top), column c.
CGPoint centre(uint32_t r, uint32_t c) {
    return {45 + 37 * static_cast<float>(c), 31 + 32 * static_cast<float>(8 - r)};
}

// Pixels of a rectangle (drawing space, x0 <= x < x1, y0 <= y < y1) within
// `tolerance` of `ink`.
int inkIn(const std::vector<uint8_t>& frame, Colour ink, float x0, float y0, float x1, float y1, int tolerance = 30) {
    int n = 0;
    for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
            n += distance(at(frame, static_cast<float>(x), static_cast<float>(y)), ink) <= tolerance;
    return n;
}

// Note ink in the place of note d of the cell centred at `middle`: column
// (d - 1) % 3 and row (d - 1) / 3 from the top of the cell, where the demo's
// art lays its 10 x 12 glyph (ink 2 to 10 points up).
int noteInk(const std::vector<uint8_t>& frame, CGPoint middle, int d) {
    const float x0 = middle.x - 16 + 11 * static_cast<float>((d - 1) % 3);
    const float y0 = middle.y + 3 - 9 * static_cast<float>((d - 1) / 3);
    return inkIn(frame, kNoteInk, x0, y0 + 2, x0 + 10, y0 + 11, 20);
}

// The real sudoku; every other screen a double.
using SudokuOnlyFactory = game_test::OnePuzzleFactory<MiniGameSudoku, "MiniGameSudoku">;

class SudokuPixel : public screen_test::DemoScreenRig<SudokuOnlyFactory> {
protected:
    // The compiled bundle itself, and a Documents of the test's own.
    bool contentBuilt() override { return std::filesystem::exists(demo + "/Sudoku.dat"); }
    void placeBundle() override {
        platformSettings().bundlePath = demo;
        platformSettings().documentsPath = documents.path();
    }

    MiniGameSudoku* game() const { return dynamic_cast<MiniGameSudoku*>(flow().sceneMiniGame()); }

    // The sudoku of level 1 on its first grid (as a saved game holds it), shown.
    void showFirstGrid() {
        const auto& grid = MiniGameSudoku::kGrids[0];
        flow().setMiscData(Data(grid.data(), 81), "sudokugamestate1full");
        flow().setMiscData(Data(grid.data() + 81, 81), "sudokugamestate1fix");
        flow().setMiscData(Data(std::vector<uint8_t>(324, 0)), "sudokugamestate1input");
        flow().loadScene("Sudoku");
        for (int i = 0; i < 600 && flow().sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow().sceneName(), "Sudoku");
        ASSERT_NE(game(), nullptr);
        ASSERT_EQ(std::memcmp(game()->solution().data(), grid.data(), 81), 0);
        frames(30);
    }

    // A tap in drawing-space points (landscape right: the portrait point is (y, x)).
    void tap(CGPoint p) {
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now(), 1);
        event->setAllTouches({t});
        engine->touchesBegan({t}, event.get());
        frame();
        t->end(t->location(), clock.now());
        event->setAllTouches({});
        engine->touchesEnded({t}, event.get());
    }
    void pad(int ident) {
        TEView* key = engine->viewWithIdent(ident);
        ASSERT_NE(key, nullptr);
        game()->viewTouchUpInside(key);
    }

    const std::string demo = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    TempDir documents;
};

// The given 9 top left, a pen 3 beside it and the notes 1, 5 and 9 in the
// middle cell: each glyph in its ink inside its own cell (the digits over the
// cell's middle, each note in its ninth of the cell), and nothing where no
// note was written.
TEST_F(SudokuPixel, AGivenAPenDigitAndThreeNotesShowInTheirInksAtTheirCells) {
    showFirstGrid();
    const std::vector<uint8_t> before = frame();
    // The cell rectangles round the centres, inside the grid lines.
    auto cell = [](uint32_t r, uint32_t c) {
        const CGPoint p = centre(r, c);
        return std::array<float, 4>{p.x - 15, p.y - 13, p.x + 15, p.y + 13};
    };
    auto ink = [&](const std::vector<uint8_t>& f, Colour colour, std::array<float, 4> box) {
        return inkIn(f, colour, box[0], box[1], box[2], box[3]);
    };
    ASSERT_EQ(game()->digitFixFromRow(0, 0), 9);
    ASSERT_EQ(game()->digitFixFromRow(0, 1), 0);
    ASSERT_EQ(game()->digitFixFromRow(4, 4), 0);
    EXPECT_GT(ink(before, kGivenInk, cell(0, 0)), 30) << "the given 9";
    EXPECT_EQ(ink(before, kPenInk, cell(0, 0)), 0);
    EXPECT_EQ(ink(before, kPenInk, cell(0, 1)), 0);
    EXPECT_EQ(ink(before, kNoteInk, cell(4, 4)), 0);

    game()->setCursor(0, 1);
    pad(MiniGameSudoku::kViewFirstDigit + 2);  // pen 3
    game()->setCursor(4, 4);
    pad(MiniGameSudoku::kViewToggle);
    for (int d : {1, 5, 9}) pad(MiniGameSudoku::kViewFirstDigit + d - 1);
    game()->removeCursor();
    frames(20);
    const std::vector<uint8_t> written = frame();
    dump(written, "sudoku-glyphs");

    EXPECT_GT(ink(written, kGivenInk, cell(0, 0)), 30);
    EXPECT_EQ(ink(written, kPenInk, cell(0, 0)), 0) << "a given is drawn in the given's ink";
    EXPECT_GT(ink(written, kPenInk, cell(0, 1)), 30) << "the pen 3";
    EXPECT_EQ(ink(written, kGivenInk, cell(0, 1)), 0) << "a pen digit is drawn in the pen's ink";
    EXPECT_EQ(ink(written, kPenInk, cell(4, 4)), 0) << "notes are not pen digits";
    // The notes, each in its place.
    for (int d = 1; d <= 9; ++d) {
        SCOPED_TRACE("note " + std::to_string(d));
        const int n = noteInk(written, centre(4, 4), d);
        if (d == 1 || d == 5 || d == 9)
            EXPECT_GE(n, 5);
        else
            EXPECT_EQ(n, 0);
    }
    // Elsewhere the paper is untouched: a blank cell far from the others.
    const auto blank = cell(8, 7);
    ASSERT_EQ(game()->digitFixFromRow(8, 7), 0);
    EXPECT_EQ(ink(written, kPenInk, blank) + ink(written, kGivenInk, blank) + ink(written, kNoteInk, blank), 0);
}

// A tap on a blank cell fades the pen pad in over 0.2 s; a tap in the pad's
// corner fades it out again over 0.2 s. Measured by the pad's blue band over
// the board: its share of the way from the board to the band.
TEST_F(SudokuPixel, ThePadFadesInAndOutOverAFifthOfASecond) {
    showFirstGrid();
    auto share = [&](const std::vector<uint8_t>& f) {
        const Colour c = at(f, kBandPoint.x, kBandPoint.y);
        return static_cast<double>(c.b - kBoard.b) / (kPadBand.b - kBoard.b);
    };
    EXPECT_LE(distance(at(frame(), kBandPoint.x, kBandPoint.y), kBoard), kOnBoard) << "no pad at first";

    tap(centre(0, 1));
    std::vector<double> fadeIn;
    for (int i = 0; i < 18; ++i) fadeIn.push_back(share(frame()));
    dump(view->presented, "sudoku-pad");
    // 0.2 s is 12 frames: under way at 0.1 s, whole by 0.25 s, never backwards.
    EXPECT_LT(fadeIn[0], 0.35);
    EXPECT_GT(fadeIn[5], 0.2);
    EXPECT_LT(fadeIn[5], 0.8);
    EXPECT_GT(fadeIn[14], 0.97);
    for (size_t i = 1; i < fadeIn.size(); ++i) EXPECT_GE(fadeIn[i], fadeIn[i - 1] - 0.01) << i;
    EXPECT_LE(distance(at(view->presented, kBandPoint.x, kBandPoint.y), kPadBand), 6);

    tap({440, 250});  // the corner above the pad: the cursor goes, and the pad
    ASSERT_FALSE(game()->isCursorValid());
    std::vector<double> fadeOut;
    for (int i = 0; i < 18; ++i) fadeOut.push_back(share(frame()));
    EXPECT_GT(fadeOut[0], 0.65);
    EXPECT_GT(fadeOut[5], 0.2);
    EXPECT_LT(fadeOut[5], 0.8);
    EXPECT_LT(fadeOut[14], 0.03);
    for (size_t i = 1; i < fadeOut.size(); ++i) EXPECT_LE(fadeOut[i], fadeOut[i - 1] + 0.01) << i;
    EXPECT_LE(distance(at(view->presented, kBandPoint.x, kBandPoint.y), kBoard), kOnBoard);
}

// Without a cursor no bar or mark is drawn (the paper shows at the middle
// cell, where their art lies); with one, the row bar, the column bar and the
// cell mark tint the paper along its row, its column and on it; once it goes,
// so do they.
TEST_F(SudokuPixel, NoCursorBarsWithoutACursor) {
    showFirstGrid();
    // Points of paper clear of glyphs and grid lines: a cell's corner region.
    auto paper = [](uint32_t r, uint32_t c) {
        const CGPoint p = centre(r, c);
        return CGPoint{p.x - 13, p.y - 11};
    };
    const std::vector<uint8_t> none = frame();
    dump(none, "sudoku-no-cursor");
    for (auto [r, c] : {std::pair{4u, 4u}, {4u, 0u}, {0u, 4u}, {6u, 2u}, {2u, 6u}}) {
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        EXPECT_LE(distance(at(none, paper(r, c).x, paper(r, c).y), kPaper), kOnPaper) << at(none, paper(r, c).x, paper(r, c).y);
    }

    tap(centre(6, 2));
    frames(2);
    const std::vector<uint8_t> cursor = frame();
    dump(cursor, "sudoku-cursor");
    // Along row 6 and column 2 the paper is tinted; elsewhere not.
    for (auto [r, c] : {std::pair{6u, 8u}, {6u, 0u}, {0u, 2u}, {8u, 2u}, {6u, 2u}}) {
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        EXPECT_GT(distance(at(cursor, paper(r, c).x, paper(r, c).y), kPaper), 20);
    }
    const Colour mark = at(cursor, paper(6, 2).x, paper(6, 2).y), bar = at(cursor, paper(6, 8).x, paper(6, 8).y);
    EXPECT_GT(distance(mark, bar), 20) << "the cell mark over the bars";
    for (auto [r, c] : {std::pair{4u, 4u}, {2u, 6u}}) {
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        EXPECT_LE(distance(at(cursor, paper(r, c).x, paper(r, c).y), kPaper), kOnPaper);
    }

    tap({440, 250});
    ASSERT_FALSE(game()->isCursorValid());
    frames(1);
    const std::vector<uint8_t> gone = frame();
    for (auto [r, c] : {std::pair{6u, 8u}, {0u, 2u}, {6u, 2u}, {4u, 4u}}) {
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        EXPECT_LE(distance(at(gone, paper(r, c).x, paper(r, c).y), kPaper), kOnPaper);
    }
}

// Every note in every blank cell, the most a player can write: some 450
// glyphs, past four batches of 100, and each one is drawn in its place.
TEST_F(SudokuPixel, EveryNoteOfEveryBlankCellIsDrawn) {
    showFirstGrid();
    pad(MiniGameSudoku::kViewToggle);
    int blanks = 0;
    for (uint32_t i = 0; i < 81; ++i) {
        if (game()->givens()[i] != 0) continue;
        ++blanks;
        game()->setCursor(i / 9, i % 9);
        // Straight to the grid: the pad would save the game 450 times.
        for (unsigned d = 1; d <= 9; ++d) ASSERT_TRUE(game()->writeDigit(d));
    }
    ASSERT_GT(9 * blanks, 4 * 100);
    game()->removeCursor();
    frames(20);
    const std::vector<uint8_t> full = frame();
    dump(full, "sudoku-all-notes");
    for (uint32_t i = 0; i < 81; ++i) {
        if (game()->givens()[i] != 0) continue;
        SCOPED_TRACE("cell " + std::to_string(i));
        for (int d = 1; d <= 9; ++d) EXPECT_GE(noteInk(full, centre(i / 9, i % 9), d), 5) << "note " << d;
    }
}

}  // namespace
