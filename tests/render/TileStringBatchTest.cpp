// The string batch: which quads a string costs, in which order and colours,
// the buffer limit, the engine-wide alpha, filtering and clipping. GL goes to
// a recorder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/GameEngineTestRig.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"

namespace {

class StringBatchTest : public ::testing::Test {
protected:
    TileStringEngine& strings() { return *rig_.renderer->tileStringEngine(); }
    int quads() {
        strings().refresh(true);
        return strings().indicesCount() / 6;
    }
    const tagGLboVCT* quad(int i) { return strings().buffer() + 4 * i; }
    // "k" for a black quad, "c" for any other colour, in buffer order.
    std::string colours() {
        std::string out;
        for (int i = 0; i < quads(); ++i) out += quad(i)[0].color == tagGLColor{0, 0, 0, 255} ? 'k' : 'c';
        return out;
    }

    EngineRig rig_;
};

TEST_F(StringBatchTest, QuadsPerStringWithOutlineShadowAndReveal) {
    struct Case {
        const char* name;
        bool preRendered;
        int lines;
        const char* text;
        bool outline, shadow;
        int revealLine;  // -1: no reveal
        const char* quads;
    } cases[] = {
        {"two lines with shadow", false, 2, "ab\\ncd", false, true, -1, "kckc"},
        {"two lines plain", false, 2, "ab\\ncd", false, false, -1, "cc"},
        {"two lines outlined", false, 2, "ab\\ncd", true, false, -1, "kkkkckkkkc"},
        {"outline wins over shadow", false, 2, "ab\\ncd", true, true, -1, "kkkkckkkkc"},
        {"reveal on line 0", false, 2, "ab\\ncd", true, false, 0, "kkkkc"},
        {"reveal on line 1", false, 2, "ab\\ncd", true, false, 1, "kkkkkkkkcc"},
        {"reveal with shadow", false, 2, "ab\\ncd", false, true, 1, "kkcc"},
        {"one line of two", false, 2, "ab", false, false, -1, "c"},
        {"glyphs with shadow", true, 1, "AB1", false, true, -1, "kckckc"},
        {"glyphs outlined", true, 1, "AB", true, false, -1, "kkkkkkkkcc"},
        {"glyphs outside the strip", true, 1, "AbC", false, false, -1, "cc"},
        {"nothing from the strip", true, 1, "abc", false, false, -1, ""},
    };
    for (const Case& c : cases) {
        TEString* s = c.preRendered ? strings().allocStringUsingPreRenderedFont(1)
                                    : strings().allocString(1, "", 14, 200, c.lines);
        ASSERT_NE(s, nullptr) << c.name;
        s->setString(c.text);
        s->setRenderOutline(c.outline);
        s->setRenderShadow(c.shadow);
        if (c.revealLine >= 0) {
            s->startLineAnimation();
            while (s->lineAnimating() && static_cast<int>(s->currentLineAnimation()) < c.revealLine) rig_.frame();
            ASSERT_EQ(static_cast<int>(s->currentLineAnimation()), c.revealLine) << c.name;
        }
        EXPECT_EQ(colours(), c.quads) << c.name;
        strings().releaseString(1);
    }
    EXPECT_EQ(quads(), 0) << "no visible string, nothing to draw";
    rig_.gl.clear();
    strings().render();
    EXPECT_EQ(rig_.gl.total(), 0);
}

TEST_F(StringBatchTest, QuadGeometryForLinesRatiosAndOutlineOffsets) {
    TEString* s = strings().allocString(1, "", 14, 200, 2);  // mapping (0, 32, 200, 34)
    s->setString("ab\\ncd");
    s->setRenderShadow(false);
    s->setAnchor(7);  // top-right corner: box x -200 ... 0, y -34 ... 0
    s->setPosition({300, 200});
    ASSERT_EQ(quads(), 2);
    // Line 1 sits one line (17) down, with its rows of the texture.
    const tagGLboVCT* line1 = quad(1);
    EXPECT_EQ(line1[0].vertex.x, 100);
    EXPECT_EQ(line1[0].vertex.y, 200 - 34);
    EXPECT_EQ(line1[2].vertex.y, 200 - 17);
    EXPECT_EQ(line1[2].texCoord.v, 32 + 17);
    EXPECT_EQ(line1[0].texCoord.v, 32 + 34);
    EXPECT_EQ(line1[1].texCoord.u, 400) << "two units per texture pixel across";

    // A render ratio shows the left part of the box.
    s->setRenderRatio(0.5f);
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(quad(0)[1].vertex.x - quad(0)[0].vertex.x, 100);
    EXPECT_EQ(quad(0)[1].texCoord.u, 200);

    // Left-aligned: the quads end where the text ends.
    TEString* left = strings().allocString(2, "", 14, 300, 1);
    left->setString("word");
    left->setAnchor(6);
    left->setRenderShadow(false);
    left->setRenderOutline(true);
    ASSERT_EQ(quads(), 2 + 5);
    const tagGLboVCT* main = quad(6);
    EXPECT_EQ(main[1].vertex.x - main[0].vertex.x, static_cast<int>(left->actualStringSize().width));
    // The outline passes: (-1, -1), (1, -1), (1, 1), (-1, 1) around the main quad.
    const int dx[4] = {-1, 1, 1, -1}, dy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad(2 + i)[0].vertex.x - main[0].vertex.x, dx[i]) << i;
        EXPECT_EQ(quad(2 + i)[0].vertex.y - main[0].vertex.y, dy[i]) << i;
    }
}

