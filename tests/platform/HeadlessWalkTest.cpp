// The real program on the demo content, headless, played by walkthroughs:
// a new game through the office to the hallway, a continued game from a
// saved state written here, and walks that go wrong, each ending the run
// with status 2 and the line that failed.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// Plays the walkthrough given as text and returns the program's exit status: 0 when the tests
// below expect every line to succeed, 2 when one is expected to fail. What the run printed is left
// in *out, so a failing check can show it. Extra options begin with a space, as in " --frames 30".
int walk(TempDir& dir, const std::string& text, std::string* out, const std::string& options = {}) {
    return walkWithoutMovie(dir, text, out, options);
}

// Pans the office to its right half, where its door is.
constexpr const char* kPanRight = "drag 460 160 0 160 0.3\nsettle\n";

}  // namespace

// The office: the secretary's word taken, the desk's two items with the
// gloves' follow-up remark, the door opened with the phone's buzz after it,
// and the door again, which leads out.
TEST(HeadlessWalk, ANewGameActsThroughTheOfficeAndLeavesByItsDoorForTheHallway) {
    TempDir dir;
    // The outer std::string matters: two string literals cannot be joined with +, so one operand
    // has to be a string before kPanRight is added. The pan has to come before the first "act
    // Door", because acting on a zone that is off screen ends the run with status 2. The two "act
    // Door" lines do different things: the first takes dooropen from 0 to 1 and stays in the room,
    // the second changes the scene.
    const std::string text = std::string(
                                 "skip-intro\n"
                                 "menu-option MainMenuNew\n"
                                 "talk                 # the office's first-visit remark\n"
                                 "settle\n"
                                 "expect-scene Room0907Day\n"
                                 "expect officeremarked 1\n"
                                 "expect dooropen 0\n"
                                 "act Secretary\n"
                                 "talk take            # her line offers the word \"key\"\n"
                                 "settle\n"
                                 "expect askedkey 1\n"
                                 "expect keyword 1\n"
                                 "dump office\n"
                                 "act Desk             # two items at once\n"
                                 "talk\n"
                                 "talk                 # the gloves' follow-up\n"
                                 "settle\n"
                                 "expect ItemPhone 1\n"
                                 "expect ItemGloves 1\n"
                                 "expect glovesworn 1\n"
                                 "expect phonebuzzed 0\n") +
                             kPanRight +
                             "act Door             # it opens, with a remark\n"
                             "talk\n"
                             "talk                 # and the phone buzzes\n"
                             "settle\n"
                             "expect dooropen 1\n"
                             "expect phonebuzzed 1\n"
                             "expect-scene Room0907Day\n"
                             "act Door             # the way out\n"
                             "phone-home           # the Hallway's message comes in: read, put away\n"
                             "talk                 # with a remark\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "expect hallwayvisited 1\n"
                             "expect msgsent 1\n"
                             "expect-file gameState0\n";
    std::string out;
    // An ASSERT, since a walk that stopped early may not have reached "dump office", and the
    // picture read below would then be missing.
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    // The newline in the searched text makes the whole scene name match, so a longer name that
    // merely starts the same would not pass.
    EXPECT_NE(out.find("scene change: Room0907Day\n"), std::string::npos) << out;
    EXPECT_NE(out.find("scene change: Hallway\n"), std::string::npos) << out;
    const Png office = readPng(dir.file("dumps/office.png"));
    ASSERT_TRUE(office.ok);
    // The sample point further down is in pixels of a 480 by 320 picture. It also relies on the
    // dump being taken before the pan, while the left half of the office shows.
    EXPECT_EQ(office.width, 480);
    EXPECT_EQ(office.height, 320);
    // The office's own notice board, pale yellow, give or take the filtering.
    EXPECT_TRUE(mostlyShows(office, 130, 80, 0xCECB7B, 10)) << std::hex << office.rgb(130, 80);
}

// Without take the highlighted word is passed over.
TEST(HeadlessWalk, TalkWithoutTakeLeavesTheHighlightedWord) {
    TempDir dir;
    std::string out;
    // askedkey at 1 proves the conversation did take place, so keyword at 0 can only come from the
    // word being passed over, not from a secretary who was never asked.
    EXPECT_EQ(walk(dir, "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nact Secretary\ntalk\nsettle\nexpect askedkey 1\nexpect keyword 0\n", &out),
              0)
        << out;
}

