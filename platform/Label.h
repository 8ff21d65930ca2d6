#pragma once
// A text label view: one text in a font by platform name, laid out in the
// view's bounds (word-wrapped, up to a number of lines, centred vertically),
// drawn in a colour with an optional hard shadow, seen through the view's
// alpha. The alpha can move to a target over a duration on the platform
// clock, as a view animation does: the property answers the target at once,
// the picture follows linearly.
//
// The label keeps its look as values; whoever shows it asks for the picture
// (rasterize) and redraws it when lookSerial() moves.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Window.h"

// Colour components in 0 ... 1, alpha not premultiplied.
struct RGBAColor {
    float r = 0, g = 0, b = 0, a = 0;
    static RGBAColor white() { return {1, 1, 1, 1}; }
    static RGBAColor black() { return {0, 0, 0, 1}; }
    static RGBAColor clear() { return {0, 0, 0, 0}; }
    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

// A label's picture: premultiplied RGBA, first row at the top of the bounds.
struct LabelBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class Label : public View {
public:
    // Clear, not opaque, touches pass through; black 17-point "Helvetica" on one line.
    explicit Label(CGRect frame);

    const std::string& text() const { return text_; }
    // "\n" starts another line.
    void setText(std::string text);

    // The font of that platform name and size (the text layer's default font
    // for an unknown name). A size the text layer refuses keeps the old font.
    void setFont(const std::string& name, float size);
    const std::string& fontName() const { return fontName_; }
    float fontSize() const { return fontSize_; }

    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // 0 means as many as the bounds hold.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    RGBAColor textColor() const { return textColor_; }
    void setTextColor(RGBAColor color);
    // A clear shadow colour draws no shadow.
    RGBAColor shadowColor() const { return shadowColor_; }
    void setShadowColor(RGBAColor color);
    // Points right and down; drawn at whole pixels.
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);

    // The alpha property: the target of a running animation. Set outside
    // 0 ... 1 it is clamped (NaN reads as 0).
    float alpha() const { return alpha_; }
    // Ends any animation where it is set.
    void setAlpha(float alpha);
    // Moves the shown alpha from where it is now to `target` over `duration`
    // seconds of the platform clock, linearly; at once for a duration that is
    // not positive and finite.
    void animateAlpha(float target, double duration);
    // The alpha shown now.
    float presentationAlpha() const;
    bool isAnimatingAlpha() const;

    // Moves whenever the picture would change (text, font, colours, shadow,
    // layout, background, size); not for alpha, centre or transform.
    uint64_t lookSerial() const;

    // The picture of the bounds (whole pixels, at most 4096 a side).
    LabelBitmap rasterize() const;

private:
    void changed() { ++serial_; }

    std::string text_;
    std::string fontName_ = "Helvetica";
    float fontSize_ = 17;
    Ref<Font> font_;
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
    RGBAColor textColor_ = RGBAColor::black();
    RGBAColor shadowColor_ = RGBAColor::clear();
    CGSize shadowOffset_{0, -1};

    float alpha_ = 1;
    float animationFrom_ = 1;
    double animationStart_ = 0, animationDuration_ = 0;

    // What lookSerial() last saw of the view's own look.
    mutable uint64_t serial_ = 0;
    mutable CGSize seenSize_{};
    mutable bool seenBackground_ = false;
};
