// The real program on the demo content, headless: a game saved in the
// hallway with the six screws out and the gloves held is continued from the
// main menu; the gloves go on the machine, the machine is opened and its
// cover taken off, and with the device held upright the ten wires hang
// straight down from their fixings; the five correct pairs, each pair's
// ends brought together by two fingers, repair it. Back in the repaired
// machine the wires show welded in their pairs. (Without the gloves the
// first touch ends the game: see the game-over walks.)

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using demo_walks::kCorrectPairs;
constexpr const auto& kHooks = demo_walks::kWireHooks;

using Variables = std::vector<std::pair<std::string, std::string>>;

std::string saved(bool gloves, const Variables& more) {
    SavedGame game{.scene = "Hallway",
                   .previousScene = "Room0907Day",
                   .variables = {{"ItemGloves", gloves ? "1" : "0"}, {"hallwayvisited", "1"}, {"msgsent", "1"}},
                   .inventoryItemOrder = std::vector<std::string>{}};
    game.variables.insert(game.variables.end(), more.begin(), more.end());
    if (gloves) game.inventoryItemOrder->push_back("Gloves");
    for (int n = 1; n <= 6; ++n) game.variables.emplace_back("slotmachinescrew" + std::to_string(n) + "removed", "1");
    return savedGamePlist(game);
}

int walk(TempDir& dir, const std::string& text, bool gloves, std::string* out, const Variables& more = {}) {
    dir.write("docs/gameState0", saved(gloves, more));
    dir.write("walk.txt", text);
    dir.write("accel.txt", deviceUpright());
    return runProgram("--headless --walk " + dir.file("walk.txt") + " --script " + dir.file("accel.txt") +
                          " --documents " + dir.file("docs") + " --dump-dir " + dir.file("dumps"),
                      out);
}

// From the main menu into the machine with its cover off.
std::string intoTheMachine(bool gloves) {
    std::string s = "skip-intro\n"
                    "menu-option MainMenuContinue\n"
                    "settle\n"
                    "expect-scene Hallway\n";
    if (gloves)
        s += "open-inventory\n"
             "use-item Gloves SlotMachine\n"
             "talk\n"
             "settle\n"
             "expect slotmachineusinggloves 1\n";
    s += "act SlotMachine 2\n"
         "settle\n"
         "expect-scene SlotMachine\n"
         "act Cover\n"
         "settle\n"
         "expect slotmachinecoverremoved 1\n"
         "idle 2\n";
    return s;
}

// The welded knot's dark red, unlike the frame's and the insulation's reds.
bool knot(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 0x8a && r < 0x9e && g < 0x2a && b < 0x26;
}

// The bare wire's orange, in a 16-bit atlas.
bool bareWire(uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 190 && g > 130 && g < 190 && b < 110;
}

TEST(HeadlessWireWalk, WithTheGlovesOnTheCoverComesOffAndTheTenWiresHangDown) {
    TempDir dir;
    const std::string text = intoTheMachine(true) + "dump wires\n" + "expect slotmachinerepaired 0\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, true, &out), 0) << out;
    const Png png = readPng(dir.file("dumps/wires.png"));
    ASSERT_TRUE(png.ok);
    for (const auto& h : kHooks) {
        SCOPED_TRACE(std::to_string(h[0]) + ", " + std::to_string(h[1]));
        // Along the wire below its fixing, and nothing of it beside.
        for (int dy : {15, 30, 45}) EXPECT_TRUE(bareWire(png.rgb(h[0], h[1] + dy))) << std::hex << png.rgb(h[0], h[1] + dy);
        EXPECT_FALSE(bareWire(png.rgb(h[0] + 12, h[1] + 30))) << std::hex << png.rgb(h[0] + 12, h[1] + 30);
    }
}

struct Point {
    float x, y;
};

Point middle(const int (&pair)[2]) {
    const auto& a = kHooks[pair[0]];
    const auto& b = kHooks[pair[1]];
    return {(a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f};
}

TEST(HeadlessWireWalk, FiveCorrectWeldsRepairTheMachine) {
    TempDir dir;
    std::string text = intoTheMachine(true) + "dump unwelded\n";
    text += slotMachineWelds();
    // The success holds the scene a second before its line: the five knots are shown.
    text += "idle 0.2\n"
            "dump knots\n"
            "expect slotmachinerepaired 0\n"
            "talk\n"
            "settle\n"
            "expect slotmachinerepaired 1\n"
            "expect-scene SlotMachineFace\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, true, &out), 0) << out;
    const Png before = readPng(dir.file("dumps/unwelded.png"));
    const Png after = readPng(dir.file("dumps/knots.png"));
    ASSERT_TRUE(before.ok && after.ok);
    for (const auto& pair : kCorrectPairs) {
        const Point m = middle(pair);
        const int x = static_cast<int>(m.x), y = static_cast<int>(m.y);
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_TRUE(knot(after.rgb(x, y))) << std::hex << after.rgb(x, y);
        EXPECT_FALSE(knot(before.rgb(x, y))) << std::hex << before.rgb(x, y);
        // A knot, not a patch: nothing of it a little above or below.
        for (int dy : {-12, 12}) EXPECT_FALSE(knot(after.rgb(x, y + dy))) << std::hex << after.rgb(x, y + dy);
    }
}

// The welds themselves are not saved: back in a repaired machine, its cover
// off, the wires show in the pairs that repaired it, none hanging.
TEST(HeadlessWireWalk, BackInTheRepairedMachineTheWiresShowWelded) {
    TempDir dir;
    const std::string text = "skip-intro\n"
                             "menu-option MainMenuContinue\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "act SlotMachine 2\n"
                             "settle\n"
                             "expect-scene SlotMachine\n"
                             "idle 2\n"
                             "dump repaired\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, true, &out,
                   {{"slotmachinerepaired", "1"}, {"slotmachinecoverremoved", "1"}, {"slotmachineusinggloves", "1"}}),
              0)
        << out;
    const Png png = readPng(dir.file("dumps/repaired.png"));
    ASSERT_TRUE(png.ok);
    for (const auto& pair : kCorrectPairs) {
        const Point m = middle(pair);
        const int x = static_cast<int>(m.x), y = static_cast<int>(m.y);
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_TRUE(knot(png.rgb(x, y))) << std::hex << png.rgb(x, y);
    }
    for (const auto& h : kHooks) {
        SCOPED_TRACE(std::to_string(h[0]) + ", " + std::to_string(h[1]));
        EXPECT_FALSE(bareWire(png.rgb(h[0], h[1] + 30))) << std::hex << png.rgb(h[0], h[1] + 30);
    }
}

}  // namespace
