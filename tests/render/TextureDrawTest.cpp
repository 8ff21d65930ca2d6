// Textures drawn through the renderer on the offscreen context, checked by
// their read-back pixels.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "RenderFixtures.h"
#include "TextureFixtures.h"
#include "engine/Utility.h"
#include "tests/support/GlContext.h"

namespace {

class TextureDrawTest : public testing::Test {
protected:
    void SetUp() override {
        if (!glTestContext()) GTEST_SKIP() << "no offscreen GL context";
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        drainGlErrors();
        renderer.emplace();
        renderer->setHost(&host);
        renderer->initView();
        renderer->viewportRestore();
        gl::Clear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        renderer.reset();
        framebuffer.reset();
    }

    std::vector<uint8_t> drawn(const Texture2D& texture) {
        drawTexture(*renderer, texture, 0, 0, 480, 320);
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }

    FakeHost host;
    std::optional<OffscreenFramebuffer> framebuffer;
    std::optional<Renderer> renderer;
};

void expectPixel(const std::vector<uint8_t>& frame, int x, int y, Rgba want) {
    Rgba got = pixelAtInterface(frame, x, y);
    EXPECT_EQ(got.r, want.r) << "at " << x << "," << y;
    EXPECT_EQ(got.g, want.g) << "at " << x << "," << y;
    EXPECT_EQ(got.b, want.b) << "at " << x << "," << y;
}

constexpr Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255};

TEST_F(TextureDrawTest, AlphaMaskTintsTheQuadWhereItsAlphaIs) {
    // Left half opaque, right half clear.
    std::vector<uint8_t> mask(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) mask[static_cast<size_t>(y * 8 + x)] = x < 4 ? 255 : 0;
    auto texture = Texture2D::initWithBufferA8(mask.data(), 64, {8, 8});
    auto frame = drawn(*texture);
    expectPixel(frame, 10, 10, kWhite);
    expectPixel(frame, 230, 300, kWhite);
    expectPixel(frame, 250, 10, kBlack);
    expectPixel(frame, 470, 300, kBlack);
}

TEST_F(TextureDrawTest, ColourWithItsAlphaPlaneOnTheSecondUnit) {
    // Red 565 everywhere; the alpha plane keeps only the first four rows,
    // which lie at the top of the quad.
    std::vector<uint16_t> color(8 * 8, 0xF800);
    std::vector<uint8_t> alpha(8 * 8);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = i < 32 ? 255 : 0;
    auto texture = Texture2D::initWithBuffer5658(color.data(), 128, alpha.data(), 64, {8, 8});
    ASSERT_EQ(texture->pixelFormat(), Texture2D::kFormatRGB565A8);
    auto frame = drawn(*texture);
    expectPixel(frame, 10, 310, kRed);
    expectPixel(frame, 470, 170, kRed);
    expectPixel(frame, 10, 10, kBlack);
    expectPixel(frame, 470, 150, kBlack);

    // Without the second unit the same colour covers everything.
    Texture2D::resetTextureUploaded();
    auto plain = Texture2D::initWithBuffer5658(color.data(), 128, nullptr, 0, {8, 8});
    frame = drawn(*plain);
    expectPixel(frame, 10, 10, kRed);
}

std::vector<uint8_t> quadrants() {
    // Rows top to bottom: red | green, then blue | white.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Rgba c = y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    return pixels;
}

TEST_F(TextureDrawTest, ArchiveTexturesRawAndCompressed) {
    Data raw(quadrants());
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "gzip" : "raw");
        TextureRecord record;
        record.format = 1;
        record.color = compressed ? Utility::gzipDeflate(raw) : raw;
        record.colorSize = static_cast<int64_t>(raw.length());
        record.width = record.height = 8;
        auto texture = decodeTexture(record);
        ASSERT_TRUE(texture);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        auto frame = drawn(*texture);
        expectPixel(frame, 20, 300, kRed);
        expectPixel(frame, 460, 300, kGreen);
        expectPixel(frame, 20, 20, kBlue);
        expectPixel(frame, 460, 20, kWhite);
    }
}

TEST_F(TextureDrawTest, LandscapeLeftTurnsThePictureHalfWayRound) {
    Data raw(quadrants());
    auto texture = Texture2D::initWithBuffer8888(raw.bytes(), static_cast<int>(raw.length()), {8, 8});
    host.left = true;
    auto frame = drawn(*texture);
    // The device is upside down, so the surface holds the picture turned.
    expectPixel(frame, 460, 20, kRed);
    expectPixel(frame, 20, 20, kGreen);
    expectPixel(frame, 460, 300, kBlue);
    expectPixel(frame, 20, 300, kWhite);
}

TEST_F(TextureDrawTest, RenderTargetReceivesDrawingAndDrawsItBack) {
    Data raw(quadrants());
    auto source = Texture2D::initWithBuffer8888(raw.bytes(), static_cast<int>(raw.length()), {8, 8});
    auto target = renderer->createTextureFramebuffer({100, 60});
    ASSERT_TRUE(target);
    ASSERT_EQ(target->pixelsWide(), 128u);
    GLint bound = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), framebuffer->framebuffer());

    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, target->nameA());
    EXPECT_EQ(gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    gl::Viewport(0, 0, 128, 64);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    // Fill the target with the source's green quadrant only.
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    renderer->enableTexture(true);
    renderer->bindTexture(source->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
    const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLshort coords[] = {600, 100, 1000, 100, 600, 400, 1000, 400};
    renderer->enableClientStateVertexArray(true, false, false, true);
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::TexCoordPointer(2, GL_SHORT, 0, coords);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    framebuffer->bind();
    renderer->viewportRestore();
    auto frame = drawn(*target);
    expectPixel(frame, 240, 160, kGreen);
    expectPixel(frame, 10, 10, kGreen);
}

TEST_F(TextureDrawTest, TextBecomesAnAlphaTextureOfItsMeasuredSize) {
    auto text = Texture2D::initWithString("Menu", {100, 40}, TextAlignment::Left, "Helvetica-Bold", 24);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->pixelFormat(), Texture2D::kFormatA8);
    EXPECT_EQ(text->pixelsWide(), 128u);
    EXPECT_EQ(text->pixelsHigh(), 64u);
    CGSize size = text->contentSize();
    EXPECT_GT(size.width, 30);
    EXPECT_LE(size.width, 100);
    EXPECT_GT(size.height, 20);
    EXPECT_EQ(text->maxS(), size.width / 128);

    // Drawn 1:1 at the top left: white ink inside the measured box.
    drawTexture(*renderer, *text, 0, 320 - size.height, size.width, 320);
    auto frame = framebuffer->readPixels();
    int ink = 0;
    for (int y = 320 - static_cast<int>(size.height); y < 320; ++y)
        for (int x = 0; x < static_cast<int>(size.width); ++x) ink += pixelAtInterface(frame, x, y).r > 128;
    EXPECT_GT(ink, 50);
    EXPECT_LT(ink, size.width * size.height / 2);

    EXPECT_FALSE(Texture2D::initWithString("x", {10, 10}, TextAlignment::Left, "Helvetica", 0));
}

}  // namespace
