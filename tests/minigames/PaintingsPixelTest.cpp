// The rack drawn on the offscreen context: the chosen painting at full
// brightness and the others dimmed to 100 / 255 of their colour, a painting
// whose counts do not fit its buffers drawing nothing, and the demo's cards
// standing one behind the other in every state of the rack.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "minigames/MiniGamePaintings.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "scene/TERenderMesh.h"
#include "tests/render/RenderFixtures.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

Ref<Texture2D> solid(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
    return Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {16, 16});
}

tagGLboVCT at(int x, int y, int z, int u, int v) {
    tagGLboVCT p;
    p.vertex = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), 0};
    p.color = {255, 255, 255, 255};
    p.texCoord = {static_cast<int16_t>(u), static_cast<int16_t>(v)};
    return p;
}

// A card in the x-z plane facing +y, as the rack turns it to the viewer.
Ref<TERenderMesh> card(Texture2D* texture, int count = 6) {
    constexpr int X = 300, Z = 220;
    std::vector<tagGLboVCT> v = {at(-X, 2, -Z, 0, 1024), at(X, 2, -Z, 1024, 1024), at(-X, 2, Z, 0, 0),
                                 at(X, 2, Z, 1024, 0)};
    auto mesh = makeRef<TERenderMesh>();
    mesh->setArrayOfMesh({mesh_test::frame(mesh_test::split(texture, v, {0, 2, 1, 2, 3, 1}, count))});
    mesh->start();
    return mesh;
}

class PaintingsPixel : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        if (!ready()) return;
        framebuffer.reset();
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, GL_DEPTH_COMPONENT16_OES);
        ASSERT_TRUE(framebuffer);
        renderer->viewportRestore();
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        game = makeRef<MiniGamePaintings>();
    }
    void TearDown() override {
        game.reset();
        platformSettings().bundlePath = saved_;
        OffscreenRendererTest::TearDown();
    }
    std::vector<uint8_t> draw() {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        game->render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }

    TempDir bundle;
    std::string saved_;
    Ref<MiniGamePaintings> game;
};

// Painting 0 shows alone near the bottom of the cards, painting 1 alone near
// their top and over painting 0 where both lie (drawn after it, flat at the
// same depth).
constexpr int kOnlyFront[2] = {240, 14}, kOnlySecond[2] = {240, 194}, kBoth[2] = {240, 100};

TEST_F(PaintingsPixel, TheChosenPaintingIsBrightTheOthersDimmed) {
    if (!ready()) return;
    auto red = solid(220, 40, 40), green = solid(40, 200, 80);
    game->paintings()[0]->mesh = card(red.get());
    game->paintings()[1]->mesh = card(green.get());
    struct Case {
        uint32_t selected;
        float front, second;  // brightness of each
    } cases[] = {{MiniGamePaintings::kNoSelection, 1, 1}, {0, 1, 100.0f / 255}, {1, 100.0f / 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        game->setSelectedIndexForTesting(c.selected);
        auto f = draw();
        const Rgba front = pixelAtInterface(f, kOnlyFront[0], kOnlyFront[1]);
        const Rgba second = pixelAtInterface(f, kOnlySecond[0], kOnlySecond[1]);
        const Rgba both = pixelAtInterface(f, kBoth[0], kBoth[1]);
        EXPECT_NEAR(front.r, 220 * c.front, 3);
        EXPECT_NEAR(front.g, 40 * c.front, 3);
        EXPECT_NEAR(second.g, 200 * c.second, 3);
        EXPECT_NEAR(second.r, 40 * c.second, 3);
        EXPECT_NEAR(both.g, 200 * c.second, 3);
        EXPECT_NEAR(both.r, 40 * c.second, 3);
        // Outside the cards the frame stays clear.
        EXPECT_EQ(pixelAtInterface(f, 10, 300).g, 0);
        EXPECT_FALSE(renderer->depthTestEnabled);
        EXPECT_FALSE(renderer->cullFaceEnabled);
    }
}

TEST_F(PaintingsPixel, ACountBeyondTheBuffersDrawsNothing) {
    if (!ready()) return;
    auto red = solid(220, 40, 40), green = solid(40, 200, 80);
    game->paintings()[0]->mesh = card(red.get(), 9);
    game->paintings()[1]->mesh = card(green.get(), 3000);
    auto f = draw();
    for (const int* p : {kOnlyFront, kOnlySecond, kBoth}) {
        const Rgba c = pixelAtInterface(f, p[0], p[1]);
        EXPECT_EQ(c.r + c.g + c.b, 0) << p[0] << "," << p[1];
    }
}

// The demo's five cards through the rack's own transforms: wherever several
// paintings cover a pixel, the full rack shows the front-most one's picture
// there, exactly as that painting draws alone. The edges of the paintings
// behind are never below those in front, so these are the states the rack
// reaches: all closed, all open, a front part closed (a painting shown), and
// on their way.
TEST_F(PaintingsPixel, APaintingInFrontHidesTheOneBehind) {
    if (!ready()) return;
    game.reset();
    registerSceneArchiveClasses();
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    game = makeRef<MiniGamePaintings>();
    std::array<Ref<TERenderMesh>, 5> meshes;
    for (size_t i = 0; i < 5; ++i) {
        meshes[i] = game->paintings()[i]->mesh;
        ASSERT_TRUE(meshes[i]) << "the demo bundle lacks painting " << i;
    }
    auto only = [&](int shown) {
        for (size_t i = 0; i < 5; ++i)
            game->paintings()[i]->mesh = shown < 0 || static_cast<size_t>(shown) == i ? meshes[i] : nullptr;
    };
    const std::array<float, 5> states[] = {
        {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {0, 0, 1, 1, 1}, {0, 1, 1, 1, 1}, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}};
    for (const auto& open : states) {
        SCOPED_TRACE(::testing::PrintToString(open));
        for (size_t i = 0; i < 5; ++i) {
            Painting& p = *game->paintings()[i];
            p.position = p.positionMin() + (p.positionMax() - p.positionMin()) * open[i];
        }
        std::array<std::vector<uint8_t>, 5> alone;
        for (int i = 0; i < 5; ++i) {
            only(i);
            alone[static_cast<size_t>(i)] = draw();
        }
        only(-1);
        const std::vector<uint8_t> rack = draw();
        int overlapping = 0, wrong = 0;
        std::array<int, 5> seen{};
        for (size_t px = 0; px < rack.size(); px += 4) {
            int front = -1, covering = 0;
            for (int i = 4; i >= 0; --i) {
                const uint8_t* a = &alone[static_cast<size_t>(i)][px];
                if (a[0] | a[1] | a[2]) front = i, ++covering;
            }
            if (front < 0) continue;
            ++seen[static_cast<size_t>(front)];
            if (covering < 2) continue;
            ++overlapping;
            const uint8_t* want = &alone[static_cast<size_t>(front)][px];
            wrong += rack[px] != want[0] || rack[px + 1] != want[1] || rack[px + 2] != want[2];
        }
        EXPECT_GT(overlapping, 10000);
        EXPECT_EQ(wrong, 0) << "of " << overlapping << " pixels where paintings overlap";
        // The front painting always shows.
        EXPECT_GT(seen[0], 1000);
    }
}

}  // namespace
