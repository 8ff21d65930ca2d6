#pragma once
// A 480 x 320 H.264 test clip at 30 frames per second, made with the ffmpeg
// command in a temporary folder that goes away with it; an empty path when
// the command (or its H.264 encoder) is missing.

#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchClip {
    static constexpr double kFps = 30;
    static constexpr int kSeconds = 10;

    std::filesystem::path dir;
    std::string path;

    explicit BenchClip(bool withSound) {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-clip-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        const std::string out = (dir / "clip.mp4").string();
        const std::string seconds = std::to_string(kSeconds);
        // A moving test pattern, coded as the game's movies are.
        std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=480x320:rate=30:duration=" +
            seconds;
        if (withSound) command += " -f lavfi -i sine=frequency=440:duration=" + seconds;
        command += " -c:v libx264 -profile:v baseline -pix_fmt yuv420p -b:v 1M";
        if (withSound) command += " -c:a aac -shortest";
        command += " " + out;
        if (std::system(command.c_str()) == 0) path = out;
    }
    ~BenchClip() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    BenchClip(const BenchClip&) = delete;
    BenchClip& operator=(const BenchClip&) = delete;
};
