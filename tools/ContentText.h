#pragma once
// Text painted into the content compiler's pictures: keys' letters and digits,
// buttons' marks. One bold sans face from an installed Debian font package,
// found through fontconfig, so that two machines with that package paint the
// same bytes.

#include <string>
#include <string_view>

#include "tools/ContentPaint.h"

enum class TextAlign { Left, Center, Right };

struct TextPaint {
    std::string text;  // UTF-8, one line
    int size = 12;     // pixels per em
    Rgba8 color;
    double x = 0, y = 0;  // the line's anchor: x by `align`, y the middle of its capitals
    TextAlign align = TextAlign::Left;
};

namespace Paint {
// The smallest and largest size the text step takes.
constexpr int kTextSizeMin = 4, kTextSizeMax = 256;

// Paints the line over the picture (source-over by glyph coverage, cut at the
// picture's edges). Answers why it could not (the font is missing, the text is
// not UTF-8 or holds a character the font lacks) and paints nothing then;
// an empty answer means it was painted.
std::string text(Pixmap& p, const TextPaint& spec);

// The font file the text step paints with, or empty when it is not installed.
std::string textFontFile();
}  // namespace Paint
