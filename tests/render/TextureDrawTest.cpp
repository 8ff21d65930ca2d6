// Textures drawn through the renderer on the offscreen context, checked by
// their read-back pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "TextureFixtures.h"
#include "engine/Utility.h"
#include "platform/Image.h"
#include "platform/Settings.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

class TextureDrawTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        drainGlErrors();
        renderer.emplace();
        renderer->setHost(&host);
        renderer->initView();
        renderer->viewportRestore();
        gl::Clear(GL_COLOR_BUFFER_BIT);
        savedBundle = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
    }
    void TearDown() override {
        platformSettings().bundlePath = savedBundle;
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
    TempDir bundle;
    std::string savedBundle;
};

void expectPixel(const std::vector<uint8_t>& frame, int x, int y, Rgba want, int tolerance = 0) {
    Rgba got = pixelAtInterface(frame, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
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

// ---- Bundle pictures: PNG files and PVRTC texture files

// Rows of RGBA pixels from the top, `width` pixels each.
Data png(const std::vector<Rgba>& pixels, unsigned width, bool keepAlpha = true) {
    std::vector<uint8_t> rgba;
    for (Rgba c : pixels) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    return Image::encodePNG(rgba.data(), width, static_cast<unsigned>(pixels.size() / width), keepAlpha);
}

TEST_F(TextureDrawTest, PngWithAlphaIsPremultipliedAndSitsInTheFirstRows) {
    // 6 x 3 inside an 8 x 4 texture. Rows: red | white, half-covered green,
    // transparent blue.
    std::vector<Rgba> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            pixels.push_back(y == 0 ? (x < 3 ? kRed : kWhite) : y == 1 ? Rgba{0, 255, 0, 128} : Rgba{0, 0, 255, 0});
    bundle.write("Sign.png", png(pixels, 6).view());
    auto texture = renderer->createTexture("Sign", false);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->pixelFormat(), Texture2D::kFormatRGBA8888);
    EXPECT_EQ(texture->maxS(), 0.75f);
    EXPECT_EQ(texture->maxT(), 0.75f);
    auto frame = drawn(*texture);
    expectPixel(frame, 40, 300, kRed);
    expectPixel(frame, 440, 300, kWhite);
    // Premultiplied green 128, blended once more by its alpha: a quarter.
    expectPixel(frame, 240, 160, {0, 64, 0, 255}, 1);
    expectPixel(frame, 240, 20, kBlack);
}

TEST_F(TextureDrawTest, OpaquePngBecomes565AndMaskPngBecomesAlpha) {
    // Top half (7, 3, 255): the low bits of red and green do not survive 565.
    std::vector<Rgba> pixels;
    for (int i = 0; i < 16; ++i) pixels.push_back(i < 8 ? Rgba{7, 3, 255, 255} : kWhite);
    bundle.write("Flat.png", png(pixels, 4, false).view());
    std::vector<uint8_t> alpha(16);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = i % 4 < 2 ? 255 : 0;
    bundle.write("Mask.png", Image::encodeMaskPNG(alpha.data(), 4, 4).view());

    auto flat = renderer->createTexture("Flat", false);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->pixelFormat(), Texture2D::kFormatRGB565);
    auto frame = drawn(*flat);
    expectPixel(frame, 240, 300, kBlue);
    expectPixel(frame, 240, 20, kWhite);

    auto mask = renderer->createTexture("Mask", false);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->pixelFormat(), Texture2D::kFormatA8);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    frame = drawn(*mask);
    expectPixel(frame, 100, 160, kWhite);
    expectPixel(frame, 380, 160, kBlack);
}

TEST_F(TextureDrawTest, ImageOver1024IsHalvedWithItsContent) {
    // 2048 x 512 quadrants: red | green over blue | white.
    const unsigned width = 2048, height = 512;
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t{width} * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            Rgba c = y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    auto image = makeRef<Image>(width, height, ImageAlpha::None, std::move(rgba));
    auto texture = Texture2D::initWithImage(image.get(), false);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelsWide(), 1024u);
    EXPECT_EQ(texture->pixelsHigh(), 256u);
    auto frame = drawn(*texture);
    expectPixel(frame, 5, 315, kRed);
    expectPixel(frame, 235, 165, kRed);
    expectPixel(frame, 245, 315, kGreen);
    expectPixel(frame, 5, 155, kBlue);
    expectPixel(frame, 475, 5, kWhite);
}

