#pragma once
// The crate cover of "VuzirerPaintingsCover"; until it is built it does
// nothing and holds no nodes.

#include "minigames/MiniGameBase.h"

class MiniGamePaintingsCover : public MiniGameBase<PaintingsCoverGame> {
public:
    MiniGamePaintingsCover();
    TERenderNode* screwdriver() const override;
    TERenderNode* arrow() const override;
};