// A late room starts from a saved game, then Continue.
TEST(HeadlessWalk, AContinuedGameGoesBackToTheOfficeWhoseDoorIsOpenAndOutAgain) {
    TempDir dir;
    // Written before the program starts, so that MainMenuContinue has a game to load. The
    // variables spare the walk the first-time events: with dooropen at 1 a single "act Door" leads
    // out, and with the visits, the remark and the message already marked, no talk or phone-home
    // line is needed. The designated initializers must keep the order in which SavedGame declares
    // its members.
    dir.write("docs/gameState0", savedGamePlist({.scene = "Hallway",
                                                 .previousScene = "Room0907Day",
                                                 .variables = {{"dooropen", "1"},
                                                               {"Room0907DayVisited", "1"},
                                                               {"hallwayvisited", "1"},
                                                               {"msgsent", "1"},
                                                               {"officeremarked", "1"}},
                                                 .playTime = 300}));
    // The office is entered afresh from the hallway, so its door has to be panned into view again
    // before it can be used.
    const std::string text = std::string(
                                 "skip-intro\n"
                                 "menu-option MainMenuContinue\n"
                                 "settle\n"
                                 "expect-scene Hallway\n"
                                 "act OfficeDoor\n"
                                 "settle\n"
                                 "expect-scene Room0907Day\n"
                                 "expect dooropen 1\n") +
                             kPanRight +
                             "act Door             # open: straight out\n"
                             "settle\n"
                             "expect-scene Hallway\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
}

// One failing walkthrough and the complaint expected for it. The members are plain pointers to
// string literals, which live as long as the program, so the cases can be built before main and
// kept by the test framework.
struct BadWalk {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    const char* walk;
    const char* options;
    const char* message;  // what the program says, line included
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadWalk.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const BadWalk& walk, std::ostream* out) { *out << walk.name; }

// Empty because it only carries the parameter; each test makes its own directory.
class HeadlessBadWalk : public testing::TestWithParam<BadWalk> {};

TEST_P(HeadlessBadWalk, ExitsWithStatus2NamingTheLine) {
    TempDir dir;
    std::string out;
    // Both checks are EXPECTs, so a wrong status does not hide a wrong message. The message is
    // searched for within the output, which may hold other lines too.
    EXPECT_EQ(walk(dir, GetParam().walk, &out, GetParam().options), 2) << out;
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    HeadlessWalks, HeadlessBadWalk,
    testing::Values(
        BadWalk{"UnknownCommand", "skip-intro\nmenu-option MainMenuNew\nsettle\nfly away\n", "", "walk.txt: line 4: unknown command \"fly\""},
        BadWalk{"ZoneOffScreen", "skip-intro\nmenu-option MainMenuNew\ntalk\nact Door\n", "", "walk: line 4: zone Door is off screen"},
        BadWalk{"NoSuchZone", "skip-intro\nmenu-option MainMenuNew\ntalk\n\nact Stairs\n", "",
                "walk: line 5: scene Room0907Day has no zone Stairs"},
        BadWalk{"FailedExpectation", "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect dooropen 1\n", "",
                "walk: line 5: dooropen is \"0\", not \"1\""},
        BadWalk{"WrongScene", "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Hallway\n", "",
                "walk: line 5: the scene is Room0907Day, not Hallway"},
        BadWalk{"MissingFile", "expect-file gameState3\n", "", "walk: line 1: Documents holds no gameState3"},
        // The change to the office holds input for longer than that.
        BadWalk{"PassedLimit", "skip-intro\nmenu-option MainMenuNew\nsettle 0.2\n", "", "walk: line 3: the game did not take input within 0.2 s"},
        BadWalk{"NoDialogue", "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n# the remark is over\ntalk\n", "",
                "walk: line 6: no dialogue plays"},
        // Without a game the root list leaves Continue's line empty; Previously is an extra.
        BadWalk{"NoContinueWithoutAGame", "skip-intro\nmenu-option MainMenuContinue\n", "",
                "walk: line 2: the main menu shows no option MainMenuContinue"},
        BadWalk{"AnOptionOfTheOtherList", "skip-intro\nmenu-option MainMenuPreviously\n", "",
                "walk: line 2: the main menu shows no option MainMenuPreviously"},
        BadWalk{"FramesRanOut", "skip-intro\nmenu-option MainMenuNew\nsettle\n", " --frames 30", "walk: line 1: the run ended first"}),
    [](const testing::TestParamInfo<BadWalk>& info) { return std::string(info.param.name); });

// Calls runProgram directly, because walk() takes the text of a walkthrough and these runs need
// control of the bare command line.
TEST(HeadlessWalk, TheOptionNeedsTheHeadlessBackendAndAReadableFile) {
    TempDir dir;
    std::string out;
    // none.txt is never created, yet the complaint expected here is about the backend; only the
    // next run, with --headless, gets as far as the unreadable file.
    EXPECT_EQ(runProgram("--walk " + dir.file("none.txt"), &out), 2);
    EXPECT_NE(out.find("--walk needs --headless"), std::string::npos) << out;
    EXPECT_EQ(runProgram("--headless --walk " + dir.file("none.txt"), &out), 2);
    EXPECT_NE(out.find("cannot read " + dir.file("none.txt")), std::string::npos) << out;
    // Here --walk is the last argument, so no file name follows it.
    EXPECT_EQ(runProgram("--headless --walk", &out), 2);
    EXPECT_NE(out.find("--walk needs a file"), std::string::npos) << out;
}
