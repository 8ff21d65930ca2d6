#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "RenderFixtures.h"
#include "TextureFixtures.h"
#include "engine/Utility.h"
#include "platform/GLRecorder.h"

namespace {

class TextureTest : public testing::Test {
protected:
    void SetUp() override {
        renderer.setHost(&host);
        renderer.initView();
        recorder.clear();
        Texture2D::resetTextureUploaded();
    }

    GLRecorder recorder;
    FakeHost host;
    Renderer renderer;
};

std::vector<uint8_t> bytes(size_t n, uint8_t value = 0) { return std::vector<uint8_t>(n, value); }

// A gtca file: four 32-byte integer fields, then colour and alpha each padded to 32.
Data gtcaFile(uint32_t width, uint32_t height, uint32_t colorSize, uint32_t alphaSize, size_t keep = SIZE_MAX) {
    std::vector<uint8_t> file(128, 0);
    for (uint32_t i = 0, values[] = {width, height, colorSize, alphaSize}; i < 4; ++i)
        std::memcpy(&file[i * 32], &values[i], 4);
    file.resize(128 + Utility::alignedSize(colorSize), 0x11);
    file.resize(file.size() + alphaSize, 0x22);
    if (keep < file.size()) file.resize(keep);
    return Data(std::move(file));
}

TEST_F(TextureTest, EveryUploadSetsTheMarkReadOnce) {
    EXPECT_FALSE(Texture2D::resetTextureUploaded());
    auto a8 = bytes(16);
    auto first = Texture2D::initWithBufferA8(a8.data(), 16, {4, 4});
    auto second = Texture2D::initWithBufferA8(a8.data(), 16, {4, 4});
    EXPECT_TRUE(Texture2D::resetTextureUploaded());
    EXPECT_FALSE(Texture2D::resetTextureUploaded());
    Texture2D::textureUploaded();
    EXPECT_TRUE(Texture2D::resetTextureUploaded());
}

TEST_F(TextureTest, UploadsThroughTheRendererWithNearestFilters) {
    auto a8 = bytes(4 * 2);
    auto texture = Texture2D::initWithBufferA8(a8.data(), 8, {4, 2});
    ASSERT_TRUE(texture);
    const std::vector<std::string> expected = {
        "glGenTextures(1, [1])",
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
        "glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 4, 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE, ptr)",
        "glBindTexture(GL_TEXTURE_2D, 0)",
    };
    EXPECT_EQ(recorder.calls(), expected) << recorder.text();
    EXPECT_EQ(renderer.bindedTexture, 0u);
    EXPECT_EQ(texture->pixelFormat(), Texture2D::kFormatA8);
    EXPECT_EQ(texture->contentSize(), (CGSize{4, 2}));
    EXPECT_EQ(texture->maxS(), 1);
}

TEST_F(TextureTest, ShortBuffersGiveStorageWithoutReadingPastThem) {
    auto few = bytes(10);
    auto texture = Texture2D::initWithBuffer8888(few.data(), 10, {4, 4});
    ASSERT_TRUE(texture);
    EXPECT_NE(recorder.text().find("GL_RGBA, GL_UNSIGNED_BYTE, NULL)"), std::string::npos) << recorder.text();
    EXPECT_NE(texture->name(), 0u);
}

TEST_F(TextureTest, BufferInitialisersChooseFormatAndSide) {
    auto color = bytes(2 * 64 * 64), alpha = bytes(64 * 64);
    struct Case {
        const char* what;
        Ref<Texture2D> texture;
        int format;
        unsigned side;
        bool hasAlpha;
    } cases[] = {
        {"565 square", Texture2D::initWithBuffer5658(color.data(), 8192, nullptr, 0), 3, 64, false},
        {"565 square with alpha", Texture2D::initWithBuffer5658(color.data(), 8192, alpha.data(), 4096), 4, 64, true},
        {"565 sized", Texture2D::initWithBuffer5658(color.data(), 8192, alpha.data(), 4096, {64, 64}), 4, 64, true},
        {"PVRTC 2048 bytes", Texture2D::initWithBufferPVRTCA(color.data(), 2048, nullptr, 0), 6, 64, false},
        {"PVRTC with alpha", Texture2D::initWithBufferPVRTCA(color.data(), 2048, alpha.data(), 4096), 7, 64, true},
        {"5551", Texture2D::initWithBuffer5551(color.data(), 8192, {64, 64}), 8, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.texture);
        EXPECT_EQ(c.texture->pixelFormat(), c.format);
        EXPECT_EQ(c.texture->pixelsWide(), c.side);
        EXPECT_EQ(c.texture->pixelsHigh(), c.side);
        EXPECT_EQ(c.texture->contentSize(), (CGSize{float(c.side), float(c.side)}));
        EXPECT_NE(c.texture->name(), 0u);
        EXPECT_EQ(c.texture->nameA() != 0, c.hasAlpha);
        EXPECT_EQ(c.texture->maxS(), 1);
        EXPECT_EQ(c.texture->maxT(), 1);
    }
    auto big = bytes(32768);
    auto pvrtc = Texture2D::initWithBufferPVRTCA(big.data(), 32768, nullptr, 0);
    EXPECT_EQ(pvrtc->pixelsWide(), 256u);
}

TEST_F(TextureTest, RawUploadKeepsContentInsideThePixelSize) {
    auto pixels = bytes(512 * 256 * 4);
    auto texture = Texture2D::initWithData(pixels.data(), 1, 512, 256, {300, 200});
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->maxS(), 300.0f / 512);
    EXPECT_EQ(texture->maxT(), 200.0f / 256);
    // Formats the raw upload does not know give nothing and touch no GL.
    recorder.clear();
    EXPECT_FALSE(Texture2D::initWithData(pixels.data(), 4, 8, 8, {8, 8}));
    EXPECT_FALSE(Texture2D::initWithData(pixels.data(), 9, 8, 8, {8, 8}));
    EXPECT_EQ(recorder.total(), 0);
}

