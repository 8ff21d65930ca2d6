#pragma once
// Sound files made at test time with the ffmpeg command-line tool, and the
// level of what a loopback device renders.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sound_fixtures {

// `seconds` of a constant level (-1 to 1) in 16-bit PCM; the extension picks
// the container ("wav", "caf").
inline bool makeLevel(const std::string& path, double level, double seconds, int channels = 1,
                      int rate = 44100) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'aevalsrc=" +
                          std::to_string(level) + ":s=" + std::to_string(rate) + ":d=" + std::to_string(seconds) +
                          "' -ac " + std::to_string(channels) + " -c:a pcm_s16le '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// The median magnitude of the left channel over the last `tail` interleaved
// stereo frames (the mixer ramps a gain change across the frames before).
inline double level(const std::vector<int16_t>& stereo, size_t tail = 64) {
    std::vector<int> left;
    const size_t frames = stereo.size() / 2;
    for (size_t f = frames > tail ? frames - tail : 0; f < frames; ++f) left.push_back(std::abs(stereo[2 * f]));
    if (left.empty()) return 0;
    std::nth_element(left.begin(), left.begin() + static_cast<ptrdiff_t>(left.size() / 2), left.end());
    return left[left.size() / 2];
}

// Nothing but the mixer's dither (a step or two of noise).
inline bool silent(const std::vector<int16_t>& stereo) {
    return std::all_of(stereo.begin(), stereo.end(), [](int16_t s) { return std::abs(s) <= 2; });
}

}  // namespace sound_fixtures
