// The real program on the demo content, headless, started in the office
// behind the start-up picture and played by a walk: its first-visit remark
// tapped through, a drag, its door opened (a remark, tapped through) and
// taken lead to the hallway; its cash machine leads there. Each change goes
// through black; each scene shows its own picture once it is shown.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The start is a scene change: half a second to black, the load, half a
// second back. A way out chosen in the popup runs at the lift on its
// choice; the screen is wholly black from about 0.45 s to 0.48 s after it.
constexpr const char* kWalk =
    "idle 0.45\n"
    "dump start\n"
    "talk                 # the first visit's remark\n"
    "settle\n"
    "dump office\n"
    "drag 460 160 0 160 0.3\n"
    "settle\n"
    "act Door 1           # it opens, with a remark\n"
    "talk\n"
    "settle\n"
    "act Door 1           # the way out\n"
    "idle 0.47\n"
    "dump between\n"
    "phone-home           # the Hallway's message comes in: read, put away\n"
    "talk                 # with a remark\n"
    "settle\n"
    "expect-scene Hallway\n"
    "settle\n"
    "expect msgread 1\n"
    "dump hallway\n"
    "act CashMachine 1\n"
    "settle\n"
    "expect-scene CashMachine\n"
    "dump machine\n";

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
    ASSERT_EQ(runProgram("--headless --scene Room0907Day --walk " + dir.file("walk.txt") + " --dump-dir " +
                             dir.file("dumps") + " --documents " + dir.file("docs"),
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
        const char* name;
        const char* what;
        int x, y;         // a point of the scene's picture; -1: the whole frame is black
        uint32_t colour;  // its colour there
    };
    const Dump dumps[] = {
        {"start", "the start-up picture gone under black", -1, 0, 0},
        {"office", "the office, shown: its notice board", 130, 80, 0xCECB7B},
        {"between", "black between the office and the hallway", -1, 0, 0},
        {"hallway", "the hallway, zoomed out at its start: the poster's disc", 129, 147, 0xE77929},
        {"machine", "the cash machine: its code screen", 260, 70, 0x297942},
    };
    for (const Dump& d : dumps) {
        SCOPED_TRACE(d.what);
        const std::string name = std::string("dumps/") + d.name + ".png";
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
