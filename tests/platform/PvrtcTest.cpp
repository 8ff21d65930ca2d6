// PVRTC 4 bpp decoding, checked with hand-built words whose decoded colours are
// worked out by hand: colour layouts, modulation weights, block order and the
// bilinear upscale with wrap-around.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Pvrtc.h"

namespace {

// Colour halves of a word. B sits in the top 16 bits, A in the low 16 with the
// punch-through flag in bit 0.
uint32_t opaqueB(uint32_t r5, uint32_t g5, uint32_t b5) {
    return 0x80000000u | r5 << 26 | g5 << 21 | b5 << 16;
}
uint32_t translucentB(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b4) {
    return a3 << 28 | r4 << 24 | g4 << 20 | b4 << 16;
}
uint32_t opaqueA(uint32_t r5, uint32_t g5, uint32_t b4) {
    return 0x8000u | r5 << 10 | g5 << 5 | b4 << 1;
}
uint32_t translucentA(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b3) {
    return a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1;
}
constexpr uint32_t kPunchThrough = 1;

void putWord(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colour) {
    uint8_t* p = &data.at(index * 8);
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(modulation >> (8 * i));
        p[4 + i] = uint8_t(colour >> (8 * i));
    }
}

// Modulation word from 2-bit values for the 16 pixels of a block, row-major.
uint32_t modulationOf(const std::array<unsigned, 16>& bits) {
    uint32_t m = 0;
    for (int i = 0; i < 16; ++i) m |= uint32_t(bits[i] & 3) << (2 * i);
    return m;
}

struct Rgb {
    int r, g, b;
};

Rgb pixelAt(const std::vector<uint8_t>& rgba, unsigned width, unsigned x, unsigned y) {
    const uint8_t* p = &rgba.at((size_t(y) * width + x) * 4);
    return {p[0], p[1], p[2]};
}

struct SolidCase {
    const char* name;
    uint32_t colour;  // A and B halves, same colour
    Rgb expected;
};

TEST(PvrtcTest, SolidBlocksGiveTheirColourEverywhereForAnyModulation) {
    const SolidCase cases[] = {
        // 5-bit 31 -> 255, 0 -> 0; blue 17 (A's 4 bits 1000 widen to 10001) -> 140.
        {"opaque pair", opaqueA(31, 0, 8) | opaqueB(31, 0, 17), {255, 0, 140}},
        {"opaque mid grey-green", opaqueA(10, 20, 5) | opaqueB(10, 20, 10), {82, 165, 82}},
        // 4-bit 1010 -> 10101 (21) -> 173; 0101 -> 01010 (10) -> 82;
        // A's 3-bit blue 110 -> 11011 (27) -> 222, B's 4-bit 1101 -> 11011 -> 222.
        {"translucent pair", translucentA(3, 10, 5, 6) | translucentB(5, 10, 5, 13), {173, 82, 222}},
        {"opaque A, translucent B", opaqueA(21, 10, 13) | translucentB(0, 10, 5, 13), {173, 82, 222}},
    };
    const uint32_t modulations[] = {0x00000000u, 0xFFFFFFFFu, 0xAAAAAAAAu, 0x1B6C93E4u};
    for (const SolidCase& c : cases) {
        for (uint32_t flag : {0u, kPunchThrough}) {
            for (uint32_t modulation : modulations) {
                for (unsigned side : {8u, 32u}) {
                    SCOPED_TRACE(testing::Message() << c.name << " flag " << flag << " modulation "
                                                    << std::hex << modulation << std::dec
                                                    << " side " << side);
                    std::vector<uint8_t> data(Pvrtc::dataSize(side, side));
                    for (size_t i = 0; i < data.size() / 8; ++i)
                        putWord(data, i, modulation, c.colour | flag);
                    const std::vector<uint8_t> out =
                        Pvrtc::decodeRGBA8888(data.data(), data.size(), side, side);
                    ASSERT_EQ(out.size(), size_t(side) * side * 4);
                    for (unsigned y = 0; y < side; ++y)
                        for (unsigned x = 0; x < side; ++x) {
                            const uint8_t* p = &out[(size_t(y) * side + x) * 4];
                            ASSERT_EQ(p[0], c.expected.r) << x << "," << y;
                            ASSERT_EQ(p[1], c.expected.g) << x << "," << y;
                            ASSERT_EQ(p[2], c.expected.b) << x << "," << y;
                            ASSERT_EQ(p[3], 255);
                        }
                }
            }
        }
    }
}