// PVRTC words of one opaque colour each (5-bit channels), laid out for a
// square of 32 pixels: 8 x 8 words in their interleaved order.
std::vector<uint8_t> pvrtcQuadrants() {
    auto word = [](int r, int g, int b) {
        return 0x80000000u | uint32_t(r) << 26 | uint32_t(g) << 21 | uint32_t(b) << 16 | 0x8000u |
               uint32_t(r) << 10 | uint32_t(g) << 5 | uint32_t(b >> 1) << 1;
    };
    std::vector<uint8_t> data(512);
    for (unsigned by = 0; by < 8; ++by)
        for (unsigned bx = 0; bx < 8; ++bx) {
            uint32_t colour = by < 4 ? (bx < 4 ? word(31, 0, 0) : word(0, 31, 0))
                                     : (bx < 4 ? word(0, 0, 31) : word(31, 31, 31));
            unsigned index = 0;
            for (unsigned bit = 0; bit < 3; ++bit)
                index |= ((by >> bit) & 1) << (2 * bit) | ((bx >> bit) & 1) << (2 * bit + 1);
            // Any modulation: both colours of a word are the same.
            uint32_t modulation = 0x1B6C93E4u ^ (bx * 0x01010101u);
            std::memcpy(&data[index * 8], &modulation, 4);
            std::memcpy(&data[index * 8 + 4], &colour, 4);
        }
    return data;
}

// Centres of the four quadrants of a 32 x 32 texture drawn over the interface.
void expectQuadrants(const std::vector<uint8_t>& frame, Rgba topLeft, Rgba topRight, Rgba bottomLeft,
                     Rgba bottomRight, int tolerance = 0) {
    expectPixel(frame, 127, 235, topLeft, tolerance);
    expectPixel(frame, 367, 235, topRight, tolerance);
    expectPixel(frame, 127, 75, bottomLeft, tolerance);
    expectPixel(frame, 367, 75, bottomRight, tolerance);
}

TEST_F(TextureDrawTest, PvrtcFileWithoutAlpha) {
    std::vector<uint8_t> words = pvrtcQuadrants();
    bundle.write("Plain.gtc", std::string_view(reinterpret_cast<const char*>(words.data()), words.size()));
    auto texture = renderer->createTexture("Plain", false);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), Texture2D::kFormatPVRTC);
    EXPECT_EQ(texture->pixelsWide(), 32u);
    auto frame = drawn(*texture);
    expectQuadrants(frame, kRed, kGreen, kBlue, kWhite);
}

TEST_F(TextureDrawTest, PvrtcFileWithAlphaPlaneWinsOverThePng) {
    // Alpha rows from the top: the top half opaque on the left, half on the
    // right; the bottom half clear.
    std::vector<uint8_t> words = pvrtcQuadrants(), alpha(32 * 32);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) alpha[y * 32 + x] = y >= 16 ? 0 : x < 16 ? 255 : 128;
    std::vector<uint8_t> file(128, 0);
    const uint32_t header[] = {32, 32, 512, 1024};
    for (size_t i = 0; i < 4; ++i) std::memcpy(&file[i * 32], &header[i], 4);
    file.insert(file.end(), words.begin(), words.end());
    file.insert(file.end(), alpha.begin(), alpha.end());
    bundle.write("Sign.gtca", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    bundle.write("Sign.png", png(std::vector<Rgba>(16, kWhite), 4).view());

    auto texture = renderer->createTexture("Sign", false);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->pixelFormat(), Texture2D::kFormatPVRTCA8);
    auto frame = drawn(*texture);
    expectQuadrants(frame, kRed, {0, 128, 0, 255}, kBlack, kBlack, 1);
}

}  // namespace
