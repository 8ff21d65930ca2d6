#pragma once
// Short movies made with the ffmpeg command once per test program; empty
// paths when the command (or an H.264 / MPEG-4 encoder) is missing.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"

struct MovieTestFiles {
    std::string sound;   // 480x320, 30 fps, 1 s of test pattern, 1 s of a 440 Hz sine (mono AAC)
    std::string silent;  // 320x240, 25 fps, 0.6 s of plain red, no audio track
    std::string dir;

    static const MovieTestFiles& get() {
        static MovieTestFiles files = make();
        return files;
    }

private:
    static std::string output(const std::string& command) {
        std::string text;
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
        if (!p) return text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) text.append(buf, n);
        return text;
    }

    static MovieTestFiles make() {
        static TempDir temp;
        MovieTestFiles f;
        std::string encoders = output("ffmpeg -hide_banner -encoders 2>/dev/null");
        std::string video;
        if (encoders.find(" libx264 ") != std::string::npos) {
            video = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
        } else if (encoders.find(" mpeg4 ") != std::string::npos) {
            video = "-c:v mpeg4 -q:v 3 -pix_fmt yuv420p";
        } else {
            return f;
        }
        std::string base = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        std::string sound = temp.file("sound.mp4"), silent = temp.file("silent.mp4");
        if (std::system((base + "-f lavfi -i testsrc=size=480x320:rate=30:duration=1 "
                                "-f lavfi -i sine=frequency=440:duration=1 " +
                         video + " -c:a aac -shortest -movflags +faststart " + sound)
                            .c_str()) != 0 ||
            std::system((base + "-f lavfi -i color=c=red:size=320x240:rate=25:duration=0.6 " + video + " " + silent)
                            .c_str()) != 0) {
            return f;
        }
        f.sound = sound;
        f.silent = silent;
        f.dir = temp.path();
        return f;
    }
};

#define REQUIRE_TEST_MOVIES()                                                      \
    do {                                                                           \
        if (MovieTestFiles::get().sound.empty()) GTEST_SKIP() << "no ffmpeg encoder"; \
    } while (0)