TEST(PvrtcTest, ModulationBlendsBlackAndWhiteByTheBlocksOwnBits) {
    // Every word has A black and B white, so the upscaled images are flat and
    // only the modulation shows. Each block shifts its pattern by its column so
    // that bits taken from a neighbouring word would show.
    const uint32_t colour = opaqueA(0, 0, 0) | opaqueB(31, 31, 31);
    struct Mode {
        uint32_t flag;
        std::array<int, 4> grey;  // for modulation values 0..3
    };
    // 255 * 3/8 = 95.6, 255 * 5/8 = 159.4, 255 * 4/8 = 127.5, all rounded down;
    // punch-through makes 10 a half blend too (its transparency is dropped: RGB).
    const Mode modes[] = {{0, {0, 95, 159, 255}}, {kPunchThrough, {0, 127, 127, 255}}};
    const unsigned side = 16, words = 4;
    // Block order of a 4 x 4 word grid: y bit 0, x bit 0, y bit 1, x bit 1.
    const unsigned order[4][4] = {{0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.flag);
        std::vector<uint8_t> data(Pvrtc::dataSize(side, side));
        for (unsigned by = 0; by < words; ++by)
            for (unsigned bx = 0; bx < words; ++bx) {
                std::array<unsigned, 16> bits;
                for (unsigned i = 0; i < 16; ++i) bits[i] = (i % 4 + i / 4 + bx) & 3;
                putWord(data, order[by][bx], modulationOf(bits), colour | mode.flag);
            }
        const std::vector<uint8_t> out = Pvrtc::decodeRGBA8888(data.data(), data.size(), side, side);
        ASSERT_EQ(out.size(), size_t(side) * side * 4);
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                const int grey = mode.grey[(x % 4 + y % 4 + x / 4) & 3];
                const Rgb p = pixelAt(out, side, x, y);
                ASSERT_EQ(p.r, grey) << x << "," << y;
                ASSERT_EQ(p.g, grey) << x << "," << y;
                ASSERT_EQ(p.b, grey) << x << "," << y;
            }
    }
}

TEST(PvrtcTest, BlocksAreReadInMortonOrder) {
    // Every block gets its own colour; at a block centre (4X+2, 4Y+2) the
    // upscaled colour is exactly that block's, so each centre names the word
    // that was read for it. Then a uniform 3 x 3 patch of blocks is flat all
    // across its middle block.
    struct Grid {
        unsigned width, height;
        // word index for block (x, y), written out by hand
        std::vector<std::vector<unsigned>> order;  // [y][x]
    };
    const Grid grids[] = {
        {16, 16, {{0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15}}},
        // 8 x 2 words: one interleaved pair, then the rest of x on top.
        {32, 8, {{0, 2, 4, 6, 8, 10, 12, 14}, {1, 3, 5, 7, 9, 11, 13, 15}}},
        {8, 32, {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {8, 10}, {9, 11}, {12, 14}, {13, 15}}},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height);
        std::vector<uint8_t> data(Pvrtc::dataSize(g.width, g.height));
        ASSERT_EQ(data.size(), size_t(g.width) * g.height / 2);
        for (unsigned by = 0; by < g.height / 4; ++by)
            for (unsigned bx = 0; bx < g.width / 4; ++bx)
                // red = column * 4, green = row * 4 (5-bit), blue 31
                putWord(data, g.order[by][bx], 0,
                        opaqueA(bx * 4, by * 4, 15) | opaqueB(bx * 4, by * 4, 31));
        const std::vector<uint8_t> out =
            Pvrtc::decodeRGBA8888(data.data(), data.size(), g.width, g.height);
        ASSERT_FALSE(out.empty());
        for (unsigned by = 0; by < g.height / 4; ++by)
            for (unsigned bx = 0; bx < g.width / 4; ++bx) {
                const Rgb p = pixelAt(out, g.width, bx * 4 + 2, by * 4 + 2);
                const int r5 = int(bx) * 4, g5 = int(by) * 4;
                EXPECT_EQ(p.r, (r5 << 3) | (r5 >> 2)) << "block " << bx << "," << by;
                EXPECT_EQ(p.g, (g5 << 3) | (g5 >> 2)) << "block " << bx << "," << by;
                EXPECT_EQ(p.b, 255);
            }
    }

    // 32 x 32: blocks (2..4, 3..5) share one colour, the rest another.
    const unsigned side = 32;
    std::vector<uint8_t> data(Pvrtc::dataSize(side, side));
    const unsigned words = side / 4;
    for (unsigned by = 0; by < words; ++by)
        for (unsigned bx = 0; bx < words; ++bx) {
            // order for an 8 x 8 grid: interleave three bits of each
            unsigned index = 0;
            for (unsigned bit = 0; bit < 3; ++bit)
                index |= ((by >> bit) & 1) << (2 * bit) | ((bx >> bit) & 1) << (2 * bit + 1);
            const bool inPatch = bx >= 2 && bx <= 4 && by >= 3 && by <= 5;
            const uint32_t colour = inPatch ? opaqueA(31, 31, 0) | opaqueB(31, 31, 0)
                                            : opaqueA(0, 0, 15) | opaqueB(0, 0, 31);
            putWord(data, index, 0x5A5A5A5Au, colour);
        }
    const std::vector<uint8_t> out = Pvrtc::decodeRGBA8888(data.data(), data.size(), side, side);
    ASSERT_FALSE(out.empty());
    for (unsigned y = 3 * 4 + 2; y <= 5 * 4 + 2; ++y)
        for (unsigned x = 2 * 4 + 2; x <= 4 * 4 + 2; ++x) {
            const Rgb p = pixelAt(out, side, x, y);
            EXPECT_EQ(p.r, 255) << x << "," << y;
            EXPECT_EQ(p.g, 255) << x << "," << y;
            EXPECT_EQ(p.b, 0) << x << "," << y;
        }
    const Rgb outside = pixelAt(out, side, 30, 2);
    EXPECT_EQ(outside.r, 0);
    EXPECT_EQ(outside.b, 255);
}

