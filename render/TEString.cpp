#include "render/TEString.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/GameEngine.h"
#include "render/TileStringEngine.h"

namespace {

const CGRect kNullRect{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}, {0, 0}};

void stopRecord(KtTiming& record, SVector value) {
    record.animating = false;
    record.performSelector = false;
    record.target = nullptr;
    record.selector = nullptr;
    record.value = value;
}

}  // namespace

TEString::TEString() : splitGreenWordRect_(kNullRect) {
    alphaAnimation_.value = {alpha_, 0, 0};
    positionAnimation_.value = {position_.x, position_.y, 0};
    scaleAnimation_.value = {scale_.x, scale_.y, 0};
}

TEString::~TEString() = default;

void TEString::refresh() {
    if (GameEngine* engine = GameEngine::instance()) engine->setNeedRefreshStrings(true);
}

// ---- Font

void TEString::setFont(Ref<Font> font, std::string_view name, float size) {
    font_ = std::move(font);
    fontName_ = std::string(name);
    fontSize_ = size;
}

void TEString::setFontSize(float v) {
    fontSize_ = v;
    refreshFont();
    refreshActualStringSize();
    refresh();
}

void TEString::refreshFont() { font_ = TileStringEngine::fontNamed(fontName_, fontSize_); }

// ---- Setters

void TEString::setString(std::string_view text) {
    if (text == string_) return;
    stopLineAnimation();
    string_ = std::string(text);
    if (usePreRenderedFont_) {
        // The box follows the text; sized before the layout clamps to it, so
        // a longer text than the last one is not cut to the old width.
        TileStringEngine* engine = TileStringEngine::getInstance();
        const float width = engine ? engine->actualStringSize(this).width : 0;
        textureMapping_.size.width = std::min(width, static_cast<float>(TileStringEngine::kTextureWide));
        refreshActualStringSize();
        textureMapping_.size.width = actualStringSize_.width;
    } else {
        refreshActualStringSize();
        outdated_ = true;
        if (!string_.empty())
            if (TileStringEngine* engine = TileStringEngine::getInstance()) engine->setNeedRenderOutdatedString(true);
    }
    refresh();
}

void TEString::setTextureMapping(CGRect v) {
    textureMapping_ = v;
    refreshActualStringSize();
    refresh();
}

void TEString::setBoxWidth(float v) {
    boxWidth_ = v;
    refreshActualStringSize();
    refresh();
}

void TEString::setColor(tagGLColor v) { color_ = v; refresh(); }
void TEString::setHighlightedColor(tagGLColor v) { highlightedColor_ = v; refresh(); }
void TEString::setRenderOutline(bool v) { renderOutline_ = v; refresh(); }
void TEString::setRenderShadow(bool v) { renderShadow_ = v; refresh(); }

void TEString::setHidden(bool v) {
    if (v == hidden_) return;
    hidden_ = v;
    refresh();
}

float TEString::alpha() const {
    TileStringEngine* engine = TileStringEngine::getInstance();
    return alpha_ * (engine ? engine->getAlphaAllStrings(this) : 1.0f);
}

void TEString::setAlpha(float v) {
    alpha_ = v;
    if (v == 0) hidden_ = true;
    stopRecord(alphaAnimation_, {v, 0, 0});
    refresh();
}

void TEString::setPosition(CGPoint v) {
    position_ = v;
    stopRecord(positionAnimation_, {v.x, v.y, 0});
    refresh();
}

void TEString::setScale(CGPoint v) {
    scale_ = v;
    stopRecord(scaleAnimation_, {v.x, v.y, 0});
    refresh();
}

void TEString::setRotation(SVector v) { rotation_ = v; refresh(); }

// ---- Layout

void TEString::refreshActualStringSize() {
    renderRatio_ = 1;
    splitGreenWordLineRatio_ = {0, 0};
    splitGreenWordRect_ = kNullRect;
    splitGreenWordVariable_.clear();
    splitGreenWordText_.clear();
    lastLineRatio_ = 1;
    eachLineRatio_.clear();
    actualStringSize_ = {0, 0};
    if (string_.empty()) return;

    TileStringEngine* engine = TileStringEngine::getInstance();
    if (usePreRenderedFont_) {
        if (engine) actualStringSize_ = engine->actualStringSize(this);
    } else {
        std::vector<float> ratios;
        if (engine)
            engine->splitStringOnLines(this, &splitGreenWordRect_, &splitGreenWordLineRatio_,
                                       &splitGreenWordVariable_, &splitGreenWordText_, &ratios, &actualStringSize_,
                                       false);
        if (splitGreenWordVariable_.empty() || splitGreenWordText_.empty()) {
            splitGreenWordVariable_.clear();
            splitGreenWordText_.clear();
        }
        if (!ratios.empty()) lastLineRatio_ = ratios.back();
        if (laidOutLineCount() > 1) eachLineRatio_ = std::move(ratios);
    }
    actualStringSize_.width = std::min(actualStringSize_.width, textureMapping_.size.width);
    actualStringSize_.height = std::min(actualStringSize_.height, textureMapping_.size.height);
}

int TEString::laidOutLineCount() const {
    if (lineCount_ <= 0) return 0;
    const int lineHeight = static_cast<int>(textureMapping_.size.height / static_cast<float>(lineCount_));
    if (lineHeight <= 0) return 0;
    return static_cast<int>(actualStringSize_.height / static_cast<float>(lineHeight));
}

// ---- Derived readings

tagGLColor TEString::currentColor() const {
    if (rollover_ && (rollover_->rolloverHighlighted() || rollover_->touchUpInside())) return highlightedColor_;
    return color_;
}

