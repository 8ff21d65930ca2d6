// The compiler's text step: where the ink lands, and what it refuses.

#include <gtest/gtest.h>

#include <climits>

#include "tools/ContentText.h"

namespace {

// The box starts inside out, so the first dark pixel sets all four sides through min and max, and
// no separate first-pixel case is needed. Until then the sides are no real coordinates and bottom
// - top would overflow, so a caller must check any() before measuring. Since the sides are
// inclusive, a box from row 33 to row 47 is 47 - 33 + 1 = 15 rows tall.
struct Ink {
    long left = LONG_MAX, top = LONG_MAX, right = LONG_MIN, bottom = LONG_MIN;  // inclusive
    long count = 0;
    bool any() const { return count > 0; }
};

// The pixels the text darkened on a white picture.
Ink inkOf(const Pixmap& p) {
    Ink ink;
    // Red alone is read, which is enough for the black text the tests paint on white. A pixel
    // counts once it is at least about half covered, so the faint outer edge of the antialiasing
    // does not widen the box.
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

// The picture is filled because inkOf needs a light ground to tell ink from. Its centre is (60,
// 40), the point at which the tests using it place their text.
Pixmap white() {
    Pixmap p(120, 80);
    Paint::fill(p, {255, 255, 255, 255});
    return p;
}

TEST(TextPaint, LinesUpByAlignmentAndCentresCapitalsOnTheirPoint) {
    // The glyphs come from a font file on the machine. Without one no measurement below means
    // anything, so the test stops here.
    ASSERT_FALSE(Paint::textFontFile().empty()) << "fonts-dejavu-core is not installed";
    struct Case {
        const char* text;
        TextAlign align;
    } cases[] = {{"H", TextAlign::Center}, {"HEX", TextAlign::Left}, {"HEX", TextAlign::Right}, {"0", TextAlign::Center}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pixmap p = white();
        // Paint::text returns an empty string on success and the reason otherwise. The point (60,
        // 40) is the same for each case; the alignment decides which part of the text falls on x =
        // 60.
        ASSERT_EQ(Paint::text(p, {c.text, 20, {0, 0, 0, 255}, 60, 40, c.align}), "");
        const Ink ink = inkOf(p);
        ASSERT_TRUE(ink.any());
        // The capitals (and digits) stand about 15 pixels tall at 20 pixels an em.
        EXPECT_NEAR(ink.bottom - ink.top + 1, 15, 1);
        // The height of the middle does not depend on the alignment. Ink in rows 33 to 47 gives
        // (33 + 47) / 2.0 = 40, and one row less at the bottom gives 39.5, still inside the
        // tolerance.
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 40, 1.5);
        const double middle = (ink.left + ink.right) / 2.0;
        // A glyph's ink may begin a little inside the width it advances by, so a left or right
        // edge is allowed 3 pixels from the point, where the middle is allowed 2.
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
    // Counts the pixels that are nearly all text colour. Over the ground's red of 10, a pixel with
    // coverage c has red 10 + 240c, which passes 200 at about c = 0.79; green, 20 + 180c, passes
    // 150 a little earlier, at about 0.72. The ground itself can therefore not be counted.
    long coloured = 0;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x) {
            const uint8_t* px = p.at(x, y);
            // Text laid over an opaque picture must leave it opaque, on the soft edges of the
            // glyphs too, so alpha is checked at each pixel and not just where there is ink.
            EXPECT_EQ(px[3], 255);
            if (px[0] > 200 && px[1] > 150) ++coloured;
        }
    EXPECT_GT(coloured, 20);
    // A clear picture gets the colour with the glyphs' coverage as alpha.
    Pixmap clear(40, 30);
    ASSERT_EQ(Paint::text(clear, {"I", 24, {0, 0, 255, 255}, 20, 15, TextAlign::Center}), "");
    // Both flags stay set once a pixel has set them, so one fully covered pixel and one partly
    // covered pixel anywhere in the picture are enough.
    bool solid = false, partial = false;
    for (unsigned y = 0; y < clear.height; ++y)
        for (unsigned x = 0; x < clear.width; ++x) {
            const uint8_t* px = clear.at(x, y);
            // Where the alpha is full, the pixel must hold the text's blue at full strength and no
            // red, with nothing of the clear ground mixed in.
            if (px[3] == 255) solid = solid || (px[2] == 255 && px[0] == 0);
            if (px[3] > 0 && px[3] < 255) partial = true;
        }
    EXPECT_TRUE(solid);
    EXPECT_TRUE(partial) << "antialiased edges";
}

TEST(TextPaint, MarksTheButtonsUseArePainted) {
    // The tick, cross, arrow and the icons' glyphs are in the face.
    for (const char* mark : {"\u2713", "\u2717", "\u2192", "\u2699", "\u263A", "\u25A4"}) {
        // A fresh picture for each mark keeps the ink of the one before out of the count.
        Pixmap p = white();
        EXPECT_EQ(Paint::text(p, {mark, 30, {0, 0, 0, 255}, 60, 40, TextAlign::Center}), "") << mark;
        // An empty result says that no fault was reported; the count also shows that the glyph
        // left visible ink.
        EXPECT_GT(inkOf(p).count, 20) << mark;
    }
}

TEST(TextPaint, RefusesWhatItCannotPaintAndLeavesThePictureAlone) {
    // Each row breaks one rule, and its message is compared whole. The byte FF occurs nowhere in
    // UTF-8, and C3 opens a two-byte sequence that never ends. A line break decodes well but has
    // no glyph, so it is refused as a missing glyph and not as bad text. Sizes 3 and 257 lie one
    // step outside the accepted 4 to 256.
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
        // The call paints into the picture it is given, so the bytes are copied first. A refusal
        // must leave them equal even for "A\nB", whose first letter does have a glyph.
        const std::vector<uint8_t> before = p.rgba;
        EXPECT_EQ(Paint::text(p, c.spec), c.why) << c.spec.text;
        EXPECT_EQ(p.rgba, before) << c.spec.text;
    }
}

}  // namespace

