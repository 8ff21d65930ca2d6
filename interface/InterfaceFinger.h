#pragma once
// The finger cursor as the engine core and the flow controller see it, until
// the in-game interface exists: it never asks for the magnifying glass.

#include "game/GameInterface.h"

class InterfaceFinger : public FingerCursor {
public:
    bool needRenderWithMagGlass() const override { return false; }
    CGPoint renderMagGlassTouchLocation() const override { return {0, 0}; }
    CGPoint renderMagGlassLocation() const override { return {0, 0}; }
};
