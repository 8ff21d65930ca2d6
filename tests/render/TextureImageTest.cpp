// Textures from images and the texture factory's bundle lookup, on the
// recording GL dispatch: formats, sizes, content extent and which file wins.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "engine/Utility.h"
#include "platform/GLRecorder.h"
#include "platform/Image.h"
#include "platform/Settings.h"
#include "tests/support/TempDir.h"

namespace {

class TextureImageTest : public testing::Test {
protected:
    void SetUp() override {
        saved = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        renderer.setHost(&host);
        renderer.initView();
        recorder.clear();
    }
    void TearDown() override { platformSettings().bundlePath = saved; }

    void write(const std::string& file, const Data& data) const { bundle.write(file, data.view()); }

    GLRecorder recorder;
    FakeHost host;
    Renderer renderer;
    TempDir bundle;
    std::string saved;
};

Ref<Image> image(unsigned width, unsigned height, ImageAlpha alpha) {
    size_t bytes = size_t{width} * height * (alpha == ImageAlpha::Only ? 1 : 4);
    return makeRef<Image>(width, height, alpha, std::vector<uint8_t>(bytes, 0xFF));
}

// A gtca file of a side x side PVRTC texture with zeroed words and an opaque alpha plane.
Data gtca(uint32_t side) {
    uint32_t colorSize = side * side / 2, alphaSize = side * side;
    std::vector<uint8_t> file(128, 0);
    for (uint32_t i = 0, values[] = {side, side, colorSize, alphaSize}; i < 4; ++i)
        std::memcpy(&file[i * 32], &values[i], 4);
    file.resize(128 + Utility::alignedSize(colorSize), 0);
    file.resize(file.size() + alphaSize, 0xFF);
    return Data(std::move(file));
}

TEST_F(TextureImageTest, FormatAndSizeFollowTheImage) {
    struct Case {
        const char* what;
        unsigned width, height;
        ImageAlpha alpha;
        int format;
        unsigned wide, high;
        CGSize content;
    } cases[] = {
        {"straight alpha", 300, 200, ImageAlpha::Last, 1, 512, 256, {300, 200}},
        {"premultiplied alpha", 64, 64, ImageAlpha::PremultipliedLast, 1, 64, 64, {64, 64}},
        {"opaque", 300, 200, ImageAlpha::None, 3, 512, 256, {300, 200}},
        {"mask", 20, 5, ImageAlpha::Only, 5, 32, 8, {20, 5}},
        {"one pixel", 1, 1, ImageAlpha::None, 3, 1, 1, {1, 1}},
        {"halved once", 2048, 512, ImageAlpha::None, 3, 1024, 256, {1024, 256}},
        {"halved twice, odd content", 3001, 100, ImageAlpha::Last, 1, 1024, 32, {750.25f, 25}},
        {"halved down to one row", 8192, 8, ImageAlpha::Only, 5, 1024, 1, {1024, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        auto texture = Texture2D::initWithImage(image(c.width, c.height, c.alpha).get(), false);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        EXPECT_EQ(texture->pixelsWide(), c.wide);
        EXPECT_EQ(texture->pixelsHigh(), c.high);
        EXPECT_EQ(texture->contentSize(), c.content);
        EXPECT_FLOAT_EQ(texture->maxS(), c.content.width / float(c.wide));
        EXPECT_FLOAT_EQ(texture->maxT(), c.content.height / float(c.high));
        EXPECT_EQ(texture->nameA(), 0u);
        const char* upload = c.format == 1   ? "GL_RGBA, GL_UNSIGNED_BYTE, ptr)"
                             : c.format == 3 ? "GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ptr)"
                                             : "GL_ALPHA, GL_UNSIGNED_BYTE, ptr)";
        std::string size = ", " + std::to_string(c.wide) + ", " + std::to_string(c.high) + ", 0, ";
        EXPECT_NE(recorder.text().find(size + upload), std::string::npos) << recorder.text();
    }
}

TEST_F(TextureImageTest, NoImageIsNilWithItsLogLine) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Texture2D::initWithImage(nullptr, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Image is Null\n");
    EXPECT_EQ(recorder.total(), 0);
}

TEST_F(TextureImageTest, FactoryTriesGtcaThenGtcThenPng) {
    std::vector<uint8_t> rgba(4 * 4 * 4, 0x80);
    Data png = Image::encodePNG(rgba.data(), 4, 4);
    Data opaquePng = Image::encodePNG(rgba.data(), 4, 4, false);
    write("Both.gtca", gtca(16));
    write("Both.png", png);
    write("Packed.gtc", Data(std::vector<uint8_t>(512)));  // 32 x 32
    write("Packed.png", png);
    write("Picture.png", png);
    write("Flat.png", opaquePng);

    struct Case {
        const char* name;
        int format;
        unsigned side;
    } cases[] = {{"Both", 7, 16}, {"Packed", 6, 32}, {"Picture", 1, 4}, {"Flat", 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = renderer.createTexture(c.name, false);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), c.format);
        EXPECT_EQ(texture->pixelsWide(), c.side);
        EXPECT_EQ(texture->nameA() != 0, c.format == 7);
    }

    auto picture = renderer.allocImageNamed("Picture");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 4u);
    EXPECT_FALSE(renderer.allocImageNamed("Both.gtca"));
    EXPECT_FALSE(renderer.allocImageNamed("Missing"));
}

TEST_F(TextureImageTest, FactoryFailures) {
    write("Broken.png", Data::fromString("\x89PNG\r\n\x1a\n not really"));
    write("Cut.gtca", gtca(16).subdata(0, 200));
    write("Cut.png", Image::encodePNG(std::vector<uint8_t>(64, 0xFF).data(), 4, 4));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(renderer.createTexture("Missing", false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(recorder.total(), 0);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(renderer.createTexture("Broken", false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Image is Null\n");

    // A damaged gtca file is refused; the png beside it is not tried instead.
    EXPECT_FALSE(renderer.createTexture("Cut", false));
}

}  // namespace
