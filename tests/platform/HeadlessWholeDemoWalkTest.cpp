// The real program on the demo content, headless: the whole demo played as
// a player would, from the main menu's New to the credits. A first run
// starts the game, saves it in slot 1 in the office and opens the
// newspaper's puzzle; its saved grid gives the solution, and a second run
// continues there: the scalpel, the hallway's cash machine, slot machine,
// scanner and pad, the yard's crowbar and shed, the storeroom's light,
// screwdriver and crate, the twelve screws, the rack and the guard, "To be
// continued" and the credits. A Continue then shows the yard without
// rolling the credits again, and a third run loads slot 1 back into the
// office.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Data.h"
#include "platform/PropertyList.h"
#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kPanRight = "drag 460 160 0 160 0.3\nsettle\n";

// The office: the desk's items, slot 1, then the newspaper's puzzle with one
// digit entered, so that the grid is saved.
constexpr const char* kOffice =
    "skip-intro\n"
    "menu-option MainMenuNew\n"
    "talk                 # the office's first-visit remark\n"
    "settle\n"
    "act Desk\n"
    "talk\n"
    "talk\n"
    "settle\n"
    "expect ItemGloves 1\n"
    "pull\n"
    "save-slot 1\n"
    "idle 1\n"
    "close-menu\n"
    "settle\n"
    "expect-file gameState1\n"
    "act Newspaper\n"
    "settle\n"
    "expect-scene Sudoku\n"
    "tap 156 65\n"
    "tap-view 126\n"
    "idle 0.5\n";

// The grid's blanks filled from the saved solution.
std::string solveSudoku(const PlistValue& saved) {
    const PlistValue& misc = saved["miscData"];
    const Data full = misc["sudokugamestate1full"].dataValue();
    const Data fix = misc["sudokugamestate1fix"].dataValue();
    std::string solve;
    if (full.length() != 81 || fix.length() != 81) return solve;
    for (int i = 0; i < 81; ++i) {
        if (fix.bytes()[i] != 0) continue;
        solve += "tap " + std::to_string(45 + 37 * (i % 9)) + " " + std::to_string(33 + 32 * (i / 9)) + "\n";
        solve += "tap-view " + std::to_string(125 + full.bytes()[i]) + "\n";
    }
    return solve;
}

// From the office, with the scalpel, through the hallway's machines.
std::string hallway() {
    std::string s = std::string(kPanRight) +
                    "act Door             # it opens, and the phone buzzes\n"
                    "talk\n"
                    "talk\n"
                    "settle\n"
                    "act Door\n"
                    "phone-home           # the hallway's message: read, put away\n"
                    "talk\n"
                    "settle\n"
                    "expect-scene Hallway\n"
                    // The cash machine: the code, the withdrawal.
                    "act CashMachine\n"
                    "settle\n"
                    "expect-scene CashMachine\n" +
                    cashMachineCode("3142") +
                    "idle 0.5\n"
                    "settle\n"
                    "touch-zone _touch_withdraw\n"
                    "settle\n"
                    "expect ItemDollars50 1\n"
                    "act Back\n"
                    "settle\n"
                    "expect-scene Hallway\n"
                    // The slot machine: gloves, scalpel, screws, cover, wires.
                    "open-inventory\n"
                    "use-item Gloves SlotMachine\n"
                    "talk\n"
                    "settle\n"
                    "expect slotmachineusinggloves 1\n"
                    "open-inventory\n"
                    "use-item Scalpel SlotMachine\n"
                    "settle\n"
                    "expect-scene SlotMachine\n" +
                    slotMachineScrews() +
                    "talk                 # the scalpel snaps\n"
                    "settle\n"
                    "expect ItemScalpel 0\n"
                    "act Cover\n"
                    "settle\n"
                    "idle 2\n" +
                    slotMachineWelds() +
                    "talk\n"
                    "settle\n"
                    "expect slotmachinerepaired 1\n"
                    "expect-scene SlotMachineFace\n"
                    "act Lever\n"
                    "talk\n"
                    "settle\n"
                    "expect ItemFlashLight 1\n"
                    "act Back\n"
                    "settle\n"
                    "expect-scene Hallway\n"
                    // The scanner's print, then the pad.
                    "act DigiScanner\n"
                    "settle\n"
                    "expect-scene DigiScan\n"
                    "touch-zone _SCAN 10.5\n"
                    "settle\n"
                    "act Back\n"
                    "settle\n"
                    "act DigiPad\n"
                    "settle\n"
                    "expect-scene DigiPad\n"
                    "press 240 170\n"
                    "idle 2.5\n"
                    "lift\n"
                    "settle\n"
                    "expect digipadaccessgranted 1\n"
                    "expect-scene Hallway\n";
    return s;
}

