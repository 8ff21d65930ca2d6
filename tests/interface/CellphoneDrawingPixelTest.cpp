// The phone's screens on Mesa with art built in the test, in both landscape
// orientations: the slide between two screens cut to the screen window, and
// the contact list cut to the content area at rest and while sliding. The
// phone frame is put on the framebuffer's pixels, so the clipping boxes can be
// read off the picture directly; landscape left must give the same picture
// turned half way round.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interface/InterfaceCellphone.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "tests/interface/CellphoneDrawingProbe.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/GlContext.h"

namespace {

using mesh_test::frame;
using mesh_test::split;
using mesh_test::vertex;

class Host : public RendererHost {
public:
    float deltaTime() const override { return 1.0f / 60; }
    bool needRefreshViews() const override { return false; }
    bool needRefreshStrings() const override { return false; }
    bool isOrientationLandscapeLeft() const override { return left; }
    CGSize screenSize() const override { return {480, 320}; }
    CGSize surfaceSize() const override { return {320, 480}; }
    void updateGame() override {}
    bool left = false;
};

// The atlas's texels, left to right.
enum Colour { kWhite, kRed, kGreen, kBlue, kColours };
constexpr uint8_t kTexels[kColours][4] = {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

class CellphoneDrawingPixel : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        drainGlErrors();
        renderer = makeRef<Renderer>();
        renderer->setHost(&host);
        gl::Viewport(0, 0, 320, 480);
        renderer->initView();
        std::vector<uint8_t> texels;
        for (const auto& t : kTexels) texels.insert(texels.end(), t, t + 4);
        atlas = Texture2D::initWithBuffer8888(texels.data(), static_cast<int>(texels.size()), {kColours, 1});
        ASSERT_TRUE(atlas);

        auto root = makeRef<TERenderNode>();
        root->ensureAnchor();
        probe.setRoot(root);
        *probe.nodes().at("Cellphone") = quad(kWhite, 0, 0, 320, 480);
        probe.setOn();
        probe.loadBatches();
    }
    void TearDown() override {
        probe.unloadBatches();
        atlas = nullptr;
    }

    // A mesh node of one quad in one colour of the atlas.
    Ref<TERenderMesh> quad(Colour colour, int x0, int y0, int x1, int y1) {
        const int u = static_cast<int>((static_cast<int>(colour) + 0.5) * 1024 / static_cast<int>(kColours));
        const tagGLColor c{255, 255, 255, 255};
        auto mesh = makeRef<TERenderMesh>();
        mesh->setArrayOfMesh({frame(split(atlas.get(),
                                          {vertex(x0, y0, c, u, 512), vertex(x1, y0, c, u, 512),
                                           vertex(x0, y1, c, u, 512), vertex(x1, y1, c, u, 512)},
                                          mesh_test::quadIndices(1)))});
        mesh->start();
        held.push_back(mesh);
        return mesh;
    }

    // The phone drawn with its frame on the framebuffer's pixels as they are
    // in landscape right: the model-view undoes that orientation's
    // projection, and is kept for landscape left.
    std::vector<uint8_t> draw(bool left) {
        host.left = false;
        renderer->loadOrthoProjection();
        std::array<float, 16> p{};
        gl::GetFloatv(GL_PROJECTION_MATRIX, p.data());
        // Drawing space (x, y) -> framebuffer pixels: ((p0 x + p4 y + p12 + 1) 160, (p1 x + p5 y + p13 + 1) 240).
        const float a = p[0] * 160, c = p[4] * 160, tx = (p[12] + 1) * 160;
        const float b = p[1] * 240, d = p[5] * 240, ty = (p[13] + 1) * 240;
        const float det = a * d - b * c;
        EXPECT_NE(det, 0);
        // Its inverse, column-major.
        const std::array<float, 16> inverse = {d / det, -b / det, 0, 0, -c / det, a / det, 0, 0, 0, 0, 1, 0,
                                               (c * ty - d * tx) / det, (b * tx - a * ty) / det, 0, 1};
        host.left = left;
        renderer->loadOrthoProjection();
        gl::MatrixMode(GL_MODELVIEW);
        gl::LoadMatrixf(inverse.data());
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        phone->render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl::LoadIdentity();
        return fb->readPixels();
    }

    // The colour at a framebuffer pixel as seen in landscape right.
    static Colour at(const std::vector<uint8_t>& px, int x, int y, bool left) {
        if (left) {
            x = 319 - x;
            y = 479 - y;
        }
        const uint8_t* p = &px[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4];
        for (int k = 0; k < kColours; ++k)
            if (std::abs(p[0] - kTexels[k][0]) + std::abs(p[1] - kTexels[k][1]) + std::abs(p[2] - kTexels[k][2]) < 40)
                return static_cast<Colour>(k);
        return kColours;
    }