TEST(PvrtcTest, UpscaleIsBilinearAndWrapsAroundTheEdges) {
    // 8 x 8: four words, only block (0, 0) red (5-bit 31), the others black.
    // A pixel's red is 31 * (weight of block (0, 0)) / 16 in 5.4 fixed point.
    std::vector<uint8_t> data(Pvrtc::dataSize(8, 8));
    putWord(data, 0, 0, opaqueA(31, 0, 0) | opaqueB(31, 0, 0));
    for (size_t i = 1; i < 4; ++i) putWord(data, i, 0, opaqueA(0, 0, 0) | opaqueB(0, 0, 0));
    const std::vector<uint8_t> out = Pvrtc::decodeRGBA8888(data.data(), data.size(), 8, 8);
    ASSERT_FALSE(out.empty());
    struct Probe {
        unsigned x, y;
        int red;
    };
    const Probe probes[] = {
        {2, 2, 255},  // the block's own sample
        {3, 2, 191},  // weight 12/16: 372 -> 186 + 5
        {1, 2, 191},  // the sample to the left is block 1, wrapped around
        {5, 2, 63},   // weight 4/16: 124 -> 62 + 1
        {6, 2, 0},    // on block (1, 0)'s sample: nothing of (0, 0)
        {0, 0, 63},   // all four corner words, 4/16 each
        {7, 7, 15},   // (0, 0) reached across both edges, weight 1/16
        {2, 6, 0},
        {2, 7, 63},   // below: row 0 reached across the bottom edge, 4/16
        {2, 1, 191},  // above: row 1 reached across the top edge, (0, 0) still 12/16
    };
    for (const Probe& p : probes) {
        const Rgb c = pixelAt(out, 8, p.x, p.y);
        EXPECT_EQ(c.r, p.red) << p.x << "," << p.y;
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 0);
    }
}

TEST(PvrtcTest, SizesAndBufferLengths) {
    struct SizeCase {
        unsigned width, height;
        size_t bytes;
    };
    const SizeCase sizes[] = {
        {8, 8, 32},         {256, 256, 32768}, {512, 512, 131072}, {16, 8, 64},
        // Sides below 8 are padded to 8, as GL sizes this format.
        {4, 4, 32},         {2, 2, 32},        {1, 1, 32},         {1, 16, 64},
        {4, 16, 64},        {64, 2, 256},
        {0, 8, 0},          {8, 0, 0},         {12, 12, 0},        {8, 24, 0},
        {8192, 8192, 0},
    };
    for (const SizeCase& s : sizes)
        EXPECT_EQ(Pvrtc::dataSize(s.width, s.height), s.bytes) << s.width << "x" << s.height;

    const std::vector<uint8_t> data(64, 0x11);
    // One byte short is refused, extra bytes are ignored.
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(data.data(), 31, 8, 8).empty());
    EXPECT_TRUE(Pvrtc::decodeRGB565(data.data(), 31, 8, 8).empty());
    EXPECT_EQ(Pvrtc::decodeRGBA8888(data.data(), 64, 8, 8).size(), 8u * 8 * 4);
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(nullptr, 32, 8, 8).empty());
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(data.data(), 64, 12, 12).empty());
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(data.data(), 64, 0, 0).empty());
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(data.data(), 7, 2, 2).empty());
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(data.data(), 8, 4, 4).empty());
    EXPECT_TRUE(Pvrtc::decodeRGBA8888(data.data(), 31, 4, 4).empty());
    EXPECT_EQ(Pvrtc::decodeRGBA8888(data.data(), 32, 4, 4).size(), 4u * 4 * 4);
}

