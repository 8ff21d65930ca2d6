#pragma once
// The puzzle of the scene "DigiScan"; until it is built it does nothing.

#include "minigames/MiniGameBase.h"

class MiniGameDigiScan : public MiniGameBase<MiniGame> {
public:
    MiniGameDigiScan();
};
