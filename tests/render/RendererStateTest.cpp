#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "platform/GLRecorder.h"

namespace {

class RendererStateTest : public testing::Test {
protected:
    void SetUp() override {
        renderer.setHost(&host);
        renderer.configure();
        renderer.initView();
        recorder.clear();
    }

    GLRecorder recorder;
    FakeHost host;
    Renderer renderer;
};

TEST_F(RendererStateTest, InitViewSendsTheWholeStateInOrder) {
    GLRecorder& fresh = recorder;
    renderer.initView();
    const std::vector<std::string> expected = {
        "glClearColor(0, 0, 0, 1)",
        "glDisable(GL_DITHER)",
        "glShadeModel(GL_FLAT)",
        "glDepthFunc(GL_LEQUAL)",
        "glDepthRangef(1, -1)",
        "glClearDepthf(1)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST)",
        "glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST)",
        "glScissor(0, 0, 320, 480)",
        "glDisable(GL_SCISSOR_TEST)",
        "glDisable(GL_CULL_FACE)",
        "glDisable(GL_ALPHA_TEST)",
        "glAlphaFunc(GL_GREATER, 0.01)",
        "glDisable(GL_DEPTH_TEST)",
        "glDepthMask(GL_FALSE)",
        "glDisable(GL_LIGHTING)",
        "glDisable(GL_BLEND)",
        "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
        "glDisable(GL_TEXTURE_2D)",
        "glBindTexture(GL_TEXTURE_2D, 0)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
        "glDisableClientState(GL_VERTEX_ARRAY)",
        "glDisableClientState(GL_NORMAL_ARRAY)",
        "glDisableClientState(GL_COLOR_ARRAY)",
        "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
        "glMatrixMode(GL_TEXTURE)",
        "glActiveTexture(GL_TEXTURE1)",
        "glLoadIdentity()",
        "glScalef(0.000976562, 0.000976562, 0.000976562)",
        "glActiveTexture(GL_TEXTURE0)",
        "glLoadIdentity()",
        "glScalef(0.000976562, 0.000976562, 0.000976562)",
    };
    EXPECT_EQ(fresh.calls(), expected) << fresh.text();
    EXPECT_EQ(fresh.state().matrixMode, static_cast<GLenum>(GL_TEXTURE));

    EXPECT_FALSE(renderer.blendEnabled || renderer.textureEnabled || renderer.depthMaskEnabled);
    EXPECT_EQ(renderer.bindedTexture, 0u);
    EXPECT_EQ(renderer.textureEnvMode, GL_MODULATE);
}

TEST_F(RendererStateTest, SendsOnlyWhatTheCopiesSayChanged) {
    struct Case {
        const char* what;
        std::function<void(Renderer&)> before;  // not recorded
        std::function<void(Renderer&)> act;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"texture on twice", nullptr,
         [](Renderer& r) {
             r.enableTexture(true);
             r.enableTexture(true);
         },
         {"glEnable(GL_TEXTURE_2D)"}},
        {"texture off after initView", nullptr, [](Renderer& r) { r.enableTexture(false); }, {}},
        {"alpha test, cull face and scissor toggle once each", nullptr,
         [](Renderer& r) {
             r.enableAlphaTest(true);
             r.enableAlphaTest(true);
             r.enableCullFace(true);
             r.enableScissorTest(true);
             r.enableScissorTest(false);
             r.enableScissorTest(false);
         },
         {"glEnable(GL_ALPHA_TEST)", "glEnable(GL_CULL_FACE)", "glEnable(GL_SCISSOR_TEST)",
          "glDisable(GL_SCISSOR_TEST)"}},
        {"bind the bound name: filters and mode only",
         [](Renderer& r) { r.bindTexture(5, GL_NEAREST, GL_NEAREST, GL_REPLACE); },
         [](Renderer& r) { r.bindTexture(5, GL_LINEAR, GL_LINEAR, GL_MODULATE); },
         {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)"}},
        {"bind a new name, then the same filters again",
         nullptr,
         [](Renderer& r) {
             r.bindTexture(7, GL_LINEAR, GL_NEAREST, GL_REPLACE);
             r.bindTexture(7, GL_LINEAR, GL_NEAREST, GL_REPLACE);
         },
         {"glBindTexture(GL_TEXTURE_2D, 7)", "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)"}},
        {"name 0 after a name: the bind only", [](Renderer& r) { r.bindTexture(5, GL_NEAREST, GL_NEAREST, GL_REPLACE); },
         [](Renderer& r) {
             r.bindTexture(0, GL_LINEAR, GL_LINEAR, GL_MODULATE);
             r.bindTexture(0, GL_LINEAR, GL_LINEAR, GL_MODULATE);
         },
         {"glBindTexture(GL_TEXTURE_2D, 0)"}},
        {"disable after premultiplied, then normal",
         [](Renderer& r) { r.enableBlendNormalPremultipliedAlpha(); },
         [](Renderer& r) {
             r.disableBlend();
             r.disableBlend();
             r.enableBlendNormal();
         },
         {"glDisable(GL_BLEND)", "glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"}},
        {"normal blending after initView: the enable only", nullptr,
         [](Renderer& r) {
             r.enableBlendNormal();
             r.enableBlendNormal();
         },
         {"glEnable(GL_BLEND)"}},
        {"factors change while blending is off", nullptr,
         [](Renderer& r) { r.enableBlend(false, GL_ONE, GL_ZERO); },
         {"glBlendFunc(GL_ONE, GL_ZERO)"}},
        {"only the destination factor changes", nullptr,
         [](Renderer& r) { r.enableBlend(false, GL_SRC_ALPHA, GL_ONE); },
         {"glBlendFunc(GL_SRC_ALPHA, GL_ONE)"}},
        {"depth test with mask off, twice", nullptr,
         [](Renderer& r) {
             r.enableDepthTest(true, false);
             r.enableDepthTest(true, false);
         },
         {"glEnable(GL_DEPTH_TEST)"}},
        {"depth test and mask on, then the mask off", nullptr,
         [](Renderer& r) {
             r.enableDepthTest(true, true);
             r.enableDepthTest(true, true);
             r.enableDepthMask(false);
         },
         {"glEnable(GL_DEPTH_TEST)", "glDepthMask(GL_TRUE)", "glDepthMask(GL_FALSE)"}},
        {"client arrays in their order, only the changed ones", nullptr,
         [](Renderer& r) {
             r.enableClientStateVertexArray(true, true, true, true);
             r.enableClientStateVertexArray(true, false, true, true);
             r.enableClientStateVertexArray(true, false, true, true);
         },
         {"glEnableClientState(GL_VERTEX_ARRAY)", "glEnableClientState(GL_NORMAL_ARRAY)",
          "glEnableClientState(GL_COLOR_ARRAY)", "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
          "glDisableClientState(GL_NORMAL_ARRAY)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer.initView();
        if (c.before) c.before(renderer);
        recorder.clear();
        c.act(renderer);
        EXPECT_EQ(recorder.calls(), c.calls) << recorder.text();
    }
}

TEST_F(RendererStateTest, SecondUnitBypassesTheCopiesAndEndsOnUnitZero) {
    renderer.bindTexture(3, GL_NEAREST, GL_NEAREST, GL_MODULATE);
    recorder.clear();
    renderer.bindTextureStage1(9, GL_LINEAR, GL_NEAREST, GL_MODULATE);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{
                                    "glActiveTexture(GL_TEXTURE1)",
                                    "glEnable(GL_TEXTURE_2D)",
                                    "glBindTexture(GL_TEXTURE_2D, 9)",
                                    "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                                    "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
                                    "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
                                    "glClientActiveTexture(GL_TEXTURE1)",
                                    "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
                                }))
        << recorder.text();
    EXPECT_EQ(recorder.state().activeTexture, 1);
    EXPECT_EQ(recorder.state().clientActiveTexture, 1);
    recorder.clear();
    renderer.disableTextureStage1();
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{
                                    "glDisable(GL_TEXTURE_2D)",
                                    "glBindTexture(GL_TEXTURE_2D, 0)",
                                    "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
                                    "glActiveTexture(GL_TEXTURE0)",
                                    "glClientActiveTexture(GL_TEXTURE0)",
                                }))
        << recorder.text();
    EXPECT_EQ(recorder.state().boundTexture[0], 3u);
    EXPECT_EQ(renderer.bindedTexture, 3u);
    EXPECT_EQ(recorder.state().activeTexture, 0);
}

