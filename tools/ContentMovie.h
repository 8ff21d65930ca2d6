#pragma once
// Placeholder movies made by the content compiler: painted frames with the
// frame number on them, as digits and as a bar two pixels longer per frame,
// and a quiet hum, encoded to H.264 and AAC in an mp4 by the ffmpeg command.

#include <optional>
#include <string>

#include "platform/Data.h"
#include "tools/ContentAssets.h"

struct MovieSpec {
    unsigned width = 480, height = 320;
    int fps = 15;
    double seconds = 12;
    Rgba8 background{30, 30, 60, 255};
    double tone = 110;  // the hum; 0: a silent sound track
};

namespace ContentMovie {
// The frame counter's bar: where it starts, how thick it is, its colour and
// how far it grows per frame (readers of a picture count its pixels).
constexpr int kBarX = 20, kBarY = 200, kBarHeight = 16, kBarStep = 2;
constexpr Rgba8 kBarColor{40, 200, 60, 255};

// Frame `index` of the movie.
Pixmap frame(const MovieSpec& spec, int index);
// The mp4 file; nothing with `error` set when ffmpeg is missing or fails.
// Equal specs give equal bytes.
std::optional<Data> encode(const MovieSpec& spec, std::string* error);
}  // namespace ContentMovie
