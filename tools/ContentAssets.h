#pragma once
// Texture records and placeholder sounds made by the content compiler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Data.h"
#include "tools/ContentPaint.h"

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
