#include "minigames/MiniGameSudoku.h"

MiniGameSudoku::MiniGameSudoku() = default;

void MiniGameSudoku::didShake() {}
