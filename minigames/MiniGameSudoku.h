#pragma once
// The sudoku of the scene "Sudoku": a 9 x 9 grid drawn over the scene's board.
// Touching the grid puts a cursor on a cell; a pad of ten view elements writes
// pen digits or pencil notes there. The grid (one of nine built in, three per
// level of "sudokulevel"), the entries and the clock are kept in the game in
// progress after every change. A shake offers to erase every entry; a grid
// matching its solution plays "_WINNER" and goes back to the previous scene.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "platform/Data.h"
#include "platform/Object.h"

class TEMeshBatch;
class TERenderMesh;
class TEString;

class MiniGameSudoku : public MiniGameBase<SudokuGame> {
public:
    static constexpr int kViewFirstDigit = 126;  // digit 1; 134 is digit 9
    static constexpr int kViewToggle = 135;      // pen or note
    static constexpr int kStringClock = 40;
    static constexpr uint32_t kNoCursor = 2147483647;
    static constexpr unsigned kBatchCount = 8;  // ceil(81 cells x 9 notes / 100 quads)
    static constexpr uint32_t kPenBits = 0x3FEu;     // bits 1 to 9
    static constexpr uint32_t kNoteBits = 0xFF800u;  // bits 11 to 19
    static constexpr const char* kLevelVariable = "sudokulevel";
    static constexpr const char* kAlertMessage = "AlertSudokuErase";
    static constexpr const char* kWinnerZone = "_WINNER";
    static constexpr const char* kSoundWriting = "writing";
    static constexpr const char* kSoundErasing = "erasing";
    static constexpr const char* kSoundYawn = "manyawn";
    static constexpr const char* kSoundWin = "ducktoy";

    // Each record: 81 solution bytes, then 81 givens (0 = blank), row-major;
    // records 3 (L - 1) to 3 (L - 1) + 2 belong to level L.
    static const std::array<std::array<int8_t, 162>, 9> kGrids;

    MiniGameSudoku();
    ~MiniGameSudoku() override;

    void update() override;
    void render() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void viewTouchUpInside(TEView* view) override;
    void sceneDidShow() override;
    void sceneWillHide() override;
    void unload() override;
    void didShake() override;

    // ---- The grid
    // Fails without a valid cursor, above 9, or on a given; 0 erases.
    bool writeDigit(unsigned digit);
    bool isSudokuValid() const;
    bool isCursorValid() const { return cursorRow_ <= 8 && cursorColumn_ < 9; }
    // The given digit when 1 to 9, else the pen digit, else 0; 0 outside the grid.
    int digitFromRow(uint32_t row, uint32_t column) const;
    int digitFixFromRow(uint32_t row, uint32_t column) const;
    int digitFullFromRow(uint32_t row, uint32_t column) const;
    bool hasNote(unsigned digit, uint32_t row, uint32_t column) const;
    uint32_t wordFromRow(uint32_t row, uint32_t column) const;

    // ---- Geometry (origin bottom left, y up)
    static CGPoint positionFromRow(uint32_t row, uint32_t column);
    // NO when the point lies below or right of the grid; above the top row
    // or left of the first column still reads row or column 0.
    static bool extractFromLocation(CGPoint location, uint32_t* row, uint32_t* column);

    // ---- Save
    void saveState();
    void loadState();
    void removeState();
    // The level a "sudokulevel" value plays: 0 gives 1, 1 and 2 stay, any other 3.
    static unsigned levelForVariable(int value);
    // Shortest decimal text that reads back as the same double, in any locale.
    static std::string timerText(double seconds);
    // NO for text that is not a whole finite non-negative number; *seconds is 0 then.
    static bool timerFromText(const std::string& text, double* seconds);
    // Entries that can be drawn: solution 1 to 9, givens 0 or the solution, entry bits known.
    static bool isStateValid(const Data& full, const Data& fix, const Data& input);

    // ---- Pad, clock, yawn, shake, win
    void showInput();
    void hideInput();
    void removeCursor();
    void restartYawn();
    void stopYawn();
    void startSoundYawn();
    void updateTimer();
    void refreshTimer();
    static std::string clockText(double seconds);
    void eraseYes(Object* context);
    void eraseNo(Object* context);
    void startWinnerAnimation();

    // ---- State, for tests
    uint32_t cursorRow() const { return cursorRow_; }
    uint32_t cursorColumn() const { return cursorColumn_; }
    void setCursor(uint32_t row, uint32_t column) {
        cursorRow_ = row;
        cursorColumn_ = column;
    }
    bool penMode() const { return currentInputNode_ == nodeInputDigit_.get(); }
    double timerValue() const { return timerValue_; }
    unsigned sudokuLevel() const { return sudokuLevel_; }
    bool winner() const { return winner_; }
    bool eraseAsked() const { return didShakeTriggered_; }
    const std::string& fullKey() const { return keyFull_; }
    const std::string& fixKey() const { return keyFix_; }
    const std::string& inputKey() const { return keyInput_; }
    const std::string& timerKey() const { return keyTimer_; }
    const std::vector<Ref<TEMeshBatch>>& batches() const { return batches_; }
    TEString* clockString() const { return clock_; }
    TERenderMesh* inputDigitNode() const { return nodeInputDigit_.get(); }
    TERenderMesh* inputNoteNode() const { return nodeInputNote_.get(); }
    TERenderMesh* cursorRowNode() const { return nodeCursorRow_.get(); }
    TERenderMesh* cursorColumnNode() const { return nodeCursorColumn_.get(); }
    TERenderMesh* cursorCenterNode() const { return nodeCursorDigitCenter_.get(); }
    const std::array<int8_t, 81>& solution() const { return full_; }
    const std::array<int8_t, 81>& givens() const { return fix_; }

private:
    void rebuildDigits();
    void addGlyph(TERenderMesh* glyph, CGPoint at);
    void winnerPlaySound();
    void winnerSoundDidStop();
    void winnerActionDidStop();
    void winnerDelayDidStop();
    void setViewsShown(bool shown);
    static void playSound(const char* name);

    MiniGameKit kit_{this};
    Ref<TERenderMesh> nodeInputDigit_, nodeInputNote_;
    Ref<TERenderMesh> nodeCursorRow_, nodeCursorColumn_, nodeCursorDigitCenter_;
    Ref<TERenderMesh> nodeCursorGrid_, nodeCursorDigitUp_, nodeCursorDigitDown_, nodeCursorDigitRight_,
        nodeCursorDigitLeft_, nodeHighlight_;
    std::array<Ref<TERenderMesh>, 9> arrayOfDigit_, arrayOfDigitPen_, arrayOfDigitNote_;
    TERenderMesh* currentInputNode_ = nullptr;  // one of the two pad meshes above
    std::vector<Ref<TEMeshBatch>> batches_;
    TEMeshBatch* currentBatch_ = nullptr;  // one of batches_
    TEString* clock_ = nullptr;            // string 40, the string engine's
    bool refreshDigits_ = false;

    uint32_t cursorRow_ = kNoCursor, cursorColumn_ = kNoCursor;
    std::array<int8_t, 81> full_{}, fix_{};
    std::array<uint32_t, 81> entries_{};
    double timerValue_ = 0, lastUpdatePlayTime_ = 0;
    unsigned sudokuLevel_ = 1;
    std::string keyFull_, keyFix_, keyInput_, keyTimer_;
    bool didShakeTriggered_ = false;
    bool winner_ = false;
    bool unloaded_ = false;
};
