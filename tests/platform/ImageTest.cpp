// PNG decoding and encoding. Fixture files are assembled byte by byte here
// (chunks, deflate through zlib, filters written out) so that the decoder is
// checked against an encoder that is not its own, including the crushed variant.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "../support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

void appendBE32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void appendChunk(Bytes& file, const char* type, const Bytes& body, bool rightCrc = true) {
    appendBE32(file, uint32_t(body.size()));
    const size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    uLong crc = crc32(0, file.data() + typeAt, uInt(4 + body.size()));
    appendBE32(file, rightCrc ? uint32_t(crc) : 0u);
}

Bytes signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

Bytes header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0) {
    Bytes b;
    appendBE32(b, width);
    appendBE32(b, height);
    b.insert(b.end(), {depth, colorType, 0, 0, interlace});
    return b;
}

// zlib stream, or headerless deflate (windowBits -15) as crushed files hold.
Bytes deflateBytes(const Bytes& in, bool raw) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes textChunkBody(const std::string& key, const std::string& text) {
    Bytes b(key.begin(), key.end());
    b.push_back(0);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// A standard file from unfiltered scanline bytes (filter byte 0 added per row).
struct Extra {
    const char* type;
    Bytes body;
};
Bytes standardFile(const Bytes& ihdr, const std::vector<Bytes>& rows, const std::vector<Extra>& extras = {}) {
    Bytes raw;
    for (const Bytes& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    Bytes file = signature();
    appendChunk(file, "IHDR", ihdr);
    for (const Extra& e : extras) appendChunk(file, e.type, e.body);
    appendChunk(file, "IDAT", deflateBytes(raw, false));
    appendChunk(file, "IEND", {});
    return file;
}

// ---- crushed files

int paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row (of the original bytes `row`, above `prev` or none).
Bytes filterRow(uint8_t type, const Bytes& row, const Bytes* prev, size_t bpp) {
    Bytes out{type};
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prev ? (*prev)[i] : 0;
        const int c = prev && i >= bpp ? (*prev)[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paethPredictor(a, b, c); break;
        default: break;
        }
        out.push_back(uint8_t(row[i] - predicted));
    }
    return out;
}

struct CrushOptions {
    bool alpha = true;
    int badFilterRow = -1;       // this row gets filter type 5
    int32_t heightChange = 0;    // header states another height than the data has
    uint8_t depth = 8;
    bool rightCrc = false;       // crushing tools leave checksums that do not match
};

// Crushes straight RGBA pixels: premultiplied BGRA (or BGR), rows filtered with
// types 0 1 2 3 4 in turn, headerless deflate split over two IDAT chunks.
Bytes crushedFile(const Bytes& rgba, uint32_t width, uint32_t height, const CrushOptions& o = {}) {
    const size_t bpp = o.alpha ? 4 : 3;
    std::vector<Bytes> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            const unsigned a = o.alpha ? p[3] : 255;
            auto pre = [&](uint8_t c) { return uint8_t((c * a + 127) / 255); };
            rows[y].insert(rows[y].end(), {pre(p[2]), pre(p[1]), pre(p[0])});
            if (o.alpha) rows[y].push_back(uint8_t(a));
        }
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t type = int(y) == o.badFilterRow ? 5 : uint8_t(y % 5);
        const Bytes f = filterRow(type == 5 ? 0 : type, rows[y], y ? &rows[y - 1] : nullptr, bpp);
        raw.push_back(type);
        raw.insert(raw.end(), f.begin() + 1, f.end());
    }
    const Bytes packed = deflateBytes(raw, true);
    Bytes file = signature();
    appendChunk(file, "CgBI", {0x50, 0x00, 0x20, 0x06}, o.rightCrc);
    appendChunk(file, "IHDR", header(width, uint32_t(int32_t(height) + o.heightChange), o.depth, o.alpha ? 6 : 2),
                o.rightCrc);
    const size_t half = packed.size() / 2;
    appendChunk(file, "IDAT", Bytes(packed.begin(), packed.begin() + half), o.rightCrc);
    appendChunk(file, "IDAT", Bytes(packed.begin() + half, packed.end()), o.rightCrc);
    appendChunk(file, "IEND", {}, o.rightCrc);
    return file;
}

// A 7 x 6 picture (odd width, so rows do not line up with words) whose colours
// survive premultiplication exactly: alpha 255, alpha 0 with black, and alpha
// 85 / 51 with channels that are multiples of 3 / 5.
Bytes testPicture(uint32_t width = 7, uint32_t height = 6) {
    Bytes rgba;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned k = y * width + x;
            switch (k % 4) {
            case 0: rgba.insert(rgba.end(), {uint8_t(k * 37), uint8_t(255 - k), uint8_t(k * 11), 255}); break;
            case 1: rgba.insert(rgba.end(), {0, 0, 0, 0}); break;
            case 2: rgba.insert(rgba.end(), {uint8_t(3 * (k % 85)), 255, uint8_t(3 * (k % 7)), 85}); break;
            default: rgba.insert(rgba.end(), {uint8_t(5 * (k % 51)), 0, 250, 51}); break;
            }
        }
    return rgba;
}

