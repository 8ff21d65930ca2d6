/*
 * Returns a slot summary to its empty state, releasing the picture reference.
 */
#include "game/TEGameStateSlotInfo.h"

void TEGameStateSlotInfo::reset() {
    empty_ = true;
    screenshot_ = nullptr;
    date_.reset();
    playtime_ = 0;
}
