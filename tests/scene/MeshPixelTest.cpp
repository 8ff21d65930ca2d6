// Meshes drawn on the offscreen context: the animation offset snapped to
// screen pixels as GL's own matrix says, and a batch drawing the same pixels
// as its nodes drawn one by one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "MeshFixtures.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

using namespace mesh_test;

namespace {

// Draws meshes into an offscreen framebuffer and judges them by the pixels read back. SetUp gives
// each test its own framebuffer and a renderer set up over it. A drawing goes begin(), render
// calls, then pixels(), and since all drawings share one framebuffer, pixels must be read before
// the next begin() clears it. Results are checked against a second drawing of the same content or
// against blend colours worked out by hand. The GL clear colour carries over between drawings, so
// tests that change it put black back.
class MeshPixelTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves both optionals empty; TearDown still runs, and resetting an empty
        // optional does nothing.
        if (!glTestContext()) GTEST_SKIP() << "no offscreen GL context";
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        // Errors left over from earlier GL work would otherwise fail the check in pixels().
        drainGlErrors();
        renderer.emplace();
        renderer->setHost(&host);
        renderer->initView();
        renderer->viewportRestore();
    }
    void TearDown() override {
        // The renderer goes first, while the framebuffer it drew into still exists.
        renderer.reset();
        framebuffer.reset();
    }
    std::vector<uint8_t> pixels() {
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }
    // Clears with whatever clear colour is current, so a test wanting another background sets it
    // beforehand or clears again. The scale is applied after the projection: at scale 2 a quad
    // edge at 10 lands on pixel 20.
    void begin(float scale = 1) {
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        if (scale != 1) gl::Scalef(scale, scale, 1);
    }
    // Interface x of the first lit pixel in row y, scanning right.
    static int leftEdge(const std::vector<uint8_t>& f, int y) {
        // Lit means red above 128, which needs a dark background. A row with nothing lit gives -1.
        for (int x = 0; x < 480; ++x)
            if (pixelAtInterface(f, x, y).r > 128) return x;
        return -1;
    }
    static int bottomEdge(const std::vector<uint8_t>& f, int x) {
        // Scans upward from y 0, so the result is the lowest lit y in the column.
        for (int y = 0; y < 320; ++y)
            if (pixelAtInterface(f, x, y).r > 128) return y;
        return -1;
    }

    FakeHost host;
    std::optional<OffscreenFramebuffer> framebuffer;
    std::optional<Renderer> renderer;
};

Ref<Texture2D> whiteTexture() {
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    return Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {16, 16});
}

TEST_F(MeshPixelTest, OffsetMovesByWholeScreenPixels) {
    auto texture = whiteTexture();
    auto m = makeRef<TERenderMesh>(), still = makeRef<TERenderMesh>();
    m->setArrayOfMesh({frame(quadSplit(texture.get(), 10, 10, 20, 20))});
    still->setArrayOfMesh({frame(quadSplit(texture.get(), 10, 10, 20, 20))});
    TERenderMesh::MeshAnims anims;
    anims["a"] = anim({key(0, 1, 100, {0.3f, 0.3f})});
    m->setDictionaryOfMeshAnim(std::move(anims));
    m->start();
    // No update runs between start() and the drawing, so this is the offset that render() has to
    // snap.
    ASSERT_EQ(m->currentOffset(), (CGPoint{0.3f, 0.3f}));
    still->start();

    // The offset 0.3 covers 0.3, 0.6 and 0.9 of a pixel at scales 1, 2 and 3, so the quad should
    // move by 0, 1 and 1 whole pixels. A positive y offset is expected to lower the quad, hence
    // the negative dy.
    struct { float scale; int dx, dy; } cases[] = {{1, 0, 0}, {2, 1, -1}, {3, 1, -1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.scale);
        begin(c.scale);
        still->render();
        auto reference = pixels();
        begin(c.scale);
        {
            // The translation sent follows GL's own matrix, read back as it is.
            GLRecorder recorder(GLRecorder::Mode::Forward);
            // In forward mode the recorded calls still reach GL, so the pixels read afterwards
            // show this drawing.
            m->render();
            CGPoint want = TERenderMesh::snappedOffset({0.3f, 0.3f}, c.scale, c.scale);
            char line[96];
            std::snprintf(line, sizeof line, "glTranslatef(%g, %g, 0)", static_cast<double>(want.x),
                          static_cast<double>(want.y));
            EXPECT_EQ(std::count(recorder.calls().begin(), recorder.calls().end(), std::string(line)), 1)
                << recorder.text();
        }
        auto moved = pixels();
        // 15 is the middle of the 10 to 20 quad, so the scanned row and column still cross it
        // after a one pixel shift.
        const int y = static_cast<int>(15 * c.scale), x = static_cast<int>(15 * c.scale);
        EXPECT_EQ(leftEdge(moved, y), leftEdge(reference, y) + c.dx);
        EXPECT_EQ(bottomEdge(moved, x), bottomEdge(reference, x) + c.dy);
        // Pins the reference to a real edge; without it, two empty rows would both give -1 and
        // match at scale 1.
        EXPECT_EQ(leftEdge(reference, y), static_cast<int>(10 * c.scale));
    }
}

