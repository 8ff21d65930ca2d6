// The real program on the demo content, headless, started in the office
// behind the start-up picture; its first-visit remark tapped through, a
// drag, a tap on its door (which plays a remark, tapped through) and another
// tap lead to the hallway; a tap on the cash machine leads there. Each
// change goes through black; each scene shows its signature patch once it
// is shown.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kWalk =
    "# the first visit's remark: a tap shows the whole line, the next ends it\n"
    "150 down 1 440 40\n151 up 1 440 40\n170 down 1 440 40\n171 up 1 440 40\n"
    "# pan the office to its right half\n"
    "210 down 1 460 160\n211 move 1 340 160\n212 move 1 220 160\n213 move 1 100 160\n214 move 1 0 160\n"
    "215 up 1 0 160\n"
    "# open the door: it creaks, then a remark plays; a tap shows the whole line, the next ends it\n"
    "230 down 1 390 170\n231 up 1 390 170\n"
    "424 down 1 240 160\n425 up 1 240 160\n"
    "444 down 1 240 160\n445 up 1 240 160\n"
    "# go through the door\n"
    "484 down 1 390 170\n485 up 1 390 170\n"
    "# in the hallway: the cash machine\n"
    "584 down 1 360 100\n585 up 1 360 100\n";

bool near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -8 || d > 8) return false;
    }
    return true;
}

}  // namespace

TEST(HeadlessSceneChange, FromTheOfficeThroughTwoScenes) {
    TempDir dir;
    dir.write("walk.txt", kWalk);
    std::string out;
    ASSERT_EQ(runProgram("--headless --frames 704 --scene Room0907Day --dump-frames 28,62,200,516,564,684 --dump-dir " + dir.file("dumps") +
                             " --documents " + dir.file("docs") + " --script " + dir.file("walk.txt"),
                         &out),
              0)
        << out;

    // The loads, in order.
    size_t at = 0;
    for (const char* scene : {"Room0907Day", "Hallway", "CashMachine"}) {
        const size_t found = out.find(std::string("scene change: ") + scene + "\n", at);
        ASSERT_NE(found, std::string::npos) << scene << " after offset " << at << "\n" << out;
        at = found + 1;
    }
    EXPECT_EQ(out.find("scene change: ", at), std::string::npos) << "no other load:\n" << out;

    struct Dump {
        int frame;
        const char* what;
        int x, y;         // a point of the signature patch; -1: the whole frame is black
        uint32_t colour;  // the patch's colour
    };
    const Dump dumps[] = {
        {28, "the start-up picture gone under black", -1, 0, 0},
        {62, "the office, shown", 8, 8, 0xFF4000},
        {200, "the office", 8, 8, 0xFF4000},
        {516, "black between the office and the hallway", -1, 0, 0},
        {564, "the hallway, its camera on the door back", 8, 312, 0xC800FF},
        {684, "the cash machine", 8, 8, 0x00C8FF},
    };
    for (const Dump& d : dumps) {
        SCOPED_TRACE(d.what);
        const std::string name = "dumps/" + dumpedFrameName(d.frame);
        const Png png = readPng(dir.file(name));
        ASSERT_TRUE(png.ok) << name;
        if (d.x < 0) {
            for (int y = 4; y < 320; y += 39)
                for (int x = 4; x < 480; x += 47) ASSERT_EQ(png.rgb(x, y), 0u) << x << ", " << y;
        } else {
            EXPECT_TRUE(near(png.rgb(d.x, d.y), d.colour)) << std::hex << png.rgb(d.x, d.y);
        }
    }
}
