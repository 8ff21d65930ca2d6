#pragma once
// The paintings of "VuzirerPaintings"; until it is built it does nothing and
// holds no paintings.

#include "minigames/MiniGameBase.h"

class MiniGamePaintings : public MiniGameBase<PaintingsGame> {
public:
    MiniGamePaintings();
    size_t meshCount() const override;
    TERenderMesh* meshAtIndex(size_t i) const override;
};
