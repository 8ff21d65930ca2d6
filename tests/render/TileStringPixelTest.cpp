// Strings drawn by the batch on the offscreen context, checked by pixels.

#include <gtest/gtest.h>

#include "TileBatchRig.h"
#include "render/TEString.h"

namespace {

class StringPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(rig_.ready(), "no offscreen GL context");
    }
    TEString* own(int ident, float box, int lines, const char* text, int anchor, CGPoint at) {
        TEString* s = rig_.strings().allocString(ident, "", 14, box, lines);
        s->setString(text);
        s->setAnchor(anchor);
        s->setPosition(at);
        s->setRenderShadow(false);
        return s;
    }
    PixelRig rig_;
};

TEST_F(StringPixelTest, OneLineStringInsideItsBox) {
    // Top-left corner at (50, 250): the box spans x 50 ... 250, y 233 ... 250.
    TEString* s = own(1, 200, 1, "HELLO", 6, {50, 250});
    rig_.frame();
    auto frame = rig_.draw();
    ASSERT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    InkBox ink = inkBox(frame, lit);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.minX, 50);
    EXPECT_LE(ink.maxX, 50 + static_cast<int>(s->actualStringSize().width));
    EXPECT_GE(ink.minY, 233);
    EXPECT_LE(ink.maxY, 249);
    EXPECT_GT(inkBox(frame, bright).count, 30) << "white text";
    // Left-aligned in its box: the ink starts near the left edge.
    EXPECT_LT(ink.minX, 55);
}

TEST_F(StringPixelTest, MultiLineStringOnTwoLines) {
    own(1, 200, 2, "TOP\\nBOTTOM", 6, {50, 250});  // lines 233 ... 250 and 216 ... 233
    rig_.frame();
    auto frame = rig_.draw();
    InkBox top = inkBox(frame, lit, 0, 234, 480, 320), bottom = inkBox(frame, lit, 0, 200, 480, 233);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    EXPECT_LT(top.maxX, bottom.maxX) << "the longer word on the second line";
    EXPECT_GE(bottom.minY, 216);
    EXPECT_TRUE(inkBox(frame, lit, 0, 0, 480, 215).empty());
    EXPECT_TRUE(inkBox(frame, lit, 0, 251, 480, 320).empty());
}

TEST_F(StringPixelTest, OutlineSurroundsAndShadowFallsRightAndDown) {
    TEString* outlined = own(1, 200, 1, "HELLO", 6, {50, 250});
    outlined->setRenderOutline(true);
    TEString* shadowed = own(2, 200, 1, "HELLO", 6, {50, 150});
    shadowed->setRenderShadow(true);
    own(3, 200, 1, "HELLO", 6, {50, 50});  // neither
    rig_.frame();
    auto frame = rig_.draw(0.5f);
    auto band = [&](int top, bool (*test)(Rgba)) { return inkBox(frame, test, 0, top - 30, 480, top + 5); };

    InkBox white = band(250, bright), black = band(250, dark);
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(black.empty());
    EXPECT_LT(black.minX, white.minX);
    EXPECT_GT(black.maxX, white.maxX);
    EXPECT_LT(black.minY, white.minY);
    EXPECT_GT(black.maxY, white.maxY);

    white = band(150, bright), black = band(150, dark);
    ASSERT_FALSE(black.empty());
    EXPECT_GE(black.minX, white.minX) << "no shadow to the left";
    EXPECT_LE(black.maxY, white.maxY) << "no shadow above";
    EXPECT_GT(black.maxX, white.maxX);
    EXPECT_LT(black.minY, white.minY);

    EXPECT_TRUE(band(50, dark).empty()) << "plain text has no black";
    EXPECT_FALSE(band(50, bright).empty());
}

TEST_F(StringPixelTest, StringFromTheGlyphStrip) {
    TEString* upper = rig_.strings().allocStringUsingPreRenderedFont(1);
    upper->setString("SCORE 120");
    upper->setAnchor(8);
    upper->setPosition({100, 200});
    upper->setRenderShadow(false);
    TEString* lower = rig_.strings().allocStringUsingPreRenderedFont(2);
    lower->setString("score");
    lower->setAnchor(8);
    lower->setPosition({100, 100});
    rig_.frame();
    auto frame = rig_.draw();
    InkBox ink = inkBox(frame, lit, 0, 150, 480, 320);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.minX, 100);
    EXPECT_LE(ink.maxX, 100 + static_cast<int>(upper->actualStringSize().width));
    EXPECT_GE(ink.minY, 200);
    EXPECT_LT(ink.maxY, 200 + static_cast<int>(rig_.strings().stripLineHeight()));
    EXPECT_TRUE(inkBox(frame, lit, 0, 0, 480, 150).empty()) << "lower case is not in the strip";
    EXPECT_FALSE(rig_.strings().needRenderOutdatedString()) << "nothing was rasterized for them";
}

TEST_F(StringPixelTest, RevealedLineByLine) {
    TEString* s = own(1, 300, 2, "FIRST LINE\\nSECOND", 6, {50, 250});
    const int full = static_cast<int>(s->eachLineRatio()[0] * 300);
    s->configureLineAnimation();
    rig_.frame();
    EXPECT_TRUE(inkBox(rig_.draw(), lit).empty()) << "configured: nothing shows yet";

    s->startLineAnimation();
    rig_.frame();
    rig_.frame();
    auto frame = rig_.draw();
    InkBox first = inkBox(frame, lit, 0, 234, 480, 320);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.maxX, 50 + full / 2) << "only the start of the first line";
    EXPECT_TRUE(inkBox(frame, lit, 0, 200, 480, 233).empty()) << "the second line waits";

    while (s->lineAnimating() && s->currentLineAnimation() == 0) rig_.frame();
    rig_.frame();
    frame = rig_.draw();
    EXPECT_GT(inkBox(frame, lit, 0, 234, 480, 320).maxX, 50 + full - 10) << "the first line whole";
    EXPECT_FALSE(inkBox(frame, lit, 0, 200, 480, 233).empty()) << "the second line has begun";

    while (s->lineAnimating()) rig_.frame();
    rig_.frame();
    auto done = rig_.draw();
    s->stopLineAnimation();
    rig_.frame();
    EXPECT_EQ(inkBox(done, lit).count, inkBox(rig_.draw(), lit).count) << "the end shows the whole text";
}

}  // namespace
