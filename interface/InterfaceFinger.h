#pragma once
// The finger cursor as the engine core and the flow controller see it, until
// the in-game interface exists: whoever drives it shows the magnifying glass
// and places it.

#include "game/GameInterface.h"

class InterfaceFinger : public FingerCursor {
public:
    bool needRenderWithMagGlass() const override { return needRenderWithMagGlass_; }
    CGPoint renderMagGlassTouchLocation() const override { return renderMagGlassTouchLocation_; }
    CGPoint renderMagGlassLocation() const override { return renderMagGlassLocation_; }

    void setNeedRenderWithMagGlass(bool shown) { needRenderWithMagGlass_ = shown; }
    // The scene point the lens magnifies, and where the lens is drawn (drawing space).
    void setRenderMagGlassTouchLocation(CGPoint point) { renderMagGlassTouchLocation_ = point; }
    void setRenderMagGlassLocation(CGPoint point) { renderMagGlassLocation_ = point; }

private:
    bool needRenderWithMagGlass_ = false;
    CGPoint renderMagGlassTouchLocation_{0, 0};
    CGPoint renderMagGlassLocation_{0, 0};
};
