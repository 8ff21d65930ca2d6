#include "platform/Text.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

// A coverage buffer with a guard band between rows (stride > width) that
// drawing must never touch.
struct Bitmap {
    int width, height, stride;
    std::vector<uint8_t> bytes;
    Bitmap(int w, int h, int pad = 0) : width(w), height(h), stride(w + pad), bytes(size_t(stride) * h, 0) {}
    TextCanvas canvas(CGPoint origin = {0, 0}) { return {bytes.data(), width, height, stride, origin}; }
    uint8_t at(int x, int y) const { return bytes[size_t(y) * stride + x]; }
    bool guardClean() const {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < stride; ++x)
                if (at(x, y)) return false;
        return true;
    }
};

struct Ink {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;  // inclusive
    bool any() const { return maxX >= 0; }
};

Ink inkOf(const Bitmap& b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = b.width;
    if (y1 < 0) y1 = b.height;
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (b.at(x, y)) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}

// Bands of rows that hold ink, separated by empty rows.
int inkBands(const Bitmap& b) {
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < b.height; ++y) {
        bool row = false;
        for (int x = 0; x < b.width && !row; ++x) row = b.at(x, y) != 0;
        if (row && !inBand) ++bands;
        inBand = row;
    }
    return bands;
}

Ref<Font> helvetica(float size = 14) {
    Ref<Font> f = Font::named("Helvetica", size);
    EXPECT_TRUE(f);
    return f;
}

TEST(FontNames, SplitsPlatformNamesIntoFamilyAndStyle) {
    struct Case {
        const char* name;
        const char* family;
        int weight;
        bool italic;
    } cases[] = {
        {"Helvetica", "Helvetica", 80, false},
        {"Helvetica-Bold", "Helvetica", 200, false},
        {"Helvetica-Oblique", "Helvetica", 80, true},
        {"Helvetica-BoldOblique", "Helvetica", 200, true},
        {"MarkerFelt-Thin", "MarkerFelt", 0, false},
        {"ArialMT", "Arial", 80, false},
        {"Arial-BoldItalicMT", "Arial", 200, true},
        {"HelveticaNeue-Light", "HelveticaNeue", 50, false},
        {"Liberation Sans", "Liberation Sans", 80, false},
    };
    for (const Case& c : cases) {
        FontNameParts p = Font::splitName(c.name);
        EXPECT_EQ(p.family, c.family) << c.name;
        EXPECT_EQ(p.weight, c.weight) << c.name;
        EXPECT_EQ(p.italic, c.italic) << c.name;
    }
}

TEST(FontNames, ResolveToRealFontFiles) {
    struct Case {
        const char* name;
        const char* file;
        bool exact;
    } cases[] = {
        {"Helvetica", "LiberationSans-Regular.ttf", true},
        {"Helvetica-Bold", "LiberationSans-Bold.ttf", true},
        {"Helvetica-Oblique", "LiberationSans-Italic.ttf", true},
        {"Helvetica-BoldOblique", "LiberationSans-BoldItalic.ttf", true},
        {"ArialMT", "LiberationSans-Regular.ttf", true},
        {"MarkerFelt-Thin", "ComicNeue-Regular.otf", true},
        {"MarkerFelt-Wide", "ComicNeue-Bold.otf", true},
        // Installed fonts by PostScript name and by family.
        {"DejaVuSans-Bold", "DejaVuSans-Bold.ttf", true},
        {"DejaVu Serif", "DejaVuSerif.ttf", true},
        // Names of nothing get the default in the style they ask for.
        {"NoSuchFontAnywhere", "LiberationSans-Regular.ttf", false},
        {"NoSuchFontAnywhere-Bold", "LiberationSans-Bold.ttf", false},
        {"", "LiberationSans-Regular.ttf", false},
    };
    for (const Case& c : cases) {
        std::optional<FontMatch> m = Font::resolve(c.name);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(baseName(m->file), c.file) << c.name;
        EXPECT_TRUE(fs::is_regular_file(m->file)) << c.name;
        EXPECT_EQ(m->exact, c.exact) << c.name;
        EXPECT_EQ(Font::isAvailable(c.name), c.exact) << c.name;
        Ref<Font> font = Font::named(c.name, 12);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->match().file, m->file);
    }
}