Ref<Image> decode(const Bytes& file) { return Image::decodePNG(file.data(), file.size()); }

Bytes toBytes(const Data& d) { return d.toVector(); }

// ---- decoding the colour types

struct VariantCase {
    const char* name;
    Bytes file;
    ImageAlpha alpha;
    unsigned width;
    Bytes pixels;  // RGBA, or alpha bytes for a mask
};

TEST(ImageTest, DecodesEveryColourTypeToStraightRgbaOrMask) {
    const Extra maskText{"tEXt", textChunkBody("Mask", "alpha")};
    const std::vector<VariantCase> cases = {
        {"grey 8", standardFile(header(3, 1, 8, 0), {{0, 128, 255}}), ImageAlpha::None, 3,
         {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"grey 2 bit", standardFile(header(4, 1, 2, 0), {{0b00011011}}), ImageAlpha::None, 4,
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"palette with transparency",
         standardFile(header(3, 1, 8, 3), {{0, 1, 2}},
                      {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {255, 128}}}),
         ImageAlpha::Last, 3, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255}},
        {"palette opaque", standardFile(header(2, 1, 4, 3), {{0x10}}, {{"PLTE", {9, 8, 7, 1, 2, 3}}}),
         ImageAlpha::None, 2, {1, 2, 3, 255, 9, 8, 7, 255}},
        {"grey with alpha", standardFile(header(2, 1, 8, 4), {{100, 50, 200, 255}}), ImageAlpha::Last, 2,
         {100, 100, 100, 50, 200, 200, 200, 255}},
        {"grey with transparent level",
         standardFile(header(2, 1, 8, 0), {{0, 9}}, {{"tRNS", {0, 0}}}), ImageAlpha::Last, 2,
         {0, 0, 0, 0, 9, 9, 9, 255}},
        {"rgb", standardFile(header(1, 2, 8, 2), {{1, 2, 3}, {4, 5, 6}}), ImageAlpha::None, 1,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgba 16 bit", standardFile(header(1, 1, 16, 6), {{0xAB, 0xAB, 0x12, 0x12, 0, 0, 0xFF, 0xFF}}),
         ImageAlpha::Last, 1, {0xAB, 0x12, 0, 255}},
        {"mask", standardFile(header(3, 1, 8, 0), {{0, 128, 255}}, {maskText}), ImageAlpha::Only, 3,
         {0, 128, 255}},
        {"marker with another text",
         standardFile(header(1, 1, 8, 0), {{7}}, {{"tEXt", textChunkBody("Mask", "beta")}}),
         ImageAlpha::None, 1, {7, 7, 7, 255}},
        {"marker on grey with transparency",
         standardFile(header(1, 1, 8, 0), {{7}}, {maskText, {"tRNS", {0, 7}}}), ImageAlpha::Last, 1,
         {7, 7, 7, 0}},
        {"marker on 16-bit grey", standardFile(header(1, 1, 16, 0), {{0x40, 0x40}}, {maskText}),
         ImageAlpha::None, 1, {0x40, 0x40, 0x40, 255}},
        {"marker on rgb", standardFile(header(1, 1, 8, 2), {{1, 2, 3}}, {maskText}), ImageAlpha::None, 1,
         {1, 2, 3, 255}},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<Image> image = decode(c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->alphaInfo(), c.alpha);
        EXPECT_EQ(image->hasColorSpace(), c.alpha != ImageAlpha::Only);
        EXPECT_EQ(image->hasAlpha(), c.alpha != ImageAlpha::None);
        EXPECT_EQ(image->bytesPerRow(), c.width * (c.alpha == ImageAlpha::Only ? 1 : 4));
        EXPECT_EQ(image->pixels(), c.pixels);
    }
}

TEST(ImageTest, InterlacedFileGivesTheSamePixels) {
    // Adam7 passes written out by hand for a 5 x 5 RGB picture.
    const uint32_t side = 5;
    auto colour = [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{uint8_t(x * 50), uint8_t(y * 50), uint8_t(x * 10 + y)};
    };
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    for (const auto& p : passes)
        for (uint32_t y = p[1]; y < side; y += p[3]) {
            if (uint32_t(p[0]) >= side) break;
            raw.push_back(0);
            for (uint32_t x = p[0]; x < side; x += p[2]) {
                const auto c = colour(x, y);
                raw.insert(raw.end(), c.begin(), c.end());
            }
        }
    Bytes file = signature();
    appendChunk(file, "IHDR", header(side, side, 8, 2, 1));
    appendChunk(file, "IDAT", deflateBytes(raw, false));
    appendChunk(file, "IEND", {});

    const Ref<Image> image = decode(file);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixels().size(), size_t(side) * side * 4);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const auto c = colour(x, y);
            const uint8_t* got = &image->pixels()[(y * side + x) * 4];
            EXPECT_EQ(Bytes(got, got + 4), (Bytes{c[0], c[1], c[2], 255})) << x << "," << y;
        }
}