TEST_F(RendererStateTest, AlphaSplitForFormatsFourAndSeven) {
    // Only the format matters; the rest stays empty.
    struct Probe : Texture2D {
        void setFormat(int f) { pixelFormat_ = f; }
    };
    for (int format = 1; format <= 8; ++format) {
        auto texture = makeRef<Probe>();
        texture->setFormat(format);
        EXPECT_EQ(Renderer::textureAlphaSplit(texture.get()), format == 4 || format == 7) << format;
    }
    EXPECT_FALSE(Renderer::textureAlphaSplit(nullptr));
}

TEST_F(RendererStateTest, BoxesAreMirroredInLandscapeLeft) {
    struct Case {
        bool left;
        int x, y, w, h;
        std::string scissor, viewport;
    } cases[] = {
        {false, 10, 20, 100, 50, "glScissor(10, 20, 100, 50)", "glViewport(10, 20, 100, 50)"},
        {true, 10, 20, 100, 50, "glScissor(210, 410, 100, 50)", "glViewport(210, 410, 100, 50)"},
        {true, 0, 0, 320, 480, "glScissor(0, 0, 320, 480)", "glViewport(0, 0, 320, 480)"},
        // Boxes past the edge go negative rather than wrapping.
        {true, 300, 470, 40, 20, "glScissor(-20, -10, 40, 20)", "glViewport(-20, -10, 40, 20)"},
    };
    for (const Case& c : cases) {
        host.left = c.left;
        recorder.clear();
        renderer.scissor(c.x, c.y, c.w, c.h);
        renderer.viewport(c.x, c.y, c.w, c.h);
        EXPECT_EQ(recorder.calls(), (std::vector<std::string>{c.scissor, c.viewport}));
    }
    // Restoring uses the surface as it is, in either orientation.
    recorder.clear();
    renderer.scissorRestore();
    renderer.viewportRestore();
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"glScissor(0, 0, 320, 480)", "glViewport(0, 0, 320, 480)"}));
}