    struct Probe {
        int x, y;
        Colour colour;
        const char* what;
    };
    void expectPicture(const std::vector<Probe>& probes) {
        for (bool left : {false, true}) {
            const std::vector<uint8_t> px = draw(left);
            for (const Probe& p : probes)
                EXPECT_EQ(at(px, p.x, p.y, left), p.colour)
                    << p.what << " at (" << p.x << ", " << p.y << ")" << (left ? " landscape left" : " landscape right");
        }
    }

    Host host;
    Ref<Renderer> renderer;
    std::optional<OffscreenFramebuffer> fb;
    Ref<Texture2D> atlas;
    std::vector<Ref<TERenderMesh>> held;
    Ref<InterfaceCellphone> phone = makeRef<InterfaceCellphone>();
    CellphoneDrawingProbe probe{*phone};
};

// The screen window (59, 80, 205, 307) filled by each screen's art.
constexpr int kX0 = 59, kY0 = 80, kX1 = 59 + 205, kY1 = 80 + 307;

TEST_F(CellphoneDrawingPixel, HalfwayThroughAForwardChangeBothScreensAreCutToTheWindow) {
    using S = InterfaceCellphone;
    probe.setScreens(S::kScreenHome, S::kScreenCamera);
    probe.plain(true)->addNode(quad(kRed, kX0, kY0, kX1, kY1).get());
    probe.plain(false)->addNode(quad(kGreen, kX0, kY0, kX1, kY1).get());
    probe.transition().start(4, 0, 1.0f, {0, 0, 0}, {1, 0, 0});
    probe.transition().value.x = 0.5f;
    // The old screen at -122.5 covers x 59 - 122.5 ... 141.5, the new one at
    // +122.5 covers 181.5 ... 386.5; the 40 points between show the body.
    expectPicture({
        {kX0 + 2, 200, kRed, "the old screen at the window's left edge"},
        {140, 200, kRed, "the old screen's right edge"},
        {143, 200, kWhite, "the gap"},
        {180, 200, kWhite, "the gap"},
        {183, 200, kGreen, "the new screen's left edge"},
        {kX1 - 2, 200, kGreen, "the new screen at the window's right edge"},
        {kX0 - 3, 200, kWhite, "left of the window, where the old screen would be"},
        {kX1 + 3, 200, kWhite, "right of the window, where the new screen would be"},
        {160, kY0 + 2, kWhite, "the gap at the bottom"},
        {100, kY1 - 2, kRed, "the old screen at the top"},
    });

    // The reverse change at the same point: the new screen on the left.
    probe.transition().start(4, 0, 1.0f, {1, 0, 0}, {0, 0, 0});
    probe.transition().value.x = 0.5f;
    expectPicture({
        {100, 200, kGreen, "the new screen coming from the left"},
        {220, 200, kRed, "the old screen leaving to the right"},
        {kX1 + 3, 200, kWhite, "right of the window"},
    });
}

TEST_F(CellphoneDrawingPixel, TheContactListIsCutToTheContentAreaAtRestAndWhileSliding) {
    using S = InterfaceCellphone;
    // The content area is (65, 99, 194, 200); the list reaches past it on every side.
    probe.setScreens(S::kScreenHome, S::kScreenContacts);
    probe.plain(false)->addNode(quad(kGreen, kX0, kY0, kX1, kY1).get());
    probe.clipped(false)->addNode(quad(kBlue, 30, 50, 290, 440).get());
    expectPicture({
        {160, 200, kBlue, "the list inside the content area"},
        {67, 101, kBlue, "the content area's lower left corner"},
        {257, 297, kBlue, "the content area's upper right corner"},
        {62, 200, kGreen, "the screen left of the content area"},
        {261, 200, kGreen, "the screen right of the content area"},
        {160, 96, kGreen, "the screen below the content area"},
        {160, 302, kGreen, "the screen above the content area"},
        {40, 200, kWhite, "the body, where the list would reach"},
        {160, 420, kWhite, "the body above the screen"},
    });

    // Leaving the contacts for the home screen: the list slides out, cut to
    // the content area, and the window's clip comes back for what follows.
    probe.setScreens(S::kScreenContacts, S::kScreenHome);
    probe.plain(true)->addNode(quad(kGreen, kX0, kY0, kX1, kY1).get());
    probe.clipped(true)->addNode(quad(kBlue, 30, 50, 290, 440).get());
    probe.plain(false)->reset();
    probe.clipped(false)->reset();
    probe.plain(false)->addNode(quad(kRed, kX0, kY0, kX1, kY1).get());
    probe.transition().start(4, 0, 1.0f, {0, 0, 0}, {1, 0, 0});
    probe.transition().value.x = 0.5f;
    expectPicture({
        {100, 200, kBlue, "the sliding list inside the content area"},
        {62, 200, kGreen, "the sliding screen left of the content area"},
        {100, 320, kGreen, "the sliding screen above the content area"},
        {150, 200, kBlue, "the list past its screen's slid edge, still in the content area"},
        {172, 200, kWhite, "the gap"},
        {200, 200, kRed, "the new screen, drawn under the window's clip again"},
        {kX1 + 3, 200, kWhite, "right of the window"},
    });
}

}  // namespace
