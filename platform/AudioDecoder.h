#pragma once
// Decodes a whole sound file (CAF with 16-bit PCM of either byte order, IMA4 or
// ALAC; WAV; MP3) into 16-bit signed interleaved PCM at the file's own rate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DecodedAudio {
    std::vector<int16_t> samples;  // interleaved, channels per frame
    int64_t frames = 0;
    int channels = 0;    // 1 or 2
    int sampleRate = 0;  // the file's rate, whole frames per second

    size_t byteSize() const { return samples.size() * sizeof(int16_t); }
    float duration() const { return sampleRate > 0 ? static_cast<float>(frames) / sampleRate : 0.0f; }
};

class AudioDecoder {
public:
    // Nothing when the file cannot be decoded; each failure writes its own line
    // to standard output. Running out of memory gives nothing without a line.
    static std::optional<DecodedAudio> decodeFile(const std::string& path);
};
