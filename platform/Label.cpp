/*
 * Keeps a text label's look as plain values and draws it into a premultiplied RGBA bitmap on
 * request. Setters that alter the picture move a serial, which callers compare through
 * lookSerial() to learn when to call rasterize() again. Alpha stays outside both: it is worked out
 * from the clock at each query, so a fade needs no redraw and no per-frame update.
 */
#include "platform/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"

namespace {
// Bounds the picture at 4096 * 4096 * 4 bytes (64 MiB). A shadow offset clamped to this value
// already lies wholly outside any picture.
constexpr int kMaxSide = 4096;

float clampUnit(float v) {
    // std::clamp would pass NaN through, and a NaN colour would then never equal itself in the
    // setters' comparisons.
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0f, 1.0f);
}

RGBAColor clamped(RGBAColor c) { return {clampUnit(c.r), clampUnit(c.g), clampUnit(c.b), clampUnit(c.a)}; }

int pixelsOf(float points) {
    // Written as a negation so that NaN gives 0 as well as zero and negative sizes.
    if (!(points > 0)) return 0;
    // The minimum is taken before the cast, since converting an infinite or huge float to int is
    // undefined. 100.2 points give 101 pixels.
    return static_cast<int>(std::min(std::ceil(points), static_cast<float>(kMaxSide)));
}

int wholeOffset(float points) {
    if (!std::isfinite(points)) return 0;
    return static_cast<int>(std::lround(std::clamp(points, -float(kMaxSide), float(kMaxSide))));
}

// Premultiplied `colour` at coverage c (0 ... 255) over the pixel.
void blendOver(uint8_t* px, RGBAColor colour, unsigned c) {
    const float a = colour.a * static_cast<float>(c) / 255.0f;
    if (a <= 0) return;
    const float keep = 1 - a;
    const float src[4] = {colour.r * a, colour.g * a, colour.b * a, a};
    // Stays within 0 ... 255 because the colours were clamped when set. Opaque black at coverage
    // 128 over an opaque white pixel gives 127 for colour and 255 for alpha.
    for (int i = 0; i < 4; ++i)
        px[i] = static_cast<uint8_t>(std::lround(src[i] * 255.0f + static_cast<float>(px[i]) * keep));
}
}  // namespace

Label::Label(CGRect frame) : View(frame) {
    setBackgroundColorNone();
    setOpaque(false);
    setUserInteractionEnabled(false);
    font_ = Font::named(fontName_, fontSize_);
}

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    changed();
}

void Label::setFont(const std::string& name, float size) {
    Ref<Font> font = Font::named(name, size);
    // Returning before any assignment keeps font, name and size describing the same font.
    if (!font) return;
    font_ = std::move(font);
    fontName_ = name;
    fontSize_ = size;
    changed();
}

void Label::setTextAlignment(TextAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    changed();
}

void Label::setNumberOfLines(int lines) {
    lines = std::max(lines, 0);
    if (lines == numberOfLines_) return;
    numberOfLines_ = lines;
    changed();
}

void Label::setTextColor(RGBAColor color) {
    // Clamping comes before the comparison, so setting 1.5 over a stored 1 doesn't move the
    // serial.
    color = clamped(color);
    if (color == textColor_) return;
    textColor_ = color;
    changed();
}

void Label::setShadowColor(RGBAColor color) {
    color = clamped(color);
    if (color == shadowColor_) return;
    shadowColor_ = color;
    changed();
}

void Label::setShadowOffset(CGSize offset) {
    if (offset == shadowOffset_) return;
    shadowOffset_ = offset;
    changed();
}

void Label::setAlpha(float alpha) {
    alpha_ = animationFrom_ = clampUnit(alpha);
    animationDuration_ = 0;
}

void Label::animateAlpha(float target, double duration) {
    // Sampled before alpha_ is overwritten, so a fade interrupted halfway from 1 to 0 continues
    // from 0.5 without a jump.
    const float from = presentationAlpha();
    if (!(duration > 0) || !std::isfinite(duration)) {
        setAlpha(target);
        return;
    }
    alpha_ = clampUnit(target);
    animationFrom_ = from;
    animationStart_ = Clock::absoluteTime();
    animationDuration_ = duration;
}

float Label::presentationAlpha() const {
    if (!(animationDuration_ > 0)) return alpha_;
    const double t = (Clock::absoluteTime() - animationStart_) / animationDuration_;
    // A finished animation is never cleared; from here on it simply answers the target. Before
    // that, a fade from 1 to 0 over 2 seconds shows 0.75 after 0.5 seconds.
    if (t >= 1) return alpha_;
    if (t <= 0) return animationFrom_;
    return clampUnit(static_cast<float>(animationFrom_ + (alpha_ - animationFrom_) * t));
}

bool Label::isAnimatingAlpha() const {
    return animationDuration_ > 0 && Clock::absoluteTime() - animationStart_ < animationDuration_;
}

uint64_t Label::lookSerial() const {
    const CGSize size = bounds().size;
    // Size and background belong to the view and don't pass through changed(), so they are
    // compared with the last seen values when asked.
    if (!(size == seenSize_) || hasBackgroundColor() != seenBackground_) {
        seenSize_ = size;
        seenBackground_ = hasBackgroundColor();
        ++serial_;
    }
    return serial_;
}

LabelBitmap Label::rasterize() const {
    LabelBitmap out;
    out.width = pixelsOf(bounds().size.width);
    out.height = pixelsOf(bounds().size.height);
    if (out.width == 0 || out.height == 0) {
        out.width = out.height = 0;
        return out;
    }
    const size_t count = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    out.rgba.assign(count * 4, 0);
    if (hasBackgroundColor()) {
        // The buffer is already zero, so setting the alpha bytes alone makes the ground opaque
        // black.
        for (size_t i = 0; i < count; ++i) out.rgba[i * 4 + 3] = 255;
    }
    if (text_.empty() || !font_) return out;

    // The lines the label may show, as a block centred in the bounds.
    const float width = static_cast<float>(out.width), height = bounds().size.height;
    float boxHeight = height;
    // With a line height of 20 and two lines in a height of 100, the box is 40 high; if the text
    // fills it, top becomes 30.
    if (numberOfLines_ > 0) boxHeight = std::min(boxHeight, font_->lineHeight() * static_cast<float>(numberOfLines_));
    const CGSize box{width, boxHeight};
    const CGSize used = sizeWithFont(text_, *font_, box, LineBreakMode::WordWrap);
    const float top = std::floor((height - used.height) / 2);

    // One coverage mask serves both shadow and text, so the text is laid out once.
    std::vector<uint8_t> coverage(count, 0);
    TextCanvas canvas{coverage.data(), out.width, out.height, out.width, {0, 0}};
    drawInRect(text_, canvas, CGRectMake(0, top, width, boxHeight), *font_, LineBreakMode::WordWrap, alignment_);

    const int dx = wholeOffset(shadowOffset_.width), dy = wholeOffset(shadowOffset_.height);
    const bool shadow = shadowColor_.a > 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* px = &out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 4];
            if (shadow) {
                // Looks back by the offset: with dx = 2, pixel 5 takes its shadow from coverage
                // column 3. Samples outside the mask cast none.
                const int sx = x - dx, sy = y - dy;
                if (sx >= 0 && sy >= 0 && sx < out.width && sy < out.height)
                    blendOver(px, shadowColor_, coverage[static_cast<size_t>(sy) * static_cast<size_t>(out.width) + static_cast<size_t>(sx)]);
            }
            // Blended after the shadow so the text lies on top.
            blendOver(px, textColor_, coverage[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)]);
        }
    }
    return out;
}