TEST_F(RendererStateTest, InterfaceMatricesMapTheCornersOntoThePortraitSurface) {
    // Point (x, y) of the 480 x 320 space -> normalised device coordinates.
    auto project = [&](const SMatrix& projection, float x, float y) {
        SMatrix full = projection * renderer.interfaceModelMatrix();
        float nx = full[0] * x + full[4] * y + full[12];
        float ny = full[1] * x + full[5] * y + full[13];
        return std::pair{nx, ny};
    };
    const SMatrix& right = renderer.interfaceProjectionMatrix();
    EXPECT_EQ(right[10], -0.001f);
    EXPECT_EQ(renderer.interfaceModelMatrix()[12], -480);
    struct Case {
        float x, y, rightX, rightY;
    } corners[] = {{0, 0, -1, 1}, {480, 0, -1, -1}, {0, 320, 1, 1}, {480, 320, 1, -1}, {240, 160, 0, 0}};
    SMatrix turned = right * SMatrix::translation(-480, 320, 0) * SMatrix::rotationZ(M_PI);
    for (const Case& c : corners) {
        auto [nx, ny] = project(right, c.x, c.y);
        EXPECT_NEAR(nx, c.rightX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(ny, c.rightY, 1e-5f) << c.x << "," << c.y;
        // Landscape left is the same picture turned half way round.
        auto [lx, ly] = project(turned, c.x, c.y);
        EXPECT_NEAR(lx, -c.rightX, 1e-4f);
        EXPECT_NEAR(ly, -c.rightY, 1e-4f);
    }
}

TEST_F(RendererStateTest, OrthoProjectionAddsTheTurnOnlyInLandscapeLeft) {
    renderer.loadOrthoProjection();
    EXPECT_EQ(recorder.count(GLEntry::MultMatrixf), 0);
    EXPECT_EQ(recorder.count(GLEntry::LoadMatrixf), 2);
    EXPECT_EQ(recorder.state().matrixMode, static_cast<GLenum>(GL_MODELVIEW));
    renderer.glUpdateProjectionMatrixFromCurrentOrientation_3d();
    EXPECT_EQ(recorder.count(GLEntry::MultMatrixf), 0);

    host.left = true;
    recorder.clear();
    renderer.loadOrthoProjection();
    ASSERT_EQ(recorder.count(GLEntry::MultMatrixf), 1);
    EXPECT_EQ(recorder.calls()[0], "glMatrixMode(GL_PROJECTION)");
    EXPECT_EQ(recorder.calls()[2].rfind("glMultMatrixf(", 0), 0u);
    recorder.clear();
    renderer.glUpdateProjectionMatrixFromCurrentOrientation_3d();
    EXPECT_EQ(recorder.count(GLEntry::MultMatrixf), 1);
}

TEST_F(RendererStateTest, UpdateOnlyWithGameTimeRefreshAlways) {
    ASSERT_NE(renderer.tileViewEngine(), nullptr);
    ASSERT_NE(renderer.tileStringEngine(), nullptr);
    host.step = 0;
    renderer.update();
    renderer.refresh();
    EXPECT_EQ(host.gameUpdates, 0);
    host.step = 1.0f / 30;
    renderer.update();
    EXPECT_EQ(host.gameUpdates, 1);
    EXPECT_EQ(recorder.total(), 0);

    Renderer orphan;  // no host: nothing to drive
    orphan.update();
    orphan.refresh();
}

TEST(RendererLifetimeTest, TheLastCreatedRendererIsSharedUntilDestroyed) {
    EXPECT_EQ(Renderer::shared(), nullptr);
    {
        Renderer renderer;
        EXPECT_EQ(Renderer::shared(), &renderer);
    }
    EXPECT_EQ(Renderer::shared(), nullptr);
}

}  // namespace
