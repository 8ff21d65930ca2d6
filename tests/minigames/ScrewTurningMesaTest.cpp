// The pie and the tool view drawn on Mesa: the part of the diamond a pie at
// p = 0.3 covers, and two quads through the tool's perspective view, where
// the reversed frustum and the renderer's reversed depth range together let
// the nearer one win in both landscape orientations.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "../support/GlContext.h"
#include "minigames/ScrewTurning.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace {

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

class ScrewTurningMesa : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, GL_DEPTH_COMPONENT16_OES);
        ASSERT_TRUE(fb);
        drainGlErrors();
        renderer = makeRef<Renderer>();
        renderer->setHost(&host);
        gl::Viewport(0, 0, 320, 480);
        renderer->initView();
    }
    void clear() {
        gl::ClearColor(0, 0, 0, 1);
        renderer->enableDepthMask(true);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Where a point of the current projection and model-view lands, in
    // framebuffer pixels (x, y from the bottom left).
    static std::array<float, 2> project(float x, float y, float z) {
        std::array<float, 16> p{}, m{};
        gl::GetFloatv(GL_PROJECTION_MATRIX, p.data());
        gl::GetFloatv(GL_MODELVIEW_MATRIX, m.data());
        auto apply = [](const std::array<float, 16>& a, std::array<float, 4> v) {
            std::array<float, 4> r{};
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k) r[i] += a[k * 4 + i] * v[k];
            return r;
        };
        std::array<float, 4> c = apply(p, apply(m, {x, y, z, 1}));
        return {(c[0] / c[3] + 1) * 160, (c[1] / c[3] + 1) * 240};
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) {
        return &px[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4];
    }
    static bool red(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
    static bool blue(const uint8_t* p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }

    Host host;
    Ref<Renderer> renderer;
    std::optional<OffscreenFramebuffer> fb;
};

TEST_F(ScrewTurningMesa, ThePieAtThreeTenthsCoversTheRestOfTheDiamond) {
    std::vector<uint8_t> colour(512 * 512 * 2, 0xFF), alpha(512 * 512, 0xFF);
    Ref<Texture2D> picture = Texture2D::initWithBuffer5658(colour.data(), static_cast<int>(colour.size()),
                                                           alpha.data(), static_cast<int>(alpha.size()), {512, 512});
    ASSERT_TRUE(picture);
    ScrewTurning pie;
    pie.timerValue = 0.3f;
    ScrewTurning::PieSource source = ScrewTurning::PieSource::of(nullptr, picture.get(), 320);
    source.ring = true;
    source.ringAlpha = 1;
    pie.refreshTimer(source);
    ASSERT_EQ(pie.timerPrimitiveCount, 9u);
    clear();
    renderer->loadOrthoProjection();
    pie.renderTimer(255, picture.get());
    ASSERT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> px = fb->readPixels();

    auto shown = [&](float x, float y) {
        auto [fx, fy] = project(x, y, 0);
        const uint8_t* p = at(px, static_cast<int>(fx), static_cast<int>(fy));
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    // C = (32, 288): the upper right quarter is empty, and a fifth of the
    // lower right one next to R; the rest shows.
    EXPECT_TRUE(shown(22, 298)) << "upper left";
    EXPECT_TRUE(shown(22, 278)) << "lower left";
    EXPECT_TRUE(shown(36, 266)) << "lower right, near B";
    EXPECT_FALSE(shown(42, 298)) << "upper right";
    EXPECT_FALSE(shown(58, 286)) << "lower right, next to R";
    EXPECT_FALSE(shown(5, 315)) << "outside the diamond";
    EXPECT_FALSE(shown(120, 200)) << "far away";
    // 0.7 of the diamond's 2 x 32 x 32 pixels.
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200;
    EXPECT_NEAR(lit, 0.7 * 2048, 0.05 * 2048);
}

// Two overlapping quads, red at 50 from the eye and blue at 150, drawn in
// either order through the tool view. Returns the pixels and where the
// quads' centre lands.
struct Drawn {
    std::vector<uint8_t> px;
    std::array<float, 2> centre;
};

TEST_F(ScrewTurningMesa, TheNearerQuadWinsInBothOrientations) {
    auto draw = [&](bool redFirst, bool reversedRange) {
        clear();
        if (!reversedRange) gl::DepthRangef(0, 1);
        ScrewTurning::beginToolView(480, 320);
        gl::Translatef(8, 4, 0);
        auto quad = [&](float z, GLubyte r, GLubyte b) {
            const float d = z < -100 ? 80 : 5;
            const GLfloat v[] = {-d, -d, z, d, -d, z, -d, d, z, d, d, z};
            renderer->enableTexture(false);
            renderer->enableClientStateVertexArray(true, false, false, false);
            gl::Color4ub(r, 0, b, 255);
            gl::VertexPointer(3, GL_FLOAT, 0, v);
            gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        };
        const std::array<float, 2> centre = project(0, 0, -50);
        if (redFirst) {
            quad(-50, 255, 0);
            quad(-150, 0, 255);
        } else {
            quad(-150, 0, 255);
            quad(-50, 255, 0);
        }
        ScrewTurning::endToolView();
        gl::Color4ub(255, 255, 255, 255);
        gl::DepthRangef(1, -1);
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return Drawn{fb->readPixels(), centre};
    };
    std::array<std::array<float, 2>, 2> centres{};
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "landscape left" : "landscape right");
        host.left = left;
        for (bool redFirst : {true, false}) {
            SCOPED_TRACE(redFirst ? "near first" : "far first");
            Drawn d = draw(redFirst, true);
            const int cx = static_cast<int>(d.centre[0]), cy = static_cast<int>(d.centre[1]);
            ASSERT_TRUE(cx > 0 && cx < 320 && cy > 0 && cy < 480);
            EXPECT_TRUE(red(at(d.px, cx, cy))) << "the nearer quad";
            centres[left] = d.centre;
        }
        // The far quad, larger, shows round the near one.
        Drawn d = draw(true, true);
        const int cx = static_cast<int>(d.centre[0]), cy = static_cast<int>(d.centre[1]);
        int blueSeen = 0;
        for (int dx = -60; dx <= 60; dx += 4) blueSeen += blue(at(d.px, std::clamp(cx + dx, 0, 319), cy));
        EXPECT_GT(blueSeen, 0);
        // The depth range alone turned back: the far quad drawn last wins.
        Drawn plain = draw(true, false);
        EXPECT_TRUE(blue(at(plain.px, cx, cy))) << "one of the two reversals alone breaks the order";
    }
    // Turning the device turns the picture half round about the surface's centre.
    EXPECT_NEAR(centres[0][0] + centres[1][0], 320, 1.5);
    EXPECT_NEAR(centres[0][1] + centres[1][1], 480, 1.5);
}

}  // namespace
