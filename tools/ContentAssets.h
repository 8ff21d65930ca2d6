#pragma once
// Pictures, texture records and placeholder sounds made by the content compiler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Data.h"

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
}  // namespace Paint

// Pixel formats the compiler writes.
enum class TextureFormat { RGBA8888 = 1, RGB565 = 3, RGB565A8 = 4, A8 = 5 };
enum class TextureStorage { Zlib, Gzip, Raw };

struct TextureBuffers {
    int format = 0;
    unsigned pixelsWide = 0, pixelsHigh = 0;  // powers of two holding the content
    Data color, alpha;                        // uncompressed, padded to the power-of-two size
};

unsigned powerOfTwo(unsigned n);
// The picture in `format`, at the top-left of its power-of-two buffers. Format 4
// stores premultiplied 565 colour; format 5 keeps the alpha.
TextureBuffers encodeTexture(const Pixmap& picture, TextureFormat format);
// The bytes as a record stores them: compressed, or raw when asked for or when
// the compressed stream would be exactly as long as the bytes themselves.
Data storeBuffer(const Data& raw, TextureStorage storage);
// An identity of the texture's content: equal textures have equal digests.
Data textureDigest(const TextureBuffers& buffers);

// A placeholder sound: 16-bit PCM of a sine tone (or silence when the
// frequency is 0), faded in and out over 5 ms so it does not click.
//
// With voices it is a tune instead: each voice plays one note per step of
// `step` seconds (a frequency; 0 rests, kHeldNote holds the note before),
// each note struck and dying away, and the voices are mixed. It lasts as
// many steps as its longest voice, and starts and ends silent, so it loops.
struct SoundSpec {
    static constexpr double kHeldNote = -1;
    double frequency = 440;
    double seconds = 0.5;
    int rate = 22050;
    int channels = 1;
    double volume = 0.5;  // peak, 0 ... 1
    std::vector<std::vector<double>> voices;
    double step = 0.25;
};
// The frequency of a note name: a letter A to G, an optional "#" or "b" and
// an octave 0 to 8 ("A4" is 440 Hz); nothing for anything else.
std::optional<double> noteFrequency(std::string_view note);
std::vector<int16_t> synthesize(const SoundSpec& spec);
Data wavFile(const std::vector<int16_t>& samples, int rate, int channels);
Data cafFile(const std::vector<int16_t>& samples, int rate, int channels);
