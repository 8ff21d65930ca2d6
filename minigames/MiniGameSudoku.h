#pragma once
// The sudoku of "Sudoku"; until it is built it does nothing, a shake included.

#include "minigames/MiniGameBase.h"

class MiniGameSudoku : public MiniGameBase<SudokuGame> {
public:
    MiniGameSudoku();
    void didShake() override;
};