TEST_F(MeshPixelTest, FadedSplitsOverWhite) {
    // Red 565 whose alpha plane is opaque in its left half, clear in its right.
    std::vector<uint8_t> colour(16 * 16 * 2), alpha(16 * 16);
    for (size_t i = 0; i < 256; ++i) {
        const uint16_t red = 0xF800;
        std::memcpy(&colour[2 * i], &red, 2);
        // i % 16 is the texel column, so columns 0 to 7 are opaque and 8 to 15 clear.
        alpha[i] = i % 16 < 8 ? 255 : 0;
    }
    auto premultiplied = Texture2D::initWithBuffer5658(colour.data(), static_cast<int>(colour.size()), alpha.data(),
                                                       static_cast<int>(alpha.size()), {16, 16});
    ASSERT_EQ(premultiplied->pixelFormat(), 4);
    auto textured = quadSplit(premultiplied.get(), 0, 0, 160, 160);
    auto black = quadSplit(nullptr, 200, 0, 300, 100);
    // At alpha 100 the white background keeps 255 - 100 = 155 in each channel. Red adds its own
    // 100 back, giving (255, 155, 155); black adds nothing, giving 155 throughout; the clear half
    // leaves white untouched.
    struct { int alpha; Rgba left, right, shape; } cases[] = {
        {255, {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {100, {255, 155, 155, 255}, {255, 255, 255, 255}, {155, 155, 155, 255}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.alpha);
        // Must come before begin(), which does the clearing.
        gl::ClearColor(1, 1, 1, 1);
        begin();
        textured->renderAlpha(c.alpha, GL_NEAREST);
        black->renderAlpha(c.alpha, GL_NEAREST);
        auto f = pixels();
        gl::ClearColor(0, 0, 0, 1);
        // Each texel covers 10 units, so x 40 and 120 fall in columns 4 and 12, well away from the
        // alpha edge at 80.
        for (auto [x, y, want] : {std::tuple{40, 80, c.left}, std::tuple{120, 80, c.right}, std::tuple{250, 50, c.shape}}) {
            Rgba got = pixelAtInterface(f, x, y);
            EXPECT_NEAR(got.r, want.r, 2) << x;
            EXPECT_NEAR(got.g, want.g, 2) << x;
            EXPECT_NEAR(got.b, want.b, 2) << x;
        }
    }
}

// A tree of meshes on one atlas: root at (30, 40), three meshes at integer
// places, one of them half faded.
Ref<TERenderNode> atlasTree(Texture2D* atlas) {
    auto anchorRecord = [](float x, float y) {
        auto a = record("TEAnchor");
        a->ints["AnchorDepth"] = 1;
        a->floats = {{"AnchorScaleX", 1}, {"AnchorScaleY", 1}, {"AnchorPositionX", x}, {"AnchorPositionY", y}};
        return a;
    };
    auto root = record("TERenderNode");
    root->objects["RenderNodeAnchor"] = anchorRecord(30, 40);
    std::vector<Ref<Object>> childs;
    const int places[][2] = {{0, 0}, {90, 10}, {200, 120}};
    for (auto p : places) {
        auto n = record("TERenderMesh");
        n->objects["RenderNodeAnchor"] = anchorRecord(static_cast<float>(p[0]), static_cast<float>(p[1]));
        // The empty mesh only holds the array's place in the archive; the loop below replaces it
        // with the real frame.
        n->arrays["RenderMeshArrayOfMesh"] = {record("TEMesh")};
        childs.push_back(n);
    }
    root->arrays["RenderNodeChilds"] = childs;
    Ref<TERenderNode> tree = decode<TERenderNode>(root.get());
    // Frames with the atlas quads, set in code (one split each, 80 x 60).
    for (const Ref<TERenderNode>& child : tree->childs()) {
        // The unchecked cast relies on every child having been recorded as a TERenderMesh above.
        auto* m = static_cast<TERenderMesh*>(child.get());
        m->setArrayOfMesh({frame(split(atlas, quad(0, 0, 80, 60), quadIndices(1)))});
    }
    tree->start();
    // Child 1 is the mesh at (90, 10). The three quads don't overlap, so their drawing order can't
    // change the picture.
    static_cast<TERenderMesh*>(tree->childs()[1].get())->setAlphaFloat(0.5f);
    return tree;
}

TEST_F(MeshPixelTest, BatchDrawsWhatItsNodesDraw) {
    // A pattern with soft alpha edges in both atlas kinds: RGBA and 565 with an alpha plane.
    std::vector<uint8_t> rgba(16 * 16 * 4), colour(16 * 16 * 2), alpha(16 * 16);
    for (int i = 0; i < 256; ++i) {
        const auto x = static_cast<uint8_t>(i % 16), y = static_cast<uint8_t>(i / 16);
        // Alpha climbs from 0 in column 0 to 15 * 17 = 255 in column 15.
        const uint8_t a = static_cast<uint8_t>(x * 17);
        rgba[4 * static_cast<size_t>(i) + 0] = static_cast<uint8_t>(y * 16);
        rgba[4 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(255 - y * 16);
        rgba[4 * static_cast<size_t>(i) + 2] = 90;
        rgba[4 * static_cast<size_t>(i) + 3] = a;
        // Each channel stays within its bits: red 0 to 30 of 31, green 63 down to 3 of 63, and
        // blue 11 of 31, close to the 90 of 255 used in the RGBA pattern.
        const uint16_t c = static_cast<uint16_t>(((y * 2) << 11) | ((63 - y * 4) << 5) | 11);
        std::memcpy(&colour[2 * static_cast<size_t>(i)], &c, 2);
        alpha[static_cast<size_t>(i)] = a;
    }
    Ref<Texture2D> atlases[] = {
        Texture2D::initWithBuffer8888(rgba.data(), static_cast<int>(rgba.size()), {16, 16}),
        Texture2D::initWithBuffer5658(colour.data(), static_cast<int>(colour.size()), alpha.data(),
                                      static_cast<int>(alpha.size()), {16, 16}),
    };
    for (const Ref<Texture2D>& atlas : atlases) {
        SCOPED_TRACE(atlas->pixelFormat());
        Ref<TERenderNode> tree = atlasTree(atlas.get());
        begin();
        gl::ClearColor(0.2f, 0.3f, 0.4f, 1);
        // begin() has already cleared with the old colour, so the new one needs a second clear.
        gl::Clear(GL_COLOR_BUFFER_BIT);
        tree->render();
        auto byNode = pixels();

        begin();
        gl::Clear(GL_COLOR_BUFFER_BIT);
        auto batch = makeRef<TEMeshBatch>();
        batch->addNode(tree.get());
        // Three quads of six indices each.
        ASSERT_EQ(batch->primitiveCount(), 18u);
        GLRecorder recorder(GLRecorder::Mode::Forward);
        batch->render();
        EXPECT_EQ(recorder.count("glDrawElements"), 1);
        auto batched = pixels();
        gl::ClearColor(0, 0, 0, 1);

        // Something was drawn, and the same everywhere.
        EXPECT_NE(pixelAtInterface(byNode, 30 + 70, 40 + 30).r, pixelAtInterface(byNode, 2, 2).r);
        size_t differing = 0;
        // Counts differing bytes, not pixels; the batch has to match exactly, with no tolerance.
        for (size_t i = 0; i < byNode.size(); ++i) differing += byNode[i] != batched[i];
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
