#include "platform/Pvrtc.h"

#include <algorithm>

namespace {

bool isPowerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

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

// One word unpacked: both colours widened to 5 bits per channel.
struct Block {
    uint8_t a[3];
    uint8_t b[3];
    bool punchThrough;
    uint32_t modulation;
};

uint8_t widen4(uint32_t v) { return uint8_t((v << 1) | (v >> 3)); }
uint8_t widen3(uint32_t v) { return uint8_t((v << 2) | (v >> 1)); }

Block unpack(const uint8_t* word) {
    Block k;
    k.modulation = readLE32(word);
    const uint32_t c = readLE32(word + 4);
    k.punchThrough = (c & 1) != 0;
    if (c & 0x80000000u) {  // B opaque: 5 5 5
        k.b[0] = uint8_t((c >> 26) & 31);
        k.b[1] = uint8_t((c >> 21) & 31);
        k.b[2] = uint8_t((c >> 16) & 31);
    } else {  // B translucent: alpha 3, then 4 4 4
        k.b[0] = widen4((c >> 24) & 15);
        k.b[1] = widen4((c >> 20) & 15);
        k.b[2] = widen4((c >> 16) & 15);
    }
    if (c & 0x8000u) {  // A opaque: 5 5 4
        k.a[0] = uint8_t((c >> 10) & 31);
        k.a[1] = uint8_t((c >> 5) & 31);
        k.a[2] = widen4((c >> 1) & 15);
    } else {  // A translucent: alpha 3, then 4 4 3
        k.a[0] = widen4((c >> 8) & 15);
        k.a[1] = widen4((c >> 4) & 15);
        k.a[2] = widen3((c >> 1) & 7);
    }
    return k;
}

constexpr int kWeights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};

bool accepts(const uint8_t* data, size_t length, unsigned width, unsigned height) {
    const size_t needed = Pvrtc::dataSize(width, height);
    return needed != 0 && data != nullptr && length >= needed;
}

// Calls emit(x, y, r, g, b) for every pixel of input that accepts() passed.
template <class Emit>
void decode(const uint8_t* data, unsigned width, unsigned height, Emit emit) {
    const unsigned wordsWide = std::max(1u, width / 4);
    const unsigned wordsHigh = std::max(1u, height / 4);

    // Blocks in row order, so that neighbours are found by plain arithmetic.
    std::vector<Block> blocks(size_t(wordsWide) * wordsHigh);
    for (unsigned y = 0; y < wordsHigh; ++y)
        for (unsigned x = 0; x < wordsWide; ++x)
            blocks[size_t(y) * wordsWide + x] =
                unpack(data + 8 * mortonIndex(x, y, wordsWide, wordsHigh));

    // The pixels between four neighbouring colour samples (block centres at
    // (4X+2, 4Y+2)) share those samples: walk the image by such 4 x 4 regions,
    // region (X, Y) covering pixels 4X+2 .. 4X+5 (wrapping at the edges) and
    // reading words (X, Y), (X+1, Y), (X, Y+1), (X+1, Y+1), also wrapped. With
    // a side below 4 there is one word that way, so every region repeats it.
    const unsigned maskX = wordsWide - 1, maskY = wordsHigh - 1;
    for (unsigned by = 0; by < wordsHigh; ++by) {
        const Block* row0 = &blocks[size_t(by) * wordsWide];
        const Block* row1 = &blocks[size_t((by + 1) & maskY) * wordsWide];
        for (unsigned bx = 0; bx < wordsWide; ++bx) {
            const Block& p = row0[bx];
            const Block& q = row0[(bx + 1) & maskX];
            const Block& r = row1[bx];
            const Block& s = row1[(bx + 1) & maskX];
            for (int ry = 0; ry < 4; ++ry) {
                const unsigned py = (4 * by + 2 + unsigned(ry)) & (height - 1);
                const Block* own = &blocks[size_t(py >> 2) * wordsWide];
                // Vertical step first; A's channels in 0..2, B's in 3..5.
                int left[6], right[6];
                for (int ch = 0; ch < 3; ++ch) {
                    left[ch] = p.a[ch] * (4 - ry) + r.a[ch] * ry;
                    left[ch + 3] = p.b[ch] * (4 - ry) + r.b[ch] * ry;
                    right[ch] = q.a[ch] * (4 - ry) + s.a[ch] * ry;
                    right[ch + 3] = q.b[ch] * (4 - ry) + s.b[ch] * ry;
                }
                for (int rx = 0; rx < 4; ++rx) {
                    const unsigned px = (4 * bx + 2 + unsigned(rx)) & (width - 1);
                    const Block& m = own[px >> 2];
                    const unsigned bits = (m.modulation >> (2 * ((py & 3) * 4 + (px & 3)))) & 3;
                    const int weight = kWeights[m.punchThrough][bits];
                    uint8_t out[3];
                    for (int ch = 0; ch < 3; ++ch) {
                        // 5.4 fixed point, then to 8 bits by repeating the top bits.
                        const int ca = left[ch] * (4 - rx) + right[ch] * rx;
                        const int cb = left[ch + 3] * (4 - rx) + right[ch + 3] * rx;
                        const int a8 = (ca >> 1) + (ca >> 6);
                        const int b8 = (cb >> 1) + (cb >> 6);
                        out[ch] = uint8_t((a8 * (8 - weight) + b8 * weight) >> 3);
                    }
                    emit(px, py, out[0], out[1], out[2]);
                }
            }
        }
    }
}

}  // namespace

size_t Pvrtc::dataSize(unsigned width, unsigned height) {
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > maxSide || height > maxSide)
        return 0;
    return size_t(std::max(1u, width / 4)) * std::max(1u, height / 4) * 8;
}

std::vector<uint8_t> Pvrtc::decodeRGBA8888(const uint8_t* data, size_t length,
                                           unsigned width, unsigned height) {
    if (!accepts(data, length, width, height)) return {};
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    decode(data, width, height, [&](unsigned x, unsigned y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* o = &pixels[(size_t(y) * width + x) * 4];
        o[0] = r;
        o[1] = g;
        o[2] = b;
        o[3] = 255;
    });
    return pixels;
}

std::vector<uint16_t> Pvrtc::decodeRGB565(const uint8_t* data, size_t length,
                                          unsigned width, unsigned height) {
    if (!accepts(data, length, width, height)) return {};
    std::vector<uint16_t> pixels(size_t(width) * height);
    decode(data, width, height, [&](unsigned x, unsigned y, uint8_t r, uint8_t g, uint8_t b) {
        pixels[size_t(y) * width + x] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    });
    return pixels;
}