TEST(FontNames, FacesAreSharedPerNameAndSize) {
    Ref<Font> a = Font::named("Helvetica-Bold", 14), b = Font::named("Helvetica-Bold", 14);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == Font::named("Helvetica-Bold", 15));
    EXPECT_FALSE(a == Font::named("Helvetica", 14));
    for (float bad : {0.0f, -3.0f, NAN, INFINITY}) EXPECT_FALSE(Font::named("Helvetica", bad)) << bad;
}

TEST(FontNames, RegisteredFolderWinsOverInstalledFonts) {
    TempDir dir;
    fs::create_directories(dir.file("Fonts"));
    std::optional<FontMatch> system = Font::resolve("DejaVu Sans");
    ASSERT_TRUE(system);
    fs::copy_file(system->file, dir.file("Fonts/Shipped.ttf"));
    EXPECT_FALSE(Font::registerFontFolder(dir.file("Missing")));
    ASSERT_TRUE(Font::registerFontFolder(dir.file("Fonts")));
    // The shipped copy is found by family and by PostScript name, and fonts
    // made from it measure like the original.
    for (const char* name : {"DejaVu Sans", "DejaVuSans"}) {
        std::optional<FontMatch> m = Font::resolve(name);
        ASSERT_TRUE(m) << name;
        EXPECT_EQ(m->file, dir.file("Fonts/Shipped.ttf")) << name;
        EXPECT_TRUE(m->exact);
    }
    Ref<Font> shipped = Font::named("DejaVuSans", 20);
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->match().file, dir.file("Fonts/Shipped.ttf"));
    // Stand-ins are unaffected by an unrelated shipped font.
    EXPECT_EQ(baseName(Font::resolve("Helvetica")->file), "LiberationSans-Regular.ttf");
}

TEST(FontMetrics, LineHeightAndWidths) {
    Ref<Font> f = helvetica(14);
    ASSERT_TRUE(f);
    EXPECT_GT(f->ascender(), 0);
    EXPECT_LT(f->descender(), 0);
    EXPECT_GE(f->leading(), 0);
    EXPECT_FLOAT_EQ(f->lineHeight(), f->ascender() - f->descender() + f->leading());
    EXPECT_NEAR(f->lineHeight(), 14 * 1.15, 0.2);  // Liberation Sans's own spacing
    CGSize s = sizeWithFont("STRING", *f);
    EXPECT_EQ(s.height, std::ceil(f->lineHeight()));
    EXPECT_EQ(s.width, std::ceil(f->widthOf("STRING")));
    // Twice the size, twice the width (unhinted advances scale exactly).
    EXPECT_NEAR(helvetica(28)->widthOf("STRING"), 2 * f->widthOf("STRING"), 0.05);
    // The font's kerning pulls "AV" together.
    EXPECT_LT(f->widthOf("AV"), f->widthOf("A") + f->widthOf("V") - 0.3f);
    EXPECT_EQ(f->widthOf(""), 0);
    // Spaces take room on an unwrapped line, trailing ones included.
    EXPECT_EQ(sizeWithFont(" ", *f).width, std::ceil(f->widthOf(" ")));
    EXPECT_GT(sizeWithFont("ab  ", *f).width, sizeWithFont("ab", *f).width);
}

