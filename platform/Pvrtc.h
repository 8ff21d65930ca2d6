#pragma once
// PVRTC 4 bits-per-pixel RGB (the GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG layout)
// decoded on the processor. The GL here cannot sample that format, so the
// texture layer decodes such data at upload and hands GL plain pixels.
//
// Layout: one 64-bit little-endian word per 4 x 4 pixels, words in reflected
// Morton order (bits of the block row in the lower bit of each pair). Each word
// holds 2 modulation bits per pixel (low 32 bits, row-major from bit 0) and two
// colours A and B (high 32 bits) that are bilinearly upscaled across neighbouring
// words, wrapping around the image edges.
//
// Sizes: each side must be a power of two from 1 to `maxSide`. As in GL, every
// side is padded to at least 8 pixels (two words): an image with a side below 8
// is the top-left corner of its padded image, so 1 x 1 to 8 x 8 all take 32
// bytes and a 4 x 16 image is laid out as 8 x 16.

#include <cstddef>
#include <cstdint>
#include <vector>

class Pvrtc {
public:
    static constexpr unsigned maxSide = 4096;

    // Bytes a width x height image takes: max(width, 8) * max(height, 8) / 2,
    // which is width * height / 2 from 8 x 8 upward. 0 for a size the format does
    // not allow (a side 0, not a power of two, or above maxSide).
    static size_t dataSize(unsigned width, unsigned height);

    // RGBA 8888 pixels, rows from the top, alpha 255 (the RGB variant carries no
    // alpha: translucent colours and punch-through only change the colour).
    // Empty when the size is not allowed or `length` is below dataSize(); bytes
    // beyond dataSize() are ignored.
    static std::vector<uint8_t> decodeRGBA8888(const uint8_t* data, size_t length,
                                               unsigned width, unsigned height);

    // The same pixels as RGB 565 (red in the top 5 bits), for GL_UNSIGNED_SHORT_5_6_5.
    static std::vector<uint16_t> decodeRGB565(const uint8_t* data, size_t length,
                                              unsigned width, unsigned height);
};
