// The view batch: the quads it builds (recorded GL) and the pictures it
// draws on the offscreen context.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../engine/GameEngineTestRig.h"
#include "TileBatchRig.h"
#include "render/TileViewEngine.h"

namespace {

// A 64 x 16 atlas of four 16-pixel columns: normal red, highlighted green,
// pressed blue; the fourth column yellow in its top half, cyan below.
Ref<Texture2D> makeAtlas() {
    std::vector<uint8_t> pixels(64 * 16 * 4, 255);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>((y * 64 + x) * 4)];
            const int column = x / 16;
            p[0] = column == 0 || (column == 3 && y < 8) ? 255 : 0;
            p[1] = column == 1 || column == 3 ? 255 : 0;
            p[2] = column == 2 || (column == 3 && y >= 8) ? 255 : 0;
        }
    return Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {64, 16});
}

class ViewBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        views().setTexture(makeAtlas());
        rig_.engine->applicationDidFinishLaunching();
    }
    TileViewEngine& views() { return *rig_.renderer->tileViewEngine(); }
    TEView* view(int ident, float x, float y, float w = 16, float h = 16) {
        TEView* v = rig_.engine->allocViewWithIdent(ident);
        v->setPosition({x, y});
        v->setSize({w, h});
        v->setTextureMapping(CGRectMake(0, 0, 16, 16));
        return v;
    }
    int quads() {
        views().refresh(true);
        return views().indicesCount() / 6;
    }
    const tagGLboVCT* quad(int i) { return views().buffer() + 4 * i; }

    EngineRig rig_;
};