// ---- writing

TEST(ImageTest, WriterRoundTripsRgbaRgbAndMasks) {
    const uint32_t w = 7, h = 6;
    const Bytes rgba = testPicture(w, h);

    const Ref<Image> withAlpha = Image::decodePNG(Image::encodePNG(rgba.data(), w, h));
    ASSERT_TRUE(withAlpha);
    EXPECT_EQ(withAlpha->width(), w);
    EXPECT_EQ(withAlpha->height(), h);
    EXPECT_EQ(withAlpha->alphaInfo(), ImageAlpha::Last);
    EXPECT_EQ(withAlpha->pixels(), rgba);

    const Ref<Image> opaque = Image::decodePNG(Image::encodePNG(rgba.data(), w, h, false));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->alphaInfo(), ImageAlpha::None);
    EXPECT_FALSE(opaque->hasAlpha());
    Bytes expected = rgba;
    for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    EXPECT_EQ(opaque->pixels(), expected);

    Bytes alpha(w * h);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 6);
    const Ref<Image> mask = Image::decodePNG(Image::encodeMaskPNG(alpha.data(), w, h));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->alphaInfo(), ImageAlpha::Only);
    EXPECT_FALSE(mask->hasColorSpace());
    EXPECT_EQ(mask->bytesPerPixel(), 1u);
    EXPECT_EQ(mask->pixels(), alpha);

    // Images made in memory keep their pixel run matched to their size.
    EXPECT_EQ(Image(3, 2, ImageAlpha::Only, Bytes(4, 9)).pixels(), (Bytes{9, 9, 9, 9, 0, 0}));
    EXPECT_EQ(Image(1, 1, ImageAlpha::None, Bytes(9, 1)).pixels().size(), 4u);

    EXPECT_TRUE(Image::encodePNG(nullptr, w, h).isNull());
    EXPECT_TRUE(Image::encodePNG(rgba.data(), 0, h).isNull());
    EXPECT_TRUE(Image::encodeMaskPNG(alpha.data(), w, 0).isNull());
}

TEST(ImageTest, FilesAreWrittenAndReadBack) {
    TempDir dir;
    const Bytes rgba = testPicture(4, 3);
    ASSERT_TRUE(Image::writePNGFile(dir.file("dump.png"), rgba.data(), 4, 3));
    const Ref<Image> image = Image::imageWithContentsOfFile(dir.file("dump.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels(), rgba);

    EXPECT_FALSE(Image::writePNGFile(dir.file("missing/folder/dump.png"), rgba.data(), 4, 3));
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.file("none.png")));
    dir.write("empty.png", "");
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.file("empty.png")));
}

// ---- crushed files

TEST(ImageTest, CrushedFileGivesTheSameBitmapAsTheStandardOne) {
    const uint32_t w = 7, h = 6;  // six rows: every filter type, then one again
    const Bytes rgba = testPicture(w, h);
    const Ref<Image> standard = Image::decodePNG(Image::encodePNG(rgba.data(), w, h));
    const Ref<Image> crushed = decode(crushedFile(rgba, w, h));
    ASSERT_TRUE(standard);
    ASSERT_TRUE(crushed);
    EXPECT_EQ(crushed->width(), w);
    EXPECT_EQ(crushed->height(), h);
    EXPECT_EQ(crushed->alphaInfo(), ImageAlpha::PremultipliedLast);
    EXPECT_TRUE(crushed->hasColorSpace());
    EXPECT_EQ(crushed->pixels(), standard->pixels());
    EXPECT_EQ(crushed->pixels(), rgba);

    // Checksums that happen to be right change nothing.
    CrushOptions rightCrc;
    rightCrc.rightCrc = true;
    const Ref<Image> checked = decode(crushedFile(rgba, w, h, rightCrc));
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->pixels(), rgba);
}

TEST(ImageTest, CrushedFileWithoutAlphaIsOpaqueRgb) {
    const uint32_t w = 5, h = 5;
    Bytes rgba = testPicture(w, h);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    CrushOptions o;
    o.alpha = false;
    const Ref<Image> crushed = decode(crushedFile(rgba, w, h, o));
    const Ref<Image> standard = Image::decodePNG(Image::encodePNG(rgba.data(), w, h, false));
    ASSERT_TRUE(crushed);
    ASSERT_TRUE(standard);
    EXPECT_EQ(crushed->alphaInfo(), ImageAlpha::None);
    EXPECT_EQ(crushed->pixels(), standard->pixels());
}

