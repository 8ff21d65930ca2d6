#pragma once
// The placement of a node in its parent: position, rotation, scale and pivot,
// four timed moves, a constant turn, and the parallax rule by which a layer
// follows a reference anchor. A scene's root anchor is its camera, which also
// zooms about a screen point and keeps the scaled scene covering the screen.

#include <cstdint>

#include "engine/Utility.h"
#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"

// An affine map of the plane: x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static CGAffineTransform identity() { return {}; }
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t);
// `first` applied, then `then`.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& first, const CGAffineTransform& then);
// The inverse; a singular transform comes back unchanged.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);

class TEAnchor : public Coding {
public:
    // Depth codes of the parallax rule; 1 follows nothing.
    static constexpr unsigned kDepthNone = 1;

    struct Line {
        CGPoint from, to;
    };

    TEAnchor();
    ~TEAnchor() override;

    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEAnchor"; }
    // Releases the reference anchor; the anchor keeps its placement.
    void unload() override;

    // ---- Plain accessors
    unsigned lastUpdateFrameNumber() const { return lastUpdateFrameNumber_; }
    TEAnchor* referenceAnchor() const { return referenceAnchor_.get(); }
    unsigned depth() const { return depth_; }
    float depthRatio() const { return depthRatio_; }
    bool zooming() const { return zooming_; }
    CGSize size() const { return size_; }
    CGPoint anchor() const { return anchor_; }
    CGPoint scale() const { return scale_; }
    CGPoint position() const { return position_; }
    float rotation() const { return rotation_; }
    float autoRotation() const { return autoRotation_; }
    const KtTiming& timingAnchor() const { return timingAnchor_; }
    const KtTiming& timingScale() const { return timingScale_; }
    const KtTiming& timingPosition() const { return timingPosition_; }
    const KtTiming& timingRotation() const { return timingRotation_; }

    void setSize(CGSize size) { size_ = size; }
    // Only the pivot; a running zoom goes on.
    void setAnchor(CGPoint anchor) { anchor_ = anchor; }
    void setDepthRatio(float ratio) { depthRatio_ = ratio; }
    void setAutoRotation(float degreesPerSecond) { autoRotation_ = degreesPerSecond; }
    // Each stops its running move; the move's completion is dropped, never called.
    void setPosition(CGPoint position);
    void setScale(CGPoint scale);
    void setRotation(float degrees);
    // The reference is kept for every code but 1.
    void setDepth(unsigned code, TEAnchor* referenceAnchor);

    // ---- Timed moves from the current value. Durations below 0.01 s end in one
    // frame; during the delay the property holds its start value. The
    // completion (when both are given) runs in the frame after the move ended.
    void positionTo(CGPoint to, int timing, float delay, float duration, Object* target = nullptr,
                    SEL selector = nullptr);
    void positionTo(CGPoint to, int timing, float duration, Object* target = nullptr, SEL selector = nullptr);
    void scaleTo(CGPoint to, int timing, float duration, Object* target = nullptr, SEL selector = nullptr);
    void rotateTo(float degrees, int timing, float delay, float duration, Object* target = nullptr,
                  SEL selector = nullptr);
    void rotateTo(float degrees, int timing, float duration, Object* target = nullptr, SEL selector = nullptr);

    // Steps everything; only the first call of a frame does anything.
    void update();

    // ---- Transform
    // Node space to parent space: T(position) R(-rotation) S(scale) T(-pivot).
    CGAffineTransform affineTransform() const;
    // Parent (or screen) space to node space, for hit tests.
    CGAffineTransform affineTransformInvert() const;
    // Pushes the GL model-view matrix and multiplies the transform onto it.
    void push() const;
    void pop() const;

    // ---- Camera operations (on a scene's root anchor)
    // Animated zoom by `factor` about the screen point `origin`, which is brought
    // to the screen centre when `center`; refused (the completion runs at once)
    // while a zoom runs, otherwise the completion runs 0.3 s later.
    void zoom(float factor, CGPoint origin, bool center, Object* target = nullptr, SEL selector = nullptr);
    // Zooms at once about the screen centre.
    void forceZoom(float factor);
    // Both do nothing while zooming.
    void translate(CGPoint delta);
    void forcePosition(CGPoint point);
    // Scales below 0.56 become 0.55, above 0.99 become 1.0.
    void applyScaleCorrection();

    // Steps of the camera operations.
    void zoom2(float factor, CGPoint origin, bool center);
    void translate2(CGPoint delta);
    void clampPosition();
    // Where the depth rule places this anchor; (0, 0) without a reference.
    CGPoint offsetFromDepth() const;
    // The crossing of two lines; false for parallel lines.
    static bool intersectionLine1(const Line& line1, const Line& line2, CGPoint* outPoint);

    // The one zoom point of the program (screen pixels).
    static CGPoint zoomPoint();

private:
    // The extent on screen.
    float scaledWidth() const { return size_.width * scale_.x; }
    float scaledHeight() const { return size_.height * scale_.y; }
    void resetTimings();

    uint32_t lastUpdateFrameNumber_ = 0;
    Ref<TEAnchor> referenceAnchor_;
    uint32_t depth_ = kDepthNone;
    float depthRatio_ = 1.0f;
    bool zooming_ = false;
    CGSize size_;
    CGPoint anchor_;
    CGPoint scale_{1, 1};
    CGPoint position_;
    float rotation_ = 0;
    float autoRotation_ = 0;
    KtTiming timingAnchor_;
    KtTiming timingScale_;
    KtTiming timingPosition_;
    KtTiming timingRotation_;
};