TEST(PvrtcTest, SidesBelowEightAreTheTopLeftOfTheirPaddedImage) {
    // Four equal words (an 8 x 8 padded image), black/white, modulation
    // 3 0 / 1 2 in each block's top-left corner.
    std::array<unsigned, 16> bits{};
    bits[0] = 3;
    bits[1] = 0;
    bits[4] = 1;
    bits[5] = 2;
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < 4; ++i) putWord(data, i, modulationOf(bits), opaqueA(0, 0, 0) | opaqueB(31, 31, 31));
    const std::vector<uint8_t> two = Pvrtc::decodeRGBA8888(data.data(), data.size(), 2, 2);
    ASSERT_EQ(two.size(), 2u * 2 * 4);
    EXPECT_EQ(pixelAt(two, 2, 0, 0).r, 255);
    EXPECT_EQ(pixelAt(two, 2, 1, 0).r, 0);
    EXPECT_EQ(pixelAt(two, 2, 0, 1).r, 95);
    EXPECT_EQ(pixelAt(two, 2, 1, 1).r, 159);
    const std::vector<uint8_t> one = Pvrtc::decodeRGBA8888(data.data(), data.size(), 1, 1);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0], 255);
    EXPECT_EQ(one[3], 255);

    // A narrow image keeps two words across its short side, in Morton order
    // of the padded grid; each block centre in the image shows its own word.
    struct Narrow {
        unsigned width, height;
        unsigned wordsWide, wordsHigh;
    };
    for (const Narrow& n : {Narrow{4, 16, 2, 4}, Narrow{16, 4, 4, 2}, Narrow{4, 64, 2, 16}}) {
        SCOPED_TRACE(testing::Message() << n.width << "x" << n.height);
        std::vector<uint8_t> narrow(Pvrtc::dataSize(n.width, n.height));
        ASSERT_EQ(narrow.size(), size_t(n.wordsWide) * n.wordsHigh * 8);
        for (unsigned by = 0; by < n.wordsHigh; ++by)
            for (unsigned bx = 0; bx < n.wordsWide; ++bx) {
                // One interleaved bit pair (the short side has two words), the rest on top.
                const unsigned index = (by & 1) | (bx & 1) << 1 | ((bx | by) >> 1) << 2;
                putWord(narrow, index, 0, opaqueA(bx * 4, by * 2, 15) | opaqueB(bx * 4, by * 2, 31));
            }
        const std::vector<uint8_t> out = Pvrtc::decodeRGBA8888(narrow.data(), narrow.size(), n.width, n.height);
        ASSERT_EQ(out.size(), size_t(n.width) * n.height * 4);
        for (unsigned by = 0; 4 * by + 2 < n.height; ++by)
            for (unsigned bx = 0; 4 * bx + 2 < n.width; ++bx) {
                const Rgb p = pixelAt(out, n.width, bx * 4 + 2, by * 4 + 2);
                const int r5 = int(bx) * 4, g5 = int(by) * 2;
                EXPECT_EQ(p.r, (r5 << 3) | (r5 >> 2)) << "block " << bx << "," << by;
                EXPECT_EQ(p.g, (g5 << 3) | (g5 >> 2)) << "block " << bx << "," << by;
            }
    }
}

TEST(PvrtcTest, Rgb565CarriesTheSameColour) {
    // (82, 165, 82) -> 01010 101001 01010
    std::vector<uint8_t> data(Pvrtc::dataSize(8, 8));
    for (size_t i = 0; i < 4; ++i)
        putWord(data, i, 0x12345678u, opaqueA(10, 20, 5) | opaqueB(10, 20, 10));
    const std::vector<uint16_t> out = Pvrtc::decodeRGB565(data.data(), data.size(), 8, 8);
    ASSERT_EQ(out.size(), 64u);
    for (uint16_t v : out) ASSERT_EQ(v, 0x552Au);
}

}  // namespace
