// The real program on the demo content, headless: arriving in the yard, its
// "_SHOW" script plays the guard's dialogue (after his mumble, a sound the
// line waits for). A tap on the highlighted word
// takes it, two more end the dialogue (the second line is a radio without a
// portrait or a shown name), and "_SHOW" then finds the word's variable set
// and leads on to the storeroom.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// Where the text lays out the word "badge" (top-left points): the rendering
// is exact, and the test checks the word is there before it taps it.
constexpr int kWordX = 276, kWordY = 288;

constexpr const char* kTaps =
    "316 down 1 276 288\n317 up 1 276 288\n"
    "346 down 1 240 160\n347 up 1 240 160\n"
    "396 down 1 240 160\n397 up 1 240 160\n"
    "426 down 1 240 160\n427 up 1 240 160\n";

bool green(uint32_t c) {
    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return g > 180 && r < 160 && b < 160;
}
bool gold(uint32_t c) {
    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    return r > 200 && g > 140 && g < 220 && b < 90;
}
int count(const Png& png, int x0, int y0, int x1, int y1, bool (*test)(uint32_t)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(png.rgb(x, y));
    return n;
}

}  // namespace

TEST(HeadlessDialog, AShowScriptDialogueTakesItsWordAndLeadsOn) {
    TempDir dir;
    dir.write("taps.txt", kTaps);
    std::string out;
    ASSERT_EQ(runProgram("--headless --scene VuzirerOutside --frames 616 --dump-frames 296,416,596 --dump-dir " +
                             dir.file("dumps") + " --documents " + dir.file("docs") + " --script " +
                             dir.file("taps.txt"),
                         &out),
              0)
        << out;
    const size_t yard = out.find("scene change: VuzirerOutside\n");
    ASSERT_NE(yard, std::string::npos) << out;
    EXPECT_NE(out.find("scene change: VuzirerCrates\n", yard), std::string::npos) << "the word leads on\n" << out;

    // The guard's line revealed: his portrait on the left, his name in gold,
    // the word in green where the tap will go.
    const Png line = readPng(dir.file("dumps/frame-00296.png"));
    ASSERT_TRUE(line.ok);
    const uint32_t face = line.rgb(100, 120);
    EXPECT_GT(static_cast<int>(face >> 16), 200) << std::hex << face;
    EXPECT_GT(count(line, 20, 245, 110, 265, gold), 20) << "the speaker's name";
    EXPECT_GT(count(line, kWordX - 6, kWordY - 6, kWordX + 6, kWordY + 6, green), 10) << "the word under the tap";

    // The radio's line: no portrait slides in and no name shows.
    const Png radio = readPng(dir.file("dumps/frame-00416.png"));
    ASSERT_TRUE(radio.ok);
    EXPECT_EQ(count(radio, 20, 245, 110, 265, gold), 0);
    EXPECT_LT(static_cast<int>(radio.rgb(100, 120) >> 16), 150) << "no face";

    // The storeroom, by its dark blue wall while the light is off.
    const Png storeroom = readPng(dir.file("dumps/frame-00596.png"));
    ASSERT_TRUE(storeroom.ok);
    EXPECT_TRUE(rgbNear(storeroom.rgb(8, 8), 16, 24, 56, 8)) << std::hex << storeroom.rgb(8, 8);
}