TEST(TextMeasure, OneLineMatchesItsDrawnInk) {
    for (const char* name : {"Helvetica", "MarkerFelt-Thin"}) {
        Ref<Font> f = Font::named(name, 20);
        ASSERT_TRUE(f);
        const char* text = "Hello, wide World";
        CGSize size = sizeWithFont(text, *f);
        Bitmap b(400, 60);
        CGSize drawn = drawInRect(text, b.canvas(), CGRectMake(0, 0, 400, 60), *f, LineBreakMode::WordWrap,
                                  TextAlignment::Left);
        EXPECT_EQ(drawn, size) << name;
        Ink ink = inkOf(b);
        ASSERT_TRUE(ink.any()) << name;
        EXPECT_LE(ink.minX, 3) << name;
        EXPECT_GE(ink.maxX, size.width - 4) << name;
        EXPECT_LE(ink.maxX, size.width + 1) << name;
        EXPECT_GE(ink.minY, 0);
        EXPECT_LT(ink.maxY, size.height) << name;
        // Antialiased: partial coverage along the edges, full inside strokes.
        bool partial = false, full = false;
        for (uint8_t v : b.bytes) {
            partial |= v > 0 && v < 255;
            full |= v == 255;
        }
        EXPECT_TRUE(partial && full) << name;
    }
}

TEST(TextMeasure, WrapsASentenceIntoLinesThatFit) {
    Ref<Font> f = helvetica(14);
    const std::string sentence = "The quick brown fox jumps over the lazy dog and runs far away";
    const float width = 110;
    std::vector<TextLine> lines = layoutText(sentence, *f, {width, 0}, LineBreakMode::WordWrap);
    ASSERT_GE(lines.size(), 4u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].width, width) << lines[i].text;
        EXPECT_NE(lines[i].text.front(), ' ');
        EXPECT_NE(lines[i].text.back(), ' ');
        // Greedy: the next line's first word would not have fitted here.
        if (i + 1 < lines.size()) {
            std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
            EXPECT_GT(f->widthOf(lines[i].text + " " + next), width) << lines[i].text;
        }
        joined += (i ? " " : "") + lines[i].text;
    }
    EXPECT_EQ(joined, sentence);

    CGSize size = sizeWithFont(sentence, *f, {width, 1000}, LineBreakMode::WordWrap);
    EXPECT_EQ(size.height, std::ceil(lines.size() * f->lineHeight()));
    EXPECT_LE(size.width, width);

    Bitmap b(200, 200);
    CGSize drawn = drawInRect(sentence, b.canvas(), CGRectMake(0, 0, width, 200), *f, LineBreakMode::WordWrap,
                              TextAlignment::Left);
    EXPECT_EQ(drawn, size);
    EXPECT_EQ(inkBands(b), int(lines.size()));
    EXPECT_LE(inkOf(b).maxX, width + 1);
}

TEST(TextMeasure, LineBreakTable) {
    Ref<Font> f = helvetica(14);
    const float w = 50;
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"one\n", {"one"}},
        {"\n", {""}},
        {"", {}},
        {"a  b", {"a  b"}},          // inner spaces stay
        {"ab    ", {"ab"}},          // trailing spaces of a wrapped line hang
        {"  ab", {"  ab"}},          // leading ones do
        {"aaaa bbbbbbbbbbbbbbbbbbbbbbb cc", {}},  // checked below: long word breaks by character
    };
    for (const Case& c : cases) {
        std::vector<TextLine> got = layoutText(c.text, *f, {w, 0}, LineBreakMode::WordWrap);
        if (std::string(c.text).rfind("aaaa", 0) == 0) {
            ASSERT_GE(got.size(), 4u);
            EXPECT_EQ(got.front().text, "aaaa");
            EXPECT_EQ(got.back().text.back(), 'c');
            std::string word;
            for (const TextLine& l : got) {
                EXPECT_LE(l.width, w) << l.text;
                EXPECT_FALSE(l.text.empty());
                word += l.text;
            }
            EXPECT_EQ(word, "aaaabbbbbbbbbbbbbbbbbbbbbbbcc");
            continue;
        }
        std::vector<std::string> texts;
        for (const TextLine& l : got) texts.push_back(l.text);
        EXPECT_EQ(texts, c.lines) << c.text;
    }
    // A box narrower than one character still places one character per line.
    std::vector<TextLine> narrow = layoutText("WWW", *f, {2, 0}, LineBreakMode::WordWrap);
    EXPECT_EQ(narrow.size(), 3u);
}

