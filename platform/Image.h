#pragma once
// Decoded pictures for the texture layer: PNG files become bitmaps of straight
// (not premultiplied) RGBA, or of alpha alone for masks. Both ordinary PNG files
// and the crushed kind that phone toolchains write are read: a "CgBI" chunk
// before IHDR, image data as raw deflate without zlib wrapper, BGRA pixels with
// premultiplied alpha, checksums that need not match. Both give the same bitmap
// for the same picture. A PNG writer serves frame dumps and tests.
//
// Masks. A picture without colour space (drawn as an alpha-only texture) is kept
// in bundle files as an 8-bit greyscale PNG without transparency chunk that has
// a text chunk (tEXt, before the image data) with keyword "Mask" and text
// "alpha"; its grey levels are the alpha values. Every other PNG, greyscale ones
// included, is a colour picture: greys become equal RGB channels.
//
// Damaged, truncated or oversized files give no image (null), never a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Data.h"
#include "platform/Object.h"

// What the picture's alpha is, in the terms the texture layer chooses formats by.
enum class ImageAlpha {
    None,               // opaque: RGBA pixels whose alpha is 255
    Last,               // an alpha channel or transparency chunk, stored straight
    PremultipliedLast,  // stored premultiplied (crushed files); the pixels here are straight
    Only,               // a mask without colour space: one alpha byte per pixel
};

class Image : public Object {
public:
    // Largest side accepted when decoding; larger headers are refused before
    // anything is allocated.
    static constexpr unsigned maxSide = 8192;

    // `pixels`: width * height * bytesPerPixel bytes, rows from the top; a run of
    // another length is cut or zero-filled to that, so pixels() always matches the size.
    Image(unsigned width, unsigned height, ImageAlpha alpha, std::vector<uint8_t> pixels);

    // Null for anything that is not a whole, sound PNG.
    static Ref<Image> decodePNG(const uint8_t* bytes, size_t length);
    static Ref<Image> decodePNG(const Data& data) { return decodePNG(data.bytes(), data.length()); }
    // Maps the file and decodes it; null when it cannot be read or decoded.
    static Ref<Image> imageWithContentsOfFile(const std::string& path);

    unsigned width() const noexcept { return width_; }
    unsigned height() const noexcept { return height_; }
    ImageAlpha alphaInfo() const noexcept { return alpha_; }
    bool hasColorSpace() const noexcept { return alpha_ != ImageAlpha::Only; }
    bool hasAlpha() const noexcept { return alpha_ != ImageAlpha::None; }
    unsigned bytesPerPixel() const noexcept { return hasColorSpace() ? 4 : 1; }
    size_t bytesPerRow() const noexcept { return size_t(width_) * bytesPerPixel(); }
    // RGBA (straight alpha) or, for a mask, alpha bytes; rows from the top, no padding.
    const std::vector<uint8_t>& pixels() const noexcept { return pixels_; }

    // PNG of RGBA 8-bit pixels, rows from the top, tightly packed. Without
    // `keepAlpha` the alpha bytes are dropped and an RGB file is written.
    // Null Data for an empty size or no pixels.
    static Data encodePNG(const uint8_t* rgba, unsigned width, unsigned height, bool keepAlpha = true);
    // A mask file of the form described above, from one alpha byte per pixel.
    static Data encodeMaskPNG(const uint8_t* alpha, unsigned width, unsigned height);
    // encodePNG written to `path` (replaced if present); false when either step fails.
    static bool writePNGFile(const std::string& path, const uint8_t* rgba, unsigned width,
                             unsigned height, bool keepAlpha = true);

private:
    unsigned width_;
    unsigned height_;
    ImageAlpha alpha_;
    std::vector<uint8_t> pixels_;
};
