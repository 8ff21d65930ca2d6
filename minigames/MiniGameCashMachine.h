#pragma once
// The puzzle of the scene "CashMachine"; until it is built it does nothing.

#include "minigames/MiniGameBase.h"

class MiniGameCashMachine : public MiniGameBase<MiniGame> {
public:
    MiniGameCashMachine();
};
