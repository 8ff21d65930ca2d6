#include "tools/ContentAssets.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

unsigned powerOfTwo(unsigned n) {
    unsigned p = 1;
    while (p < n) p <<= 1;
    return p;
}

TextureBuffers encodeTexture(const Pixmap& picture, TextureFormat format) {
    TextureBuffers out;
    out.format = static_cast<int>(format);
    out.pixelsWide = powerOfTwo(std::max(picture.width, 1u));
    out.pixelsHigh = powerOfTwo(std::max(picture.height, 1u));
    const size_t count = size_t(out.pixelsWide) * out.pixelsHigh;
    std::vector<uint8_t> color, alpha;
    auto to565 = [](unsigned r, unsigned g, unsigned b) {
        return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    };
    switch (format) {
    case TextureFormat::RGBA8888: color.assign(count * 4, 0); break;
    case TextureFormat::RGB565: color.assign(count * 2, 0); break;
    case TextureFormat::RGB565A8:
        color.assign(count * 2, 0);
        alpha.assign(count, 0);
        break;
    case TextureFormat::A8: alpha.assign(count, 0); break;
    }
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* s = picture.at(x, y);
            size_t i = size_t(y) * out.pixelsWide + x;
            uint16_t c = 0;
            switch (format) {
            case TextureFormat::RGBA8888: std::memcpy(&color[i * 4], s, 4); break;
            case TextureFormat::RGB565: c = to565(s[0], s[1], s[2]); break;
            case TextureFormat::RGB565A8: {
                auto pre = [&](uint8_t v) { return (unsigned(v) * s[3] + 127) / 255; };
                c = to565(pre(s[0]), pre(s[1]), pre(s[2]));
                alpha[i] = s[3];
                break;
            }
            case TextureFormat::A8: alpha[i] = s[3]; break;
            }
            if (format == TextureFormat::RGB565 || format == TextureFormat::RGB565A8) {
                color[i * 2] = static_cast<uint8_t>(c & 0xFF);  // the device's little-endian order
                color[i * 2 + 1] = static_cast<uint8_t>(c >> 8);
            }
        }
    if (!color.empty()) out.color = Data(std::move(color));
    if (!alpha.empty()) out.alpha = Data(std::move(alpha));
    return out;
}

Data storeBuffer(const Data& raw, TextureStorage storage) {
    if (raw.isNull() || storage == TextureStorage::Raw || raw.length() == 0) return raw;
    z_stream z{};
    // Fixed settings and no time stamp in the gzip header keep the output stable.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, storage == TextureStorage::Gzip ? 31 : 15, 9,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.length())) + 32);
    z.next_in = const_cast<Bytef*>(raw.bytes());
    z.avail_in = static_cast<uInt>(raw.length());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    size_t written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    // The reader takes bytes as they are when their length is the stated size,
    // so a stream exactly as long as its content would be read as pixels.
    if (written == raw.length()) return raw;
    out.resize(written);
    return Data(std::move(out));
}

Data textureDigest(const TextureBuffers& b) {
    // FNV-1a over the description and the bytes, with the two zlib checksums:
    // 16 bytes that change with any pixel.
    uint64_t h = 1469598103934665603ull;
    auto feed = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    uint32_t header[3] = {uint32_t(b.format), b.pixelsWide, b.pixelsHigh};
    feed(reinterpret_cast<const uint8_t*>(header), sizeof header);
    uLong crc = crc32(0, nullptr, 0), adler = adler32(0, nullptr, 0);
    for (const Data* d : {&b.color, &b.alpha}) {
        if (d->isNull()) continue;
        feed(d->bytes(), d->length());
        crc = crc32(crc, d->bytes(), static_cast<uInt>(d->length()));
        adler = adler32(adler, d->bytes(), static_cast<uInt>(d->length()));
    }
    std::vector<uint8_t> out(16);
    for (int i = 0; i < 8; ++i) out[size_t(i)] = static_cast<uint8_t>(h >> (8 * i));
    for (int i = 0; i < 4; ++i) out[size_t(8 + i)] = static_cast<uint8_t>(crc >> (8 * i));
    for (int i = 0; i < 4; ++i) out[size_t(12 + i)] = static_cast<uint8_t>(adler >> (8 * i));
    return Data(std::move(out));
}

std::optional<double> noteFrequency(std::string_view note) {
    static constexpr int kSemitonesFromA[] = {0, 2, -9, -7, -5, -4, -2};  // A B C D E F G
    if (note.size() < 2 || note.size() > 3 || note[0] < 'A' || note[0] > 'G') return std::nullopt;
    int semitones = kSemitonesFromA[note[0] - 'A'];
    if (note.size() == 3) {
        if (note[1] != '#' && note[1] != 'b') return std::nullopt;
        semitones += note[1] == '#' ? 1 : -1;
    }
    const char octave = note.back();
    if (octave < '0' || octave > '8') return std::nullopt;
    return 440.0 * std::pow(2.0, (octave - '4') + semitones / 12.0);
}

