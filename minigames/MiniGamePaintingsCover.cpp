#include "minigames/MiniGamePaintingsCover.h"

MiniGamePaintingsCover::MiniGamePaintingsCover() = default;

TERenderNode* MiniGamePaintingsCover::screwdriver() const { return nullptr; }
TERenderNode* MiniGamePaintingsCover::arrow() const { return nullptr; }
