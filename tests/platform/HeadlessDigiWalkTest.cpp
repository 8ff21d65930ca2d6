// The real program from the hallway: the fingerprint scanner held until it
// records a valid print, then the pad, whose grant returns to the hallway and
// opens its security door onto the yard; and the pad's fingerprint showing
// the hold's progress on screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

bool near(uint32_t a, uint32_t b, int slack = 8) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -slack || d > slack) return false;
    }
    return true;
}

// Most of the 12 x 12 points round (x, y) show the colour.
bool shows(const Png& png, int x, int y, uint32_t colour) {
    int matching = 0;
    for (int yy = y - 6; yy < y + 6; ++yy)
        for (int xx = x - 6; xx < x + 6; ++xx) matching += near(png.rgb(xx, yy), colour);
    return matching >= 72;
}

// Screen points of the two scenes (480 x 320 at scale 1).
constexpr uint32_t kPadWall = 0x38302E;  // the pad's own wall round its frame
constexpr uint32_t kLightOn = 0x46FF6E, kLightOff = 0x461818;
constexpr uint32_t kScreenValid = 0x3C8CFF, kScreenGranted = 0x3CE65A, kScreenRefused = 0xE62828;
constexpr uint32_t kPadGlass = 0x181414, kPadRidge = 0xFFE68C;
constexpr uint32_t kPadHalf = 0x8B7D50;  // glass and ridge mixed half and half

}  // namespace

TEST(HeadlessDigiWalk, TheScannerRecordsAPrintThatThePadGrantsBackToTheHallway) {
    TempDir dir;
    dir.write("walk.txt",
              "phone-home           # the Hallway's message came in: read, put away\n"
              "talk                 # with a remark\n"
              "settle\n"
              "expect msgread 1\n"
              "act DigiScanner\n"
              "settle\n"
              "expect-scene DigiScan\n"
              "dump scan\n"
              "touch-zone _SCAN 10.5\n"
              "settle\n"
              "expect digiscanfingerprintvalid 1\n"
              "expect digiscanlight 4\n"
              "dump scanned\n"
              "act Back\n"
              "settle\n"
              "expect-scene Hallway\n"
              "act DigiPad\n"
              "settle\n"
              "expect-scene DigiPad\n"
              "dump pad\n"
              "press 240 170\n"
              "idle 1\n"
              "dump padhalf\n"
              "idle 1.5\n"
              "dump granted\n"
              "lift\n"
              "settle\n"
              "expect digipadaccessgranted 1\n"
              "expect digipadaccess 0\n"
              "expect-scene Hallway\n"
              "act SecureDoor             # open now: its one action leads through\n"
              "idle 3                     # the yard greets with a dialogue\n"
              "expect-scene VuzirerOutside\n");
    std::string out;
    ASSERT_EQ(runProgram("--headless --scene Hallway --walk " + dir.file("walk.txt") + " --documents " +
                             dir.file("docs") + " --dump-dir " + dir.file("dumps"),
                         &out),
              0)
        << out;

    const Png scan = readPng(dir.file("dumps/scan.png")), scanned = readPng(dir.file("dumps/scanned.png"));
    const Png pad = readPng(dir.file("dumps/pad.png")), granted = readPng(dir.file("dumps/granted.png"));
    const Png padHalf = readPng(dir.file("dumps/padhalf.png"));
    ASSERT_TRUE(scan.ok && scanned.ok && pad.ok && granted.ok && padHalf.ok) << out;
    // The four lights, off before the scan and on after it; the screen says valid.
    for (int x : {187, 223, 259, 295}) {
        EXPECT_TRUE(near(scan.rgb(x, 70), kLightOff)) << x << ": " << std::hex << scan.rgb(x, 70);
        EXPECT_TRUE(near(scanned.rgb(x, 70), kLightOn)) << x << ": " << std::hex << scanned.rgb(x, 70);
    }
    EXPECT_TRUE(shows(scanned, 240, 35, kScreenValid));
    EXPECT_TRUE(shows(granted, 240, 65, kScreenGranted));
    // The pad's print: none before the hold, half lit a second into it, whole at the grant.
    EXPECT_TRUE(near(pad.rgb(240, 170), kPadGlass)) << std::hex << pad.rgb(240, 170);
    EXPECT_TRUE(near(padHalf.rgb(240, 170), kPadHalf, 10)) << std::hex << padHalf.rgb(240, 170);
    EXPECT_TRUE(near(granted.rgb(240, 170), kPadRidge)) << std::hex << granted.rgb(240, 170);
}

// A finger held on the pad without a recorded print: no print before, half
// of it one second into the hold, all of it and the refusal at two seconds,
// nothing again once the refusal is over.
TEST(HeadlessDigiWalk, ThePadShowsTheHoldAsTheFingerprintsOpacity) {
    TempDir dir;
    dir.write("script.txt", "100 down 0 240 170\n300 up 0 240 170\n");
    std::string out;
    ASSERT_EQ(runProgram("--headless --scene DigiPad --frames 400 --script " + dir.file("script.txt") +
                             " --dump-frames 100,160,221,400 --documents " + dir.file("docs") + " --dump-dir " +
                             dir.file("dumps"),
                         &out),
              0)
        << out;
    const Png before = readPng(dir.file("dumps/" + dumpedFrameName(100)));
    const Png half = readPng(dir.file("dumps/" + dumpedFrameName(160)));
    const Png full = readPng(dir.file("dumps/" + dumpedFrameName(221)));
    const Png after = readPng(dir.file("dumps/" + dumpedFrameName(400)));
    ASSERT_TRUE(before.ok && half.ok && full.ok && after.ok) << out;
    // The print's centre ridge.
    EXPECT_TRUE(near(before.rgb(240, 170), kPadGlass)) << std::hex << before.rgb(240, 170);
    EXPECT_TRUE(near(half.rgb(240, 170), kPadHalf, 10)) << std::hex << half.rgb(240, 170);
    EXPECT_TRUE(near(full.rgb(240, 170), kPadRidge)) << std::hex << full.rgb(240, 170);
    EXPECT_TRUE(near(after.rgb(240, 170), kPadGlass)) << std::hex << after.rgb(240, 170);
    EXPECT_TRUE(shows(full, 240, 65, kScreenRefused));
    EXPECT_FALSE(shows(after, 240, 65, kScreenRefused));
    EXPECT_TRUE(shows(before, 8, 8, kPadWall));
}
