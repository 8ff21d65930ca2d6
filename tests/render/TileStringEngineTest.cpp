// The string texture: rows, the glyph strip, allocation and release, and the
// layout results a string gets from the splitter. GL goes to a recorder.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../engine/GameEngineTestRig.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"

namespace {

class StringEngineTest : public ::testing::Test {
protected:
    TileStringEngine& strings() { return *rig_.renderer->tileStringEngine(); }
    // The rows a string owns, as "first-last"; "" for none.
    std::string rowsOf(const TEString* s) {
        int first = -1, last = -1;
        for (int r = 0; r < TileStringEngine::kRowCount; ++r)
            if (strings().rowOwner(r) == s) {
                if (first < 0) first = r;
                last = r;
            }
        return first < 0 ? "" : std::to_string(first) + "-" + std::to_string(last);
    }

    EngineRig rig_;
};

TEST_F(StringEngineTest, TheSetUpBuildsTheStripAndUploadsTheTextureOnce) {
    GLRecorder& gl = rig_.gl;
    gl.clear();
    Texture2D::resetTextureUploaded();
    TileStringEngine engine;
    engine.configure();
    EXPECT_EQ(TileStringEngine::getInstance(), &engine);
    EXPECT_EQ(gl.count(GLEntry::TexImage2D), 1);
    EXPECT_NE(gl.text().find("glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 512, 1024, 0, GL_ALPHA, GL_UNSIGNED_BYTE"),
              std::string::npos);
    EXPECT_TRUE(Texture2D::resetTextureUploaded());

    // The strip: 51 characters side by side from x = 0, one line of the 14-point font.
    Ref<Font> font = TileStringEngine::fontNamed("MarkerFelt-Thin", 14);
    EXPECT_EQ(engine.stripLineHeight(), sizeWithFont("STRING", *font).height);
    auto a = engine.glyph("A"), b = engine.glyph("B"), cedilla = engine.glyph("Ç"), quote = engine.glyph("'");
    ASSERT_TRUE(a && b && cedilla && quote);
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(b->x, a->width);
    EXPECT_EQ(a->width, static_cast<int>(sizeWithFont("A", *font).width));
    EXPECT_FALSE(engine.glyph("a"));
    EXPECT_FALSE(engine.glyph("AB"));
    // Ink only in row 0, and only up to the strip's end.
    const uint8_t* data = engine.textureData();
    int ink = 0, inkBelow = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 512; ++x) (y < 32 ? ink : inkBelow) += data[y * 512 + x] > 0;
    EXPECT_GT(ink, 200);
    EXPECT_EQ(inkBelow, 0);
    EXPECT_LE(quote->x + quote->width, 512);
}

TEST_F(StringEngineTest, FontNamesFallBackToTheStripFont) {
    Ref<Font> fallback = TileStringEngine::fontNamed("", 12);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->fontName(), "MarkerFelt-Thin");
    EXPECT_EQ(TileStringEngine::fontNamed("NoSuchFontAnywhere", 12)->fontName(), "MarkerFelt-Thin");
    EXPECT_EQ(TileStringEngine::fontNamed("Helvetica-Bold", 12)->fontName(), "Helvetica-Bold");
    EXPECT_FLOAT_EQ(TileStringEngine::clampBoxWidth(600), 512);
    EXPECT_FLOAT_EQ(TileStringEngine::clampBoxWidth(300), 300);
}

