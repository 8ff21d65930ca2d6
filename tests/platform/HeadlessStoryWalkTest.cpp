// The real program on the demo content, headless, played by walkthroughs
// that check the story holds: doors that stay locked until their puzzle is
// done, ways back that lead where the player came from, exits the overlay
// shows, remarks that come beside the player's action rather than in its
// place, a rack of paintings the player can come back to, and an ending
// that a later Continue does not play again.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// A walk continued from a game saved in `scene`.
int continued(TempDir& dir, const SavedGame& game, const std::string& text, std::string* out) {
    dir.write("docs/gameState0", savedGamePlist(game));
    return walkWithoutMovie(dir, "skip-intro\nmenu-option MainMenuContinue\nsettle\nexpect-scene " + game.scene +
                                     "\n" + text,
                            out);
}

// The hallway once the office's door is behind the player and the message
// has been read and put away.
Variables hallway(Variables more) {
    Variables v = {{"dooropen", "1"},   {"Room0907DayVisited", "1"}, {"officeremarked", "1"}, {"hallwayvisited", "1"},
                   {"msgsent", "1"},    {"msgread", "1"},            {"notefolded", "1"},     {"phonebuzzed", "1"},
                   {"ItemPhone", "1"},  {"ItemGloves", "1"},         {"glovesworn", "1"}};
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// The yard once the guard has warned the player.
Variables yard(Variables more) {
    Variables v = hallway({{"digipadaccessgranted", "1"}, {"yardremarked", "1"}, {"yardvisited", "1"},
                           {"guardwarned", "1"}});
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

constexpr const char* kPanRight = "drag 460 160 0 160 0.3\nsettle\n";

}  // namespace

// The yard door needs the pad's access; before it the door is only looked
// at, and the exit overlay offers no way to the yard.
TEST(HeadlessStoryWalk, TheYardDoorOpensOnlyOnceThePadHasGrantedAccess) {
    {
        TempDir dir;
        std::string out;
        ASSERT_EQ(continued(dir, {.scene = "Hallway", .previousScene = "Room0907Day", .variables = hallway({})},
                            std::string(kPanRight) +
                                "act YardDoor\n"
                                "talk                 # locked\n"
                                "settle\n"
                                "expect-scene Hallway\n",
                            &out),
                  0)
            << out;
        EXPECT_EQ(sceneChanges(out, "VuzirerOutside"), 0) << out;
    }
    {
        TempDir dir;
        std::string out;
        EXPECT_EQ(continued(dir, {.scene = "Hallway", .previousScene = "Room0907Day", .variables = hallway({})},
                            "three-finger-tap\ntake-exit VuzirerOutside\n", &out),
                  2)
            << out;
        EXPECT_NE(out.find("the exit overlay shows no icon for VuzirerOutside"), std::string::npos) << out;
    }
    {
        TempDir dir;
        std::string out;
        ASSERT_EQ(continued(dir,
                            {.scene = "Hallway",
                             .previousScene = "Room0907Day",
                             .variables = hallway({{"digipadaccessgranted", "1"}, {"yardremarked", "1"},
                                                   {"guardwarned", "1"}})},
                            std::string(kPanRight) +
                                "act YardDoor\n"
                                "settle\n"
                                "expect-scene VuzirerOutside\n",
                            &out),
                  0)
            << out;
    }
}

// The cash machine's way back leads to the room it was used from: the
// locked office stays locked, the hallway is the hallway.
TEST(HeadlessStoryWalk, TheCashMachineLeadsBackWhereThePlayerCameFrom) {
    const struct {
        const char* scene;
        const char* zone;
        const char* pan;
        Variables variables;
    } cases[] = {
        {"Room0907Day", "Machine", kPanRight, {{"officeremarked", "1"}, {"Room0907DayVisited", "1"}}},
        {"Hallway", "CashMachine", "", hallway({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        TempDir dir;
        std::string out;
        ASSERT_EQ(continued(dir, {.scene = c.scene, .previousScene = "Hallway", .variables = c.variables},
                            std::string(c.pan) + "act " + c.zone +
                                "\n"
                                "settle\n"
                                "expect-scene CashMachine\n"
                                "act Back\n"
                                "settle\n"
                                "expect-scene " + c.scene + "\n" + "expect dooropen " +
                                (std::string(c.scene) == "Hallway" ? "1" : "0") + "\n",
                            &out),
                  0)
            << out;
    }
}

// The yard's doors and the storeroom's are shown by the exit overlay, and
// each icon leads through its door.
TEST(HeadlessStoryWalk, TheYardAndTheStoreroomShowTheirExits) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(continued(dir,
                        {.scene = "VuzirerOutside", .previousScene = "Hallway", .variables = yard({{"shedopen", "1"}})},
                        "three-finger-tap\n"
                        "take-exit VuzirerCrates\n"
                        "settle\n"
                        "expect-scene VuzirerCrates\n"
                        "drag 460 290 0 290 0.5   # the storeroom's door is at its right end\n"
                        "drag 460 290 0 290 0.5\n"
                        "settle\n"
                        "three-finger-tap\n"
                        "take-exit VuzirerOutside\n"
                        "settle\n"
                        "expect-scene VuzirerOutside\n"
                        "three-finger-tap\n"
                        "take-exit Hallway\n"
                        "settle\n"
                        "expect-scene Hallway\n",
                        &out),
              0)
        << out;
}

// From a new game: the newspaper's puzzle opens at the first Play with the
// phone taken; the phone's buzz follows the door's opening, and the open door
// then leads out at once; in the hallway the message is put away as soon as
// it is read, so the gloves' use on the slot machine and the first use of
// the cash machine are the player's own.
TEST(HeadlessStoryWalk, RemarksComeBesideThePlayersActionsNeverInTheirPlace) {
    TempDir dir;
    std::string out;
    const std::string text = std::string(
                                 "skip-intro\n"
                                 "menu-option MainMenuNew\n"
                                 "talk\n"
                                 "settle\n"
                                 "act Desk             # the phone and the gloves, with the gloves' remark\n"
                                 "talk\n"
                                 "talk\n"
                                 "settle\n"
                                 "expect ItemPhone 1\n"
                                 "act Newspaper\n"
                                 "settle\n"
                                 "expect-scene Sudoku\n"
                                 "tap-view 106         # back\n"
                                 "settle\n"
                                 "expect-scene Room0907Day\n") +
                             kPanRight +
                             "act Door             # it opens, and the phone buzzes after it\n"
                             "talk\n"
                             "talk\n"
                             "settle\n"
                             "expect dooropen 1\n"
                             "expect phonebuzzed 1\n"
                             "expect-scene Room0907Day\n"
                             "act Door\n"
                             "phone-home           # the Hallway's message: read, put away\n"
                             "talk                 # and the remark that follows it\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "expect notefolded 1\n"
                             "open-inventory\n"
                             "use-item Gloves SlotMachine\n"
                             "talk\n"
                             "settle\n"
                             "expect slotmachineusinggloves 1\n"
                             "act CashMachine\n"
                             "settle\n"
                             "expect-scene CashMachine\n";
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_EQ(sceneChanges(out, "Sudoku"), 1) << out;
}

// Back from the rack leads to the storeroom, whose crate, its lid off, leads
// to the rack again.
TEST(HeadlessStoryWalk, TheRackCanBeLeftAndComeBackToThroughTheCrate) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(continued(dir,
                        {.scene = "VuzirerPaintings",
                         .previousScene = "VuzirerCrates",
                         .variables = yard({{"shedopen", "1"},
                                            {"ItemFlashLight", "1"},
                                            {"flashlightswitchedon", "1"},
                                            {"ItemScrewdriver", "1"},
                                            {"vuzirerpaintingscoverusingscrewdriver", "1"},
                                            {"vuzirerpaintingscoverunscrewed", "1"}}),
                         .inventoryItemOrder = std::vector<std::string>{"FlashLight", "Screwdriver"}},
                        "tap-view 106         # back\n"
                        "settle\n"
                        "expect-scene VuzirerCrates\n"
                        // The light from the middle of the screen onto the shelf, then
                        // the picture panned under it to the crate.
                        "drag 240 160 380 130 0.5\n"
                        "drag 460 290 60 290 1\n"
                        "settle\n"
                        "act Crate\n"
                        "settle\n"
                        "expect-scene VuzirerPaintings\n",
                        &out),
              0)
        << out;
}

// The end: the guard holds the player in the yard, the player goes along,
// "To be continued" and the credits; a Continue then shows the yard with
// the guard, and no credits.
TEST(HeadlessStoryWalk, AContinueAfterTheEndShowsTheYardWithoutTheCredits) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(continued(dir,
                        {.scene = "VuzirerPaintings",
                         .previousScene = "VuzirerCrates",
                         .variables = yard({{"shedopen", "1"}, {"vuzirerpaintingscoverunscrewed", "1"}})},
                        fromTheRackToTheCreditsThenContinue() +
                        "expect-scene VuzirerOutside\n"
                        "expect guardcaught 2\n"
                        "expect tobecontinuedcredits 0\n"
                        "idle 3\n"
                        "expect-scene VuzirerOutside\n",
                        &out),
              0)
        << out;
    EXPECT_EQ(sceneChanges(out, "MainMenuStreet"), 2) << "the launch and the end only:\n" << out;
}
