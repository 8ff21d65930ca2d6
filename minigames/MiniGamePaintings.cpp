#include "minigames/MiniGamePaintings.h"

MiniGamePaintings::MiniGamePaintings() = default;

size_t MiniGamePaintings::meshCount() const { return 0; }
TERenderMesh* MiniGamePaintings::meshAtIndex(size_t) const { return nullptr; }
