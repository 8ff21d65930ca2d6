#pragma once
// The real program run as a child process (headless, by the tests), and the
// PNG frame dumps it writes read back.

#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool ok = false;
    // Red, green and blue of the pixel at (x, y), rows top-down.
    uint32_t rgb(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

inline Png readPng(const std::string& path) {
    Png png;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    image.format = PNG_FORMAT_RGBA;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    png.rgba.resize(PNG_IMAGE_SIZE(image));
    png.ok = png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return png;
}

// The name the headless backend gives frame `frame`'s dump in its dump folder.
inline std::string dumpedFrameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    return name;
}

// `args` go to the program built in this tree; `environment` is a prefix of
// VAR=value words for the shell. The exit status, -1 when it did not exit.
inline int runProgram(const std::string& args, std::string* output = nullptr, const std::string& environment = {}) {
    const std::string command =
        environment + " " + std::string(ADVENTURE_BINARY_DIR) + "/app/adventure " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
