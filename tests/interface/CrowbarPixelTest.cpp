// The crowbar drawn on the offscreen context from the demo's model: at pose
// 0 (as started) and at pose 1 (the swing's end) it lies in different places,
// each time over the scene's colour; and at each pose the driver draws it
// through the matrices that pose asks for.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "interface/InterfaceCrowbar.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

class CrowbarPixel : public OffscreenRendererTest {
protected:
    void SetUp() override {
        OffscreenRendererTest::SetUp();
        if (!ready()) return;
        std::error_code ec;
        std::filesystem::copy_file(interface_test::demoBundleFile("CrowbarScene.dat"), bundle.file("CrowbarScene.dat"),
                                   ec);
        ASSERT_FALSE(ec) << "the demo bundle is built with the tests";
        savedBundle = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        registerSceneArchiveClasses();
    }
    void TearDown() override {
        crowbar = nullptr;
        platformSettings().bundlePath = savedBundle;
        OffscreenRendererTest::TearDown();
    }
    // Interface points where the crowbar's red lies.
    std::vector<std::pair<int, int>> redPoints() {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        crowbar->render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        const std::vector<uint8_t> f = framebuffer->readPixels();
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < 480; x += 2)
            for (int y = 0; y < 320; y += 2) {
                const Rgba p = pixelAtInterface(f, x, y);
                if (p.r > 110 && p.g < 90 && p.b < 90) out.emplace_back(x, y);
            }
        return out;
    }

    TempDir bundle;
    std::string savedBundle;
    Ref<InterfaceCrowbar> crowbar = makeRef<InterfaceCrowbar>();
};

TEST_F(CrowbarPixel, PosesZeroAndOneDrawTheModelInDifferentPlaces) {
    if (!ready()) return;
    crowbar->start("WOOD", nullptr, nullptr);
    ASSERT_NE(crowbar->mesh(), nullptr);
    ASSERT_EQ(crowbar->progress(), 0.0f);
    const auto pose0 = redPoints();
    EXPECT_GT(pose0.size(), 20u);

    crowbar->didShake();
    for (int i = 0; i < 60 && crowbar->triggerAnimation(); ++i) crowbar->update();
    ASSERT_EQ(crowbar->progress(), 1.0f);
    const auto pose1 = redPoints();
    EXPECT_GT(pose1.size(), 20u);
    EXPECT_NE(pose0, pose1);
    // Raised, the bar crosses the lower left of the screen (as the walk sees it).
    bool near = false;
    for (auto [x, y] : pose1) near |= std::abs(x - 172) <= 6 && std::abs(y - 60) <= 6;
    EXPECT_TRUE(near);
    // The 2D state is back.
    EXPECT_FALSE(renderer->depthTestEnabled);
    EXPECT_FALSE(renderer->cullFaceEnabled);
}

// ---- The matrices the driver holds while the model is drawn

using Matrix = std::array<float, 16>;  // column-major, as GL keeps it

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
Matrix times(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}
Matrix translation(float x, float y, float z) {
    Matrix m = identity();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}
Matrix scaling(float s) {
    Matrix m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}