TEST_F(ViewBatchTest, BuffersAreBuiltOnceWithTheQuadIndexPattern) {
    EXPECT_EQ(TileViewEngine::shared(), &views());
    const uint16_t* i = views().indicesBuffer();
    EXPECT_EQ(std::vector<uint16_t>(i, i + 12), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(i[119], 79);
    EXPECT_EQ(quads(), 0) << "no views";
    EXPECT_EQ(views().actualBufferSize(), 0);
}

TEST_F(ViewBatchTest, AQuadTakesPositionsAndTheMappingColumnOfItsState) {
    TEView* v = view(5, 100.6f, 50, 21, 10);  // centred: x -11 ... 10, y -5 ... 5
    v->setEnabled(true);
    v->setRollover(true);
    ASSERT_EQ(quads(), 1);
    const tagGLboVCT* q = quad(0);
    EXPECT_EQ(q[0].vertex.x, 89);  // truncated toward zero
    EXPECT_EQ(q[0].vertex.y, 45);
    EXPECT_EQ(q[3].vertex.x, 110);
    EXPECT_EQ(q[3].vertex.y, 55);
    // 1024 / 64 per atlas pixel across, 1024 / 16 down; the top edge takes the first row.
    EXPECT_EQ(q[0].texCoord.u, 0);
    EXPECT_EQ(q[0].texCoord.v, 1024);
    EXPECT_EQ(q[3].texCoord.u, 256);
    EXPECT_EQ(q[3].texCoord.v, 0);
    EXPECT_EQ(views().actualBufferSize(), 64);

    struct Case {
        int highlighted;
        bool pressed;
        int16_t uLeft;
    } cases[] = {{0, false, 0}, {1, false, 256}, {0, true, 512}, {1, true, 256}};
    for (const Case& c : cases) {
        v->setHighlighted(c.highlighted);
        v->setTouchUpInside(c.pressed);
        ASSERT_EQ(quads(), 1);
        EXPECT_EQ(quad(0)[0].texCoord.u, c.uLeft) << c.highlighted << c.pressed;
        EXPECT_EQ(quad(0)[1].texCoord.u, c.uLeft + 256);
    }
}

TEST_F(ViewBatchTest, WhichViewsYieldQuads) {
    TEView* hidden = view(3, 10, 10);
    hidden->setHidden(true);
    TEView* invisible = view(4, 10, 10);
    invisible->setAlpha(0);
    TEView* touchArea = view(6, 10, 10);
    touchArea->setNoTexture(true);
    TEView* onlyHighlighted = view(7, 10, 10);
    onlyHighlighted->setNormalStateNoTexture(true);
    onlyHighlighted->setRollover(true);
    onlyHighlighted->setEnabled(true);
    TEView* parent = view(9, 10, 10);
    TEView* child = view(8, 10, 10);
    child->setParent(parent);
    parent->setHidden(true);
    EXPECT_EQ(quads(), 0);

    onlyHighlighted->setHighlighted(1);
    ASSERT_EQ(quads(), 1);
    EXPECT_EQ(quad(0)[0].texCoord.u, 256) << "from the highlighted column";

    // 25 drawing views: the buffers hold 20, the rest is not drawn.
    for (int i = 0; i < 25; ++i) view(100 + i, 20, 20);
    EXPECT_EQ(quads(), TileViewEngine::kMaxQuads);
    EXPECT_EQ(views().actualBufferSize(), TileViewEngine::kBufferSize);
}

TEST_F(ViewBatchTest, AlphaBytesWithParentAndAtlasFormat) {
    TEView* parent = view(9, 200, 100);
    parent->setAlpha(0.5f);
    TEView* child = view(8, 210, 100);
    child->setAlpha(0.5f);
    child->setParent(parent);
    child->setColor({255, 128, 255, 255});
    ASSERT_EQ(quads(), 2);
    // Registry order: larger idents first.
    const tagGLboVCT* q = quad(1);
    EXPECT_EQ(q[0].color, (tagGLColor{63, 31, 63, 63})) << "premultiplied: truncate(0.25 x 255)";
    // Relative to the parent's position, then placed at it.
    EXPECT_EQ(q[0].vertex.x, 210 - 8);

    // An atlas with its own alpha texture (format 7) keeps the colour as it is.
    std::vector<uint8_t> colour(8 * 8 / 2, 0), alpha(8 * 8, 255);
    auto pvrtc = Texture2D::initWithBufferPVRTCA(colour.data(), static_cast<int>(colour.size()), alpha.data(),
                                                 static_cast<int>(alpha.size()));
    ASSERT_TRUE(pvrtc);
    ASSERT_EQ(pvrtc->pixelFormat(), Texture2D::kFormatPVRTCA8);
    views().setTexture(pvrtc);
    ASSERT_EQ(quads(), 2);
    EXPECT_TRUE(views().texturePVRTCA8());
    EXPECT_EQ(quad(1)[0].color, (tagGLColor{255, 128, 255, 63}));
}

TEST_F(ViewBatchTest, ClipBandCutsAndDropsQuads) {
    TEView* container = view(30, 240, 160, 480, 100);  // band y 110 ... 210
    container->setNoTexture(true);
    TEView* inside = view(10, 100, 150);
    inside->setClip(container);
    TEView* half = view(11, 200, 210);  // 202 ... 218: the top half is out
    half->setClip(container);
    TEView* out = view(12, 300, 250);
    out->setClip(container);
    ASSERT_EQ(quads(), 2);
    const tagGLboVCT* q = quad(0);  // descending idents: the half view first
    EXPECT_EQ(q[0].vertex.y, 202);
    EXPECT_EQ(q[2].vertex.y, 210);
    EXPECT_EQ(q[2].texCoord.v, 512) << "the atlas rows of the cut-off top are skipped";
    EXPECT_EQ(q[0].texCoord.v, 1024);

    // Scrolling the container moves its views; scrolled fully out, no quad.
    container->initSubviewsOffsetWithDelta(-100);
    EXPECT_EQ(quads(), 0);
}

TEST_F(ViewBatchTest, RotationTurnsClockwiseAboutThePosition) {
    TEView* v = view(5, 100, 100, 20, 10);
    v->setRotation({0, 0, 90});
    ASSERT_EQ(quads(), 1);
    // Bottom-left (-10, -5) turned a quarter clockwise lies at (-5, 10).
    EXPECT_EQ(quad(0)[0].vertex.x, 95);
    EXPECT_EQ(quad(0)[0].vertex.y, 110);
}

TEST_F(ViewBatchTest, RebuildsOnlyWhenForcedOrWhenInputOpensOrCloses) {
    view(5, 100, 100);
    rig_.frame();
    EXPECT_EQ(views().indicesCount(), 6);
    rig_.gl.clear();
    rig_.frame();
    EXPECT_EQ(rig_.gl.count(GLEntry::BufferSubData), 0) << "nothing changed";
    rig_.engine->setUserInteraction(-1);
    rig_.frame();
    EXPECT_EQ(rig_.gl.count(GLEntry::BufferSubData), 1) << "input closed";
    EXPECT_FALSE(views().userInteraction());
    rig_.frame();
    EXPECT_EQ(rig_.gl.count(GLEntry::BufferSubData), 1);
    rig_.engine->setUserInteraction(0);
    rig_.frame();
    EXPECT_EQ(rig_.gl.count(GLEntry::BufferSubData), 2);
}

TEST_F(ViewBatchTest, OneDrawForAllViewsAndStringsInAFrame) {
    for (int i = 0; i < 6; ++i) view(10 + i, 30.0f * static_cast<float>(i), 100);
    TileStringEngine& strings = *rig_.renderer->tileStringEngine();
    for (int i = 0; i < 5; ++i) strings.allocString(i + 1, "", 14, 200, 1)->setString("label");
    strings.allocStringUsingPreRenderedFont(9)->setString("123");
    rig_.frame();
    rig_.gl.clear();
    rig_.renderer->loadOrthoProjection();
    views().render();
    strings.render();
    EXPECT_EQ(rig_.gl.count(GLEntry::DrawElements), 2);
    EXPECT_EQ(rig_.gl.count(GLEntry::DrawArrays), 0);

    rig_.gl.clear();
    rig_.frame();
    EXPECT_EQ(rig_.gl.count(GLEntry::BufferSubData), 0) << "no rebuild when nothing changed";
    EXPECT_EQ(rig_.gl.count(GLEntry::TexSubImage2D), 0);

    views().setTexture(nullptr);
    rig_.gl.clear();
    views().render();
    EXPECT_EQ(rig_.gl.total(), 0) << "no atlas, nothing drawn";
}

// ---------------------------------------------------------------- pictures

class ViewPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(rig_.ready(), "no offscreen GL context");
        rig_.views().setTexture(makeAtlas());
    }
    TEView* view(int ident, float x, float y, float w, float h, CGRect mapping) {
        TEView* v = rig_.engine->allocViewWithIdent(ident);
        v->setPosition({x, y});
        v->setSize({w, h});
        v->setTextureMapping(mapping);
        return v;
    }
    PixelRig rig_;
};

