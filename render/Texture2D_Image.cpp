// Textures from decoded images (bundle PNG files): the image is redrawn into
// a power-of-two buffer of the upload format on the processor.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Image.h"
#include "render/Texture2D.h"

namespace {

constexpr unsigned kMaxTextureSide = 1024;

// How the image lands in the buffer: drawn from the buffer's first row and
// column at 1 / 2^halvings of its size, without interpolation.
struct Placement {
    unsigned columns, rows;  // buffer pixels the image covers
    unsigned halvings;

    // The image pixel under buffer pixel d (its centre mapped back), kept inside the image.
    static unsigned source(unsigned d, unsigned halvings, unsigned size) {
        unsigned s = ((2 * d + 1) << halvings) >> 1;
        return std::min(s, size - 1);
    }
};

// Buffer pixels whose centres lie inside [0, extent).
unsigned covered(float extent, unsigned limit) {
    double n = std::ceil(static_cast<double>(extent) - 0.5);
    return static_cast<unsigned>(std::clamp(n, 0.0, static_cast<double>(limit)));
}

uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

// Draws the image into a cleared W x H buffer of `Pixel`, each covered pixel
// made by pixel(image bytes of its source pixel).
template <class Pixel, class Make>
std::vector<Pixel> draw(const Image& image, unsigned W, unsigned H, const Placement& at, Make make) {
    std::vector<Pixel> buffer(size_t{W} * H, Pixel{});
    const uint8_t* pixels = image.pixels().data();
    const unsigned bpp = image.bytesPerPixel();
    for (unsigned y = 0; y < at.rows; ++y) {
        const uint8_t* row = pixels + Placement::source(y, at.halvings, image.height()) * image.bytesPerRow();
        Pixel* out = &buffer[size_t{y} * W];
        for (unsigned x = 0; x < at.columns; ++x)
            out[x] = make(row + size_t{Placement::source(x, at.halvings, image.width())} * bpp);
    }
    return buffer;
}

}  // namespace

Ref<Texture2D> Texture2D::initWithImage(const Image* image, bool allowAlphaSplit) {
    // Every caller uploads the image whole; there is no split variant to choose.
    (void)allowAlphaSplit;
    if (!image || image->width() == 0 || image->height() == 0 ||
        image->pixels().size() != image->bytesPerRow() * image->height()) {
        std::fprintf(stdout, "Image is Null\n");
        return nullptr;
    }

    int format;
    if (!image->hasColorSpace())
        format = kFormatA8;
    else if (image->alphaInfo() == ImageAlpha::Last || image->alphaInfo() == ImageAlpha::PremultipliedLast)
        format = kFormatRGBA8888;
    else
        format = kFormatRGB565;

    float w = static_cast<float>(image->width()), h = static_cast<float>(image->height());
    unsigned W = powerOfTwo(image->width()), H = powerOfTwo(image->height());
    unsigned halvings = 0;
    // Textures never exceed 1024 on a side; the content shrinks with them.
    while (W > kMaxTextureSide || H > kMaxTextureSide) {
        W = std::max(W / 2, 1u);
        H = std::max(H / 2, 1u);
        w /= 2;
        h /= 2;
        ++halvings;
    }
    const Placement at{covered(w, W), covered(h, H), halvings};
    const CGSize content{w, h};

    switch (format) {
    case kFormatRGBA8888: {
        struct Rgba {
            uint8_t r, g, b, a;
        };
        auto buffer = draw<Rgba>(*image, W, H, at, [](const uint8_t* p) {
            return Rgba{premultiply(p[0], p[3]), premultiply(p[1], p[3]), premultiply(p[2], p[3]), p[3]};
        });
        return initWithData(buffer.data(), format, W, H, content);
    }
    case kFormatRGB565: {
        auto buffer = draw<uint16_t>(*image, W, H, at, [](const uint8_t* p) {
            return static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
        });
        return initWithData(buffer.data(), format, W, H, content);
    }
    default: {
        auto buffer = draw<uint8_t>(*image, W, H, at, [](const uint8_t* p) { return *p; });
        return initWithData(buffer.data(), format, W, H, content);
    }
    }
}
