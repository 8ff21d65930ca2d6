#include "minigames/MiniGameCashMachine.h"

MiniGameCashMachine::MiniGameCashMachine() = default;