TEST_F(StringEngineTest, RowsNeededForALineCount) {
    const float h = sizeWithFont("STRING", *TileStringEngine::fontNamed("", 14)).height;
    ASSERT_EQ(h, 17) << "the table below is worked out for a 17-pixel line";
    struct Case {
        int lines;
        const char* rows;  // "" when the string cannot be had
    } cases[] = {
        {1, "1-1"}, {2, "1-2"}, {3, "1-2"}, {10, "1-6"}, {58, "1-31"}, {59, ""}, {0, ""},
    };
    for (const Case& c : cases) {
        TEString* s = strings().allocString(100, "", 14, 300, c.lines);
        if (*c.rows == 0 && c.lines != 0) {
            EXPECT_EQ(s, nullptr) << c.lines;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.lines;
        EXPECT_EQ(rowsOf(s), c.rows) << c.lines;
        EXPECT_EQ(s->textureMapping(), CGRectMake(0, 32, 300, h * static_cast<float>(c.lines))) << c.lines;
        strings().releaseString(100);
        EXPECT_EQ(strings().arrayOfString().size(), 0u);
    }
    // A size no font takes: no text height, no rows, and no text drawn.
    TEString* none = strings().allocString(7, "", 0, 100, 3);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(rowsOf(none), "");
    none->setString("anything\\nat all");
    strings().refresh(true);
    EXPECT_EQ(none->actualStringSize(), (CGSize{0, 0}));
}

TEST_F(StringEngineTest, AllocationFillsRowsFirstFitAndRefusesWhenFull) {
    TEString* all[32] = {};
    for (int i = 0; i < 31; ++i) {
        all[i] = strings().allocString(i + 1, "", 14, 480, 1);
        ASSERT_NE(all[i], nullptr) << i;
        EXPECT_EQ(rowsOf(all[i]), std::to_string(i + 1) + "-" + std::to_string(i + 1));
        EXPECT_FLOAT_EQ(all[i]->boxWidth(), 480);
    }
    EXPECT_EQ(strings().allocString(32, "", 14, 100, 1), nullptr) << "no free row";
    EXPECT_EQ(strings().arrayOfString().size(), 31u);
    TEString* glyphs = strings().allocStringUsingPreRenderedFont(32);
    ASSERT_NE(glyphs, nullptr) << "a pre-rendered string needs no row";
    EXPECT_EQ(strings().allocStringUsingPreRenderedFont(33), nullptr) << "32 strings at most";

    // Releasing two neighbours in the middle frees a run of two rows.
    strings().releaseString(32);
    strings().releaseString(10);
    strings().releaseString(11);
    EXPECT_EQ(rowsOf(nullptr), "0-11") << "row 0 and the freed rows have no owner";
    TEString* one = strings().allocString(40, "", 14, 100, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(rowsOf(one), "10-10") << "the lowest free run";
    EXPECT_EQ(strings().allocString(41, "", 14, 100, 2), nullptr) << "no run of two rows left";
    EXPECT_EQ(strings().stringWithIdent(40), one);
    EXPECT_EQ(strings().stringWithIdent(10), nullptr);

    rig_.engine->setNeedRefreshStrings(false);
    strings().releaseAllStrings();
    EXPECT_TRUE(rig_.engine->needRefreshStrings());
    EXPECT_TRUE(strings().arrayOfString().empty());
    EXPECT_EQ(rowsOf(nullptr), "0-31");
    strings().releaseString(12345);  // unknown idents do nothing
}

TEST_F(StringEngineTest, TheEngineStartEmptiesAllStrings) {
    ASSERT_NE(strings().allocString(1, "", 14, 100, 1), nullptr);
    rig_.engine->start();
    EXPECT_TRUE(strings().arrayOfString().empty());
}

TEST_F(StringEngineTest, PreRenderedStringsMeasureOnlyStripCharacters) {
    TEString* s = strings().allocStringUsingPreRenderedFont(5);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->usePreRenderedFont());
    EXPECT_FLOAT_EQ(s->fontSize(), 14);
    EXPECT_EQ(s->textureMapping(), CGRectMake(0, 0, 512, strings().stripLineHeight()));
    const float w1 = static_cast<float>(strings().glyph("1")->width);
    const float w2 = static_cast<float>(strings().glyph("2")->width);

    s->setString("1");
    EXPECT_EQ(s->actualStringSize(), (CGSize{w1, strings().stripLineHeight()}));
    EXPECT_FLOAT_EQ(s->textureMapping().size.width, w1);
    // A longer text widens the box again.
    s->setString("12");
    EXPECT_FLOAT_EQ(s->actualStringSize().width, w1 + w2);
    EXPECT_FLOAT_EQ(s->textureMapping().size.width, w1 + w2);
    EXPECT_FALSE(s->outdated()) << "nothing to rasterize";
    EXPECT_FALSE(strings().needRenderOutdatedString());

    s->setString("abc");
    EXPECT_FLOAT_EQ(s->actualStringSize().width, 0);
    s->setString("ABC");
    EXPECT_GT(s->actualStringSize().width, 0);
    s->setString("ÉTÉ");
    EXPECT_FLOAT_EQ(s->actualStringSize().width, 2.0f * static_cast<float>(strings().glyph("É")->width) +
                                                      static_cast<float>(strings().glyph("T")->width));
}

TEST_F(StringEngineTest, MultiLineLayoutResultsOnTheString) {
    TEString* s = strings().allocString(1, "", 14, 200, 2);
    ASSERT_NE(s, nullptr);
    rig_.engine->setNeedRefreshStrings(false);
    s->setString("first\\nsecond");
    EXPECT_TRUE(s->outdated());
    EXPECT_TRUE(strings().needRenderOutdatedString());
    EXPECT_TRUE(rig_.engine->needRefreshStrings());
    Ref<Font> font = TileStringEngine::fontNamed("", 14);
    const float first = sizeWithFont("first", *font).width, second = sizeWithFont("second", *font).width;
    ASSERT_EQ(s->eachLineRatio().size(), 2u);
    EXPECT_FLOAT_EQ(s->eachLineRatio()[0], first / 200);
    EXPECT_FLOAT_EQ(s->eachLineRatio()[1], second / 200);
    EXPECT_FLOAT_EQ(s->lastLineRatio(), second / 200);
    EXPECT_EQ(s->actualStringSize(), (CGSize{std::max(first, second), 34}));

    // More lines than the box holds: the size is clamped to the box.
    s->setString("a\\nb\\nc\\nd");
    EXPECT_EQ(s->actualStringSize().height, 34);

    // The highlighted word: kept only when variable and word were both found.
    TEString* g = strings().allocString(2, "", 14, 300, 2);
    g->setString("take *KEY*the old key* now");
    EXPECT_EQ(g->splitGreenWordVariable(), "KEY");
    EXPECT_EQ(g->splitGreenWordText(), "the old key");
    const float x = sizeWithFont("take", *font).width + sizeWithFont(" ", *font).width;
    EXPECT_EQ(g->splitGreenWordRect(), CGRectMake(x, 0, 300 - x, 17));
    EXPECT_FLOAT_EQ(g->splitGreenWordLineRatio().y, x / 300);
    g->setString("take *KEY**");
    EXPECT_EQ(g->splitGreenWordVariable(), "");
    EXPECT_EQ(g->splitGreenWordText(), "");
    g->setString("no marker here");
    EXPECT_TRUE(std::isinf(g->splitGreenWordRect().origin.x)) << "the null rectangle";

    // One-line strings take no markup.
    TEString* plain = strings().allocString(3, "", 14, 300, 1);
    plain->setString("a*B*c*d");
    EXPECT_FLOAT_EQ(plain->actualStringSize().width, sizeWithFont("a*B*c*d", *font).width);
    EXPECT_EQ(plain->splitGreenWordText(), "");
}

TEST_F(StringEngineTest, AlignmentAndOffsetsByAnchor) {
    TEString* s = strings().allocString(1, "", 14, 200, 3);
    ASSERT_NE(s, nullptr);
    s->setString("ab");  // one line of three: 34 points of slack below it
    const float slack = s->textureMapping().size.height - s->actualStringSize().height;
    struct Case {
        int anchor;
        TextAlignment alignment;
        float dy;
    } cases[] = {
        {0, TextAlignment::Center, 0}, {1, TextAlignment::Center, std::ceil(slack / 2)},
        {3, TextAlignment::Center, slack}, {4, TextAlignment::Left, std::ceil(slack / 2)},
        {5, TextAlignment::Right, std::ceil(slack / 2)}, {6, TextAlignment::Left, 0},
        {7, TextAlignment::Right, 0}, {8, TextAlignment::Left, slack}, {9, TextAlignment::Right, slack},
        {12, TextAlignment::Center, 0},
    };
    for (const Case& c : cases) {
        s->setAnchor(c.anchor);
        EXPECT_EQ(TileStringEngine::textAlignment(s), c.alignment) << c.anchor;
        EXPECT_FLOAT_EQ(TileStringEngine::textOffsetY(s), c.dy) << c.anchor;
    }
    EXPECT_EQ(TileStringEngine::lineBreakMode(), LineBreakMode::MiddleTruncation);
}

TEST_F(StringEngineTest, RasterizingWritesOnlyTheOutdatedStringsOwnRows) {
    TEString* a = strings().allocString(1, "", 14, 200, 1);
    TEString* b = strings().allocString(2, "", 14, 200, 2);
    ASSERT_TRUE(a && b);
    auto inkInRows = [&](int first, int last) {
        int ink = 0;
        for (int y = first * 32; y < (last + 1) * 32; ++y)
            for (int x = 0; x < 512; ++x) ink += strings().textureData()[y * 512 + x] > 0;
        return ink;
    };
    a->setString("HELLO");
    b->setString("one\\ntwo");
    rig_.gl.clear();
    strings().refresh(false);
    EXPECT_FALSE(a->outdated());
    EXPECT_FALSE(b->outdated());
    EXPECT_FALSE(strings().needRenderOutdatedString());
    EXPECT_EQ(rig_.gl.count(GLEntry::TexSubImage2D), 1) << "one upload for every string rasterized";
    const int inkA = inkInRows(1, 1), inkB = inkInRows(2, 3);
    EXPECT_GT(inkA, 20);
    EXPECT_GT(inkB, 20);
    EXPECT_EQ(inkInRows(4, 31), 0);

    // A new text clears the old one first.
    a->setString("I");
    strings().refresh(false);
    EXPECT_LT(inkInRows(1, 1), inkA / 3);
    EXPECT_EQ(inkInRows(2, 3), inkB);

    // Nothing outdated and nothing changed: no upload, no rebuild.
    rig_.engine->setNeedRefreshStrings(false);
    rig_.gl.clear();
    strings().refresh(false);
    EXPECT_EQ(rig_.gl.total(), 0);
}

}  // namespace
