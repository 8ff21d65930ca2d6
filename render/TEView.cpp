#include "render/TEView.h"

#include <cmath>

#include "engine/GameEngine.h"

CGRect anchorFrame(int anchor, CGSize size) {
    const float w = std::round(size.width);
    const float h = std::round(size.height);
    const float hw = std::ceil(w / 2);
    const float hh = std::ceil(h / 2);
    float minX = 0, maxX = w, minY = 0, maxY = h;
    switch (anchor) {
        case 1: minX = -hw, maxX = w - hw, minY = -hh, maxY = h - hh; break;
        case 2: minX = -hw, maxX = w - hw, minY = -h, maxY = 0; break;
        case 3: minX = -hw, maxX = w - hw, minY = 0, maxY = h; break;
        case 4: minX = 0, maxX = w, minY = -hh, maxY = h - hh; break;
        case 5: minX = -w, maxX = 0, minY = -hh, maxY = h - hh; break;
        case 6: minX = 0, maxX = w, minY = -h, maxY = 0; break;
        case 7: minX = -w, maxX = 0, minY = -h, maxY = 0; break;
        case 9: minX = -w, maxX = 0, minY = 0, maxY = h; break;
        default: break;  // bottom-left corner
    }
    return CGRectMake(minX, minY, maxX, maxY);
}

TEView::TEView() { alphaAnimation_.value = {alpha_, 0, 0}; }

TEView::~TEView() {
    // Scroll glides report their end through the engine's deferred calls with
    // this view as the target; none may outlive it.
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void TEView::refresh() {
    if (GameEngine* engine = GameEngine::instance()) engine->setNeedRefreshViews(true);
}

void TEView::removeAllSounds() {
    soundViewTouchInside_ = soundViewTouchOutside_ = soundViewTouchUpInside_ = 0;
}

void TEView::setAlpha(float v) {
    alpha_ = v;
    alphaAnimation_.animating = false;
    alphaAnimation_.performSelector = false;
    alphaAnimation_.target = nullptr;
    alphaAnimation_.selector = nullptr;
    alphaAnimation_.value = {v, 0, 0};
    if (v == 0) hidden_ = true;
    refresh();
}

void TEView::setPosition(CGPoint v) { position_ = v; refresh(); }
void TEView::setRotation(SVector v) { rotation_ = v; refresh(); }

void TEView::setScale(CGPoint v) {
    scale_ = v;
    if (v.x == 0 && v.y == 0) hidden_ = true;
    refresh();
}

void TEView::setSize(CGSize v) { size_ = v; refresh(); }
void TEView::setTextureMapping(CGRect v) { textureMapping_ = v; refresh(); }
void TEView::setTouchUpInsideState(bool v) { touchUpInsideState_ = v; refresh(); }
void TEView::setTouchUpInside(bool v) { touchUpInside_ = v; refresh(); }
void TEView::setNoTexture(bool v) { noTexture_ = v; refresh(); }
void TEView::setNormalStateNoTexture(bool v) { normalStateNoTexture_ = v; refresh(); }
void TEView::setTouchMove(bool v) { touchMove_ = v; refresh(); }

void TEView::setHighlighted(int v) {
    highlighted_ = v;
    refresh();
    // Strings that follow this view as their rollover change colour with it.
    if (GameEngine* engine = GameEngine::instance()) engine->setNeedRefreshStrings(true);
}

void TEView::setRollover(bool v) {
    if (v == rollover_) return;
    rollover_ = v;
    highlighted_ = 0;
    refresh();
}

void TEView::setEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    highlighted_ = 0;
    refresh();
}

void TEView::setHidden(bool v) {
    if (v == hidden_) return;
    hidden_ = v;
    highlighted_ = 0;
    refresh();
}

CGPoint TEView::getPosition() const {
    CGPoint p = position_;
    if (clip_) p.y -= std::floor(clip_->subviewsOffset_.value.x);
    return p;
}

bool TEView::needRender() const {
    if (hidden_ || !(alpha_ > 0)) return false;
    return parent_ ? parent_->needRender() : true;
}

bool TEView::isHitTestable() const {
    if (hidden_ || !(alpha_ > 0) || animating()) return false;
    return parent_ ? parent_->isHitTestable() : true;
}

bool TEView::containsLocation(CGPoint p, bool extended) const {
    const CGRect f = getFrame();
    float mw = touchSizeOffset_.width, mh = touchSizeOffset_.height;
    if (extended) mw += 40, mh += 40;
    const CGPoint at = getPosition();
    const float x0 = at.x + f.origin.x * scale_.x - mw;
    const float x1 = at.x + f.size.width * scale_.x + mw;
    const float y0 = at.y + f.origin.y * scale_.y - mh;
    const float y1 = at.y + f.size.height * scale_.y + mh;
    if (!(x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1)) return false;
    return clip_ ? clip_->containsLocation(p, false) : true;
}

void TEView::alphaTo(float alpha, int timing, float delay, float duration, Object* target, SEL selector) {
    alphaAnimation_.start(timing, delay, duration, {alpha_, 0, 0}, {alpha, 0, 0}, target, selector);
}

float TEView::getSubviewsOffsetValue() const { return std::floor(subviewsOffset_.value.x); }

void TEView::initSubviewsOffsetWithDelta(float delta) {
    subviewsOffset_.animating = false;
    subviewsOffset_.time = 0;
    subviewsOffset_.performSelector = false;
    subviewsOffset_.target = nullptr;
    subviewsOffset_.selector = nullptr;
    subviewsOffset_.value.x += delta;
    subviewsOffset_.value.y = 0;
    subviewsOffset_.value.z = 0;
    refresh();
}

void TEView::resetSubviewsOffset() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    bool bouncing = false;
    initSubviewsOffsetWithDelta(engine->autoAnimatingSubviewsOffsetValue(this, &bouncing));
}

void TEView::autoAnimatingSubviewsOffset(float distance, bool bouncing) {
    float duration = bouncing ? 0.5f : 0.25f;
    if (distance == 0) duration = GameEngine::frameInterval();
    const float x = subviewsOffset_.value.x;
    subviewsOffset_.start(bouncing ? 9 : 3, 0, duration, {x, 0, 0}, {x + distance, 0, 0}, this,
                          selector(&TEView::autoAnimatingSubviewsOffsetDidStop));
}

void TEView::autoAnimatingSubviewsOffsetDidStop() {
    if (GameEngine* engine = GameEngine::instance()) engine->autoAnimatingSubviewsOffsetDidStop(this);
}

void TEView::update() {
    const float dt = GameEngine::deltaTime();
    if (alphaAnimation_.animating) {
        alphaAnimation_.step(dt);
        if (alphaAnimation_.delay == 0) {
            hidden_ = false;
            alpha_ = alphaAnimation_.value.x;
            if (alpha_ == 0) hidden_ = true;
            refresh();
        }
    }
    if (subviewsOffset_.animating) {
        subviewsOffset_.step(dt);
        refresh();
    }
    // One end callback per frame; a second record that ended too waits a frame.
    if (alphaAnimation_.performSelector)
        alphaAnimation_.finishIfDone();
    else if (subviewsOffset_.performSelector)
        subviewsOffset_.finishIfDone();
}
