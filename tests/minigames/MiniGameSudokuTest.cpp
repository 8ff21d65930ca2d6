// The sudoku in its scene on the fixed-step clock, with the real flow
// controller and runner: the built-in grids, levels and keys, entries, the
// grid's geometry and taps, the clock, the yawn, saves (damaged ones too),
// the shake question and the win.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "engine/Utility.h"
#include "minigames/MiniGameSudoku.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "tests/minigames/OnePuzzleFactory.h"

namespace {

using runner_test::Mesh;
using runner_test::Scene;

using SudokuFactory =
    game_test::OnePuzzleFactory<MiniGameSudoku, "MiniGameSudoku", runner_test::RunnerOnlyFactory>;

// The board's meshes, but for those named in `without`.
Scene sudokuScene(bool glyphs = true, const std::set<std::string>& without = {}) {
    // `without` filters just the eight meshes listed first; the 27 glyph meshes, Digit1 to
    // DigitNote9, are left out together by passing glyphs as false.
    Scene s;
    for (const char* name : {"Board", "InputDigit", "InputNote", "CursorRow", "CursorColumn", "CursorDigitCenter",
                             "CursorGrid", "DigitHighlight"})
        if (!without.count(name)) s.meshes.push_back(Mesh{name});
    if (glyphs)
        for (int d = 1; d <= 9; ++d)
            for (const char* kind : {"Digit", "DigitPen", "DigitNote"})
                s.meshes.push_back(Mesh{kind + std::to_string(d)});
    return s;
}

// ---- A small solver: counts solutions up to two.
int countSolutions(std::array<int, 81>& g, int limit = 2) {
    // The search fills the first empty cell, tries each digit there and recurses. The givens must
    // not clash already, since only the digits placed here are checked.
    int cell = -1;
    for (int i = 0; i < 81 && cell < 0; ++i)
        if (g[i] == 0) cell = i;
    // No empty cell left means that every placement held, so this branch counts as one solution.
    if (cell < 0) return 1;
    const int r = cell / 9, c = cell % 9;
    int found = 0;
    for (int d = 1; d <= 9 && found < limit; ++d) {
        bool ok = true;
        // One loop covers row, column and box. For cell (4, 7) and k = 5 the box term reads row 3
        // + 1 = 4 and column 6 + 2 = 8.
        for (int k = 0; k < 9 && ok; ++k)
            ok = g[r * 9 + k] != d && g[k * 9 + c] != d &&
                 g[(r / 3 * 3 + k / 3) * 9 + c / 3 * 3 + k % 3] != d;
        if (!ok) continue;
        g[cell] = d;
        // The deeper call gets what is left of the limit, so the total cannot pass it. With one
        // solution found and a limit of 2, the next branch stops after a single hit.
        found += countSolutions(g, limit - found);
        // The cell is emptied again for the next digit, and so that the caller gets its grid back
        // unchanged.
        g[cell] = 0;
    }
    return found;
}

// Each digit sets the bit of its own value, and 0x3FE is bits 1 to 9. Nine cells can fill that
// mask only without a repeat, and a 0 would set bit 0. Box k = 5 covers rows 3 to 5 and columns 6
// to 8.
bool validSolution(const std::array<int8_t, 162>& rec) {
    for (int k = 0; k < 9; ++k) {
        unsigned row = 0, col = 0, box = 0;
        for (int j = 0; j < 9; ++j) {
            row |= 1u << rec[k * 9 + j];
            col |= 1u << rec[j * 9 + k];
            box |= 1u << rec[(k / 3 * 3 + j / 3) * 9 + k % 3 * 3 + j % 3];
        }
        if (row != 0x3FE || col != 0x3FE || box != 0x3FE) return false;
    }
    return true;
}

// A record holds 162 values: the solution in the first 81, row by row, then the givens in the same
// order with 0 for a blank cell.
TEST(SudokuGrids, EachIsAValidSolutionWithMatchingGivensAndOneAnswer) {
    for (size_t g = 0; g < 9; ++g) {
        SCOPED_TRACE("grid " + std::to_string(g));
        const auto& rec = MiniGameSudoku::kGrids[g];
        EXPECT_TRUE(validSolution(rec));
        std::array<int, 81> givens{};
        for (int i = 0; i < 81; ++i) {
            givens[i] = rec[81 + i];
            EXPECT_TRUE(givens[i] == 0 || givens[i] == rec[i]) << "cell " << i;
        }
        // The solver stops at two, so 2 means more than one answer and 0 means none. As the givens
        // agree with the stored solution, a single answer has to be that solution.
        EXPECT_EQ(countSolutions(givens), 1);
    }
}

// Columns are 37 apart and rows 32, with y growing upwards: row 0 is centred at 31 + 8 * 32 = 287
// and row 8 at 31. Points too high or too far left are pulled to the first row or column, while
// points too low or too far right are refused.
TEST(SudokuGeometry, CentresEdgesAndOutside) {
    struct Case {
        CGPoint at;
        bool inside;
        uint32_t row, column;
    } cases[] = {
        {{45, 287}, true, 0, 0},        // top-left centre
        {{341, 31}, true, 8, 8},        // bottom-right centre
        {{45 + 37 * 4, 31 + 32 * 4}, true, 4, 4},
        {{100, 318}, true, 0, 1},       // just above the top row
        {{10, 100}, true, 6, 0},        // left of the first column
        {{-50, 400}, true, 0, 0},       // far up and left: both read 0
        {{100, 14}, false, 0, 0},       // below the grid
        {{360, 100}, false, 0, 0},      // right of the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        // 99 is no row or column, so a refused point that still wrote its output would show.
        uint32_t r = 99, col = 99;
        EXPECT_EQ(MiniGameSudoku::extractFromLocation(c.at, &r, &col), c.inside);
        if (c.inside) {
            EXPECT_EQ(r, c.row);
            EXPECT_EQ(col, c.column);
        } else {
            EXPECT_EQ(r, 99u) << "outside leaves the outputs alone";
        }
    }
    // Each of the 81 cell centres must map back to its own cell, which ties the two conversions
    // together if the spacing or the origin is changed.
    for (uint32_t r = 0; r < 9; ++r)
        for (uint32_t c = 0; c < 9; ++c) {
            uint32_t rr = 99, cc = 99;
            ASSERT_TRUE(MiniGameSudoku::extractFromLocation(MiniGameSudoku::positionFromRow(r, c), &rr, &cc));
            EXPECT_EQ(rr, r);
            EXPECT_EQ(cc, c);
        }
}

// Seconds are cut, not rounded, so 59.99 still reads 59. Minutes do not roll over into hours: 3600
// seconds read 60 : 00.
TEST(SudokuClock, TextAndTimerTextRoundTrip) {
    EXPECT_EQ(MiniGameSudoku::clockText(59.99), "0 : 59");
    EXPECT_EQ(MiniGameSudoku::clockText(61), "1 : 01");
    EXPECT_EQ(MiniGameSudoku::clockText(3600), "60 : 00");
    // The comparison is exact, so the saved text must carry enough digits to give back the same
    // double, also for values such as 1e10 / 3 that have no short decimal form.
    for (double v : {0.0, 0.1, 12.345678901234567, 1e10 / 3}) {
        double back = -1;
        ASSERT_TRUE(MiniGameSudoku::timerFromText(MiniGameSudoku::timerText(v), &back));
        EXPECT_EQ(back, v);
    }
    // Text that is not a finite, non-negative number in full is refused, and the output is set to
    // 0 rather than left at -1. 1e400 is too large for a double, and 12x has a letter after the
    // number.
    for (const char* bad : {"nan", "-5", "1e400", "text", "inf", "12x"}) {
        double back = -1;
        EXPECT_FALSE(MiniGameSudoku::timerFromText(bad, &back)) << bad;
        EXPECT_EQ(back, 0) << bad;
    }
}

class Sudoku : public runner_test::FlowRunnerRig<SudokuFactory> {
public:
    // The level variable is set before the scene is shown because the puzzle takes its level on
    // entry. Going through Hall leaves any sudoku already on screen, so each call makes a new
    // puzzle, and it gives the win a scene to return to.
    void enter(int level = 0, bool glyphs = true, const std::set<std::string>& without = {}) {
        flow->setVariable("sudokulevel", level);
        show("Hall", Scene{});
        show("Sudoku", sudokuScene(glyphs, without));
    }
    // Looked up on each call because a scene change replaces the puzzle; a pointer kept across
    // show() or enter() would be stale. The result is null when the scene's puzzle is not the
    // sudoku.
    MiniGameSudoku* game() const { return dynamic_cast<MiniGameSudoku*>(flow->sceneMiniGame()); }
    // The first blank cell of the grid.
    std::pair<uint32_t, uint32_t> blank() const {
        // Cells are numbered row by row, so index 13 is row 1, column 4. The fallback {0, 0} is
        // also a real cell, so callers rely on the grid having a blank.
        for (uint32_t i = 0; i < 81; ++i)
            if (game()->givens()[i] == 0) return {i / 9, i % 9};
        return {0, 0};
    }
    std::pair<uint32_t, uint32_t> given() const {
        for (uint32_t i = 0; i < 81; ++i)
            if (game()->givens()[i] != 0) return {i / 9, i % 9};
        return {0, 0};
    }
    // Matches the whole log entry, so the same sound logged with another number after the @ is not
    // counted. The log keeps growing until a test clears `calls`.
    int soundCount(const std::string& name) const {
        int n = 0;
        for (const std::string& c : calls)
            if (c == "once:" + name + "@1.00") ++n;
        return n;
    }
    // Idents 126 to 134 enter the digits 1 to 9, that is 125 + digit, and 135 switches between pen
    // and notes. The handler is called directly, so this works while the view is hidden or
    // disabled.
    void pad(int ident) {
        TEView* view = engine->viewWithIdent(ident);
        ASSERT_NE(view, nullptr);
        now([&] { game()->viewTouchUpInside(view); });
    }
    // Unlike pad(), this sends a real touch down and up at the centre of the cell, so it also
    // tests how the touch is turned into a row and column.
    void tapCell(uint32_t r, uint32_t c, int taps = 1) {
        const CGPoint p = MiniGameSudoku::positionFromRow(r, c);
        now([&] {
            auto t = down(p.x, p.y, taps);
            up(t, p.x, p.y);
        });
    }
    game_test::AlertViewDouble* alert() const { return factory->alert.get(); }
};

// Levels run from 1 to 3, and a variable outside that range is brought into it: 0 gives 1 and 7
// gives 3. A value of -1 gives 3 as well, not 1.
TEST_F(Sudoku, LevelsAndTheirKeys) {
    struct Case {
        int variable;
        unsigned level;
    } cases[] = {{-1, 3}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        enter(c.variable);
        ASSERT_NE(game(), nullptr);
        EXPECT_EQ(game()->sudokuLevel(), c.level);
        // The level number is part of each key, so the three levels keep separate saves.
        const std::string p = "sudokugamestate" + std::to_string(c.level);
        EXPECT_EQ(game()->fullKey(), p + "full");
        EXPECT_EQ(game()->fixKey(), p + "fix");
        EXPECT_EQ(game()->inputKey(), p + "input");
        EXPECT_EQ(game()->timerKey(), p + "timer");
        bool found = false;
        // The variant is picked at random, so any of the level's three grids will do. Level 2 owns
        // kGrids[3] to kGrids[5].
        for (unsigned v = 0; v < 3; ++v)
            found |= std::memcmp(game()->solution().data(), MiniGameSudoku::kGrids[3 * (c.level - 1) + v].data(),
                                 81) == 0;
        EXPECT_TRUE(found) << "a grid of the level";
    }
}

TEST_F(Sudoku, MeshesTakenOutAndViewsMade) {
    enter();
    TERenderNode* root = flow->scene()->rootNode();
    EXPECT_NE(root->firstChildNamed("InputDigit"), nullptr);
    EXPECT_NE(root->firstChildNamed("InputNote"), nullptr);
    EXPECT_NE(root->firstChildNamed("Board"), nullptr);
    for (const char* gone : {"CursorRow", "CursorGrid", "DigitHighlight", "Digit1", "DigitPen5", "DigitNote9"})
        EXPECT_EQ(root->firstChildNamed(gone), nullptr) << gone;
    // The pad's ten views exist from the start but stay disabled and hidden until a blank cell is
    // selected.
    for (int ident = 126; ident <= 135; ++ident) {
        TEView* v = engine->viewWithIdent(ident);
        ASSERT_NE(v, nullptr) << ident;
        EXPECT_FALSE(v->enabled());
        EXPECT_TRUE(v->hidden());
    }
    EXPECT_EQ(engine->viewWithIdent(126)->position().x, 383);
    EXPECT_EQ(engine->viewWithIdent(126)->position().y, 140);
    EXPECT_EQ(engine->viewWithIdent(135)->position().x, 384);
    EXPECT_EQ(engine->viewWithIdent(135)->position().y, 37);
}

// A cell's entries are bits of one word: pen digit d is bit d and note d is bit d + 10. Pen 7 is
// therefore 1 << 7 and note 4 is 1 << 14. Notes add up, while a pen digit replaces whatever the
// cell held.
TEST_F(Sudoku, WriteDigitTable) {
    enter();
    MiniGameSudoku* g = game();
    auto [r, c] = blank();
    calls.clear();
    EXPECT_FALSE(g->writeDigit(3)) << "no cursor";
    g->setCursor(r, c);
    EXPECT_FALSE(g->writeDigit(10));
    // Notes, then pen over notes.
    pad(135);
    ASSERT_FALSE(g->penMode());
    EXPECT_TRUE(g->writeDigit(2));
    EXPECT_TRUE(g->writeDigit(5));
    EXPECT_TRUE(g->hasNote(2, r, c) && g->hasNote(5, r, c));
    EXPECT_TRUE(g->writeDigit(5)) << "the same note twice removes it";
    EXPECT_FALSE(g->hasNote(5, r, c));
    pad(135);
    ASSERT_TRUE(g->penMode());
    EXPECT_TRUE(g->writeDigit(7));
    EXPECT_EQ(g->wordFromRow(r, c), 1u << 7) << "pen over notes";
    EXPECT_EQ(g->digitFromRow(r, c), 7);
    // Taken before the repeat, since writing the same pen digit again still returns true but must
    // make no sound.
    const int writes = soundCount("writing");
    EXPECT_TRUE(g->writeDigit(7)) << "the same pen digit again";
    EXPECT_EQ(soundCount("writing"), writes) << "no sound";
    pad(135);
    EXPECT_TRUE(g->writeDigit(4));
    EXPECT_EQ(g->wordFromRow(r, c), 1u << 14) << "a note over a pen digit leaves only the note";
    // Digit 0 is the eraser: it clears pen and notes alike and has its own sound.
    EXPECT_TRUE(g->writeDigit(0));
    EXPECT_EQ(g->wordFromRow(r, c), 0u);
    EXPECT_EQ(soundCount("erasing"), 1);
    auto [gr, gc] = given();
    g->setCursor(gr, gc);
    EXPECT_FALSE(g->writeDigit(1)) << "a given";
    // The five are note 2, note 5, note 5 taken away, pen 7 and note 4. Removing a note sounds
    // like writing one; the repeated pen 7 and the refused given add nothing.
    EXPECT_EQ(soundCount("writing"), 5);
}

TEST_F(Sudoku, SamePenDigitFromThePadIsSavedAgain) {
    enter();
    auto [r, c] = blank();
    game()->setCursor(r, c);
    pad(126 + 3);
    const Data first = flow->miscDataForKey(game()->inputKey());
    // 81 cells of 4 bytes each make 324.
    ASSERT_EQ(first.length(), 324u);
    // With the stored entry gone, finding it again after the second press proves that the press
    // saved, even though the cell did not change.
    flow->removeMiscDataForKey(game()->inputKey());
    calls.clear();
    pad(126 + 3);
    EXPECT_EQ(soundCount("writing"), 0);
    EXPECT_EQ(flow->miscDataForKey(game()->inputKey()), first) << "saved again";
}

TEST_F(Sudoku, TapsSelectShowThePadAndDoubleTapErase) {
    enter();
    auto [r, c] = blank();
    tapCell(r, c);
    // Twenty frames give the pad time to fade in, which is why its alpha is compared with a
    // tolerance.
    run(20);
    EXPECT_EQ(game()->cursorRow(), r);
    EXPECT_EQ(game()->cursorColumn(), c);
    EXPECT_TRUE(engine->viewWithIdent(126)->enabled()) << "the pad shows for a blank cell";
    EXPECT_NEAR(game()->inputDigitNode()->alphaFloat(), 1, 1e-3);
    EXPECT_EQ(game()->cursorCenterNode()->alphaFloat(), 1);
    // Double tap on an empty cell only shows the pad.
    tapCell(r, c, 2);
    run(20);
    EXPECT_TRUE(engine->viewWithIdent(126)->enabled());
    // A filled cell: the double tap erases and saves.
    pad(126 + 4);
    ASSERT_EQ(game()->digitFromRow(r, c), 5);
    // Removed so that the length check below can pass only if the erasing double tap saves.
    flow->removeMiscDataForKey(game()->inputKey());
    tapCell(r, c, 2);
    EXPECT_EQ(game()->wordFromRow(r, c), 0u);
    EXPECT_EQ(flow->miscDataForKey(game()->inputKey()).length(), 324u);
    // A given cell: the double tap erases nothing and hides the pad.
    auto [gr, gc] = given();
    tapCell(gr, gc, 2);
    run(20);
    EXPECT_EQ(game()->cursorRow(), gr);
    EXPECT_FALSE(engine->viewWithIdent(126)->enabled());
    EXPECT_NEAR(game()->inputDigitNode()->alphaFloat(), 0, 1e-3);
    // The corner region drops the cursor; outside the grid leaves it.
    tapCell(r, c);
    // This point lies below the grid but is not in the region that drops the cursor, so the
    // selection stays on the cell just tapped.
    now([&] {
        auto t = down(100, 5);
        up(t, 100, 5);
    });
    EXPECT_EQ(game()->cursorRow(), r);
    now([&] {
        auto t = down(420, 250);
        up(t, 420, 250);
    });
    EXPECT_FALSE(game()->isCursorValid());
    run(2);
    EXPECT_EQ(game()->cursorRowNode()->alphaFloat(), 0);
    EXPECT_EQ(game()->cursorCenterNode()->alphaFloat(), 0);
}

TEST_F(Sudoku, OneWrongDigitIsNotAWinCorrectingItWins) {
    enter();
    MiniGameSudoku* g = game();
    // The last blank cell is found first, so that the wrong digit is the entry that fills the grid
    // and the win check runs on a full but wrong board.
    int last = -1;
    for (uint32_t i = 0; i < 81; ++i) {
        if (g->givens()[i] != 0) continue;
        last = static_cast<int>(i);
    }
    ASSERT_GE(last, 0);
    for (uint32_t i = 0; i < 81; ++i) {
        if (g->givens()[i] != 0) continue;
        g->setCursor(i / 9, i % 9);
        if (static_cast<int>(i) == last) {
            // Notes of the right digit never count.
            pad(135);
            pad(125 + g->solution()[i]);
            pad(135);
            EXPECT_FALSE(g->isSudokuValid());
            // The remainder moves to the next digit and wraps 9 to 1, so the result is on the pad
            // and differs from the solution: 4 becomes 5 and 9 becomes 1.
            pad(125 + g->solution()[i] % 9 + 1);  // wrong
        } else {
            pad(125 + g->solution()[i]);
        }
    }
    EXPECT_FALSE(g->winner());
    g->setCursor(last / 9, last % 9);
    pad(125 + g->solution()[last]);
    EXPECT_TRUE(g->winner());
    EXPECT_FALSE(g->isCursorValid());
    // Winning locks input, and the lock holds until the return to Hall, where it is 0 again.
    EXPECT_EQ(engine->userInteraction(), -1);
    // The clock stands; the yawn never comes; the shake is ignored.
    const double clockAtWin = g->timerValue();
    g->didShake();
    EXPECT_FALSE(g->eraseAsked());
    run(60);
    EXPECT_EQ(g->timerValue(), clockAtWin);
    EXPECT_FALSE(g->eraseAsked());
    // ducktoy 1 s later, its completion 1 s after its length, then 2 s, then back.
    int frames = 60;
    // The count starts at the 60 frames already run. The waits of 1, 1 and 2 seconds make at least
    // 240 frames, less 5 for rounding; 600 keeps a stuck scene from looping forever.
    for (; frames < 600 && flow->sceneName() == "Sudoku"; ++frames) run(1);
    // ducktoy 1 s after the win, its completion 1 s after its length, then 2 s.
    EXPECT_GE(frames, 4 * 60 - 5);
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
    EXPECT_EQ(flow->sceneName(), "Hall");
    EXPECT_EQ(engine->userInteraction(), 0);
    // A won grid leaves no save behind, so the next visit does not load the finished board.
    EXPECT_TRUE(flow->miscDataForKey("sudokugamestate1full").empty());
    EXPECT_TRUE(flow->miscDataForKey("sudokugamestate1input").empty());
    EXPECT_EQ(flow->scene()->variableValueString("sudokugamestate1timer"), "0") << "unset";
}

TEST_F(Sudoku, ClockCountsUnlockedFramesAndStandsAfterTheWin) {
    engine->applicationDidBecomeActive();
    enter();
    MiniGameSudoku* g = game();
    // Without its string the clock does not advance, so the timings below would mean nothing.
    ASSERT_NE(g->clockString(), nullptr);
    const double t0 = g->timerValue();
    run(60);

    EXPECT_NEAR(g->timerValue() - t0, 1.0, 0.05);
    engine->setUserInteraction(-1);
    run(60);
    EXPECT_NEAR(g->timerValue() - t0, 1.0, 0.05) << "locked frames are not counted";
    engine->setUserInteraction(0);
    // One unlocked frame passes before the next reading, so that the five seconds are measured
    // from a clock that is running again.
    run(1);
    // Play time spent while the puzzle's update did not run (the menu open)
    // is added at the first update after it.
    const double before = g->timerValue();
    // Time moves on without a frame. playTime_update() brings it into the play time, and the
    // puzzle's own update() then adds the whole difference in one step.
    clock.advance(5.0);
    flow->playTime_update();
    g->update();
    EXPECT_NEAR(g->timerValue() - before, 5.0, 0.05);
    g->startWinnerAnimation();
    const double won = g->timerValue();
    run(30);
    EXPECT_EQ(g->timerValue(), won);
}

// Up to a minute of frames: in the long time class.
class SudokuYawnRun : public Sudoku {};

TEST_F(SudokuYawnRun, ComesAfterThirtyToSixtySecondsSilentWhileLockedNeverAfterTheWin) {
    // A seed whose first yawn draw is short, so that the wait stays brief.
    unsigned seed = 0;
    // The two draws stand for the puzzle's own on entry, the variant and then the yawn delay, in
    // that order. A second draw of at most 3 puts the yawn about 30 to 33 seconds in. Another draw
    // in between would make the test slower.
    for (; seed < 5000; ++seed) {
        srandom(seed);
        Utility::randomUnsignedInteger(2);
        if (Utility::randomUnsignedInteger(30) <= 3) break;
    }
    // The search has used up random numbers, so the seed is set again for the puzzle to get the
    // same draws.
    srandom(seed);
    enter();
    calls.clear();
    int frames = 0;
    while (soundCount("manyawn") == 0 && frames < 62 * 60) {
        run(1);
        ++frames;
    }
    // At 60 frames a second the bounds are 30 and 60 seconds, with two frames of slack on each
    // side.
    EXPECT_GE(frames, 30 * 60 - 2);
    EXPECT_LE(frames, 60 * 60 + 2);
    // Locked: silent, and scheduled again.
    engine->setUserInteraction(-1);
    now([&] { game()->startSoundYawn(); });
    EXPECT_EQ(soundCount("manyawn"), 1) << "silent while locked";
    engine->setUserInteraction(0);
    now([&] { game()->startSoundYawn(); });
    EXPECT_EQ(soundCount("manyawn"), 2);
    // Won: no yawn at all.
    game()->startWinnerAnimation();
    // The win has locked input, which alone would silence the yawn. Unlocking shows that the win
    // itself keeps it silent.
    engine->setUserInteraction(0);
    now([&] { game()->startSoundYawn(); });
    EXPECT_EQ(soundCount("manyawn"), 2) << "never after the win";
}

TEST_F(Sudoku, LeaveAfterAnEntryAndComeBack) {
    enter();
    auto [r, c] = blank();
    game()->setCursor(r, c);
    pad(126);
    run(90);
    // Copied, because the puzzle it comes from is gone after the first scene change.
    const auto solution = game()->solution();
    const uint32_t word = game()->wordFromRow(r, c);
    pad(126);  // saves again with the clock
    const double clock = game()->timerValue();
    // A fresh random pick out of three could match by chance once, but hardly eight times in a
    // row, so repeated visits show that the save is what is loaded.
    for (int i = 0; i < 8; ++i) {
        show("Hall", Scene{});
        show("Sudoku", sudokuScene());
        EXPECT_EQ(game()->solution(), solution);
        EXPECT_EQ(game()->wordFromRow(r, c), word);
        EXPECT_NEAR(game()->timerValue(), clock, 0.5);
    }
}

TEST_F(Sudoku, LeaveBeforeAnyEntryMayChangeTheVariant) {
    // Nothing is saved until an entry is made, so each visit picks again. The loop stops at the
    // second distinct solution.
    std::set<std::string> seen;
    for (int i = 0; i < 20 && seen.size() < 2; ++i) {
        srandom(static_cast<unsigned>(i));
        enter();
        seen.insert(std::string(reinterpret_cast<const char*>(game()->solution().data()), 81));
    }
    EXPECT_GE(seen.size(), 2u);
}

Data bytes(const std::array<int8_t, 162>& rec, size_t from, size_t n) { return Data(rec.data() + from, n); }

TEST_F(Sudoku, DamagedSavesGiveTheVariantAndAreKeptUntilTheNextEntry) {
    const auto& rec = MiniGameSudoku::kGrids[1];
    const Data goodFull = bytes(rec, 0, 81), goodFix = bytes(rec, 81, 81);
    const Data goodInput(std::vector<uint8_t>(324, 0));
    // Changes one byte in a copy, so the good data stays intact for the other cases.
    auto patched = [](Data d, size_t at, uint8_t v) {
        std::vector<uint8_t> b = d.toVector();
        b[at] = v;
        return Data(std::move(b));
    };
    struct Case {
        const char* name;
        Data full, fix, input;
    } cases[] = {
        {"short", goodFull.subdata(0, 80), goodFix, goodInput},
        {"long", goodFull, goodFix, Data(std::vector<uint8_t>(325, 0))},
        {"solution 0", patched(goodFull, 5, 0), goodFix, goodInput},
        {"solution 10", patched(goodFull, 5, 10), goodFix, goodInput},
        {"solution -1", patched(goodFull, 5, 0xFF), goodFix, goodInput},
        {"given differs", goodFull, patched(goodFix, 2, static_cast<uint8_t>(rec[2] % 9 + 1)), goodInput},
        {"unknown bits", goodFull, goodFix, patched(goodInput, 4 * 1 + 1, 0x04)},  // bit 10
    };
    // Paired with the cases by index, so a damaged timer is tried together with a damaged grid. A
    // case without timer text leaves the variable unset.
    const char* timers[] = {"nan", "-5", "1e400", "text", "", "", ""};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before saved with its last entry.
        flow->resetGameState();
        flow->setMiscData(c.full, "sudokugamestate1full");
        flow->setMiscData(c.fix, "sudokugamestate1fix");
        flow->setMiscData(c.input, "sudokugamestate1input");
        if (*timers[i]) flow->setVariable("sudokugamestate1timer", std::string(timers[i]));
        testing::internal::CaptureStderr();
        enter();
        const std::string log = testing::internal::GetCapturedStderr();
        // The log names the full key even when the damage is in the givens or the entries: the
        // three are accepted or refused together.
        EXPECT_NE(log.find("sudokugamestate1full"), std::string::npos) << log;
        if (*timers[i]) {
            EXPECT_NE(log.find("sudokugamestate1timer"), std::string::npos) << log;
        }
        EXPECT_LT(game()->timerValue(), 1.0);
        // Solution and givens must come from the same built-in grid, so a mix of saved and
        // built-in parts would fail here.
        bool variant = false;
        for (unsigned v = 0; v < 3; ++v)
            variant |= std::memcmp(game()->solution().data(), MiniGameSudoku::kGrids[v].data(), 81) == 0 &&
                       std::memcmp(game()->givens().data(), MiniGameSudoku::kGrids[v].data() + 81, 81) == 0;
        EXPECT_TRUE(variant);
        EXPECT_EQ(flow->miscDataForKey("sudokugamestate1full"), c.full) << "kept until the next entry";
        auto [r, cc] = blank();
        game()->setCursor(r, cc);
        pad(127);
        EXPECT_EQ(flow->miscDataForKey("sudokugamestate1full").length(), 81u);
        EXPECT_EQ(flow->miscDataForKey("sudokugamestate1input").length(), 324u);
        ++i;
    }
}