TEST_F(TextureTest, PowerOfTwoSizes) {
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {300, 512}, {512, 512}, {1025, 2048}};
    for (auto [n, p] : cases) EXPECT_EQ(Texture2D::powerOfTwo(n), p) << n;
}

TEST_F(TextureTest, RenderTargetsOwnAFramebufferAndRestoreTheBinding) {
    recorder.state().framebuffer = 42;
    auto target = renderer.createTextureFramebuffer({300, 200});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pixelsWide(), 512u);
    EXPECT_EQ(target->pixelsHigh(), 256u);
    EXPECT_EQ(target->maxS(), 300.0f / 512);
    EXPECT_EQ(target->maxT(), 200.0f / 256);
    EXPECT_EQ(target->pixelFormat(), Texture2D::kFormatRGB565);
    EXPECT_NE(target->nameA(), 0u);
    EXPECT_EQ(recorder.state().framebuffer, 42u);
    EXPECT_EQ(recorder.count(GLEntry::FramebufferTexture2DOES), 1);
    EXPECT_EQ(recorder.count(GLEntry::CheckFramebufferStatusOES), 1);

    auto mip = renderer.createTextureFramebufferMipMap({128, 128});
    EXPECT_EQ(mip->nameA(), 0u);
    EXPECT_EQ(mip->pixelsWide(), 128u);

    // Forced unload deletes the texture and the framebuffer, each as its kind.
    recorder.clear();
    target->unload(true);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"glDeleteTextures(1, [1])", "glDeleteFramebuffersOES(1, [1])"}))
        << recorder.text();
    EXPECT_EQ(target->name(), 0u);
    EXPECT_EQ(target->nameA(), 0u);
}

TEST_F(TextureTest, UnloadNeedsADigestUnlessForced) {
    auto a8 = bytes(64);
    {
        auto plain = Texture2D::initWithBufferA8(a8.data(), 64, {8, 8});
        recorder.clear();
        plain->unload();
        EXPECT_EQ(recorder.total(), 0);
        EXPECT_FALSE(plain->canBeUnloaded());
    }
    EXPECT_EQ(recorder.count(GLEntry::DeleteTextures), 1);  // destruction deletes

    auto archived = Texture2D::initWithBufferA8(a8.data(), 64, {8, 8});
    archived->setDigest(Data::fromString("abc"));
    EXPECT_TRUE(archived->canBeUnloaded());
    archived->unload();
    EXPECT_EQ(archived->name(), 0u);
    EXPECT_FALSE(archived->canBeUnloaded());
}

