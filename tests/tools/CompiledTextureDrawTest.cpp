// Textures compiled from a PNG, decoded the way archives are read and drawn on
// the offscreen context: each format shows the picture's pixels.

#include <gtest/gtest.h>

#include <optional>

#include "ContentFixtures.h"
#include "platform/EglOffscreen.h"
#include "platform/Image.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

namespace {

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{10, 200, 30, 255}, kHalfWhite{255, 255, 255, 128}, kClear{0, 0, 0, 0},
    kSky{100, 150, 200, 255};

// 6 x 4, padded to 8 x 4: top rows red | half-transparent white | sky, bottom
// rows green | clear | sky; two columns each.
Data picturePng() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            Rgba c = x < 2 ? (y < 2 ? kRed : kGreen) : x < 4 ? (y < 2 ? kHalfWhite : kClear) : kSky;
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return Image::encodePNG(rgba.data(), 6, 4);
}

class CompiledTextureDraw : public testing::Test {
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
    }
    void TearDown() override {
        renderer.reset();
        framebuffer.reset();
    }

    FakeHost host;
    std::optional<OffscreenFramebuffer> framebuffer;
    std::optional<Renderer> renderer;
};

// The texture record of a split, decoded alone through Texture2D's archive reading.
Ref<Texture2D> decodeSplitTexture(const ArchiveGraph& g, const PlistValue& split) {
    PlistDict top;
    top.set("root", PlistUid{g.uidOf(split, "MeshSplitTexture")});
    PlistDict archive = g.archive().dictValue();
    archive.set("$top", PlistValue(std::move(top)));
    static ClassRegistry registry = [] {
        ClassRegistry r;
        Texture2D::registerArchiveClass(r);
        return r;
    }();
    return refCast<Texture2D>(KeyedUnarchiver::unarchiveObjectWithPlist(PlistValue(std::move(archive)), registry));
}

TEST_F(CompiledTextureDraw, EveryFormatShowsThePicture) {
    Description d;
    d.file("picture.png", std::string(picturePng().view()));
    std::string textures, frames;
    const char* storages[] = {"zlib", "gzip", "raw"};
    for (int format : {1, 3, 4, 5})
        for (const char* storage : storages) {
            std::string name = std::to_string(format) + storage;
            textures += std::string(textures.empty() ? "" : ",") + "\"" + name + R"(": {"png": "picture.png", "format": )" +
                        std::to_string(format) + R"(, "storage": ")" + storage + "\"}";
            frames += std::string(frames.empty() ? "" : ",") + R"({"split1": {"texture": ")" + name + R"(", "quads": [{}]}})";
        }
    d.file("nodes/Swatches.json", "{\"textures\": {" + textures + "}, \"root\": {\"name\": \"S\", \"frames\": [" + frames + "]}}");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    ArchiveGraph g(bundle.files.at("Swatches.dat"));
    auto meshes = g.elements(g.root(), "RenderMeshArrayOfMesh");
    ASSERT_EQ(meshes.size(), 12u);

    // Drawn over blue: what each texel column and row shows. 565 colour is
    // within its quantisation; premultiplied colour over blue is right at the
    // half-transparent texels only when blended as premultiplied.
    constexpr Rgba kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kMix{128, 128, 255, 255};
    struct Spot {
        int column, row;
        Rgba want[4];  // formats 1, 3, 4, 5
    } spots[] = {
        {0, 0, {kRed, kRed, kRed, kWhite}},
        {1, 3, {kGreen, kGreen, kGreen, kWhite}},
        {2, 1, {kMix, kWhite, kMix, kMix}},
        {3, 2, {kBlue, kBlack, kBlue, kBlue}},
        {5, 0, {kSky, kSky, kSky, kWhite}},
        {6, 0, {kBlue, kBlack, kBlue, kBlue}},  // padding beyond the picture
    };
    int index = 0;
    for (int f = 0; f < 4; ++f)
        for (const char* storage : storages) {
            const int format = f == 0 ? 1 : f == 1 ? 3 : f == 2 ? 4 : 5;
            SCOPED_TRACE(std::to_string(format) + " " + storage);
            Ref<Texture2D> texture = decodeSplitTexture(g, g.field(*meshes[size_t(index++)], "MeshMeshSplit1"));
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->pixelFormat(), format);
            EXPECT_EQ(texture->pixelsWide(), 8u);
            EXPECT_EQ(texture->pixelsHigh(), 4u);
            gl::ClearColor(0, 0, 1, 1);
            gl::Clear(GL_COLOR_BUFFER_BIT);
            drawTexture(*renderer, *texture, 0, 0, 480, 320, format == 4);
            ASSERT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
            std::vector<uint8_t> frame = framebuffer->readPixels();
            const int tolerance = format == 3 || format == 4 ? 8 : 2;
            for (const Spot& s : spots) {
                // Texels are 60 x 80 interface points; the picture's first row is at the top.
                Rgba got = pixelAtInterface(frame, s.column * 60 + 30, 320 - (s.row * 80 + 40));
                Rgba want = s.want[f];
                EXPECT_NEAR(got.r, want.r, tolerance) << "column " << s.column << " row " << s.row;
                EXPECT_NEAR(got.g, want.g, tolerance) << "column " << s.column << " row " << s.row;
                EXPECT_NEAR(got.b, want.b, tolerance) << "column " << s.column << " row " << s.row;
            }
        }
}

}  // namespace
