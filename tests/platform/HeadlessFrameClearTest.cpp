// The real program, headless, on a scene narrower than the screen when
// zoomed out (800 x 600 at 0.55 is 440 points of the 480): what no layer
// covers must be cleared every frame, or the full-screen rain drawn over it
// piles up into streaks there and a frame depends on every frame before it.
// (The rain itself is drawn over the whole screen, band included.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// One green layer and the rain layer of the demo's yard.
constexpr const char* kNarrowScene = R"({
  "size": [800, 600],
  "textures": {
    "rainNear": {"format": 1, "paint": {"size": [64, 64], "fill": [0, 0, 0, 0], "ops": [
      {"rect": [5, 0, 1, 12], "color": [200, 210, 230, 150]}, {"rect": [30, 20, 1, 14], "color": [200, 210, 230, 150]},
      {"rect": [50, 40, 1, 10], "color": [200, 210, 230, 150]}]}},
    "rainFar": {"format": 1, "paint": {"size": [32, 32], "fill": [0, 0, 0, 0], "ops": [
      {"rect": [8, 2, 1, 6], "color": [180, 190, 210, 100]}, {"rect": [24, 18, 1, 6], "color": [180, 190, 210, 100]}]}}
  },
  "layers": [
    {"name": "Ground", "picture": {"paint": {"size": [800, 600], "ops": [{"rect": [0, 0, 800, 600], "color": [0, 128, 64]}]}}},
    {"name": "FullScreenRain",
     "frames": [{"split1": {"texture": "rainNear", "indices": [0, 1, 2, 2, 1, 3], "vertices": [
                   {"x": 0, "y": 0, "u": 0, "v": 320}, {"x": 480, "y": 0, "u": 480, "v": 320},
                   {"x": 0, "y": 320, "u": 0, "v": 0}, {"x": 480, "y": 320, "u": 480, "v": 0}]},
                 "split2": {"texture": "rainFar", "indices": [0, 1, 2, 2, 1, 3], "vertices": [
                   {"x": 0, "y": 0, "u": 0, "v": 320}, {"x": 480, "y": 0, "u": 480, "v": 320},
                   {"x": 0, "y": 320, "u": 0, "v": 0}, {"x": 480, "y": 320, "u": 480, "v": 0}]}}]}
  ]
})";

// The ground's green on the RGB 565 surface, possibly under a drop.
bool ground(uint32_t c) {
    const uint32_t r = c >> 16, g = (c >> 8) & 0xFF;
    return r < 0x80 && g >= 0x78;
}

}  // namespace

TEST(HeadlessFrameClear, TheBandBesideANarrowZoomedOutSceneIsTheClearColour) {
    TempDir dir;
    dir.write("description/scenes/NarrowRain.json", kNarrowScene);
    std::string out;
    const std::string tool = std::string(ADVENTURE_BINARY_DIR) + "/tools/bundletool";
    ASSERT_EQ(std::system((tool + " compile " + dir.file("description") + " " + dir.file("narrow") + " > " +
                           dir.file("compile.log") + " 2>&1")
                              .c_str()),
              0)
        << dir.read("compile.log");
    // The demo bundle with the narrow scene added.
    const std::string bundle = dir.file("bundle");
    std::filesystem::copy(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle", bundle,
                          std::filesystem::copy_options::recursive);
    for (const char* file : {"NarrowRain.dat", "NarrowRain-French.dat"})
        std::filesystem::copy_file(dir.file("narrow/") + file, bundle + "/" + file);

    ASSERT_EQ(runProgram("--headless --bundle " + bundle + " --documents " + dir.file("docs") +
                             " --scene NarrowRain --frames 550 --dump-frames 350,550 --dump-dir " + dir.file("dumps"),
                         &out),
              0)
        << out;
    for (int frame : {350, 550}) {
        SCOPED_TRACE(frame);
        const Png png = readPng(dir.file("dumps/" + dumpedFrameName(frame)));
        ASSERT_TRUE(png.ok) << out;
        ASSERT_EQ(png.width, 480);
        // A column is the scene's when its middle shows the ground. Every
        // other column is the clear colour, black, but where this frame's
        // rain has a drop: the drops cover about 2% of the screen, and one
        // drop over black (a near over a far at the most) stays below red
        // 150. Rain piled up over earlier frames covers the band in grey.
        int sceneColumns = 0, bandColumns = 0;
        long bandPixels = 0, drops = 0, tooBright = 0;
        for (int x = 0; x < png.width; ++x) {
            if (ground(png.rgb(x, png.height / 2))) {
                ++sceneColumns;
                continue;
            }
            ++bandColumns;
            for (int y = 0; y < png.height; ++y, ++bandPixels) {
                const uint32_t c = png.rgb(x, y);
                if (c == 0) continue;
                ++drops;
                if ((c >> 16) >= 150 && ++tooBright <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << c;
            }
        }
        EXPECT_LE(drops * 100, bandPixels * 3) << drops << " of " << bandPixels << " band pixels are not cleared";
        EXPECT_EQ(tooBright, 0);
        // Else the scene would cover the screen and the check would prove nothing.
        EXPECT_GE(sceneColumns, 430);
        EXPECT_GE(bandColumns, 30);
    }
}