namespace {

// The voices mixed: every note a decaying sine with a 5 ms attack and release.
std::vector<int16_t> synthesizeTune(const SoundSpec& spec) {
    size_t steps = 0;
    for (const auto& voice : spec.voices) steps = std::max(steps, voice.size());
    const int64_t stepFrames = std::max<int64_t>(1, std::llround(spec.step * spec.rate));
    const int64_t frames = int64_t(steps) * stepFrames;
    std::vector<double> mix(size_t(frames), 0.0);
    const double fade = std::max(1.0, 0.005 * spec.rate);
    for (const auto& voice : spec.voices) {
        for (size_t first = 0; first < voice.size();) {
            size_t end = first + 1;
            while (end < voice.size() && voice[end] == SoundSpec::kHeldNote) ++end;
            const double f = voice[first];
            const int64_t from = int64_t(first) * stepFrames, length = int64_t(end - first) * stepFrames;
            if (f > 0) {
                for (int64_t i = 0; i < length; ++i) {
                    const double t = double(i) / spec.rate;
                    // Silent at both ends of the note.
                    const double envelope = std::min({1.0, i / fade, (length - 1 - i) / fade}) * std::exp(-2.0 * t);
                    mix[size_t(from + i)] += std::sin(2 * M_PI * f * t) * envelope;
                }
            }
            first = end;
        }
    }
    std::vector<int16_t> out(size_t(frames) * size_t(spec.channels), 0);
    const double gain = spec.volume / double(std::max<size_t>(1, spec.voices.size()));
    for (int64_t i = 0; i < frames; ++i) {
        auto sample = static_cast<int16_t>(std::lround(std::clamp(mix[size_t(i)] * gain, -1.0, 1.0) * 32767));
        for (int c = 0; c < spec.channels; ++c) out[size_t(i) * size_t(spec.channels) + size_t(c)] = sample;
    }
    return out;
}

}  // namespace

std::vector<int16_t> synthesize(const SoundSpec& spec) {
    if (!spec.voices.empty()) return synthesizeTune(spec);
    const int64_t frames = std::max<int64_t>(0, std::llround(spec.seconds * spec.rate));
    std::vector<int16_t> out(size_t(frames) * size_t(spec.channels), 0);
    if (spec.frequency <= 0) return out;
    const double fade = std::max(1.0, 0.005 * spec.rate);
    for (int64_t i = 0; i < frames; ++i) {
        double envelope = std::min({1.0, (i + 1) / fade, (frames - i) / fade});
        double v = std::sin(2 * M_PI * spec.frequency * double(i) / spec.rate) * spec.volume * envelope;
        auto sample = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        for (int c = 0; c < spec.channels; ++c) out[size_t(i) * size_t(spec.channels) + size_t(c)] = sample;
    }
    return out;
}

namespace {

void putLE(std::vector<uint8_t>& o, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putBE(std::vector<uint8_t>& o, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putTag(std::vector<uint8_t>& o, const char* tag) { o.insert(o.end(), tag, tag + 4); }

}  // namespace

Data wavFile(const std::vector<int16_t>& samples, int rate, int channels) {
    std::vector<uint8_t> o;
    const uint64_t bytes = samples.size() * 2;
    putTag(o, "RIFF");
    putLE(o, 36 + bytes, 4);
    putTag(o, "WAVE");
    putTag(o, "fmt ");
    putLE(o, 16, 4);
    putLE(o, 1, 2);  // PCM
    putLE(o, uint64_t(channels), 2);
    putLE(o, uint64_t(rate), 4);
    putLE(o, uint64_t(rate) * uint64_t(channels) * 2, 4);
    putLE(o, uint64_t(channels) * 2, 2);
    putLE(o, 16, 2);
    putTag(o, "data");
    putLE(o, bytes, 4);
    for (int16_t s : samples) putLE(o, static_cast<uint16_t>(s), 2);
    return Data(std::move(o));
}

Data cafFile(const std::vector<int16_t>& samples, int rate, int channels) {
    std::vector<uint8_t> o;
    putTag(o, "caff");
    putBE(o, 1, 2);  // version
    putBE(o, 0, 2);  // flags
    putTag(o, "desc");
    putBE(o, 32, 8);
    double r = rate;
    uint64_t rateBits;
    std::memcpy(&rateBits, &r, 8);
    putBE(o, rateBits, 8);
    putTag(o, "lpcm");
    putBE(o, 0, 4);  // big-endian signed integers
    putBE(o, uint64_t(channels) * 2, 4);
    putBE(o, 1, 4);
    putBE(o, uint64_t(channels), 4);
    putBE(o, 16, 4);
    putTag(o, "data");
    putBE(o, 4 + samples.size() * 2, 8);
    putBE(o, 0, 4);  // edit count
    for (int16_t s : samples) putBE(o, static_cast<uint16_t>(s), 2);
    return Data(std::move(o));
}
