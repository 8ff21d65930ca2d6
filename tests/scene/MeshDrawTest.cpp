// Split and frame draws under the GL recorder: the blend path by pixel
// format, opaque flag and alpha, the filter, the colour, bad counts; the mesh
// node's fade, filter setter and pixel-snapped offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MeshFixtures.h"

using namespace mesh_test;

namespace {

bool has(const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

int countOf(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

class SplitDrawTest : public testing::Test {
protected:
    // The renderer starts from its initial state for every draw.
    void draw(const TEMeshSplit& split, int alpha, GLenum filter = GL_NEAREST) {
        rig.renderer->initView();
        rig.gl.clear();
        split.renderAlpha(alpha, filter);
    }
    const std::vector<std::string>& calls() const { return rig.gl.calls(); }
    Renderer& r() { return *rig.renderer; }

    EngineClock rig;
};

struct PathCase {
    int format;  // 0: no texture
    bool opaqueFlag;
    int alpha;
    bool blend;
    bool premultiplied;
    bool secondStage;
    GLint envMode;
    std::string colour;  // the colour set before the draw, "" for none
};

TEST_F(SplitDrawTest, BlendPathFollowsFormatOpaqueFlagAndAlpha) {
    const std::string none;
    const PathCase cases[] = {
        // RGBA 8888 blends unless marked opaque.
        {1, false, 255, true, false, false, GL_REPLACE, none},
        {1, true, 255, false, false, false, GL_REPLACE, none},
        {1, true, 100, true, false, false, GL_MODULATE, "glColor4ub(255, 255, 255, 100)"},
        {1, false, 0, true, false, false, GL_MODULATE, "glColor4ub(255, 255, 255, 0)"},
        // RGB 565 is opaque at full alpha, marked or not.
        {3, false, 255, false, false, false, GL_REPLACE, none},
        {3, true, 100, true, false, false, GL_MODULATE, "glColor4ub(255, 255, 255, 100)"},
        // 565 with its alpha plane: premultiplied, alpha texture on unit 1.
        {4, false, 255, true, true, true, GL_REPLACE, none},
        {4, true, 255, false, false, false, GL_REPLACE, none},
        {4, false, 100, true, true, true, GL_MODULATE, "glColor4ub(100, 100, 100, 100)"},
        {4, true, 0, true, true, true, GL_MODULATE, "glColor4ub(0, 0, 0, 0)"},
        // A8 never takes the opaque path.
        {5, true, 255, true, false, false, GL_REPLACE, none},
        {5, false, 100, true, false, false, GL_MODULATE, "glColor4ub(255, 255, 255, 100)"},
        // PVRTC: like 565; with an alpha plane on unit 1 but not premultiplied.
        {6, false, 255, false, false, false, GL_REPLACE, none},
        {7, false, 255, true, false, true, GL_REPLACE, none},
        {7, true, 255, false, false, false, GL_REPLACE, none},
        {7, false, 100, true, false, true, GL_MODULATE, "glColor4ub(255, 255, 255, 100)"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + (c.opaqueFlag ? " opaque" : "") + " alpha " +
                     std::to_string(c.alpha));
        auto texture = fakeTexture(c.format, 7, 8);
        auto s = quadSplit(texture.get());
        s->setOpaque(c.opaqueFlag);
        draw(*s, c.alpha);
        EXPECT_EQ(r().blendEnabled, c.blend);
        if (c.blend) {
            EXPECT_EQ(r().blendSrcFactor, static_cast<GLenum>(c.premultiplied ? GL_ONE : GL_SRC_ALPHA));
            EXPECT_EQ(r().blendDstFactor, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
        }
        EXPECT_TRUE(r().textureEnabled);
        EXPECT_EQ(r().bindedTexture, 7u);
        EXPECT_EQ(r().textureEnvMode, c.envMode);
        EXPECT_TRUE(r().vertexArrayEnabled && r().texCoordArrayEnabled);
        EXPECT_FALSE(r().colorArrayEnabled);
        EXPECT_EQ(has(calls(), "glActiveTexture(GL_TEXTURE1)"), c.secondStage);
        if (c.secondStage) {
            EXPECT_TRUE(has(calls(), "glBindTexture(GL_TEXTURE_2D, 8)"));
            // The coordinates are given once per unit; unit 0 is active again after.
            EXPECT_EQ(countOf(calls(), "glTexCoordPointer(2, GL_SHORT, 16, "), 2);
            auto drawn = std::find(calls().begin(), calls().end(), "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)");
            EXPECT_NE(std::find(drawn, calls().end(), "glClientActiveTexture(GL_TEXTURE0)"), calls().end());
        }
        if (c.colour.empty()) {
            EXPECT_EQ(countOf(calls(), "glColor4ub"), 0);
        } else {
            EXPECT_EQ(countOf(calls(), "glColor4ub"), 2);
            // The colour is set before the draw and back to white after it.
            auto at = [&](const std::string& line) { return std::find(calls().begin(), calls().end(), line); };
            auto drawn = at("glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)");
            EXPECT_LT(at(c.colour), drawn);
            EXPECT_GT(std::find(drawn, calls().end(), "glColor4ub(255, 255, 255, 255)"), drawn);
        }
        EXPECT_EQ(countOf(calls(), "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)"), 1);
        EXPECT_TRUE(has(calls(), "glVertexPointer(3, GL_SHORT, 16, ptr)"));
    }
}

TEST_F(SplitDrawTest, WithoutTextureDrawsABlackShape) {
    auto s = quadSplit(nullptr);
    draw(*s, 90);
    EXPECT_TRUE(r().blendEnabled);
    EXPECT_EQ(r().blendSrcFactor, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_FALSE(r().textureEnabled);
    EXPECT_TRUE(r().vertexArrayEnabled);
    EXPECT_FALSE(r().texCoordArrayEnabled || r().colorArrayEnabled);
    const std::vector<std::string> tail(calls().end() - 4, calls().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"glColor4ub(0, 0, 0, 90)", "glVertexPointer(3, GL_SHORT, 16, ptr)",
                                              "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, ptr)",
                                              "glColor4ub(255, 255, 255, 255)"}));
}

TEST_F(SplitDrawTest, FilterIsLinearExceptOnTheSlowestDevices) {
    auto texture = fakeTexture(1);
    auto s = quadSplit(texture.get());
    draw(*s, 255, GL_NEAREST);
    EXPECT_EQ(r().textureMinFilter, GL_LINEAR);
    EXPECT_EQ(r().textureMagFilter, GL_LINEAR);
    {
        // A first-generation phone keeps the mesh's own filter.
        platformSettings().machineName = "iPhone1,1";
        Utility::OS_resetForTesting();
        Utility::OS_init();
        ASSERT_TRUE(GameEngine::lowFPS());
        draw(*s, 255, GL_NEAREST);
        EXPECT_EQ(r().textureMinFilter, GL_NEAREST);
        EXPECT_EQ(r().textureMagFilter, GL_NEAREST);
        draw(*s, 255, GL_LINEAR);
        EXPECT_EQ(r().textureMinFilter, GL_LINEAR);
    }
}

TEST_F(SplitDrawTest, CountsThatDoNotFitTheirDataDrawNothing) {
    auto texture = fakeTexture(1);
    struct BadCase {
        const char* what;
        std::vector<tagGLboVCT> vertices;
        std::vector<uint16_t> indices;
        int count;
        bool draws;
    };
    const std::vector<tagGLboVCT> four = quad(0, 0, 4, 4);
    const BadCase cases[] = {
        {"fits", four, quadIndices(1), 6, true},
        {"fewer than the indices", four, quadIndices(1), 3, true},
        {"count above the indices", four, quadIndices(1), 9, false},
        {"index beyond the vertices", four, {0, 1, 4}, 3, false},
        {"index far beyond", four, {0, 1, 65535}, 3, false},
        {"unused index beyond is fine", four, {0, 1, 2, 9}, 3, true},
        {"no count", four, quadIndices(1), 0, false},
        {"negative count", four, quadIndices(1), -6, false},
        {"no vertices", {}, quadIndices(1), 6, false},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = split(texture.get(), c.vertices, c.indices, c.count);
        EXPECT_EQ(s->drawable(), c.draws);
        draw(*s, 255);
        EXPECT_EQ(countOf(calls(), "glDrawElements"), c.draws ? 1 : 0);
    }

    // Odd byte counts: a vertex cut short does not count, nor half an index.
    auto s = makeRef<TEMeshSplit>();
    std::vector<uint8_t> vertices(4 * 16 + 8, 0), indices = {0, 0, 1, 0, 4, 0, 2};
    s->setData(Data(vertices), Data(indices), 3);
    EXPECT_FALSE(s->drawable());  // index 4 names the cut vertex
    s->setData(Data(vertices), Data(indices), 4);
    EXPECT_FALSE(s->drawable());  // the fourth index is half there
    indices[4] = 3;
    s->setData(Data(vertices), Data(indices), 3);
    EXPECT_TRUE(s->drawable());
}

TEST_F(SplitDrawTest, DepthRewritesEveryVertexZ) {
    auto s = quadSplit(nullptr);
    const Data before = s->bufferData();
    s->setDepth(-12.9f);
    EXPECT_FALSE(s->bufferData().isSameAs(before));
    for (size_t i = 0; i < 4; ++i) {
        tagGLboVCT v;
        std::memcpy(&v, s->bufferData().bytes() + 16 * i, sizeof v);
        EXPECT_EQ(v.vertex.z, -12);
        EXPECT_EQ(v.vertex.x, (i % 2) ? 10 : 0);
        EXPECT_EQ(v.texCoord.u, (i % 2) ? 1024 : 0);
    }
    // Beyond 16 bits the depth stays at the end of the range.
    s->setDepth(1e9f);
    tagGLboVCT v;
    std::memcpy(&v, s->bufferData().bytes(), sizeof v);
    EXPECT_EQ(v.vertex.z, 32767);
    EXPECT_TRUE(s->drawable());
}

TEST_F(SplitDrawTest, UnloadedResourcesDrawNothing) {
    auto texture = fakeTexture(1);
    auto m = frame(quadSplit(texture.get()), quadSplit(texture.get()));
    m->unloadResources();
    EXPECT_EQ(m->meshSplit1()->texture(), nullptr);
    EXPECT_EQ(m->meshSplit1()->primitiveCount(), 0);
    EXPECT_TRUE(m->meshSplit2()->indicesData().isNull());
    EXPECT_EQ(texture->retainCount(), 1);
    rig.gl.clear();
    m->render(1, GL_LINEAR);
    EXPECT_EQ(rig.gl.total(), 0);

    // A tree walk reaches every frame of a mesh node, not only the one shown.
    auto node = meshNode(texture.get(), 3);
    node->start();
    node->unloadResources();
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(node->meshAtIndex(i)->meshSplit1()->drawable()) << i;
    EXPECT_EQ(texture->retainCount(), 1);
    rig.gl.clear();
    node->render();
    EXPECT_EQ(rig.gl.count("glDrawElements"), 0);
}

TEST_F(SplitDrawTest, FrameAlphaTimesNodeAlphaIsTruncated) {
    auto texture = fakeTexture(1);
    auto m = frame(quadSplit(texture.get()), quadSplit(texture.get()));
    m->setAlpha(128);
    struct { float factor; int drawn; } cases[] = {{0.5f, 64}, {1.0f, 128}, {0.003f, 0}, {-1.0f, 0}, {3.0f, 255}};
    for (auto c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(m->drawAlpha(c.factor), c.drawn);
        rig.renderer->initView();
        rig.gl.clear();
        m->render(c.factor, GL_LINEAR);
        EXPECT_EQ(countOf(calls(), "glDrawElements"), c.drawn ? 2 : 0);
        if (c.drawn && c.drawn < 255) {
            EXPECT_EQ(countOf(calls(), "glColor4ub(255, 255, 255, " + std::to_string(c.drawn) + ")"), 2);
        }
    }
    // Only the mesh's own frame alpha counts in a frame drawn by itself.
    m->setOpaque(true);
    EXPECT_TRUE(m->meshSplit1()->opaque() && m->meshSplit2()->opaque());
}

// ---------------------------------------------------------------- mesh node

TEST_F(SplitDrawTest, NodeFadeSetterAndTarget) {
    auto texture = fakeTexture(1);
    auto m = meshNode(texture.get(), 1);
    m->start();
    EXPECT_FLOAT_EQ(m->alphaFloat(), 1.0f);
    EXPECT_EQ(m->alpha(), 255);
    EXPECT_FALSE(m->alphaAnimating());

    Counter first, second;
    m->alphaTo(0, 0, 0, 0.1f, &first, selector(&Counter::hit));
    EXPECT_TRUE(m->alphaAnimating());
    EXPECT_FLOAT_EQ(m->alphaAnimationTargetFloat(), 0.0f);
    rig.frames(3, m.get());
    EXPECT_GT(m->alphaFloat(), 0.0f);
    EXPECT_LT(m->alphaFloat(), 1.0f);
    EXPECT_EQ(m->alpha(), static_cast<uint8_t>(m->alphaFloat() * 255));
    // A set value stops the fade; its callback never runs.
    m->setAlphaFloat(0.5f);
    EXPECT_FALSE(m->alphaAnimating());
    EXPECT_FLOAT_EQ(m->alphaAnimationTargetFloat(), 0.5f);
    rig.frames(20, m.get());
    EXPECT_EQ(first.calls, 0);
    EXPECT_FLOAT_EQ(m->alphaFloat(), 0.5f);

    // A fade started over a running one drops the running one's callback.
    Counter replaced;
    m->alphaTo(0, 0, 0, 0.1f, &replaced, selector(&Counter::hit));
    rig.frame(m.get());
    m->alphaTo(0.5f, 0, 0, 0.05f);
    rig.frames(20, m.get());
    EXPECT_EQ(replaced.calls, 0);
    EXPECT_FLOAT_EQ(m->alphaFloat(), 0.5f);

    // A fade to its end calls back once, two frames after the end value shows.
    m->alphaTo(1, 0, 0, 0.05f, &second, selector(&Counter::hit));
    int ended = -1;
    for (int i = 0; i < 10; ++i) {
        rig.frame(m.get());
        if (ended < 0 && m->alphaFloat() == 1.0f) ended = static_cast<int>(GameEngine::frameNumber());
    }
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(static_cast<int>(second.frame), ended + 2);
    EXPECT_FALSE(m->alphaAnimating());
}

TEST_F(SplitDrawTest, NodeDrawsItsFrameWithItsAlphaAndFilter) {
    auto texture = fakeTexture(1);
    auto m = meshNode(texture.get(), 1);
    m->start();
    m->setTextureFilterMode(GL_LINEAR);
    EXPECT_EQ(m->textureFilterMode(), static_cast<GLenum>(GL_LINEAR));
    for (GLenum bad : {0u, 9730u, static_cast<unsigned>(GL_LINEAR_MIPMAP_LINEAR)}) {
        m->setTextureFilterMode(bad);
        EXPECT_EQ(m->textureFilterMode(), static_cast<GLenum>(GL_LINEAR));
    }
    m->setAlphaFloat(0.5f);
    rig.renderer->initView();
    rig.gl.clear();
    m->render();
    EXPECT_TRUE(has(calls(), "glColor4ub(255, 255, 255, 127)"));
    // No offset: the matrix is left alone.
    EXPECT_EQ(countOf(calls(), "glPushMatrix"), 0);
    m->setAlphaFloat(0.003f);
    rig.gl.clear();
    m->render();
    EXPECT_EQ(countOf(calls(), "glDrawElements"), 0);
}

TEST(SnappedOffset, MovesByWholeScreenPixels) {
    struct { CGPoint offset; float m0, m5; CGPoint moved; } cases[] = {
        {{0.3f, 0.3f}, 1, 1, {0, 0}},          // less than half a pixel: no move
        {{0.3f, 0.3f}, 2, 2, {0.5f, -0.5f}},   // one screen pixel, y down
        {{2.6f, -1.2f}, 1, 1, {3, 1}},
        {{0.3f, 0.3f}, 0, 2, {0, -0.5f}},      // a zero scale moves that axis by 0
        {{1, 1}, 0, 0, {0, 0}},
    };
    for (auto c : cases) {
        CGPoint got = TERenderMesh::snappedOffset(c.offset, c.m0, c.m5);
        EXPECT_FLOAT_EQ(got.x, c.moved.x);
        EXPECT_FLOAT_EQ(got.y, c.moved.y);
    }
}

}  // namespace