TEST_F(Sudoku, ShakeAsksOnceYesClearsEntriesNoKeepsThem) {
    enter();
    auto [r, c] = blank();
    game()->setCursor(r, c);
    pad(128);
    ASSERT_NE(alert(), nullptr);
    game()->didShake();
    // The second shake comes while the question is still open and must not show another one.
    game()->didShake();
    EXPECT_EQ(alert()->shownTypes.size(), 1u) << "once per question";
    EXPECT_EQ(alert()->lastType, 1);
    EXPECT_FALSE(game()->isCursorValid());
    alert()->answerNo();
    EXPECT_EQ(game()->digitFromRow(r, c), 3);
    EXPECT_FALSE(game()->eraseAsked());
    const auto givens = game()->givens();
    // Removed so that the check after the yes sees a new save and not the one made by the pad.
    flow->removeMiscDataForKey(game()->inputKey());
    game()->didShake();
    EXPECT_EQ(alert()->shownTypes.size(), 2u);
    alert()->answerYes();
    EXPECT_EQ(game()->wordFromRow(r, c), 0u);
    EXPECT_EQ(game()->givens(), givens);
    EXPECT_EQ(flow->miscDataForKey(game()->inputKey()), Data(std::vector<uint8_t>(324, 0))) << "saved";
}