TEST_F(ViewPixelTest, ColumnsOfTheAtlasByState) {
    TEView* normal = view(10, 60, 100, 40, 40, CGRectMake(0, 0, 16, 16));
    TEView* highlighted = view(11, 160, 100, 40, 40, CGRectMake(0, 0, 16, 16));
    highlighted->setEnabled(true);
    highlighted->setRollover(true);
    highlighted->setHighlighted(1);
    TEView* pressed = view(12, 260, 100, 40, 40, CGRectMake(0, 0, 16, 16));
    pressed->setTouchUpInside(true);
    (void)normal;
    rig_.frame();
    auto frame = rig_.draw();
    ASSERT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    auto red = [](Rgba p) { return p.r == 255 && p.g == 0 && p.b == 0; };
    auto green = [](Rgba p) { return p.r == 0 && p.g == 255 && p.b == 0; };
    auto blue = [](Rgba p) { return p.r == 0 && p.g == 0 && p.b == 255; };
    InkBox r = inkBox(frame, red), g = inkBox(frame, green), b = inkBox(frame, blue);
    EXPECT_EQ((std::vector<int>{r.minX, r.maxX, r.minY, r.maxY}), (std::vector<int>{40, 79, 80, 119}));
    EXPECT_EQ((std::vector<int>{g.minX, g.maxX}), (std::vector<int>{140, 179}));
    EXPECT_EQ((std::vector<int>{b.minX, b.maxX}), (std::vector<int>{240, 279}));
    EXPECT_EQ(r.count + g.count + b.count, 3 * 40 * 40);
}

TEST_F(ViewPixelTest, AViewClippedByItsContainersBand) {
    TEView* container = view(30, 240, 160, 480, 100, CGRectMake(0, 0, 16, 16));  // band 110 ... 210
    container->setNoTexture(true);
    // The fourth column: yellow top half, cyan bottom half; the view spans
    // 202 ... 218, as tall in points as its mapping in pixels.
    TEView* v = view(10, 300, 210, 16, 16, CGRectMake(48, 0, 16, 16));
    v->setClip(container);
    rig_.frame();
    auto frame = rig_.draw();
    InkBox all = inkBox(frame, lit);
    EXPECT_EQ(all.minY, 202);
    EXPECT_EQ(all.maxY, 209) << "nothing above the band";
    auto cyan = [](Rgba p) { return p.r == 0 && p.g == 255 && p.b == 255; };
    EXPECT_EQ(inkBox(frame, cyan).count, all.count) << "only the bottom half of the mapping shows";
}

TEST_F(ViewPixelTest, SmallerIdentLiesOnTop) {
    view(3, 100, 100, 40, 40, CGRectMake(32, 0, 16, 16));  // blue
    view(5, 110, 100, 40, 40, CGRectMake(0, 0, 16, 16));   // red
    rig_.frame();
    auto frame = rig_.draw();
    Rgba overlap = pixelAtInterface(frame, 105, 100);
    EXPECT_EQ(overlap.b, 255);
    EXPECT_EQ(overlap.r, 0);
}

}  // namespace
