// The compiler's text step: where the ink lands, and what it refuses.

#include <gtest/gtest.h>

#include <climits>

#include "tools/ContentText.h"

namespace {

struct Ink {
    long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;  // inclusive
    long count = 0;
    bool any() const { return count > 0; }
};

// The pixels the text darkened on a white picture.
Ink inkOf(const Pixmap& p) {
    Ink ink;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x)
            if (p.at(x, y)[0] < 128) {
                ink.left = std::min(ink.left, long(x));
                ink.right = std::max(ink.right, long(x));
                ink.top = std::min(ink.top, long(y));
                ink.bottom = std::max(ink.bottom, long(y));
                ++ink.count;
            }
    return ink;
}

Pixmap white() {
    Pixmap p(120, 80);
    Paint::fill(p, {255, 255, 255, 255});
    return p;
}

TEST(TextPaint, LinesUpByAlignmentAndCentresCapitalsOnTheirPoint) {
    ASSERT_FALSE(Paint::textFontFile().empty()) << "fonts-dejavu-core is not installed";
    struct Case {
        const char* text;
        TextAlign align;
    } cases[] = {{"H", TextAlign::Center}, {"HEX", TextAlign::Left}, {"HEX", TextAlign::Right}, {"0", TextAlign::Center}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pixmap p = white();
        ASSERT_EQ(Paint::text(p, {c.text, 20, {0, 0, 0, 255}, 60, 40, c.align}), "");
        const Ink ink = inkOf(p);
        ASSERT_TRUE(ink.any());
        // The capitals (and digits) stand about 15 pixels tall at 20 pixels an em.
        EXPECT_NEAR(ink.bottom - ink.top + 1, 15, 1);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 40, 1.5);
        const double middle = (ink.left + ink.right) / 2.0;
        switch (c.align) {
        case TextAlign::Center: EXPECT_NEAR(middle, 60, 2); break;
        case TextAlign::Left: EXPECT_NEAR(ink.left, 60, 3); break;
        case TextAlign::Right: EXPECT_NEAR(ink.right, 60, 3); break;
        }
    }
}

TEST(TextPaint, LaysItsColourOverWhatIsThereAndCutsAtTheEdges) {
    Pixmap p(40, 30);
    Paint::fill(p, {10, 20, 30, 255});
    // Half off the right edge: painted up to it, nothing written beyond.
    ASSERT_EQ(Paint::text(p, {"WW", 24, {250, 200, 0, 255}, 40, 15, TextAlign::Center}), "");
    long coloured = 0;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x) {
            const uint8_t* px = p.at(x, y);
            EXPECT_EQ(px[3], 255);
            if (px[0] > 200 && px[1] > 150) ++coloured;
        }
    EXPECT_GT(coloured, 20);
    // A clear picture gets the colour with the glyphs' coverage as alpha.
    Pixmap clear(40, 30);
    ASSERT_EQ(Paint::text(clear, {"I", 24, {0, 0, 255, 255}, 20, 15, TextAlign::Center}), "");
    bool solid = false, partial = false;
    for (unsigned y = 0; y < clear.height; ++y)
        for (unsigned x = 0; x < clear.width; ++x) {
            const uint8_t* px = clear.at(x, y);
            if (px[3] == 255) solid = solid || (px[2] == 255 && px[0] == 0);
            if (px[3] > 0 && px[3] < 255) partial = true;
        }
    EXPECT_TRUE(solid);
    EXPECT_TRUE(partial) << "antialiased edges";
}

TEST(TextPaint, MarksTheButtonsUseArePainted) {
    // The tick, cross, arrow and the icons' glyphs are in the face.
    for (const char* mark : {"\u2713", "\u2717", "\u2192", "\u2699", "\u263A", "\u25A4"}) {
        Pixmap p = white();
        EXPECT_EQ(Paint::text(p, {mark, 30, {0, 0, 0, 255}, 60, 40, TextAlign::Center}), "") << mark;
        EXPECT_GT(inkOf(p).count, 20) << mark;
    }
}

TEST(TextPaint, RefusesWhatItCannotPaintAndLeavesThePictureAlone) {
    struct Case {
        TextPaint spec;
        const char* why;
    } cases[] = {
        {{"", 12, {}}, "the text is empty"},
        {{"A\xff", 12, {}}, "the text is not UTF-8"},
        {{"\xc3", 12, {}}, "the text is not UTF-8"},
        {{"\xed\xa0\x80", 12, {}}, "the text is not UTF-8"},  // a surrogate
        {{"A\nB", 12, {}}, "the font has no glyph for U+000A"},
        {{"\u4E2D", 12, {}}, "the font has no glyph for U+4E2D"},
        {{"A", 3, {}}, "the text size is out of range"},
        {{"A", 257, {}}, "the text size is out of range"},
    };
    for (const Case& c : cases) {
        Pixmap p = white();
        const std::vector<uint8_t> before = p.rgba;
        EXPECT_EQ(Paint::text(p, c.spec), c.why) << c.spec.text;
        EXPECT_EQ(p.rgba, before) << c.spec.text;
    }
}

}  // namespace
