// The real program on the demo content, headless: in the yard (zoomable,
// zoomed out at the start) a scripted two-finger spread zooms in, a
// one-finger drag then pans, and a pinch zooms back out. The fingers of a
// pinch move in the same frames, so they must reach the game as one event.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/MainMenuScript.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// A continued game in the yard whose arrival scripts have all run: no
// dialogue holds the scene when the fingers come.
const std::string kSaved = savedGamePlist({.scene = "VuzirerOutside",
                                           .previousScene = "Hallway",
                                           .variables = {{"VuzirerOutsideVisited", "1"},
                                                         {"yardremarked", "1"},
                                                         {"yardvisited", "1"},
                                                         {"guardwarned", "1"}}});

// Two fingers moving apart (or together) by 10 points each, every frame.
std::string twoFingers(int frame, int from1, int from2, int step, int steps) {
    std::string s;
    auto line = [&](int f, const char* what, int finger, int x) {
        s += std::to_string(f) + " " + what + " " + std::to_string(finger) + " " + std::to_string(x) + " 160\n";
    };
    line(frame, "down", 1, from1);
    line(frame, "down", 2, from2);
    for (int i = 1; i <= steps; ++i) {
        line(frame + i, "move", 1, from1 - i * step);
        line(frame + i, "move", 2, from2 + i * step);
    }
    line(frame + steps + 1, "up", 1, from1 - steps * step);
    line(frame + steps + 1, "up", 2, from2 + steps * step);
    return s;
}

const std::string kPlay =
    "# spread: each finger travels 50 points outwards\n" +
    twoFingers(200, 200, 280, 10, 5) +
    "# one finger 100 points to the left\n"
    "270 down 1 300 200\n271 move 1 275 200\n272 move 1 250 200\n273 move 1 225 200\n274 move 1 200 200\n"
    "275 up 1 200 200\n"
    "# pinch: 50 points inwards\n" +
    twoFingers(300, 140, 340, -10, 5);

// The fence is a 10-point grey band across the yard: its height on the
// screen is the camera's scale times 10 (5.5 zoomed out, 10 zoomed in).
// Rain streaks cross it, so take the median over columns of the longest
// run of fence grey.
int fenceHeight(const Png& png) {
    std::vector<int> runs;
    for (int x = 60; x < 240; x += 3) {
        int longest = 0, run = 0;
        for (int y = 0; y < png.height; ++y) {
            run = rgbNear(png.rgb(x, y), 120, 120, 130, 14) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        runs.push_back(longest);
    }
    std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

// The left edge of the shed's brown wall: the first column in which most
// of the rows just under its roof are brown. -1 when none is.
int shedLeft(const Png& png) {
    for (int x = 0; x < png.width; ++x) {
        int brown = 0;
        for (int y = 200; y < 240; ++y) brown += rgbNear(png.rgb(x, y), 90, 70, 50, 14);
        if (brown > 30) return x;
    }
    return -1;
}

}  // namespace

TEST(HeadlessPinch, ASpreadZoomsTheYardInAPanMovesItAndAPinchZoomsOut) {
    TempDir dir;
    dir.write("docs/gameState0", kSaved);
    // Continue from the main menu; the fingers come as timed from its choice.
    const MainMenuScript continued = main_menu_script::continueWithoutSettings();
    const int d = continued.actionFrame - kScriptChoiceFrame;
    dir.write("play.txt", continued.then(kPlay));
    auto at = [d](int frame) { return std::to_string(frame + d); };
    std::string out;
    ASSERT_EQ(runProgram("--headless --frames " + at(380) + " --dump-frames " + at(199) + "," + at(265) + "," + at(290) +
                             "," + at(380) + " --dump-dir " + dir.file("dumps") + " --documents " + dir.file("docs") +
                             " --script " + dir.file("play.txt"),
                         &out),
              0)
        << out;
    ASSERT_NE(out.find("scene change: VuzirerOutside"), std::string::npos) << out;
    const Png before = readPng(dir.file("dumps/" + dumpedFrameName(199 + d)));
    const Png zoomed = readPng(dir.file("dumps/" + dumpedFrameName(265 + d)));
    const Png panned = readPng(dir.file("dumps/" + dumpedFrameName(290 + d)));
    const Png after = readPng(dir.file("dumps/" + dumpedFrameName(380 + d)));
    ASSERT_TRUE(before.ok && zoomed.ok && panned.ok && after.ok) << out;

    const int out1 = fenceHeight(before), in = fenceHeight(zoomed), in2 = fenceHeight(panned), out2 = fenceHeight(after);
    EXPECT_GE(out1, 4);
    EXPECT_LE(out1, 7) << "zoomed out at the start";
    EXPECT_GE(in, 9) << "the spread zoomed in";
    EXPECT_LE(in, 12);
    EXPECT_EQ(in2, in) << "a pan keeps the scale";
    EXPECT_GE(out2, 4);
    EXPECT_LE(out2, 7) << "the pinch zoomed out";

    // Zoomed in, the scene is wider than the screen: the shed follows the finger.
    const int shedZoomed = shedLeft(zoomed), shedPanned = shedLeft(panned);
    ASSERT_GT(shedZoomed, 100);
    EXPECT_NEAR(shedZoomed - shedPanned, 100, 2) << "a one-finger drag of 100 points";
}