TEST_F(StringBatchTest, AlphaBytesAndTheEngineWideAlpha) {
    TEString* one = strings().allocString(1, "", 14, 200, 1);
    TEString* two = strings().allocString(2, "", 14, 200, 1);
    for (TEString* s : {one, two}) {
        s->setString("text");
        s->setRenderShadow(false);
    }
    two->setAlpha(0.5f);
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(quad(1)[0].color, (tagGLColor{255, 255, 255, 127}));

    two->setAlpha(1);
    struct Case {
        float alpha;
        int except;
        uint8_t one, two;
    } cases[] = {{0.5f, 1, 255, 127}, {0.5f, -1, 255, 255}, {0.2f, 2, 51, 255}};
    for (const Case& c : cases) {
        strings().setAlpha(c.alpha, c.except);
        ASSERT_EQ(quads(), 2);
        EXPECT_EQ(quad(0)[0].color.a, c.one) << c.alpha << " but " << c.except;
        EXPECT_EQ(quad(1)[0].color.a, c.two) << c.alpha << " but " << c.except;
    }
    strings().resetAlphaAllStrings();
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(quad(0)[0].color.a, 255);
    EXPECT_EQ(quad(1)[0].color.a, 255);

    // Colours go through the alpha and back; with alpha 0 every byte is 0.
    tagGLboVCT v[4];
    strings().addBufferObject(v, 0, {0, 0}, CGRectMake(0, 0, 4, 4), CGRectMake(0, 0, 4, 4), nullptr,
                              {200, 100, 50, 255}, 0.5f);
    EXPECT_EQ(v[0].color, (tagGLColor{198, 98, 48, 127}));
    strings().addBufferObject(v, 0, {0, 0}, CGRectMake(0, 0, 4, 4), CGRectMake(0, 0, 4, 4), nullptr,
                              {200, 100, 50, 255}, 0);
    EXPECT_EQ(v[0].color, (tagGLColor{0, 0, 0, 0}));
}

TEST_F(StringBatchTest, TheBufferHoldsAtMost352Quads) {
    TEString* s = strings().allocStringUsingPreRenderedFont(1);
    s->setString(std::string(100, 'A'));
    s->setRenderOutline(true);  // 500 quads wanted
    TEString* after = strings().allocString(2, "", 14, 200, 1);
    after->setString("late");
    EXPECT_EQ(quads(), TileStringEngine::kMaxQuads);
    EXPECT_EQ(strings().actualBufferSize(), TileStringEngine::kBufferSize);

    s->setRenderOutline(false);
    s->setRenderShadow(false);
    EXPECT_EQ(quads(), 100 + 2) << "room again for the later string";
}

TEST_F(StringBatchTest, ScaledOrPerspectiveStringsFilterTheWholeBatchLinearly) {
    TEString* s = strings().allocString(1, "", 14, 200, 1);
    s->setString("text");
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(strings().textureFilterMode(), GL_NEAREST);
    s->setScale({2, 1});
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(strings().textureFilterMode(), GL_LINEAR);
    rig_.renderer->loadOrthoProjection();
    rig_.gl.clear();
    strings().render();
    EXPECT_NE(rig_.gl.text().find("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)"),
              std::string::npos);
    s->setScale({1, 1});
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(strings().textureFilterMode(), GL_NEAREST);
    s->setPerspective(true);
    ASSERT_EQ(quads(), 2);
    EXPECT_EQ(strings().textureFilterMode(), GL_LINEAR);
}

TEST_F(StringBatchTest, AClipContainerCutsTheStringAndItsTexture) {
    TEView* container = rig_.engine->allocViewWithIdent(30);
    container->setPosition({240, 160});
    container->setSize({480, 100});  // band y 110 ... 210
    TEString* s = strings().allocString(1, "", 14, 200, 1);  // 17 high
    s->setString("text");
    s->setRenderShadow(false);
    s->setAnchor(8);  // bottom-left: y 0 ... 17
    s->setPosition({50, 200});
    s->setClip(container);
    ASSERT_EQ(quads(), 1);
    EXPECT_EQ(quad(0)[0].vertex.y, 200);
    EXPECT_EQ(quad(0)[2].vertex.y, 210);
    EXPECT_EQ(quad(0)[2].texCoord.v, 32 + 7) << "the 7 rows cut at the top are skipped";
    EXPECT_EQ(quad(0)[0].texCoord.v, 32 + 17);
    container->initSubviewsOffsetWithDelta(-50);  // drawn 50 higher: out of the band
    EXPECT_EQ(quads(), 0);
}

TEST_F(StringBatchTest, AWholeStringIntoACallersBuffer) {
    TEString* s = strings().allocString(1, "", 14, 100, 1);
    s->setString("text");
    s->setAnchor(8);
    s->setPosition({10, 20});
    s->setScale({2, 1});
    tagGLboVCT v[4];
    strings().addString(s, v, 0.5f);
    EXPECT_EQ(v[0].vertex.x, 5);
    EXPECT_EQ(v[0].vertex.y, 10);
    EXPECT_EQ(v[3].vertex.x, 105);
    EXPECT_EQ(v[3].texCoord.u, 200);
    EXPECT_EQ(v[3].texCoord.v, 32);
}

}  // namespace