TEST_F(Sudoku, BatchesHoldNotesAndDropWhatDoesNotFit) {
    enter();
    MiniGameSudoku* g = game();
    pad(135);
    for (uint32_t i = 0; i < 81; ++i) {
        if (g->givens()[i] != 0) continue;
        g->setCursor(i / 9, i % 9);
        for (unsigned d = 1; d <= 9; ++d) g->writeDigit(d);
    }
    run(1);
    unsigned quads = 0;
    // A glyph's quad takes six, so this adds up the quads of all batches; the limit of 800 holds
    // for them together.
    for (const Ref<TEMeshBatch>& b : g->batches()) quads += b->primitiveCount() / 6;
    EXPECT_GT(quads, 0u);
    EXPECT_LE(quads, 800u);
}

TEST_F(Sudoku, MissingGlyphsDrawNothing) {
    enter(0, false);
    auto [r, c] = blank();
    game()->setCursor(r, c);
    pad(126);
    run(2);
    for (const Ref<TEMeshBatch>& b : game()->batches()) EXPECT_TRUE(b->isEmpty());
}

// Without one pad artwork or both, the pad's views still show, write and
// switch between pen and notes; only the art stays unseen.
TEST_F(Sudoku, AMissingPadArtworkLeavesTheViewsWorking) {
    const std::set<std::string> cases[] = {{"InputDigit", "InputNote"}, {"InputDigit"}, {"InputNote"}};
    for (const std::set<std::string>& without : cases) {
        // A set is sorted, so its first name is InputDigit when both are missing and the trace
        // reads in the right order.
        SCOPED_TRACE(*without.begin() + (without.size() > 1 ? " and InputNote" : std::string()));
        // Without the reset the entries of the case before would be loaded, and the words checked
        // below would not start from an empty cell.
        flow->resetGameState();
        enter(0, true, without);
        MiniGameSudoku* g = game();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->inputDigitNode() == nullptr, without.count("InputDigit") == 1);
        EXPECT_EQ(g->inputNoteNode() == nullptr, without.count("InputNote") == 1);
        auto [r, c] = blank();
        tapCell(r, c);
        run(20);
        for (int ident = 126; ident <= 135; ++ident) {
            EXPECT_TRUE(engine->viewWithIdent(ident)->enabled()) << ident;
            EXPECT_FALSE(engine->viewWithIdent(ident)->hidden()) << ident;
        }
        pad(126);
        EXPECT_EQ(g->wordFromRow(r, c), 1u << 1) << "pen 1";
        pad(135);
        EXPECT_FALSE(g->penMode());
        pad(127);
        pad(129);
        EXPECT_EQ(g->wordFromRow(r, c), (1u << 12) | (1u << 14)) << "notes 2 and 4";
        pad(135);
        EXPECT_TRUE(g->penMode());
        pad(128);
        EXPECT_EQ(g->wordFromRow(r, c), 1u << 3) << "pen 3";
        EXPECT_EQ(flow->miscDataForKey(g->inputKey()).length(), 324u) << "saved";
        // The art that is there shows its mode: the note pad after one more toggle.
        pad(135);
        if (g->inputNoteNode()) {
            EXPECT_EQ(g->inputNoteNode()->alphaFloat(), 1);
        }
        if (g->inputDigitNode()) {
            EXPECT_EQ(g->inputDigitNode()->alphaFloat(), 0);
        }
        // This tap drops the cursor, which must hide the views even when there is no artwork to
        // fade.
        now([&] {
            auto t = down(420, 250);
            up(t, 420, 250);
        });
        run(20);
        EXPECT_FALSE(engine->viewWithIdent(126)->enabled());
        EXPECT_TRUE(engine->viewWithIdent(126)->hidden());
    }
}

