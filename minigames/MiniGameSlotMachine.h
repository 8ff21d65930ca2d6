#pragma once
// The slot machine of "SlotMachine"; until it is built it does nothing and
// holds no nodes.

#include "minigames/MiniGameBase.h"

class MiniGameSlotMachine : public MiniGameBase<SlotMachineGame> {
public:
    MiniGameSlotMachine();
    TERenderNode* mesh() const override;
    TERenderNode* arrow() const override;
};