// The text step in a description: the picture it paints, and the faults it
// refuses by file, line and place.
#include "TexturePixels.h"

namespace {

std::string textNode(const std::string& op) {
    return R"({"root": {"name": "T", "picture": {"paint": {"size": [64, 32], "fill": [255, 255, 255],
      "ops": [)" + op + "]}}}}";
}

TEST(ContentCompiler, PaintsTextStepsAndRefusesBadOnes) {
    struct Case {
        const char* op;
        const char* error;  // nullptr: compiles
    } cases[] = {
        {R"({"text": "OK", "size": 16, "color": [0, 0, 0], "at": [32, 16], "align": "center"})", nullptr},
        {R"({"text": "\u2713", "size": 20, "color": [0, 90, 0, 255], "at": [2, 16]})", nullptr},
        {R"({"text": "R", "size": 16, "color": [0, 0, 0], "at": [62, 16], "align": "right"})", nullptr},
        {R"({"text": "", "size": 16, "color": [0, 0, 0], "at": [32, 16]})", "root.picture.paint.ops[0]: the text is empty"},
        {R"({"text": 7, "size": 16, "color": [0, 0, 0], "at": [32, 16]})", "root.picture.paint.ops[0]: \"text\" must be a string"},
        {R"({"text": "\u4e2d", "size": 16, "color": [0, 0, 0], "at": [32, 16]})",
         "root.picture.paint.ops[0]: the font has no glyph for U+4E2D"},
        {R"({"text": "A", "color": [0, 0, 0], "at": [32, 16]})", "root.picture.paint.ops[0]: a text step needs \"size\""},
        {R"({"text": "A", "size": 3, "color": [0, 0, 0], "at": [32, 16]})",
         "root.picture.paint.ops[0]: \"size\" must be a whole number from 4 to 256"},
        {R"({"text": "A", "size": 12.5, "color": [0, 0, 0], "at": [32, 16]})",
         "root.picture.paint.ops[0]: \"size\" must be a whole number from 4 to 256"},
        {R"({"text": "A", "size": 16, "at": [32, 16]})", "root.picture.paint.ops[0]: a text step needs \"color\""},
        {R"({"text": "A", "size": 16, "color": [0, 0, 300], "at": [32, 16]})",
         "root.picture.paint.ops[0]: colour channels lie in 0 ... 255"},
        {R"({"text": "A", "size": 16, "color": [0, 0, 0]})", "root.picture.paint.ops[0]: a text step needs \"at\""},
        {R"({"text": "A", "size": 16, "color": [0, 0, 0], "at": [32]})", "root.picture.paint.ops[0]: \"at\" must be 2 numbers"},
        {R"({"text": "A", "size": 16, "color": [0, 0, 0], "at": [1e9, 16]})",
         "root.picture.paint.ops[0]: \"at\" lies too far off the picture"},
        {R"({"text": "A", "size": 16, "color": [0, 0, 0], "at": [32, 16], "align": "middle"})",
         "root.picture.paint.ops[0]: \"align\" is one of left, center, right"},
        {R"({"text": "A", "size": 16, "color": [0, 0, 0], "at": [32, 16], "align": 1})",
         "root.picture.paint.ops[0]: \"align\" is one of left, center, right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Description d;
        d.file("nodes/T.json", textNode(c.op));
        ContentBundle bundle = d.compile();
        if (!c.error) {
            ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
            // The check goes through the compiled archive, from the root's first frame to its mesh
            // and that mesh's texture, so it covers the storing of the picture as well as the
            // painting.
            ArchiveGraph g(bundle.files.at("T.dat"));
            const PlistValue* root = &g.root();
            auto frames = g.elements(*root, "RenderMeshArrayOfMesh");
            ASSERT_FALSE(frames.empty());
            TexturePixels px = pixels(g, g.field(g.field(*frames[0], "MeshMeshSplit1"), "MeshSplitTexture"));
            int dark = 0;
            // The bounds are the 64 by 32 picture of textNode. The steps that compile all have a
            // red of 0, so the green tick counts as dark too: red is 255(1 - c) at coverage c and
            // falls below 100 at about c = 0.61.
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 64; ++x) dark += px.at(x, y)[0] < 100;
            EXPECT_GT(dark, 10);
            continue;
        }
        EXPECT_FALSE(bundle.ok());
        // Named by file and line: the step is on the description's second line.
        EXPECT_NE(joined(bundle.errors).find(std::string("nodes/T.json:2: ") + c.error), std::string::npos)
            << joined(bundle.errors);
    }
}

// The steps take in what depends on rounding: a translucent colour, a position between pixels and
// text that runs into an edge of the picture.
TEST(ContentCompiler, TwoCompilesOfTextGiveTheSameBytes) {
    Description d;
    d.file("nodes/T.json", textNode(R"({"text": "AZ09", "size": 18, "color": [20, 30, 40, 200], "at": [32, 16], "align": "center"},
        {"text": "\u2717\u2192", "size": 11, "color": [200, 0, 0], "at": [0.4, 27.6]})"));
    ContentBundle first = d.compile(), second = d.compile();
    ASSERT_TRUE(first.ok()) << joined(first.errors);
    // The loop below looks up the first bundle's names in the second. With equal counts, finding
    // each of them there also proves that the second holds no extra file.
    ASSERT_EQ(first.files.size(), second.files.size());
    for (const auto& [name, bytes] : first.files) EXPECT_EQ(bytes.view(), second.files.at(name).view()) << name;
}

}  // namespace
