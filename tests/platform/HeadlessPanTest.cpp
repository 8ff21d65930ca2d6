// The real program on the demo content, headless: a scripted one-finger drag
// pans the wide start scene through the whole composition, and holds at the
// scene's edge.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The horizontal shift s (0 to maxShift) for which `after` at x shows most
// often what `before` showed at x + s, sampled on every second row. The
// parallax layers move by other amounts, so the best shift, not every
// pixel, tells how far the camera went.
int bestShift(const Png& before, const Png& after, int maxShift, double* share = nullptr) {
    int best = -1;
    double bestShare = -1;
    for (int s = 0; s <= maxShift; ++s) {
        long same = 0, total = 0;
        for (int y = 0; y < after.height; y += 2)
            for (int x = 0; x + s < after.width; ++x) {
                same += after.rgb(x, y) == before.rgb(x + s, y);
                ++total;
            }
        const double part = total ? static_cast<double>(same) / static_cast<double>(total) : 0;
        if (part > bestShare) {
            bestShare = part;
            best = s;
        }
    }
    if (share) *share = bestShare;
    return best;
}

// Room0907Day is 960 points wide: the camera can go 480 points to the right.
// The start is a scene change that shows the room whole by frame 80, then
// its first-visit remark.
constexpr const char* kDrags =
    "# the first visit's remark: a tap shows the whole line, the next ends it\n"
    "150 down 1 440 40\n151 up 1 440 40\n170 down 1 440 40\n171 up 1 440 40\n"
    "# 200 points to the left, in four steps\n"
    "192 down 1 400 160\n193 move 1 350 160\n194 move 1 300 160\n195 move 1 250 160\n196 move 1 200 160\n"
    "197 up 1 200 160\n"
    "# 450 more: 280 of them until the right end\n"
    "210 down 1 460 160\n211 move 1 370 160\n212 move 1 280 160\n213 move 1 190 160\n214 move 1 100 160\n"
    "215 move 1 10 160\n216 up 1 10 160\n"
    "# and again: the camera stays\n"
    "225 down 1 460 160\n226 move 1 310 160\n227 move 1 160 160\n228 move 1 10 160\n229 up 1 10 160\n";

}  // namespace

TEST(HeadlessPan, ADragPansTheWideSceneAndHoldsAtItsEdge) {
    TempDir dir;
    dir.write("drags.txt", kDrags);
    std::string out;
    ASSERT_EQ(runProgram("--headless --scene Room0907Day --frames 240 --dump-frames 190,205,220,240 --dump-dir " +
                             dir.file("dumps") + " --documents " + dir.file("docs") + " --script " +
                             dir.file("drags.txt"),
                         &out),
              0)
        << out;
    const Png start = readPng(dir.file("dumps/frame-00190.png"));
    const Png panned = readPng(dir.file("dumps/frame-00205.png"));
    const Png atEdge = readPng(dir.file("dumps/frame-00220.png"));
    const Png held = readPng(dir.file("dumps/frame-00240.png"));
    ASSERT_TRUE(start.ok && panned.ok && atEdge.ok && held.ok) << out;

    // The office's pale yellow notice board is under (130, 80) at the start
    // (the surface is RGB 565: near, not equal) and has moved away after.
    auto board = [](uint32_t c) { return rgbNear(c, 0xCE, 0xCB, 0x7B, 10); };
    EXPECT_TRUE(board(start.rgb(130, 80))) << std::hex << start.rgb(130, 80);
    EXPECT_FALSE(board(panned.rgb(130, 80))) << std::hex << panned.rgb(130, 80);

    double share = 0;
    EXPECT_EQ(bestShift(start, panned, 300, &share), 200) << "the picture follows the finger";
    EXPECT_GT(share, 0.6);
    EXPECT_EQ(bestShift(panned, atEdge, 400, &share), 280) << "as far as the scene's right end";
    EXPECT_GT(share, 0.6);
    EXPECT_EQ(atEdge.rgba, held.rgba) << "held at the edge";
}
