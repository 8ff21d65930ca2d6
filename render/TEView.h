#pragma once
// A view element: a rectangle placed by a position and an anchor code, drawn
// by the view batcher as one quad cut from the interface atlas and hit-tested
// by the engine's touch dispatch. Views are created, found and removed only
// through the engine's registry (GameEngine::allocViewWithIdent).

#include <cstdint>

#include "engine/Utility.h"
#include "platform/Geometry.h"
#include "platform/Object.h"

struct tagGLColor {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(tagGLColor x, tagGLColor y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

// The extent of a box around its position for an anchor code: minimum corner
// in origin, maximum corner in size (sizes rounded half away from zero; an
// odd size puts the extra point on the negative side).
CGRect anchorFrame(int anchor, CGSize size);

class TEView : public Object {
public:
    TEView();
    ~TEView() override;

    // ---- Plain fields
    int ident() const { return ident_; }
    void setIdent(int v) { ident_ = v; }
    TEView* parent() const { return parent_; }
    void setParent(TEView* v) { parent_ = v; }
    TEView* clip() const { return clip_; }
    void setClip(TEView* v) { clip_ = v; }
    int anchor() const { return anchor_; }
    void setAnchor(int v) { anchor_ = v; }
    tagGLColor color() const { return color_; }
    void setColor(tagGLColor v) { color_ = v; }
    CGSize touchSizeOffset() const { return touchSizeOffset_; }
    void setTouchSizeOffset(CGSize v) { touchSizeOffset_ = v; }
    int soundViewTouchInside() const { return soundViewTouchInside_; }
    void setSoundViewTouchInside(int v) { soundViewTouchInside_ = v; }
    int soundViewTouchOutside() const { return soundViewTouchOutside_; }
    void setSoundViewTouchOutside(int v) { soundViewTouchOutside_ = v; }
    int soundViewTouchUpInside() const { return soundViewTouchUpInside_; }
    void setSoundViewTouchUpInside(int v) { soundViewTouchUpInside_ = v; }
    void removeAllSounds();

    // ---- Fields whose change rebuilds the view batch
    float alpha() const { return alpha_; }
    void setAlpha(float v);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint v);
    SVector rotation() const { return rotation_; }
    void setRotation(SVector v);
    CGPoint scale() const { return scale_; }
    void setScale(CGPoint v);
    CGSize size() const { return size_; }
    void setSize(CGSize v);
    CGRect textureMapping() const { return textureMapping_; }
    void setTextureMapping(CGRect v);
    bool touchUpInsideState() const { return touchUpInsideState_; }
    void setTouchUpInsideState(bool v);
    bool touchUpInside() const { return touchUpInside_; }
    void setTouchUpInside(bool v);
    int highlighted() const { return highlighted_; }
    void setHighlighted(int v);
    bool noTexture() const { return noTexture_; }
    void setNoTexture(bool v);
    bool normalStateNoTexture() const { return normalStateNoTexture_; }
    void setNormalStateNoTexture(bool v);
    bool touchMove() const { return touchMove_; }
    void setTouchMove(bool v);
    // These three drop the highlight when the value changes; an equal value does nothing.
    bool rollover() const { return rollover_; }
    void setRollover(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool v);
    bool hidden() const { return hidden_; }
    void setHidden(bool v);

    // ---- Queries
    CGRect getFrame() const { return anchorFrame(anchor_, size_); }
    // The position used for drawing and hit testing (moved by the clip's scroll).
    CGPoint getPosition() const;
    bool needRender() const;
    bool isHitTestable() const;
    bool containsLocation(CGPoint p, bool extended) const;
    bool hitTest(CGPoint p) const { return hitTestExtended(p, false); }
    bool hitTestExtended(CGPoint p, bool extended) const { return isHitTestable() && containsLocation(p, extended); }
    bool rolloverHighlighted() const { return rollover_ && highlighted_ >= 1 && enabled_; }
    bool animating() const { return alphaAnimation_.animating; }

    // ---- Timed alpha; a new call replaces a running one without calling its target.
    void alphaTo(float alpha, int timing, float delay, float duration, Object* target, SEL selector);
    const KtTiming& alphaAnimation() const { return alphaAnimation_; }

    // ---- Scroll offset of a container (value.x of the record)
    const KtTiming& getSubviewsOffset() const { return subviewsOffset_; }
    float getSubviewsOffsetValue() const;
    void initSubviewsOffsetWithDelta(float delta);
    void stopAnimatingSubviewsOffset() { initSubviewsOffsetWithDelta(0); }
    void resetSubviewsOffset();
    void autoAnimatingSubviewsOffset(float distance, bool bouncing);
    void autoAnimatingSubviewsOffsetDidStop();

    // Once per frame: the alpha animation, the scroll glide, at most one end callback.
    void update();

private:
    static void refresh();

    int ident_ = -1;
    TEView* parent_ = nullptr;
    TEView* clip_ = nullptr;
    int anchor_ = 1;
    tagGLColor color_;
    float alpha_ = 1;
    CGPoint position_{0, 0};
    SVector rotation_;
    CGPoint scale_{1, 1};
    CGSize size_{480, 320};
    CGSize touchSizeOffset_{0, 0};
    CGRect textureMapping_{{0, 0}, {1024, 1024}};
    bool touchUpInsideState_ = false;
    bool touchUpInside_ = false;
    int highlighted_ = 0;
    bool noTexture_ = false;
    bool normalStateNoTexture_ = false;
    bool rollover_ = false;
    bool touchMove_ = false;
    bool enabled_ = false;
    bool hidden_ = false;
    int soundViewTouchInside_ = 0;
    int soundViewTouchOutside_ = 0;
    int soundViewTouchUpInside_ = 0;
    KtTiming alphaAnimation_;
    KtTiming subviewsOffset_;
};
