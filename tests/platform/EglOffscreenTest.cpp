#include "platform/EglOffscreen.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/GlContext.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

Pixel at(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

constexpr Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
    black{0, 0, 0, 255};

class EglOffscreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(glTestContext(), nullptr) << "no surfaceless ES 1.1 context";
        drainGlErrors();
        // Pixel-exact drawing: one unit per pixel, origin bottom left.
        gl::MatrixMode(GL_PROJECTION);
        gl::LoadIdentity();
        gl::MatrixMode(GL_MODELVIEW);
        gl::LoadIdentity();
    }
    void TearDown() override {
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    static void pixelSpace(int width, int height) {
        gl::Viewport(0, 0, width, height);
        gl::MatrixMode(GL_PROJECTION);
        gl::LoadIdentity();
        gl::Orthof(0, static_cast<GLfloat>(width), 0, static_cast<GLfloat>(height), -1, 1);
        gl::MatrixMode(GL_MODELVIEW);
    }

    // An axis-aligned rectangle in one colour, with vertex and colour arrays.
    static void drawRect(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1, GLfloat z, Pixel colour) {
        const GLfloat vertices[] = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z};
        std::array<GLubyte, 16> colours;
        for (size_t i = 0; i < 16; ++i) colours[i] = colour[i % 4];
        gl::EnableClientState(GL_VERTEX_ARRAY);
        gl::EnableClientState(GL_COLOR_ARRAY);
        gl::VertexPointer(3, GL_FLOAT, 0, vertices);
        gl::ColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl::DisableClientState(GL_COLOR_ARRAY);
        gl::DisableClientState(GL_VERTEX_ARRAY);
    }
};

TEST_F(EglOffscreenTest, ContextIsOpenGlEsCommonProfile11WithTheOesExtensions) {
    std::string version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES-CM 1.1", 0), 0u) << version;
    EXPECT_TRUE(glTestContext()->isCurrent());
    for (const char* extension : {"GL_OES_framebuffer_object", "GL_OES_draw_texture"})
        EXPECT_TRUE(gl::hasExtension(extension)) << extension;
    for (GLEntry entry : {GLEntry::GenFramebuffersOES, GLEntry::RenderbufferStorageOES, GLEntry::DrawTexiOES,
                          GLEntry::GenerateMipmapOES, GLEntry::FramebufferTexture2DOES})
        EXPECT_TRUE(gl::available(entry)) << gl::entryName(entry);
}

TEST_F(EglOffscreenTest, PortraitRgb565FramebufferWithDepthIsComplete) {
    auto fb = OffscreenFramebuffer::create(320, 480, GL_RGB565_OES, GL_DEPTH_COMPONENT16_OES);
    ASSERT_TRUE(fb);
    EXPECT_EQ(gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    GLint bound = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(fb->framebuffer()));

    struct Expect {
        GLuint renderbuffer;
        GLint format;
    };
    for (Expect e : {Expect{fb->colourRenderbuffer(), GL_RGB565_OES}, Expect{fb->depthRenderbuffer(),
                                                                           GL_DEPTH_COMPONENT16_OES}}) {
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, e.renderbuffer);
        GLint width = 0, height = 0, format = 0;
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &format);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(format, e.format);
    }
    EXPECT_EQ(fb->readPixels().size(), 320u * 480u * 4u);
}