bool TEString::needRender() const { return !string_.empty() && !hidden_ && alpha_ > 0; }

CGPoint TEString::getPosition() const {
    CGPoint p = position_;
    if (clip_) p.y -= std::floor(clip_->getSubviewsOffset().value.x);
    return p;
}

float TEString::lineRatio(size_t line) const {
    return line < eachLineRatio_.size() ? eachLineRatio_[line] : lastLineRatio_;
}

float TEString::lineOffset(int line) const {
    const float r = line >= 0 ? lineRatio(static_cast<size_t>(line)) : lastLineRatio_;
    const float slack = (1 - r) * boxWidth_;
    switch (anchor_) {
        case 5: case 7: case 9: return slack;
        case 1: case 2: case 3: return slack / 2;
        default: return 0;
    }
}

// ---- Timed changes

void TEString::alphaTo(float alpha, int timing, float delay, float duration, Object* target, SEL sel) {
    alphaAnimation_.start(timing, delay, duration, {alpha_, 0, 0}, {alpha, 0, 0}, target, sel);
}

void TEString::moveTo(CGPoint p, int timing, float delay, float duration, Object* target, SEL sel) {
    positionAnimation_.start(timing, delay, duration, {position_.x, position_.y, 0}, {p.x, p.y, 0}, target, sel);
}

void TEString::scaleTo(CGPoint s, int timing, float delay, float duration, Object* target, SEL sel) {
    scaleAnimation_.start(timing, delay, duration, {scale_.x, scale_.y, 0}, {s.x, s.y, 0}, target, sel);
}

// ---- Line reveal

void TEString::configureLineAnimation() {
    lineAnimationConfigured_ = true;
    lineAnimating_ = false;
    currentLineAnimation_ = 0;
    lineAnimationRatio_ = 0;
    lineAnimationTargetRatio_ = 1;
    lineAnimationSpeed_ = 480;
    if (!string_.empty()) lineAnimationTargetRatio_ = lineRatio(0);
    refresh();
}

void TEString::startLineAnimation() {
    if (string_.empty()) {
        stopLineAnimation();
        return;
    }
    configureLineAnimation();
    lineAnimating_ = true;
    refresh();
}

void TEString::startLineAnimationSlow() {
    startLineAnimation();
    lineAnimationSpeed_ = 200;
}

void TEString::stopLineAnimation() {
    lineAnimationConfigured_ = false;
    lineAnimating_ = false;
    currentLineAnimation_ = 0;
    lineAnimationRatio_ = 1;
    lineAnimationTargetRatio_ = 1;
    refresh();
}

void TEString::updateLineAnimation(float dt) {
    if (!lineAnimating_) return;
    // A box without width cannot be revealed along; show the text at once.
    if (!(boxWidth_ > 0)) {
        stopLineAnimation();
        return;
    }
    lineAnimationRatio_ += lineAnimationSpeed_ * dt / boxWidth_;
    if (!(lineAnimationRatio_ < lineAnimationTargetRatio_)) {
        ++currentLineAnimation_;
        const unsigned lines = static_cast<unsigned>(std::max(laidOutLineCount(), 0));
        if (currentLineAnimation_ < lines) {
            lineAnimationRatio_ = 0;
            lineAnimationTargetRatio_ = lineRatio(currentLineAnimation_);
        } else {
            stopLineAnimation();
        }
    }
    refresh();
}

void TEString::updateGreenWord() {
    TEString* word = greenWord_;
    if (!word) return;
    const unsigned line = static_cast<unsigned>(std::max(splitGreenWordLineRatio_.x, 0.0f));
    const float start = splitGreenWordLineRatio_.y;
    if (!lineAnimationConfigured_ || currentLineAnimation_ > line) {
        word->setHidden(false);
        word->setRenderRatio(1);
    } else if (currentLineAnimation_ < line || !(lineAnimationRatio_ > start)) {
        word->setHidden(true);
        word->setRenderRatio(1);
    } else {
        word->setHidden(false);
        const float wordWidth = word->textureMapping().size.width;
        const float ratio = wordWidth > 0 ? (lineAnimationRatio_ - start) * textureMapping_.size.width / wordWidth : 1;
        word->setRenderRatio(std::min(1.0f, ratio));
    }
}

// ---- Per frame

void TEString::update() {
    const float dt = GameEngine::deltaTime();
    if (positionAnimation_.animating) {
        positionAnimation_.step(dt);
        if (positionAnimation_.delay == 0) {
            hidden_ = false;
            position_ = {positionAnimation_.value.x, positionAnimation_.value.y};
            refresh();
        }
    }
    if (scaleAnimation_.animating) {
        scaleAnimation_.step(dt);
        if (scaleAnimation_.delay == 0) {
            hidden_ = false;
            scale_ = {scaleAnimation_.value.x, scaleAnimation_.value.y};
            refresh();
        }
    }
    if (alphaAnimation_.animating) {
        alphaAnimation_.step(dt);
        if (alphaAnimation_.delay == 0) {
            // Unlike a view, a string faded to 0 is not hidden.
            hidden_ = false;
            alpha_ = alphaAnimation_.value.x;
            refresh();
        }
    }
    updateLineAnimation(dt);
    updateGreenWord();
    // One end callback per frame; another record that ended waits a frame.
    if (positionAnimation_.performSelector)
        positionAnimation_.finishIfDone();
    else if (scaleAnimation_.performSelector)
        scaleAnimation_.finishIfDone();
    else if (alphaAnimation_.performSelector)
        alphaAnimation_.finishIfDone();
}