TEST_F(TextureTest, CopyTextureAdoptsOnlyFromAnEqualTexture) {
    auto color = bytes(2 * 8 * 8), alpha = bytes(8 * 8);
    auto make = [&](const char* digest, int alphaSize = 64) {
        auto t = Texture2D::initWithBuffer5658(color.data(), 128, alpha.data(), alphaSize, {8, 8});
        if (digest) t->setDigest(Data::fromString(digest));
        return t;
    };
    auto unloaded = [&](const char* digest) {
        auto t = make(digest);
        t->unload();
        return t;
    };
    struct Case {
        const char* what;
        Ref<Texture2D> self, other;
        bool copies;
    } cases[] = {
        {"equal", unloaded("d1"), make("d1"), true},
        {"this one still has names", make("d1"), make("d1"), false},
        {"digests differ", unloaded("d1"), make("d2"), false},
        {"the other has no digest", unloaded("d1"), make(nullptr), false},
        {"the other has no names", unloaded("d1"), unloaded("d1"), false},
        {"formats differ", unloaded("d1"), make("d1", 0), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint otherName = c.other->name(), otherNameA = c.other->nameA();
        GLuint selfName = c.self->name();
        EXPECT_EQ(c.self->copyTexture(c.other.get()), c.copies);
        if (c.copies) {
            EXPECT_EQ(c.self->name(), otherName);
            EXPECT_EQ(c.self->nameA(), otherNameA);
            EXPECT_EQ(c.other->name(), 0u);
            EXPECT_EQ(c.other->nameA(), 0u);
            recorder.clear();
            c.other.reset();  // the names moved: nothing to delete
            EXPECT_EQ(recorder.count(GLEntry::DeleteTextures), 0);
        } else {
            EXPECT_EQ(c.self->name(), selfName);
            EXPECT_EQ(c.other->name(), otherName);
        }
    }
}

TEST_F(TextureTest, TextureFilesGiveFormatsSixAndSeven) {
    // 256 x 256: C = 32768, A = 65536; the alpha plane starts at byte 32896.
    Data gtca = gtcaFile(256, 256, 32768, 65536);
    EXPECT_EQ(gtca.length(), 128u + 32768 + 65536);
    EXPECT_EQ(gtca.bytes()[32895], 0x11);
    EXPECT_EQ(gtca.bytes()[32896], 0x22);
    auto texture = Texture2D::initWithDataGTCA(gtca);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), Texture2D::kFormatPVRTCA8);
    EXPECT_EQ(texture->pixelsWide(), 256u);
    EXPECT_NE(texture->nameA(), 0u);
    EXPECT_EQ(texture->maxT(), 1);

    auto gtc = Texture2D::initWithDataPVRTC(Data(bytes(131072)));
    ASSERT_TRUE(gtc);
    EXPECT_EQ(gtc->pixelFormat(), Texture2D::kFormatPVRTC);
    EXPECT_EQ(gtc->pixelsWide(), 512u);
    EXPECT_EQ(gtc->contentSize(), (CGSize{512, 512}));
    EXPECT_EQ(gtc->maxS(), 1);
    EXPECT_EQ(gtc->nameA(), 0u);
}

