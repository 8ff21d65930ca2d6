#pragma once
// Pictures the content compiler paints: the pixels and the painting primitives.
// A description's "paint" object (its size, fill, steps and signature patch) is
// read in ContentPaint.cpp, beside these; a new kind of step is one function and
// one row of the step table there.

#include <cstddef>
#include <cstdint>
#include <vector>

// Straight-alpha RGBA pixels, rows from the top.
struct Pixmap {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgba;

    Pixmap() = default;
    Pixmap(unsigned w, unsigned h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
    uint8_t* at(unsigned x, unsigned y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* at(unsigned x, unsigned y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    // The rectangle (x, y, w, h) as a picture of its own; parts outside stay clear.
    Pixmap crop(int x, int y, unsigned w, unsigned h) const;
};

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Painting primitives; every one clips to the picture and lays colour over
// what is there (source-over with straight alpha), except `fill`, which replaces.
namespace Paint {
void fill(Pixmap& p, Rgba8 c);
void rect(Pixmap& p, int x, int y, int w, int h, Rgba8 c);
// From `from` at the first row (or column) to `to` at the last.
void gradient(Pixmap& p, int x, int y, int w, int h, Rgba8 from, Rgba8 to, bool vertical);
void outline(Pixmap& p, int x, int y, int w, int h, int thickness, Rgba8 c);
// A disc whose one-pixel rim is blended by coverage, so its edge is half transparent.
void disc(Pixmap& p, double cx, double cy, double radius, Rgba8 c);
// One pixel, its colour's alpha scaled by `cover` (0 ... 1); nothing off the picture.
void blendPixel(Pixmap& p, long x, long y, Rgba8 c, double cover);
}  // namespace Paint
