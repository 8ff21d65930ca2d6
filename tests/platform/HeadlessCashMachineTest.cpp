// The real program on the demo content, headless, from the hallway to the
// cash machine and back, played by a walkthrough: a wrong code and the
// machine's own reset, the right code, the withdrawal, and a dump of each
// screen by its own colour.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The colour at a point, each channel within 12 of `expected` (0xRRGGBB; the surface is 565).
::testing::AssertionResult near(const Png& png, int x, int y, uint32_t expected) {
    const uint32_t got = png.rgb(x, y);
    for (int shift : {0, 8, 16}) {
        const int a = (got >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
        if (std::abs(a - b) > 12)
            return ::testing::AssertionFailure() << "at " << x << "," << y << " 0x" << std::hex << got
                                                 << ", not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

constexpr const char* kWalk =
    "phone-home           # the Hallway's message came in: read, put away\n"
    "talk                 # with a remark\n"
    "settle\n"
    "expect msgread 1\n"
    "act CashMachine\n"
    "settle\n"
    "expect-scene CashMachine\n"
    "expect cashmachinestate code0\n"
    "dump code0\n"
    "touch-zone _touch_keypad1\n"
    "touch-zone _touch_keypad1\n"
    "touch-zone _touch_keypad1\n"
    "settle\n"
    "expect cashmachinestate code3\n"
    "dump code3\n"
    "touch-zone _touch_keypad1\n"
    "touch-zone _touch_enter\n"
    // The enter key's press, then the wrong-code screen blinks for a second.
    "idle 0.5\n"
    "expect cashmachinestate codewrong\n"
    "expect cashmachinecodewronganim 1\n"
    "dump codewrong\n"
    "settle\n"
    "expect cashmachinestate code0\n"
    "expect cashmachinecodewronganim 0\n"
    "touch-zone _touch_keypad3\n"
    "touch-zone _touch_keypad1\n"
    "touch-zone _touch_keypad4\n"
    "touch-zone _touch_keypad2\n"
    "touch-zone _touch_enter\n"
    "idle 0.5\n"
    "expect cashmachinestate amount\n"
    "dump amount\n"
    "settle\n"
    "expect cashmachinestate amount\n"
    "expect ItemDollars50 0\n"
    "touch-zone _touch_withdraw\n"
    "settle\n"
    "expect ItemDollars50 1\n"
    "expect cashmachinestate code0\n"
    // Once withdrawn, the right code again gives nothing more.
    "touch-zone _touch_keypad3\n"
    "touch-zone _touch_keypad1\n"
    "touch-zone _touch_keypad4\n"
    "touch-zone _touch_keypad2\n"
    "touch-zone _touch_enter\n"
    "settle\n"
    "touch-zone _touch_withdraw\n"
    "settle\n"
    "expect ItemDollars50 1\n"
    "act Back\n"
    "settle\n"
    "expect-scene Hallway\n";

TEST(HeadlessCashMachine, AWrongCodeResetsAndTheRightOneWithdraws) {
    TempDir dir;
    dir.write("walk.txt", kWalk);
    std::string out;
    ASSERT_EQ(runProgram("--headless --scene Hallway --walk " + dir.file("walk.txt") + " --documents " +
                             dir.file("docs") + " --dump-dir " + dir.file("dumps"),
                         &out),
              0)
        << out;
    EXPECT_EQ(out.find("was cut"), std::string::npos) << "no runaway script chain:\n" << out;

    const struct {
        const char* dump;
        uint32_t screen;  // the screen's own colour
        bool dotThree;    // the third digit's dot lit
    } screens[] = {
        {"code0", 0x287846, false},
        {"code3", 0x287846, true},
        {"codewrong", 0xAA2828, false},
        {"amount", 0x2846AA, false},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.dump);
        const Png png = readPng(dir.file(std::string("dumps/") + s.dump + ".png"));
        ASSERT_TRUE(png.ok);
        EXPECT_TRUE(near(png, 8, 8, 0x464B55)) << "the machine's casing";
        EXPECT_TRUE(near(png, 162, 42, s.screen));
        EXPECT_EQ(near(png, 286, 92, 0xDCFFDC), s.dotThree);
    }
}

}  // namespace
