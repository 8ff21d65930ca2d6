#pragma once
// The real program run as a child process (headless, by the tests), and the
// PNG frame dumps it writes read back.

#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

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

// A pixel's red, green and blue summed.
inline int brightness(uint32_t rgb) { return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)); }

// Each of a pixel's red, green and blue within `tolerance` of (r, g, b).
inline bool rgbNear(uint32_t c, int r, int g, int b, int tolerance) {
    return std::abs(static_cast<int>((c >> 16) & 0xFF) - r) <= tolerance &&
           std::abs(static_cast<int>((c >> 8) & 0xFF) - g) <= tolerance &&
           std::abs(static_cast<int>(c & 0xFF) - b) <= tolerance;
}

// Most of the 12 x 12 points round (x, y) within `tolerance` of the colour,
// so that a raindrop or a line of text over the spot does not count against it.
inline bool mostlyShows(const Png& png, int x, int y, uint32_t colour, int tolerance = 8) {
    int matching = 0;
    for (int yy = y - 6; yy < y + 6; ++yy)
        for (int xx = x - 6; xx < x + 6; ++xx)
            matching += rgbNear(png.rgb(xx, yy), int(colour >> 16), int((colour >> 8) & 0xFF), int(colour & 0xFF), tolerance);
    return matching >= 72;
}

// The main menu's street at rest, by the red body of the car parked below the options
// (its screen row at x 200).
constexpr int kStreetCarY = 292;
inline bool showsStreetAtRest(const Png& png) { return mostlyShows(png, 200, kStreetCarY, 0x7B1C21, 12); }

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

// The demo bundle copied into `dir` without its new-game movie, for runs that
// start a game and need no movie time (made once per folder).
inline std::string bundleWithoutMovie(TempDir& dir) {
    const std::string bundle = dir.file("bundle");
    if (!std::filesystem::exists(bundle)) {
        std::filesystem::copy(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle", bundle,
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove(bundle + "/MoviePreviously.mp4");
    }
    return bundle;
}

// A headless walk of the program over that bundle, with Documents in
// `dir`/docs and its dumps in `dir`/dumps, and further options of the
// program's own; the exit status.
inline int walkWithoutMovie(TempDir& dir, const std::string& text, std::string* out,
                            const std::string& options = {}) {
    dir.write("walk.txt", text);
    return runProgram("--headless --walk " + dir.file("walk.txt") + " --bundle " + bundleWithoutMovie(dir) +
                          " --documents " + dir.file("docs") + " --dump-dir " + dir.file("dumps") + options,
                      out);
}

// A game in progress as the game saves it ("gameState0" in Documents), written
// by a test as an XML property list so that a run starts from Continue.
struct SavedGame {
    std::string scene, previousScene;
    std::vector<std::pair<std::string, std::string>> variables{};
    // The items in the order they were taken; none: the key is left out.
    std::optional<std::vector<std::string>> inventoryItemOrder{};
    int playTime = 600;
};

inline std::string savedGamePlist(const SavedGame& game) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    s += "<key>scene</key><string>" + game.scene + "</string>\n";
    s += "<key>previousScene</key><string>" + game.previousScene + "</string>\n";
    s += "<key>variables</key><dict>\n";
    for (const auto& [name, value] : game.variables)
        s += "  <key>" + name + "</key><string>" + value + "</string>\n";
    s += "</dict>\n";
    if (game.inventoryItemOrder) {
        s += "<key>inventoryItemOrder</key><array>";
        for (const std::string& item : *game.inventoryItemOrder) s += "<string>" + item + "</string>";
        s += "</array>\n";
    }
    s += "<key>playTime</key><real>" + std::to_string(game.playTime) + "</real>\n</dict></plist>\n";
    return s;
}
