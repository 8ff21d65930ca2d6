#include "platform/Pvrtc.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool isPowerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

// Words along one side: the format pads every side to at least 8 pixels.
unsigned wordsFor(unsigned side) { return std::max(2u, side / 4); }

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Word index of block (x, y) in a wordsWide x wordsHigh grid (both powers of two):
// bits interleaved with y in the lower bit of each pair, as far as the smaller
// side needs; the longer side's remaining bits go on top.
size_t mortonIndex(unsigned x, unsigned y, unsigned wordsWide, unsigned wordsHigh) {
    const unsigned minSide = std::min(wordsWide, wordsHigh);
    size_t index = 0;
    unsigned shift = 0;
    for (unsigned mask = 1; mask < minSide; mask <<= 1, ++shift)
        index |= size_t((y & mask) | ((x & mask) << 1)) << shift;
    index |= size_t((x | y) >> shift) << (2 * shift);
    return index;
}

// Colours are kept as three 16-bit lanes of one 64-bit integer (red in bits
// 0-15, green 16-31, blue 32-47), so that the bilinear sums and the blend are a
// few integer operations for all channels at once. No lane ever exceeds 2040,
// so nothing carries into its neighbour.
using Lanes = uint64_t;

constexpr Lanes lanes(uint32_t r, uint32_t g, uint32_t b) { return Lanes(r) | Lanes(g) << 16 | Lanes(b) << 32; }
constexpr Lanes kLow15 = lanes(0x7FFF, 0x7FFF, 0x7FFF);
constexpr Lanes kLow10 = lanes(0x03FF, 0x03FF, 0x03FF);
constexpr Lanes kLow13 = lanes(0x1FFF, 0x1FFF, 0x1FFF);

uint32_t widen4(uint32_t v) { return (v << 1) | (v >> 3); }
uint32_t widen3(uint32_t v) { return (v << 2) | (v >> 1); }

// One word unpacked: both colours widened to 5 bits per channel.
struct Block {
    Lanes a;
    Lanes b;
    uint32_t modulation;
    uint32_t punchThrough;
};

Block unpack(const uint8_t* word) {
    Block k;
    k.modulation = readLE32(word);
    const uint32_t c = readLE32(word + 4);
    k.punchThrough = c & 1;
    if (c & 0x80000000u)  // B opaque: 5 5 5
        k.b = lanes((c >> 26) & 31, (c >> 21) & 31, (c >> 16) & 31);
    else  // B translucent: alpha 3, then 4 4 4
        k.b = lanes(widen4((c >> 24) & 15), widen4((c >> 20) & 15), widen4((c >> 16) & 15));
    if (c & 0x8000u)  // A opaque: 5 5 4
        k.a = lanes((c >> 10) & 31, (c >> 5) & 31, widen4((c >> 1) & 15));
    else  // A translucent: alpha 3, then 4 4 3
        k.a = lanes(widen4((c >> 8) & 15), widen4((c >> 4) & 15), widen3((c >> 1) & 7));
    return k;
}

// Blend weights of B (in eighths) by modulation value, plain and punch-through.
constexpr uint8_t kWeights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};

bool accepts(const uint8_t* data, size_t length, unsigned width, unsigned height) {
    const size_t needed = Pvrtc::dataSize(width, height);
    return needed != 0 && data != nullptr && length >= needed;
}

// A and B upscaled (5.4 fixed point) to 8 bits, blended by the weight of B.
inline Lanes shade(Lanes ca, Lanes cb, uint32_t weight) {
    const Lanes a8 = ((ca >> 1) & kLow15) + ((ca >> 6) & kLow10);
    const Lanes b8 = ((cb >> 1) & kLow15) + ((cb >> 6) & kLow10);
    return ((a8 * (8 - weight) + b8 * weight) >> 3) & kLow13;
}