TEST_F(TextureTest, PvrtcGoesUpDecodedAs565AndKeepsItsFormat) {
    auto words = bytes(512, 0x5A);
    struct Case {
        const char* what;
        Ref<Texture2D> texture;
        int format;
        unsigned side;
        const char* upload;  // the colour upload's last arguments
    } cases[] = {
        {"gtc, 32 x 32", Texture2D::initWithDataPVRTC(Data(bytes(512, 0x5A))), 6, 32,
         "GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ptr)"},
        // Sides below 8 are padded: a 4 x 4 image takes the 32 bytes of 8 x 8.
        {"archive 4 x 4", Texture2D::initWithBufferPVRTCA(words.data(), 8, nullptr, 0), 6, 4,
         "GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, NULL)"},
        {"archive with alpha", Texture2D::initWithBufferPVRTCA(words.data(), 512, words.data(), 1024), 7, 32,
         "GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ptr)"},
        // 100 bytes: side 14, no PVRTC size: storage without content.
        {"archive of another size", Texture2D::initWithBufferPVRTCA(words.data(), 100, nullptr, 0), 6, 14,
         "GL_RGB, 14, 14, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, NULL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.texture);
        EXPECT_EQ(c.texture->pixelFormat(), c.format);
        EXPECT_EQ(c.texture->pixelsWide(), c.side);
        EXPECT_EQ(c.texture->pixelsHigh(), c.side);
        EXPECT_EQ(c.texture->maxS(), 1);
        EXPECT_EQ(c.texture->maxT(), 1);
    }
    const std::string calls = recorder.text();
    for (const Case& c : cases) EXPECT_NE(calls.find(c.upload), std::string::npos) << c.what << "\n" << calls;
    EXPECT_NE(calls.find("GL_ALPHA, 32, 32, 0, GL_ALPHA, GL_UNSIGNED_BYTE, ptr)"), std::string::npos);
    EXPECT_EQ(recorder.count(GLEntry::CompressedTexImage2D), 0);

    // A gtc file whose side is no PVRTC size is refused, and so is one word:
    // side 4, but its padded image needs 32 bytes.
    EXPECT_FALSE(Texture2D::initWithDataPVRTC(Data(bytes(100))));
    EXPECT_FALSE(Texture2D::initWithDataPVRTC(Data(bytes(8, 0x5A))));
    EXPECT_FALSE(Texture2D::initWithDataGTCA(gtcaFile(12, 12, 72, 144)));
}

TEST_F(TextureTest, DamagedTextureFilesGiveNil) {
    const std::pair<const char*, Data> cases[] = {
        {"empty", Data(bytes(0))},
        {"header only", gtcaFile(0, 0, 0, 0)},
        {"cut in the alpha plane", gtcaFile(64, 64, 2048, 4096, 128 + 2048 + 100)},
        {"cut in the header", gtcaFile(64, 64, 2048, 4096, 70)},
        {"colour shorter than the image", gtcaFile(64, 64, 512, 4096)},
        {"alpha shorter than the image", gtcaFile(64, 64, 2048, 100)},
        {"absurd size", gtcaFile(1u << 20, 1u << 20, 32, 32)},
    };
    for (const auto& [what, data] : cases) EXPECT_FALSE(Texture2D::initWithDataGTCA(data)) << what;
    EXPECT_FALSE(Texture2D::initWithDataPVRTC(Data(bytes(3))));
    EXPECT_FALSE(Texture2D::initWithDataPVRTC(Data()));
}

TEST_F(TextureTest, ArchiveRecordsChooseTheInitialiserByFormat) {
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x7f);
    Data raw(pixels);
    Data packed = Utility::gzipDeflate(raw);
    ASSERT_LT(packed.length(), raw.length());

    TextureRecord record;
    record.digest = Data::fromString("digest");
    record.format = 1;
    record.color = raw;
    record.width = record.height = 8;
    auto texture = decodeTexture(record);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), 1);
    EXPECT_NE(texture->name(), 0u);
    EXPECT_EQ(texture->digest(), record.digest);
    EXPECT_TRUE(texture->canBeUnloaded());
    EXPECT_NE(recorder.text().find("GL_RGBA, GL_UNSIGNED_BYTE, ptr"), std::string::npos);

    struct Case {
        const char* what;
        int format;
        Data color, alpha;
        int64_t colorSize, alphaSize;
        int width, height;
        int expectFormat;
        bool hasName;
    } cases[] = {
        {"compressed 8888", 1, packed, {}, 256, -1, 8, 8, 1, true},
        {"8888 without sizes", 1, raw, {}, -1, -1, 0, 8, 0, false},
        {"format 2", 2, raw, {}, -1, -1, 8, 8, 0, false},
        {"format 9", 9, raw, {}, -1, -1, 8, 8, 0, false},
        {"565 square from the colour size", 3, Data(bytes(128)), {}, -1, -1, 0, 0, 3, true},
        {"565 with a compressed alpha plane", 4, Data(bytes(128)), Utility::gzipDeflate(Data(bytes(64, 9))), -1, 64, 8, 8, 4, true},
        {"A8 from the alpha buffer", 5, {}, Data(bytes(64)), -1, -1, 8, 8, 5, true},
        {"PVRTC with alpha", 7, Data(bytes(32)), Data(bytes(64)), -1, -1, 0, 0, 7, true},
        {"5551", 8, Data(bytes(128)), {}, -1, -1, 8, 8, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureRecord r;
        r.format = c.format;
        r.color = c.color;
        r.alpha = c.alpha;
        r.colorSize = c.colorSize;
        r.alphaSize = c.alphaSize;
        r.width = c.width;
        r.height = c.height;
        auto t = decodeTexture(r);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->pixelFormat(), c.expectFormat);
        EXPECT_EQ(t->name() != 0, c.hasName);
        EXPECT_TRUE(t->digest().isNull());
    }
}

TEST_F(TextureTest, UndecodableArchiveBuffersUploadNoContent) {
    TextureRecord record;
    record.format = 1;
    record.color = Data::fromString("not a zlib stream at all");
    record.colorSize = 256;
    record.width = record.height = 8;
    auto texture = decodeTexture(record);
    ASSERT_TRUE(texture);
    EXPECT_NE(recorder.text().find("GL_RGBA, GL_UNSIGNED_BYTE, NULL)"), std::string::npos) << recorder.text();

    // A size of 0 with stored bytes of another length gives no buffer either.
    record.colorSize = 0;
    recorder.clear();
    texture = decodeTexture(record);
    EXPECT_NE(recorder.text().find("NULL)"), std::string::npos);
}

TEST_F(TextureTest, ADamagedSizeKeyReservesNoMemoryForIt) {
    // Good pixels whose size key claims 2 GB: no record can need more than a
    // 4096 x 4096 RGBA image, so the buffer is refused before anything is
    // reserved for it, and the texture gets no content.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x7f);
    TextureRecord record;
    record.format = 1;
    record.color = Utility::gzipDeflate(Data(pixels));
    record.colorSize = 0x7FFFFFF0;
    record.width = record.height = 8;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto texture = decodeTexture(record);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(texture);
    EXPECT_NE(recorder.text().find("GL_RGBA, GL_UNSIGNED_BYTE, NULL)"), std::string::npos) << recorder.text();
    // Peak memory in kilobytes: far below the 2 GB the key asked for.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);
}

}  // namespace