// Degrees about one of the axes, counter-clockwise looking down the axis.
Matrix rotation(float degrees, int axis) {
    const double a = degrees * M_PI / 180;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Matrix m = identity();
    m[i * 4 + i] = c, m[i * 4 + j] = s;
    m[j * 4 + i] = -s, m[j * 4 + j] = c;
    return m;
}
Matrix frustum(float l, float r, float b, float t, float n, float f) {
    Matrix m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

// The crowbar of pose p: raised by 70 p, turned 100 p about y, 20 p about z
// and -20 p about x, laid down by 80 degrees about x, scaled to 1/400.
Matrix crowbarModel(float p) {
    Matrix m = translation(-50, 70 * p - 50, -100);
    m = times(m, rotation(100 * p, 1));
    m = times(m, rotation(20 * p, 2));
    m = times(m, rotation(-20 * p, 0));
    m = times(m, rotation(-80, 0));
    return times(m, scaling(0.0025f));
}

// Column by column: the model's scale makes its turn columns far smaller
// than its translation.
void expectNear(const Matrix& got, const Matrix& want, const char* what) {
    for (int c = 0; c < 4; ++c) {
        float scale = 0;
        for (int r = 0; r < 4; ++r) scale = std::max(scale, std::fabs(want[c * 4 + r]));
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(got[c * 4 + r], want[c * 4 + r], 1e-4f * scale) << what << " column " << c << " row " << r;
    }
}

struct Draw {
    Matrix modelview, projection;
    bool depthTest, cullFace, alphaTest;
};

// Forwards every call to the driver; each indexed draw first notes the
// driver's matrices and switches.
class DrawProbe {
public:
    DrawProbe() : table_(gl::realDispatch()) {
        table_.DrawElements = &DrawProbe::drawElements;
        active_ = this;
        previous_ = gl::setDispatch(&table_);
    }
    ~DrawProbe() {
        gl::setDispatch(previous_);
        active_ = nullptr;
    }
    std::vector<Draw> draws;

private:
    static void GL_APIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        const GLDispatch& real = gl::realDispatch();
        Draw d{};
        real.GetFloatv(GL_MODELVIEW_MATRIX, d.modelview.data());
        real.GetFloatv(GL_PROJECTION_MATRIX, d.projection.data());
        d.depthTest = real.IsEnabled(GL_DEPTH_TEST);
        d.cullFace = real.IsEnabled(GL_CULL_FACE);
        d.alphaTest = real.IsEnabled(GL_ALPHA_TEST);
        active_->draws.push_back(d);
        real.DrawElements(mode, count, type, indices);
    }
    GLDispatch table_;
    const GLDispatch* previous_ = nullptr;
    static inline DrawProbe* active_ = nullptr;
};

TEST_F(CrowbarPixel, EachPoseDrawsTheModelThroughItsTransformsUnderTheFrustumAndPutsThe2DStateBack) {
    if (!ready()) return;
    crowbar->start("WOOD", nullptr, nullptr);
    ASSERT_NE(crowbar->mesh(), nullptr);
    const float w = 200 * std::tan(0.475f);
    const float aspect = 480.0f / 320.0f;
    const Matrix projection = frustum(-w, w, -w * aspect, w * aspect, 200, 0.1f);
    renderer->loadOrthoProjection();
    Matrix ortho{};
    gl::GetFloatv(GL_PROJECTION_MATRIX, ortho.data());

    // As started, half-way through the swing after the shake, and at its end.
    crowbar->didShake();
    for (int updates : {0, 15, 60}) {
        for (int i = 0; i < updates && crowbar->triggerAnimation(); ++i) crowbar->update();
        const float p = crowbar->progress();
        SCOPED_TRACE(p);
        if (updates == 15) {
            ASSERT_GT(p, 0.2f);
            ASSERT_LT(p, 0.8f);
        }
        std::vector<Draw> draws;
        {
            DrawProbe probe;
            crowbar->render();
            draws = probe.draws;
        }
        ASSERT_FALSE(draws.empty()) << "the model is drawn";
        for (const Draw& d : draws) {
            expectNear(d.modelview, crowbarModel(p), "model view");
            expectNear(d.projection, projection, "projection");
            EXPECT_TRUE(d.depthTest);
            EXPECT_TRUE(d.cullFace);
            EXPECT_FALSE(d.alphaTest);
        }
        // Back to the flat interface drawing.
        Matrix after{};
        gl::GetFloatv(GL_PROJECTION_MATRIX, after.data());
        expectNear(after, ortho, "projection after");
        EXPECT_FALSE(gl::IsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(gl::IsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(renderer->depthTestEnabled);
        EXPECT_FALSE(renderer->depthMaskEnabled);
        EXPECT_FALSE(renderer->cullFaceEnabled);
        EXPECT_FALSE(renderer->alphaTestEnabled);
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(crowbar->progress(), 1.0f);
}

}  // namespace