TEST_F(EglOffscreenTest, ClearAndOneColouredQuadReadBack) {
    auto fb = OffscreenFramebuffer::create(320, 480);
    ASSERT_TRUE(fb);
    pixelSpace(320, 480);
    gl::ClearColor(0, 0, 1, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawRect(0, 0, 160, 240, 0, red);  // lower left quarter

    auto bottomUp = fb->readPixels(OffscreenFramebuffer::Rows::BottomUp);
    EXPECT_EQ(at(bottomUp, 320, 0, 0), red);
    EXPECT_EQ(at(bottomUp, 320, 159, 239), red);
    EXPECT_EQ(at(bottomUp, 320, 160, 0), blue);
    EXPECT_EQ(at(bottomUp, 320, 0, 240), blue);
    EXPECT_EQ(at(bottomUp, 320, 319, 479), blue);

    // Top-down rows: the quad now sits at the end of the buffer.
    auto topDown = fb->readPixels(OffscreenFramebuffer::Rows::TopDown);
    EXPECT_EQ(at(topDown, 320, 0, 479), red);
    EXPECT_EQ(at(topDown, 320, 159, 240), red);
    EXPECT_EQ(at(topDown, 320, 0, 239), blue);
    EXPECT_EQ(at(topDown, 320, 0, 0), blue);
}

TEST_F(EglOffscreenTest, DepthBufferKeepsTheNearerQuad) {
    auto fb = OffscreenFramebuffer::create(64, 64);
    ASSERT_TRUE(fb);
    pixelSpace(64, 64);
    gl::ClearColor(0, 0, 0, 1);
    gl::ClearDepthf(1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    drawRect(0, 0, 64, 64, 0.5f, green);   // nearer (ortho maps z to -z)
    drawRect(0, 0, 32, 64, -0.5f, red);    // farther: hidden
    gl::Disable(GL_DEPTH_TEST);
    auto pixels = fb->readPixels();
    EXPECT_EQ(at(pixels, 64, 10, 10), green);
    EXPECT_EQ(at(pixels, 64, 50, 10), green);

    // Without a depth buffer the later quad wins.
    auto flat = OffscreenFramebuffer::create(64, 64, GL_RGB565_OES, 0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->depthRenderbuffer(), 0u);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    gl::Enable(GL_DEPTH_TEST);
    drawRect(0, 0, 64, 64, 0.5f, green);
    drawRect(0, 0, 32, 64, -0.5f, red);
    gl::Disable(GL_DEPTH_TEST);
    EXPECT_EQ(at(flat->readPixels(), 64, 10, 10), red);
}

TEST_F(EglOffscreenTest, DrawTextureDrawsTheCropRectangleAtWindowPosition) {
    auto fb = OffscreenFramebuffer::create(64, 64);
    ASSERT_TRUE(fb);
    gl::Viewport(0, 0, 64, 64);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);

    // 2 x 2 texture, first row (t = 0) red, green; second row blue, white.
    const GLubyte texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    gl::GenTextures(1, &texture);
    gl::BindTexture(GL_TEXTURE_2D, texture);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    const GLint crop[] = {0, 0, 2, 2};
    gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
    gl::Enable(GL_TEXTURE_2D);
    gl::DrawTexiOES(8, 16, 0, 32, 32);  // window coordinates, ignores the matrices
    gl::Disable(GL_TEXTURE_2D);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::DeleteTextures(1, &texture);

    auto pixels = fb->readPixels();
    EXPECT_EQ(at(pixels, 64, 8, 16), red);
    EXPECT_EQ(at(pixels, 64, 39, 16), green);
    EXPECT_EQ(at(pixels, 64, 8, 47), blue);
    EXPECT_EQ(at(pixels, 64, 39, 47), white);
    EXPECT_EQ(at(pixels, 64, 7, 16), black);
    EXPECT_EQ(at(pixels, 64, 40, 47), black);
    EXPECT_EQ(at(pixels, 64, 8, 48), black);
}

// Mesa has no PVRTC: the texture layer decodes it on the CPU and uploads
// plain pixels, because the driver refuses the compressed format outright.
TEST_F(EglOffscreenTest, PvrtcUploadIsRefusedWithInvalidEnum) {
    EXPECT_FALSE(gl::hasExtension("GL_IMG_texture_compression_pvrtc"));
    GLuint texture = 0;
    gl::GenTextures(1, &texture);
    gl::BindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> data(32 * 32 / 2);  // 4 bits per pixel
    gl::CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 32, 32, 0,
                             static_cast<GLsizei>(data.size()), data.data());
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::DeleteTextures(1, &texture);
}

TEST_F(EglOffscreenTest, SecondContextSharesTheDisplayAndShutsDownCleanly) {
    EglOffscreen* first = glTestContext();
    {
        auto second = EglOffscreen::create();
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->isCurrent());
        EXPECT_FALSE(first->isCurrent());
    }
    // The shared display is still alive for the first context.
    EXPECT_FALSE(first->isCurrent());
    ASSERT_TRUE(first->makeCurrent());
    std::string version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES-CM 1.1", 0), 0u);
}

}  // namespace

namespace {

void needsMissingGl() { SKIP_WITHOUT_GL(false, "no context here"); }

// Where the test command asks for GL, a test without it fails; elsewhere it skips.
TEST(GlRequirement, AMissingContextFailsOnlyWhereGlIsRequired) {
    const char* saved = std::getenv("ADVENTURE_REQUIRE_GL");
    const std::string restore = saved ? saved : "";
    setenv("ADVENTURE_REQUIRE_GL", "1", 1);
    EXPECT_FATAL_FAILURE(needsMissingGl(), "GL is required");
    setenv("ADVENTURE_REQUIRE_GL", "0", 1);
    EXPECT_FALSE(glRequired());
    if (saved)
        setenv("ADVENTURE_REQUIRE_GL", restore.c_str(), 1);
    else
        unsetenv("ADVENTURE_REQUIRE_GL");
}

}  // namespace
