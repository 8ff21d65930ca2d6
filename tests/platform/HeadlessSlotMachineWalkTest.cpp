// The real program on the demo content, headless: a game saved at the slot
// machine with the gloves on and the scalpel in use is continued from the
// main menu, and a walkthrough circles a finger round each screw's arrow
// until the six are out and the scalpel breaks; another leaves in the middle
// of a removal, which the sanitizers watch; and in the hallway the gloves and
// the scalpel are carried out of the inventory onto the machine, which leads
// in.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kSaved = savedGamePlist({.scene = "SlotMachine",
                                           .previousScene = "Hallway",
                                           .variables = {{"ItemGloves", "1"},
                                                         {"ItemScalpel", "1"},
                                                         {"HallwayVisited", "1"},
                                                         {"slotmachineusinggloves", "1"},
                                                         {"slotmachineusingscalpel", "1"}},
                                           .inventoryItemOrder = std::vector<std::string>{"Gloves", "Scalpel"}});

constexpr const auto& kArrows = demo_walks::kSlotArrows;
// The screws' pivots in screen points.
constexpr int kPivots[6][2] = {{86, 31}, {243, 31}, {390, 30}, {100, 282}, {241, 282}, {388, 281}};

int walk(TempDir& dir, const std::string& text, std::string* out, const std::string& saved = kSaved) {
    dir.write("docs/gameState0", saved);
    dir.write("walk.txt", text);
    return runProgram("--headless --walk " + dir.file("walk.txt") + " --documents " + dir.file("docs") +
                          " --dump-dir " + dir.file("dumps"),
                      out);
}

std::string continued() {
    return "skip-intro\n"
           "menu-option MainMenuContinue\n"
           "settle\n"
           "expect-scene SlotMachine\n";
}

// The screw head's brass, six points above the pivot (clear of the slot).
bool brass(const Png& png, int screw) {
    const uint32_t c = png.rgb(kPivots[screw][0], kPivots[screw][1] - 6);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 130 && r - b > 80 && g > 80;
}

TEST(HeadlessSlotMachineWalk, SixScrewsComeOutAndTheScalpelBreaks) {
    TempDir dir;
    std::string text = continued() + "settle\ndump in\n";
    text += slotMachineScrews();
    text += "talk\n"
            "settle\n"
            "expect slotmachinescrew6removed 1\n"
            "expect ItemScalpel 0\n"
            "dump out\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("scene change: SlotMachine"), std::string::npos) << out;
    const Png in = readPng(dir.file("dumps/in.png")), gone = readPng(dir.file("dumps/out.png"));
    ASSERT_TRUE(in.ok && gone.ok);
    for (int screw = 0; screw < 6; ++screw) {
        SCOPED_TRACE(screw + 1);
        EXPECT_TRUE(brass(in, screw)) << std::hex << in.rgb(kPivots[screw][0], kPivots[screw][1] - 6);
        EXPECT_FALSE(brass(gone, screw)) << std::hex << gone.rgb(kPivots[screw][0], kPivots[screw][1] - 6);
    }
    // The machine's dark backdrop in the lower right corner (the pie hangs in
    // the top-left one), in both.
    EXPECT_TRUE(rgbNear(in.rgb(464, 304), 0x21, 0x20, 0x29, 8)) << std::hex << in.rgb(464, 304);
    EXPECT_TRUE(rgbNear(gone.rgb(464, 304), 0x21, 0x20, 0x29, 8)) << std::hex << gone.rgb(464, 304);
}

TEST(HeadlessSlotMachineWalk, LeavingInTheMiddleOfARemovalIsQuietAndTheScrewStaysIn) {
    TempDir dir;
    const int* a = kArrows[0];
    const std::string text = continued() +
                             "settle\n"
                             // Out in about 0.4 s; the removal's lock opens 0.2 s later.
                             "circle " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " 60 -720 0.6\n"
                             "settle\n"
                             "act Back\n"
                             "expect slotmachinescrew1removed 0\n"
                             "phone-home           # the Hallway's message comes in: read, put away\n"
                             "talk                 # with a remark\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "idle 2\n"
                             "expect slotmachinescrew1removed 0\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
}

// In the hallway with both items held: the gloves first (the machine's
// reply), then the scalpel, which leads to the machine.
TEST(HeadlessSlotMachineWalk, TheGlovesAndTheScalpelAreUsedOnTheMachineInTheHallway) {
    TempDir dir;
    const std::string saved = savedGamePlist({.scene = "Hallway",
                                              .previousScene = "Room0907Day",
                                              .variables = {{"ItemGloves", "1"},
                                                            {"ItemScalpel", "1"},
                                                            {"hallwayvisited", "1"},
                                                            {"msgsent", "1"}},
                                              .inventoryItemOrder = std::vector<std::string>{"Gloves", "Scalpel"}});
    const std::string text = "skip-intro\n"
                             "menu-option MainMenuContinue\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "expect slotmachineusinggloves 0\n"
                             "open-inventory\n"
                             "use-item Gloves SlotMachine\n"
                             "talk\n"
                             "settle\n"
                             "expect slotmachineusinggloves 1\n"
                             "expect-scene Hallway\n"
                             "open-inventory\n"
                             "use-item Scalpel SlotMachine\n"
                             "settle\n"
                             "expect slotmachineusingscalpel 1\n"
                             "expect-scene SlotMachine\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out, saved), 0) << out;
    EXPECT_NE(out.find("scene change: SlotMachine"), std::string::npos) << out;
}

}  // namespace