// Writes every pixel of input that accepts() passed into `out` (rows from the
// top, `stride` elements apart) with put(row, x, colour lanes).
template <class Pixel, class Put>
void decode(const uint8_t* data, unsigned width, unsigned height, Pixel* out, size_t stride, Put put) {
    const unsigned wordsWide = wordsFor(width);
    const unsigned wordsHigh = wordsFor(height);

    // Blocks in row order, so that neighbours are found by plain arithmetic.
    std::vector<Block> blocks(size_t(wordsWide) * wordsHigh);
    for (unsigned y = 0; y < wordsHigh; ++y)
        for (unsigned x = 0; x < wordsWide; ++x)
            blocks[size_t(y) * wordsWide + x] = unpack(data + 8 * mortonIndex(x, y, wordsWide, wordsHigh));

    // Colour samples sit at block centres (4X+2, 4Y+2). Pixel row y lies
    // between the sample rows of blocks Y and Y+1 (wrapping at the edges), at
    // vertical weight ry; within it, the pixels 4X+2 .. 4X+5 lie between the
    // samples of columns X and X+1. An image with a side below 8 is the
    // top-left corner of its padded grid: only that corner is written.
    const unsigned spanX = 4 * wordsWide, spanY = 4 * wordsHigh;
    const unsigned maskX = wordsWide - 1, maskY = wordsHigh - 1;
    std::vector<Lanes> columnA(wordsWide), columnB(wordsWide);
    std::vector<uint8_t> weights(spanX);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned shifted = (y + spanY - 2) & (spanY - 1);
        const unsigned ry = shifted & 3;
        const Block* upper = &blocks[size_t(shifted >> 2) * wordsWide];
        const Block* lower = &blocks[size_t(((shifted >> 2) + 1) & maskY) * wordsWide];
        for (unsigned x = 0; x < wordsWide; ++x) {
            columnA[x] = upper[x].a * (4 - ry) + lower[x].a * ry;
            columnB[x] = upper[x].b * (4 - ry) + lower[x].b * ry;
        }
        // The weight of every pixel of this row, from its own word's bits.
        const Block* own = &blocks[size_t(y >> 2) * wordsWide];
        const unsigned rowShift = 8 * (y & 3);
        for (unsigned x = 0; x < wordsWide; ++x) {
            const uint32_t bits = own[x].modulation >> rowShift;
            const uint8_t* table = kWeights[own[x].punchThrough];
            weights[4 * x + 0] = table[bits & 3];
            weights[4 * x + 1] = table[(bits >> 2) & 3];
            weights[4 * x + 2] = table[(bits >> 4) & 3];
            weights[4 * x + 3] = table[(bits >> 6) & 3];
        }
        Pixel* row = out + y * stride;
        for (unsigned x = 0; x < wordsWide; ++x) {
            const unsigned next = (x + 1) & maskX;
            const Lanes la = columnA[x], ra = columnA[next], lb = columnB[x], rb = columnB[next];
            const Lanes sa = la + ra, sb = lb + rb;
            // Horizontal weights 4-rx : rx for rx = 0..3.
            const Lanes ca[4] = {la << 2, (la << 1) + sa, sa << 1, sa + (ra << 1)};
            const Lanes cb[4] = {lb << 2, (lb << 1) + sb, sb << 1, sb + (rb << 1)};
            for (unsigned rx = 0; rx < 4; ++rx) {
                const unsigned px = (4 * x + 2 + rx) & (spanX - 1);
                if (px < width) put(row, px, shade(ca[rx], cb[rx], weights[px]));
            }
        }
    }
}

}  // namespace

size_t Pvrtc::dataSize(unsigned width, unsigned height) {
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > maxSide || height > maxSide)
        return 0;
    return size_t(wordsFor(width)) * wordsFor(height) * 8;
}

std::vector<uint8_t> Pvrtc::decodeRGBA8888(const uint8_t* data, size_t length,
                                           unsigned width, unsigned height) {
    if (!accepts(data, length, width, height)) return {};
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    decode(data, width, height, pixels.data(), size_t(width) * 4, [](uint8_t* row, unsigned x, Lanes c) {
        // One store per pixel: r, g, b, 255 in memory order.
        if constexpr (std::endian::native == std::endian::little) {
            const uint32_t v =
                uint32_t(c & 0xFF) | uint32_t((c >> 8) & 0xFF00) | uint32_t((c >> 16) & 0xFF0000) | 0xFF000000u;
            std::memcpy(row + 4 * x, &v, 4);
        } else {
            row[4 * x] = uint8_t(c);
            row[4 * x + 1] = uint8_t(c >> 16);
            row[4 * x + 2] = uint8_t(c >> 32);
            row[4 * x + 3] = 255;
        }
    });
    return pixels;
}

std::vector<uint16_t> Pvrtc::decodeRGB565(const uint8_t* data, size_t length,
                                          unsigned width, unsigned height) {
    if (!accepts(data, length, width, height)) return {};
    std::vector<uint16_t> pixels(size_t(width) * height);
    decode(data, width, height, pixels.data(), width, [](uint16_t* row, unsigned x, Lanes c) {
        row[x] = uint16_t((c & 0xF8) << 8 | ((c >> 16) & 0xFC) << 3 | ((c >> 32) & 0xF8) >> 3);
    });
    return pixels;
}
