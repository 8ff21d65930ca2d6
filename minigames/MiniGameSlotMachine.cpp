#include "minigames/MiniGameSlotMachine.h"

MiniGameSlotMachine::MiniGameSlotMachine() = default;

TERenderNode* MiniGameSlotMachine::mesh() const { return nullptr; }
TERenderNode* MiniGameSlotMachine::arrow() const { return nullptr; }