TEST(TextMeasure, HeightLimitDropsLinesThatDoNotFit) {
    Ref<Font> f = helvetica(14);
    const float lh = f->lineHeight();
    const char* text = "l1\nl2\nl3\nl4\nl5";
    EXPECT_EQ(sizeWithFont(text, *f, {100, 0}, LineBreakMode::WordWrap).height, std::ceil(5 * lh));
    EXPECT_EQ(sizeWithFont(text, *f, {100, 2.5f * lh}, LineBreakMode::WordWrap).height, std::ceil(2 * lh));
    // The platform's rounded-up line height holds exactly one line per multiple.
    EXPECT_EQ(sizeWithFont(text, *f, {100, 3 * std::ceil(lh)}, LineBreakMode::WordWrap).height, std::ceil(3 * lh));
    EXPECT_EQ(sizeWithFont(text, *f, {100, 1}, LineBreakMode::WordWrap).height, std::ceil(lh));

    Bitmap b(100, 200);
    drawInRect(text, b.canvas(), CGRectMake(0, 0, 100, 2.5f * lh), *f, LineBreakMode::WordWrap, TextAlignment::Left);
    EXPECT_EQ(inkBands(b), 2);
}

TEST(TextMeasure, MalformedUtf8IsMeasuredWithoutOverreading) {
    Ref<Font> f = helvetica(14);
    // Truncated, stray continuation, overlong and surrogate sequences.
    for (std::string bad : {std::string("ab\xE2\x82"), std::string("\x80\x80"), std::string("\xC0\xAF"),
                            std::string("\xED\xA0\x80"), std::string("x\xF4")}) {
        EXPECT_GT(f->widthOf(bad), 0) << bad.size();
        std::vector<TextLine> lines = layoutText(bad, *f, {100, 0}, LineBreakMode::WordWrap);
        EXPECT_EQ(lines.size(), 1u);
    }
    EXPECT_EQ(layoutText("\xC3\x89t\xC3\xA9", *f, {100, 0}, LineBreakMode::WordWrap)[0].text, "\xC3\x89t\xC3\xA9");
}

TEST(TextDraw, AlignmentPlacesInkAtTheExpectedSide) {
    Ref<Font> f = helvetica(16);
    const float w = 200;
    const float tw = f->widthOf("Hi there");
    struct Case {
        TextAlignment align;
        float expectedLeft;
    } cases[] = {
        {TextAlignment::Left, 0},
        {TextAlignment::Center, (w - tw) / 2},
        {TextAlignment::Right, w - tw},
    };
    for (const Case& c : cases) {
        Bitmap b(240, 40);
        // Drawn away from the buffer corner through both origins.
        drawInRect("Hi there", b.canvas({10, 0}), CGRectMake(5, 3, w, 30), *f, LineBreakMode::WordWrap, c.align);
        Ink ink = inkOf(b);
        ASSERT_TRUE(ink.any());
        EXPECT_NEAR(ink.minX, 15 + c.expectedLeft, 2.5) << int(c.align);
        EXPECT_NEAR(ink.maxX + 1, 15 + c.expectedLeft + tw, 2.5) << int(c.align);
        EXPECT_GE(ink.minY, 3);
    }
    // Each wrapped line is aligned on its own.
    Bitmap b(120, 80);
    drawInRect("iiii WWWWWW", b.canvas(), CGRectMake(0, 0, 100, 80), *f, LineBreakMode::WordWrap,
               TextAlignment::Right);
    int lh = int(f->lineHeight());
    EXPECT_NEAR(inkOf(b, 0, 0, 120, lh).maxX + 1, 100, 2.5);
    EXPECT_NEAR(inkOf(b, 0, lh, 120, 80).maxX + 1, 100, 2.5);
}