TEST(ImageTest, TranslucentCrushedPixelsAreUnpremultipliedToTheNearestValue) {
    // (200, 100, 50, 128) premultiplies to (100, 50, 25); the nearest straight
    // values are 199.2 -> 199, 99.6 -> 100, 49.8 -> 50.
    const Bytes rgba = {200, 100, 50, 128};
    const Ref<Image> image = decode(crushedFile(rgba, 1, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels(), (Bytes{199, 100, 50, 128}));
}

// ---- damaged input

TEST(ImageTest, TruncatedFilesGiveNothing) {
    const Bytes rgba = testPicture();
    const Bytes files[] = {toBytes(Image::encodePNG(rgba.data(), 7, 6)), crushedFile(rgba, 7, 6),
                           toBytes(Image::encodeMaskPNG(rgba.data(), 7, 6))};
    for (const Bytes& file : files) {
        ASSERT_TRUE(decode(file));
        for (size_t n = 0; n < file.size(); ++n)
            EXPECT_FALSE(Image::decodePNG(file.data(), n)) << "cut at " << n << " of " << file.size();
    }
    EXPECT_FALSE(Image::decodePNG(nullptr, 100));
}

TEST(ImageTest, DamagedFilesGiveNothing) {
    const Bytes rgba = testPicture();
    const Bytes good = toBytes(Image::encodePNG(rgba.data(), 7, 6));
    ASSERT_TRUE(decode(good));

    std::vector<std::pair<std::string, Bytes>> damaged;
    {
        Bytes b = good;
        b[good.size() - 20] ^= 0x40;  // inside the image data: checksum fails
        damaged.push_back({"image data byte", b});
    }
    {
        Bytes b = good;
        b[8 + 8 + 3] ^= 1;  // IHDR width
        damaged.push_back({"header byte", b});
    }
    {
        Bytes b = good;
        b[0] = 'X';
        damaged.push_back({"signature", b});
    }
    {
        // Right checksums, but the data holds one row less than the header says.
        damaged.push_back({"short data", standardFile(header(2, 3, 8, 2), {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}})});
        damaged.push_back({"palette index without palette", standardFile(header(1, 1, 8, 3), {{0}})});
        damaged.push_back({"bad depth", standardFile(header(1, 1, 5, 2), {{1, 2, 3}})});
        damaged.push_back({"zero width", standardFile(header(0, 1, 8, 2), {{}})});
        damaged.push_back({"huge size", standardFile(header(100000, 100000, 8, 6), {{0, 0, 0, 0}})});
    }
    CrushOptions badFilter;
    badFilter.badFilterRow = 3;
    damaged.push_back({"crushed filter type 5", crushedFile(rgba, 7, 6, badFilter)});
    CrushOptions taller;
    taller.heightChange = 1;
    damaged.push_back({"crushed data too short", crushedFile(rgba, 7, 6, taller)});
    CrushOptions shorter;
    shorter.heightChange = -1;
    damaged.push_back({"crushed data too long", crushedFile(rgba, 7, 6, shorter)});
    CrushOptions deep;
    deep.depth = 16;
    damaged.push_back({"crushed 16 bit", crushedFile(rgba, 7, 6, deep)});
    {
        Bytes b = signature();
        appendChunk(b, "CgBI", {0, 0, 0, 0});
        appendChunk(b, "IHDR", header(100000, 100000, 8, 6));
        appendChunk(b, "IDAT", deflateBytes(Bytes(16), true));
        appendChunk(b, "IEND", {});
        damaged.push_back({"crushed huge size", b});
    }
    damaged.push_back({"not a png", Bytes(64, 0x42)});
    damaged.push_back({"signature only", signature()});

    for (const auto& [name, file] : damaged) EXPECT_FALSE(decode(file)) << name;
}

TEST(ImageTest, RandomDamageNeverReadsOutOfBounds) {
    // Whatever survives must be self-consistent; the sanitizer build watches the reads.
    const Bytes rgba = testPicture();
    const Bytes files[] = {toBytes(Image::encodePNG(rgba.data(), 7, 6)), crushedFile(rgba, 7, 6)};
    std::mt19937 random(1234);
    for (const Bytes& file : files)
        for (int round = 0; round < 400; ++round) {
            Bytes b = file;
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i) b[8 + random() % (b.size() - 8)] = uint8_t(random());
            const Ref<Image> image = decode(b);
            if (image) {
                ASSERT_EQ(image->pixels().size(), image->bytesPerRow() * image->height());
            }
        }
}

}  // namespace