// The yard and the storeroom to the end, the credits, and Continue.
std::string toTheEnd() {
    return std::string(kPanRight) +
           "act YardDoor\n"
           "talk                 # the guard's warning\n"
           "settle\n"
           "expect-scene VuzirerOutside\n"
           "act Crowbar 2        # Take\n"
           "settle\n"
           "act Shed 2           # Force\n"
           "idle 0.5\n"
           "shake\n"
           "settle\n"
           "expect shedopen 1\n"
           "act Shed 2           # Go in\n"
           "settle\n"
           "expect-scene VuzirerCrates\n"
           "open-inventory\n"
           "use-item FlashLight Darkness\n"
           "settle\n"
           "drag 240 160 380 130 0.5\n"
           "settle\n"
           "act Screwdriver\n"
           "talk\n"
           "settle\n"
           "drag 460 290 60 290 1\n"
           "settle\n"
           "open-inventory\n"
           "use-item Screwdriver Crate\n"
           "settle\n"
           "expect-scene VuzirerPaintingsCover\n" +
           crateCoverScrews() +
           "settle\n"
           "expect vuzirerpaintingscoverunscrewed 1\n"
           "expect-scene VuzirerPaintings\n" +
           fromTheRackToTheCreditsThenContinue() +
           "expect-scene VuzirerOutside\n"
           "expect tobecontinuedcredits 0\n"
           "idle 3\n"
           "expect-scene VuzirerOutside\n";
}

}  // namespace

TEST(HeadlessWholeDemoWalk, FromTheMainMenuToTheCreditsThenContinueThenAnEarlierSlot) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, kOffice, &out), 0) << out;
    const std::optional<PlistValue> saved = readSavedGame(dir);
    ASSERT_TRUE(saved) << "gameState0 is a saved game";
    const std::string solve = solveSudoku(*saved);
    ASSERT_FALSE(solve.empty());

    dir.write("accel.txt", deviceUpright());
    ASSERT_EQ(walkWithoutMovie(dir,
                               "skip-intro\n"
                               "menu-option MainMenuContinue\n"
                               "settle\n"
                               "expect-scene Sudoku\n" +
                                   solve +
                                   "settle\n"
                                   "expect ItemScalpel 1\n"
                                   "expect-scene Room0907Day\n" +
                                   hallway() + toTheEnd(),
                               &out, " --script " + dir.file("accel.txt")),
              0)
        << out;
    EXPECT_EQ(sceneChanges(out, "MainMenuStreet"), 2) << "the launch and the end, no other:\n" << out;
    EXPECT_EQ(out.find("Could not find file"), std::string::npos) << out;

    ASSERT_EQ(walkWithoutMovie(dir,
                               "skip-intro\n"
                               "menu-option MainMenuLoad\n"
                               "idle 3\n"
                               "tap-view 96\n"
                               "alert yes\n"
                               "settle\n"
                               "expect-scene Room0907Day\n"
                               "expect ItemGloves 1\n"
                               "expect ItemScalpel 0\n"
                               "expect guardcaught 0\n",
                               &out),
              0)
        << out;
}
