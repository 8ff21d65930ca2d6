#pragma once
// The puzzle of the scene "DigiPad"; until it is built it does nothing.

#include "minigames/MiniGameBase.h"

class MiniGameDigiPad : public MiniGameBase<MiniGame> {
public:
    MiniGameDigiPad();
};