TEST(TextDraw, InkIsCutAtTheBufferEdges) {
    Ref<Font> big = helvetica(60);
    const char* text = "WWWW gggg\nMMMM";
    struct Case {
        CGPoint origin;
        CGRect rect;
    } cases[] = {
        {{-20, -30}, CGRectMake(0, 0, 400, 400)},
        {{35, 25}, CGRectMake(0, 0, 400, 400)},
        {{0, 0}, CGRectMake(-1e9f, 1e9f, 400, 400)},
        {{0, 0}, CGRectMake(-10, -10, 1e30f, INFINITY)},
        {{0, 0}, CGRectMake(20, 20, 400, 400)},
    };
    for (const Case& c : cases) {
        Bitmap b(50, 40, 7);
        drawInRect(text, b.canvas(c.origin), c.rect, *big, LineBreakMode::WordWrap, TextAlignment::Center);
        EXPECT_TRUE(b.guardClean()) << c.origin.x << "," << c.origin.y;
    }
    Bitmap b(50, 40, 7);
    drawInRect(text, b.canvas({-20, -30}), CGRectMake(0, 0, 400, 400), *big, LineBreakMode::WordWrap,
               TextAlignment::Left);
    EXPECT_TRUE(inkOf(b).any());
}

TEST(TextDraw, EmptyTextAndUnusableCanvasesDrawNothing) {
    Ref<Font> f = helvetica(14);
    Bitmap b(64, 32);
    EXPECT_EQ(drawInRect("", b.canvas(), CGRectMake(0, 0, 64, 32), *f, LineBreakMode::WordWrap, TextAlignment::Left),
              CGSizeMake(0, 0));
    EXPECT_EQ(sizeWithFont("", *f), CGSizeMake(0, 0));
    EXPECT_FALSE(inkOf(b).any());
    TextCanvas bad[] = {
        {nullptr, 64, 32, 64, {}},
        {b.bytes.data(), 64, 32, 10, {}},
        {b.bytes.data(), 0, 32, 64, {}},
        {b.bytes.data(), 64, 32, 64, {NAN, 0}},
    };
    for (const TextCanvas& c : bad)
        EXPECT_EQ(drawInRect("Text", c, CGRectMake(0, 0, 64, 32), *f, LineBreakMode::WordWrap, TextAlignment::Left),
                  CGSizeMake(0, 0));
    EXPECT_FALSE(inkOf(b).any());
}

TEST(TextDraw, CoverageAddsToWhatIsThere) {
    Ref<Font> f = helvetica(14);
    Bitmap once(80, 20), twice(80, 20);
    auto draw = [&](Bitmap& b) {
        drawInRect("Ooo", b.canvas(), CGRectMake(0, 0, 80, 20), *f, LineBreakMode::WordWrap, TextAlignment::Left);
    };
    draw(once);
    draw(twice);
    draw(twice);
    bool darker = false;
    for (size_t i = 0; i < once.bytes.size(); ++i) {
        EXPECT_GE(twice.bytes[i], once.bytes[i]);
        darker |= twice.bytes[i] > once.bytes[i];
    }
    EXPECT_TRUE(darker);
}

TEST(TextDraw, ClipAndMiddleTruncationKeepToTheBox) {
    Ref<Font> f = helvetica(14);
    const std::string text = "Beginning of a long line that ends here";
    std::vector<TextLine> cut = layoutText(text, *f, {90, 0}, LineBreakMode::MiddleTruncation);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(cut[0].width, 90);
    EXPECT_EQ(cut[0].text.rfind("Begin", 0), 0u);
    EXPECT_NE(cut[0].text.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_EQ(cut[0].text.substr(cut[0].text.size() - 4), "here");
    // Short enough texts are untouched.
    EXPECT_EQ(layoutText("Short", *f, {90, 0}, LineBreakMode::MiddleTruncation)[0].text, "Short");

    // Clip: one line, ink confined to the box.
    Bitmap b(200, 40);
    CGSize s = drawInRect(text, b.canvas(), CGRectMake(10, 5, 60, 20), *f, LineBreakMode::Clip, TextAlignment::Left);
    EXPECT_EQ(s.height, std::ceil(f->lineHeight()));
    Ink ink = inkOf(b);
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.minX, 10);
    EXPECT_LT(ink.maxX, 70);
    EXPECT_GE(ink.minY, 5);
    EXPECT_LT(ink.maxY, 25);
}

}  // namespace