// When string 40 cannot be made (every string of the engine taken) there is
// no clock: nothing shows it, it stands at its saved value through play and
// is saved as it was; a string 40 someone else holds is neither written nor
// released.
TEST_F(Sudoku, WithoutStringFortyTheClockIsNeitherDrawnNorAdvanced) {
    engine->applicationDidBecomeActive();  // play time runs
    TileStringEngine* strings = TileStringEngine::getInstance();
    ASSERT_NE(strings, nullptr);
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "every string taken" : "string 40 held elsewhere");
        flow->resetGameState();
        std::vector<int> taken;
        if (full) {
            // Idents from 1000 up leave 40 itself unused, so the clock's string fails for lack of
            // room and not because its ident is taken.
            for (int ident = 1000; strings->allocStringUsingPreRenderedFont(ident); ++ident) taken.push_back(ident);
            ASSERT_FALSE(taken.empty());
        } else {
            TEString* other = strings->allocStringUsingPreRenderedFont(MiniGameSudoku::kStringClock);
            ASSERT_NE(other, nullptr);
            other->setString("other");
            taken.push_back(MiniGameSudoku::kStringClock);
        }
        // Set before entering, since the puzzle reads its saved time on entry. The timer is
        // accepted here without a saved grid.
        flow->setVariable("sudokugamestate1timer", std::string("83.5"));
        enter();
        MiniGameSudoku* g = game();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->clockString(), nullptr);
        EXPECT_EQ(g->timerValue(), 83.5);
        run(120);
        EXPECT_EQ(g->timerValue(), 83.5) << "not advanced";
        auto [r, c] = blank();
        g->setCursor(r, c);
        // The entry saves the clock too, so the unchanged text shows that a standing clock does
        // not overwrite the time with 0.
        pad(126);
        EXPECT_EQ(flow->scene()->variableValueString("sudokugamestate1timer"), "83.5");
        if (!full) {
            EXPECT_EQ(strings->stringWithIdent(MiniGameSudoku::kStringClock)->string(), "other");
        }
        // Leaving lets go of the puzzle first, so the check that follows also covers strings it
        // might release on its way out.
        show("Hall", Scene{});
        for (int ident : taken) EXPECT_NE(strings->stringWithIdent(ident), nullptr) << "still held: " << ident;
        // The string engine is shared, so the strings are handed back for the next case and for
        // later tests.
        for (int ident : taken) strings->releaseString(ident);
    }
}

}  // namespace
