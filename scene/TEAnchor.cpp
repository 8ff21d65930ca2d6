/*
 * Keeps a node's placement, moves it over time and turns it into a matrix. The properties are the
 * live state: update() steps the timed records once per frame, copies their values in, then
 * applies the zoom, depth and turn rules before completions run. affineTransform() and push() only
 * read the properties. Camera operations write them directly; zoom() lets zoom2() compute the end
 * state, then animates from the old values to it, sharing the zoom point with later update()
 * calls.
 */
#include "scene/TEAnchor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GameEngine.h"
#include "platform/GL.h"

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// The order matters: doubling and then shifting by 10 takes x = 1 to 12, while the swapped order
// gives 22.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& first, const CGAffineTransform& then) {
    return {first.a * then.a + first.b * then.c,
            first.a * then.b + first.b * then.d,
            first.c * then.a + first.d * then.c,
            first.c * then.b + first.d * then.d,
            first.tx * then.a + first.ty * then.c + then.tx,
            first.tx * then.b + first.ty * then.d + then.ty};
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    float det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) return t;
    float a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // The new translation is the old one sent through the inverted linear part and negated: for
    // scale 2 and tx 10 it is -5, so 12 goes back to 1.
    return {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

namespace {

// Shared by all anchors: zoom() writes it and update() reads it on later frames, so two cameras
// zooming at once would pivot on the same point.
CGPoint gZoomPoint;

constexpr float kZoomRate = 5.0f;       // 0.2 s
constexpr int kZoomCurve = 3;
constexpr float kZoomCallbackDelay = 0.3f;  // the animation and one tenth more

float screenWidth() { return GameEngine::screenWidth(); }
float screenHeight() { return GameEngine::screenHeight(); }

SVector vec(CGPoint p) { return {p.x, p.y, 0}; }
CGPoint point(SVector v) { return {v.x, v.y}; }

// A zero extent (a missing size or scale key) has no fraction: the component stays.
float fractionOf(float offset, float extent, float keep) { return extent != 0 ? offset / extent : keep; }

// Moves a fraction so that it falls on a whole pixel of the extent: 0.3349 of 300 is 100.47, which
// becomes 100 / 300.
float snapped(float fraction, float extent) {
    return extent != 0 ? std::round(extent * fraction) / extent : fraction;
}

// Drops the running move and its completion; the value follows the property.
void stopTiming(KtTiming& t, SVector value) {
    t.animating = false;
    t.performSelector = false;
    // During a zoom update() copies the anchor, scale and position records even when one is idle,
    // so a stale value here would undo the setter.
    t.value = value;
    t.target = nullptr;
    t.selector = nullptr;
}

// A reference that leads back to `self` would keep both alive for ever.
bool leadsTo(const TEAnchor* from, const TEAnchor* self) {
    // The walk starts at `from` itself, which catches an anchor that names itself; the cap ends it
    // on a loop that does not contain `self`.
    for (int i = 0; from && i < 64; ++i, from = from->referenceAnchor())
        if (from == self) return true;
    return from != nullptr;  // a chain this long is no parallax set-up either
}

}  // namespace

TEAnchor::TEAnchor() : size_{screenWidth(), screenHeight()} { resetTimings(); }

TEAnchor::~TEAnchor() { unload(); }

void TEAnchor::resetTimings() {
    stopTiming(timingAnchor_, vec(anchor_));
    stopTiming(timingScale_, vec(scale_));
    stopTiming(timingPosition_, vec(position_));
    stopTiming(timingRotation_, {rotation_, 0, 0});
}

bool TEAnchor::initWithCoder(KeyedUnarchiver& coder) {
    Ref<TEAnchor> reference = coder.decodeObjectOfClass<TEAnchor>("AnchorReferenceAnchor");
    // When the reference is dropped the depth code stays, and offsetFromDepth() then gives (0, 0).
    referenceAnchor_ = leadsTo(reference.get(), this) ? nullptr : reference;
    // A negative code wraps to a large unsigned one and takes the default branch of
    // offsetFromDepth().
    depth_ = static_cast<uint32_t>(coder.decodeInt64("AnchorDepth"));
    depthRatio_ = coder.decodeFloat("AnchorDepthRatio");
    size_ = {coder.decodeFloat("AnchorSizeW"), coder.decodeFloat("AnchorSizeH")};
    anchor_ = {coder.decodeFloat("AnchorAnchorX"), coder.decodeFloat("AnchorAnchorY")};
    scale_ = {coder.decodeFloat("AnchorScaleX"), coder.decodeFloat("AnchorScaleY")};
    position_ = {coder.decodeFloat("AnchorPositionX"), coder.decodeFloat("AnchorPositionY")};
    rotation_ = coder.decodeFloat("AnchorRotation");
    autoRotation_ = coder.decodeFloat("AnchorAutoRotation");
    // Must come last, because it copies the properties just decoded into the idle records.
    resetTimings();
    return true;
}

void TEAnchor::unload() { referenceAnchor_.reset(); }

// Lasts only while the depth code is 1; with another code update() replaces the position by the
// depth rule.
void TEAnchor::setPosition(CGPoint position) {
    position_ = position;
    stopTiming(timingPosition_, vec(position));
}

void TEAnchor::setScale(CGPoint scale) {
    scale_ = scale;
    stopTiming(timingScale_, vec(scale));
}

void TEAnchor::setRotation(float degrees) {
    rotation_ = degrees;
    stopTiming(timingRotation_, {degrees, 0, 0});
}

void TEAnchor::setDepth(unsigned code, TEAnchor* referenceAnchor) {
    depth_ = code;
    // Code 1 stores null, which also releases an earlier reference.
    Ref<TEAnchor> reference(code != kDepthNone ? referenceAnchor : nullptr);
    referenceAnchor_ = leadsTo(reference.get(), this) ? nullptr : reference;
}

// ---------------------------------------------------------------- timed moves

void TEAnchor::positionTo(CGPoint to, int timing, float delay, float duration, Object* target, SEL selector) {
    // Starts from the property and not from the record's last value, since camera operations may
    // have moved the property meanwhile.
    timingPosition_.start(timing, delay, duration, vec(position_), vec(to), target, selector);
}

void TEAnchor::positionTo(CGPoint to, int timing, float duration, Object* target, SEL selector) {
    positionTo(to, timing, 0, duration, target, selector);
}

void TEAnchor::scaleTo(CGPoint to, int timing, float duration, Object* target, SEL selector) {
    timingScale_.start(timing, 0, duration, vec(scale_), vec(to), target, selector);
}

void TEAnchor::rotateTo(float degrees, int timing, float delay, float duration, Object* target, SEL selector) {
    // An angle travels in the x component of the record's vector; y and z stay 0.
    timingRotation_.start(timing, delay, duration, {rotation_, 0, 0}, {degrees, 0, 0}, target, selector);
}

void TEAnchor::rotateTo(float degrees, int timing, float duration, Object* target, SEL selector) {
    rotateTo(degrees, timing, 0, duration, target, selector);
}

// ---------------------------------------------------------------- frame step

void TEAnchor::update() {
    unsigned frame = GameEngine::frameNumber();
    if (frame == lastUpdateFrameNumber_) return;
    // Marked before the time test, so later calls in a frame without elapsed time return early
    // too. The mark starts at 0, so a call in frame 0 does nothing.
    lastUpdateFrameNumber_ = frame;
    float dt = GameEngine::deltaTime();
    // Written as a negation so that a NaN step is refused as well; completions and the depth rule
    // are then skipped too.
    if (!(dt > 0)) return;

    // A record copies into its property only while it runs: the camera
    // operations change the properties behind idle records.
    if (timingAnchor_.animating) {
        timingAnchor_.step(dt);
        anchor_ = point(timingAnchor_.value);
    }
    if (timingScale_.animating) {
        timingScale_.step(dt);
        scale_ = point(timingScale_.value);
    }
    if (timingPosition_.animating) {
        timingPosition_.step(dt);
        // Only the property is rounded. The record keeps its fractions, so slow moves still
        // advance: 0.3, 0.6, 0.9 and 1.2 show as 0, 1, 1 and 1.
        position_ = {std::round(timingPosition_.value.x), std::round(timingPosition_.value.y)};
    }
    if (timingRotation_.animating) {
        timingRotation_.step(dt);
        rotation_ = std::round(timingRotation_.value.x);
    }

    if (zooming_) {
        // Replaces the rounded position from above with the exact one; the corner computed below
        // needs the fractions.
        anchor_ = point(timingAnchor_.value);
        scale_ = point(timingScale_.value);
        position_ = point(timingPosition_.value);
        // Once all three records have stopped, the copied end values stand as they are, without
        // the snapping below.
        if (!timingAnchor_.animating && !timingScale_.animating && !timingPosition_.animating) {
            zooming_ = false;
        } else {
            // Re-pivot on the zoom point without moving the picture.
            float sw = scaledWidth(), sh = scaledHeight();
            float left = position_.x - sw * anchor_.x, bottom = position_.y - sh * anchor_.y;
            // With a width of 1000, a left edge at -200 and the zoom point at 300, the pivot
            // becomes 0.5 and the position 300, which leaves the left edge at -200.
            anchor_ = {fractionOf(gZoomPoint.x - left, sw, anchor_.x), fractionOf(gZoomPoint.y - bottom, sh, anchor_.y)};
            position_ = {std::round(left + sw * anchor_.x), std::round(bottom + sh * anchor_.y)};
            // Scale moves in steps of 0.025, so 0.74 becomes 0.75. The pivot already sits on the
            // zoom point, so the step leaves that point in place.
            scale_ = {std::round(scale_.x * 40) / 40, std::round(scale_.y * 40) / 40};
            applyScaleCorrection();
            // The width may have changed with the scale, so the pivot is snapped again to whole
            // pixels of the new extent.
            anchor_ = {snapped(anchor_.x, scaledWidth()), snapped(anchor_.y, scaledHeight())};
            position_ = {std::round(position_.x), std::round(position_.y)};
            // Needs the final scale and pivot, hence its place at the end.
            clampPosition();
        }
    }

    // Overrides any position move. It reads the reference as it stands now, so a reference that
    // updates later in the frame is followed one frame late.
    if (depth_ != kDepthNone) position_ = offsetFromDepth();

    // Added after the rounding above, which would otherwise swallow small steps: 10 degrees a
    // second is about 0.17 per frame at 60 frames. The angle is not wrapped at 360.
    if (autoRotation_ != 0) rotation_ += dt * autoRotation_;

    // Completions come after all property writes, so they see this frame's placement and a value
    // they set is not overwritten in the same call.
    timingAnchor_.finishIfDone();
    timingScale_.finishIfDone();
    timingPosition_.finishIfDone();
    timingRotation_.finishIfDone();
}

CGPoint TEAnchor::offsetFromDepth() const {
    const TEAnchor* ref = referenceAnchor_.get();
    if (depth_ == kDepthNone || !ref) return {0, 0};
    CGPoint p = ref->position_, s = ref->scale_, a = ref->anchor_;
    CGSize size = ref->size_;
    float k = depthRatio_;
    float left = p.x - s.x * size.width * a.x;
    float bottom = p.y - s.y * size.height * a.y;
    // How much wider than the screen the scaled reference is; left + overflow is then the distance
    // of its right edge from the screen's right edge.
    float overflow = size.width * s.x - screenWidth();
    // Rounded in screen pixels, then taken into the camera's own space; a
    // camera of scale 0 moves nothing.
    auto across = [&](float screenOffset) { return s.x != 0 ? std::round(screenOffset) / s.x : 0.0f; };
    // The codes differ in where the shift is zero: left edge aligned (2), centred (3, and 0 with
    // the sign turned) or right edge aligned (4). With left -100, overflow 520, ratio 0.5 and
    // scale 1 they give -50, 80, -80 and 210.
    switch (depth_) {
        case 5: return {0, s.y != 0 ? std::round(k * bottom) / s.y : 0.0f};
        case 3: return {across(k * (left + overflow / 2)), 0};
        case 4: return {across(k * (left + overflow)), 0};
        case 0: return {across(-k * (left + overflow / 2)), 0};
        default: return {across(k * left), 0};  // 2 and every code above 5
    }
}

// ---------------------------------------------------------------- transform

CGAffineTransform TEAnchor::affineTransform() const {
    // The minus turns positive degrees clockwise when y points up, and must agree with the angle
    // push() gives to GL.
    double radians = -rotation_ / 180.0 * std::numbers::pi;
    float cs = rotation_ != 0 ? static_cast<float>(std::cos(radians)) : 1.0f;
    float sn = rotation_ != 0 ? static_cast<float>(std::sin(radians)) : 0.0f;
    CGAffineTransform t{cs * scale_.x, sn * scale_.x, -sn * scale_.y, cs * scale_.y, 0, 0};
    float ox = size_.width * anchor_.x, oy = size_.height * anchor_.y;
    // Chosen so that the pivot lands on the position: for width 100, anchor 0.5, scale 2 and
    // position 300, tx is 200 and the pivot at 50 maps to 300.
    t.tx = position_.x - (t.a * ox + t.c * oy);
    t.ty = position_.y - (t.b * ox + t.d * oy);
    return t;
}

CGAffineTransform TEAnchor::affineTransformInvert() const { return CGAffineTransformInvert(affineTransform()); }

// GL multiplies on the right, so the last call acts on a vertex first; the order must match
// affineTransform(). Each push() needs one pop().
void TEAnchor::push() const {
    gl::PushMatrix();
    if (position_.x != 0 || position_.y != 0) gl::Translatef(position_.x, position_.y, 0);
    if (rotation_ != 0) gl::Rotatef(-rotation_, 0, 0, 1);
    if (scale_.x != 1 || scale_.y != 1) gl::Scalef(scale_.x, scale_.y, 1);
    float ox = size_.width * anchor_.x, oy = size_.height * anchor_.y;
    if (ox != 0 || oy != 0) gl::Translatef(-ox, -oy, 0);
}

void TEAnchor::pop() const { gl::PopMatrix(); }

// ---------------------------------------------------------------- camera

CGPoint TEAnchor::zoomPoint() { return gZoomPoint; }

// Only x is tested but both axes are set, so a corrected scale is uniform; values from 0.56 to
// 0.99 pass unchanged.
void TEAnchor::applyScaleCorrection() {
    if (scale_.x < 0.56f)
        scale_ = {0.55f, 0.55f};
    else if (scale_.x > 0.99f)
        scale_ = {1.0f, 1.0f};
}

void TEAnchor::clampPosition() {
    float sw = scaledWidth(), sh = scaledHeight();
    float left = position_.x - sw * anchor_.x, bottom = position_.y - sh * anchor_.y;
    // A width of 1000 on a screen of 480 keeps left within -520 and 0. For a narrower scene the
    // outer max wins and the right edges align.
    left = std::max(screenWidth() - sw, std::min(left, 0.0f));
    // At the smallest scale the scene is centred vertically and not clamped.
    bottom = scale_.y < 0.56f ? -(sh - screenHeight()) / 2 : std::max(screenHeight() - sh, std::min(bottom, 0.0f));
    position_ = {left + sw * anchor_.x, bottom + sh * anchor_.y};
}

void TEAnchor::translate2(CGPoint delta) {
    position_.x += delta.x;
    position_.y += delta.y;
    float sw = scaledWidth(), sh = scaledHeight();
    float x = std::round(position_.x - sw * anchor_.x), y = std::round(position_.y - sh * anchor_.y);
    x = std::max(screenWidth() - sw, std::min(x, 0.0f));
    y = std::max(screenHeight() - sh, std::min(y, 0.0f));
    if (scale_.y < 0.56f) y = -(sh - screenHeight()) / 2;
    // The pivot moves to the corner, so the position is now the scene's lower left corner itself.
    anchor_ = {0, 0};
    position_ = {x, y};
}

void TEAnchor::zoom2(float factor, CGPoint origin, bool center) {
    float sw = scaledWidth(), sh = scaledHeight();
    float left = position_.x - sw * anchor_.x, bottom = position_.y - sh * anchor_.y;
    // The pivot must be found with the old scale; the later scale change then leaves the point
    // under `origin` fixed.
    anchor_ = {fractionOf(origin.x - left, sw, anchor_.x), fractionOf(origin.y - bottom, sh, anchor_.y)};
    CGPoint to = center ? CGPoint{screenWidth() / 2, screenHeight() / 2} : origin;
    position_ = {std::round(to.x), std::round(to.y)};
    scale_ = {scale_.x * factor, scale_.y * factor};
    applyScaleCorrection();
    // A zero move still clamps the result to the screen and resets the pivot to the corner.
    translate2({0, 0});
}

void TEAnchor::forceZoom(float factor) { zoom2(factor, {screenWidth() / 2, screenHeight() / 2}, false); }

void TEAnchor::translate(CGPoint delta) {
    if (zooming_) return;
    translate2(delta);
}

void TEAnchor::forcePosition(CGPoint point) {
    if (zooming_) return;
    // Clearing pivot and position first turns the relative move into an absolute one: `point`
    // becomes the lower left corner, subject to the clamps.
    anchor_ = {0, 0};
    position_ = {0, 0};
    translate2(point);
}

bool TEAnchor::intersectionLine1(const Line& line1, const Line& line2, CGPoint* outPoint) {
    double x1 = line1.from.x, y1 = line1.from.y, x2 = line1.to.x, y2 = line1.to.y;
    double x3 = line2.from.x, y3 = line2.from.y, x4 = line2.to.x, y4 = line2.to.y;
    // Zero for parallel lines and also for a line whose two ends coincide. The lines count as
    // endless, so the crossing may lie outside both segments.
    double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (d == 0) return false;
    double u = x1 * y2 - y1 * x2, v = x3 * y4 - y3 * x4;
    double px = (u * (x3 - x4) - (x1 - x2) * v) / d;
    double py = (u * (y3 - y4) - (y1 - y2) * v) / d;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    if (outPoint) *outPoint = {static_cast<float>(px), static_cast<float>(py)};
    return true;
}

void TEAnchor::zoom(float factor, CGPoint origin, bool center, Object* target, SEL selector) {
    if (zooming_) {
        if (target && selector) performSelector(target, selector);
        return;
    }
    // Saved first because zoom2() puts the end state into the properties at once.
    CGPoint oldAnchor = anchor_, oldScale = scale_, oldPosition = position_;
    float oldLeft = position_.x - scaledWidth() * anchor_.x, oldBottom = position_.y - scaledHeight() * anchor_.y;
    float oldWidth = scaledWidth(), oldHeight = scaledHeight();

    zoom2(factor, origin, center);

    auto animate = [](KtTiming& t, CGPoint from, CGPoint to) {
        t.start(kZoomCurve, 0, 1 / kZoomRate, vec(from), vec(to));
        t.duration = kZoomRate;
    };
    // The properties already hold the end state; the next step overwrites them with values on the
    // way there.
    animate(timingAnchor_, oldAnchor, anchor_);
    animate(timingScale_, oldScale, scale_);
    animate(timingPosition_, oldPosition, position_);
    zooming_ = true;
    gZoomPoint = origin;

    if (oldScale.x > 0.99f) {
        // Out from full scale: zoom about the point the old and new rectangles
        // share, so that the clamp's shift still looks like a pure zoom.
        float newLeft = position_.x - scaledWidth() * anchor_.x, newBottom = position_.y - scaledHeight() * anchor_.y;
        float newWidth = scaledWidth(), newHeight = scaledHeight();
        float oldX = oldLeft, newX = newLeft;
        // With equal left edges both lines would be vertical and never cross in one point, so the
        // right edges are used.
        if (oldLeft == newLeft) {
            oldX = oldLeft + oldWidth;
            newX = newLeft + newWidth;
        }
        // Lines through matching corners meet at the centre of the scaling: x from -520 to 480
        // shrunk to -70 to 480 pivots at 480. Equal sizes give parallel lines, and `origin` stays.
        Line tops{{oldX, oldBottom + oldHeight}, {newX, newBottom + newHeight}};
        Line bottoms{{oldX, oldBottom}, {newX, newBottom}};
        CGPoint fixed;
        if (intersectionLine1(tops, bottoms, &fixed)) gZoomPoint = {std::round(fixed.x), std::round(fixed.y)};
    }

    // The three records were started without a completion, so it is scheduled here once for all of
    // them.
    if (target && selector)
        if (GameEngine* engine = GameEngine::instance()) engine->performTarget(target, selector, kZoomCallbackDelay);
}
