// The real program on the demo content, headless, played by walkthroughs to
// the game-over screens: caught climbing the yard's fence, shocked by the
// slot machine's wires without gloves, a second step into the dark
// storeroom, and a game saved as the guard catches the player, continued to
// the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/DemoWalks.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The name must match a "dump" line of the walk script, since the program writes its pictures to
// dumps/ under the test's directory. EXPECT rather than ASSERT, because an ASSERT returns without
// a value and would not compile in a function that returns a Png.
Png dump(TempDir& dir, const std::string& name) {
    Png png = readPng(dir.file("dumps/" + name + ".png"));
    EXPECT_TRUE(png.ok) << name;
    return png;
}

// Exact, with no tolerance: a single step in any channel makes a point not black.
// expectTitleOverBlack relies on this in both directions.
bool black(const Png& png, int x, int y) { return png.rgb(x, y) == 0; }

// The colour at a point, each channel within `tolerance` of `expected` (0xRRGGBB).
::testing::AssertionResult near(const Png& png, int x, int y, uint32_t expected, int tolerance = 12) {
    // The channels are compared one by one, blue first (shift 0), then green, then red. The first
    // one out of range ends the check, and its message carries both whole colours.
    const uint32_t got = png.rgb(x, y);
    for (int shift : {0, 8, 16}) {
        // Held as int so that a - b can go below zero before std::abs; in uint32_t it would wrap
        // to a huge value.
        const int a = (got >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
        // A difference equal to the tolerance still passes. With 12, an expected red of 0x94 (148)
        // accepts 136 to 160.
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "at " << std::dec << x << "," << y << " 0x" << std::hex
                                                 << got << ", not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// White letters on the title row over the black layer. A picture kind's
// layer covers the picture's frame only, with the blurred game around it;
// the title-only kinds black out the whole screen.
void expectTitleOverBlack(const Png& title, bool wholeScreen) {
    // Points above and below the title row, at the sides and in the middle, so the letters cannot
    // touch them. They must be black for both kinds of title. The first element spells out
    // std::pair so that the list's type can be deduced; the others follow it.
    for (auto [x, y] : {std::pair{60, 60}, {420, 270}, {240, 60}, {240, 270}})
        EXPECT_TRUE(black(title, x, y)) << x << "," << y;
    // These two points lie outside the picture's frame and tell the kinds apart. Comparing with
    // wholeScreen checks both ways: for a picture kind they must not be pure black, so a layer
    // that grew over the whole screen fails too.
    EXPECT_EQ(black(title, 8, 8), wholeScreen);
    EXPECT_EQ(black(title, 240, 300), wholeScreen);
    // Counts the points of a 280 by 33 box (9240 in all) whose lowest byte, blue, is above 200.
    // White letters pass that and the black layer does not. The limit of 100 asks only that some
    // text is there, not which words.
    int lit = 0;
    for (int x = 100; x < 380; ++x)
        for (int y = 145; y < 178; ++y) lit += (title.rgb(x, y) & 0xFF) > 200;
    EXPECT_GT(lit, 100) << "letters on the title row";
}

// The main menu street at rest.
void expectMainMenu(const Png& menu) { EXPECT_TRUE(showsStreetAtRest(menu)) << std::hex << menu.rgb(200, kStreetCarY); }

// From the picture to the title, then to the main menu, by taps; the
// picture and the title dumped.
constexpr const char* kPictureTitleMenu =
    "idle 2.5\n"
    "dump picture\n"
    "tap 240 160          # no second picture: on to the title\n"
    "idle 4\n"
    "dump title\n"
    "tap 240 160\n"
    "idle 4\n"
    "expect-scene MainMenuStreet\n"
    "dump menu\n"
    "menu-option MainMenuContinue\n"
    "settle\n";

}  // namespace

// The save starts in the hallway but the last Continue must land in the yard, so the walk also
// shows that the game goes on from progress made during the run and not from the file written
// here.
TEST(HeadlessGameOverWalk, ClimbingTheYardFenceEndsInJailThenTheMainMenuAndContinueGoesBackToTheYard) {
    TempDir dir;
    // Written before the program starts, as the first menu-option line continues from this save.
    dir.write("docs/gameState0", hallwayWithTheYardOpen());
    const std::string text = "skip-intro\n"
                             "menu-option MainMenuContinue\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "drag 460 160 0 160 0.3  # the yard door is on the right\n"
                             "settle\n"
                             "act YardDoor\n"
                             "talk                 # the guard's warning, his word left alone\n"
                             "settle\n"
                             "expect-scene VuzirerOutside\n"
                             "expect guardwarned 1\n"
                             "expect guardpass 0\n"
                             "act Fence\n"
                             "talk                 # \"Here goes.\"\n"
                             "idle 2.5\n"
                             "dump jail\n"
                             "tap 240 160          # on from the picture to the second\n"
                             "idle 2.5\n"
                             "dump jail2\n"
                             "tap 240 160          # on to the title\n"
                             "idle 4\n"
                             "dump title\n"
                             "tap 240 160          # on from the title\n"
                             "idle 4\n"
                             "expect-scene MainMenuStreet\n"
                             "dump menu\n"
                             "menu-option MainMenuContinue\n"
                             "settle\n"
                             "expect-scene VuzirerOutside\n";
    std::string out;
    // An "expect" line that does not hold makes the run's exit code non-zero, so the state checks
    // inside the script count here. ASSERT stops the test before it reads pictures that a broken
    // run may not have dumped.
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    // The cell's bars in the middle of the blurred yard, then the record sheet.
    const Png jail = dump(dir, "jail");
    // Two points on bars share one light colour, and the third, at 60,60, lies in the dark between
    // them. Checking both keeps a plain fill of either colour from passing.
    EXPECT_TRUE(near(jail, 244, 60, 0x9496A5));
    EXPECT_TRUE(near(jail, 60, 157, 0x9496A5));
    EXPECT_TRUE(near(jail, 60, 60, 0x212431));
    EXPECT_TRUE(near(jail, 8, 8, 0x292C39)) << "the blurred yard around the frame";
    const Png sheet = dump(dir, "jail2");
    EXPECT_TRUE(near(sheet, 300, 250, 0xCEC3B5));
    EXPECT_TRUE(near(sheet, 290, 198, 0x941C18));
    // The same colour at the same point as under the first picture: the surroundings stay as they
    // were when the second picture replaces it.
    EXPECT_TRUE(near(sheet, 8, 8, 0x292C39));
    expectTitleOverBlack(dump(dir, "title"), false);
    expectMainMenu(dump(dir, "menu"));
}

// The save holds guardcaught at 1, and the script expects 2 once the guard's talk is over, before
// the player acts on him. Unlike the other walks this one ends at the menu without a Continue,
// because the game is finished.
TEST(HeadlessGameOverWalk, AGameSavedAfterTheGuardCaughtThePlayerShowsToBeContinuedThenTheMainMenu) {
    TempDir dir;
    dir.write("docs/gameState0", savedGamePlist({.scene = "VuzirerOutside",
                                                 .previousScene = "Hallway",
                                                 .variables = {{"guardcaught", "1"},
                                                               {"guardwarned", "1"},
                                                               {"yardremarked", "1"},
                                                               {"yardvisited", "1"}}}));
    const std::string text =
        "skip-intro\n"
        "menu-option MainMenuContinue\n"
        "talk                 # the guard holds the player in the yard\n"
        "settle\n"
        "expect guardcaught 2\n"
        "act Guard            # and the player goes along\n"
        "talk\n"
        "idle 7.35\n"
        "dump title\n"
        "tap 240 160\n"
        "idle 5\n"
        "expect-scene MainMenuStreet\n"
        "expect tobecontinuedcredits 2    # the menu took the finished game: no intro, the credits\n"
        "dump menu\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    // The script has no expect-scene for the yard, so the log is what proves that Continue really
    // entered it.
    EXPECT_NE(out.find("scene change: VuzirerOutside"), std::string::npos) << out;
    // This ending has a title and no picture, hence true: the corners must be black as well.
    expectTitleOverBlack(dump(dir, "title"), true);
    expectMainMenu(dump(dir, "menu"));
}

TEST(HeadlessGameOverWalk, WithoutGlovesTheSlotMachinesShockIsDeathAndContinueGoesBackToTheHallway) {
    TempDir dir;
    // No gloves appear in this save, neither as an ItemGloves variable nor in the item order,
    // which is given as an empty list. The shock depends on that.
    SavedGame game{.scene = "Hallway",
                   .previousScene = "Room0907Day",
                   .variables = {{"hallwayvisited", "1"}, {"msgsent", "1"}},
                   .inventoryItemOrder = std::vector<std::string>{}};
    // Sets slotmachinescrew1removed to slotmachinescrew6removed, so the script can act on the
    // cover straight away without first taking out screws.
    for (int n = 1; n <= 6; ++n) game.variables.emplace_back("slotmachinescrew" + std::to_string(n) + "removed", "1");
    dir.write("docs/gameState0", savedGamePlist(game));
    // The std::string around the first literal is needed: two plain literals cannot be joined with
    // +. The shared middle part dumps "picture", "title" and "menu" and finishes with a Continue,
    // so the expect lines after it look at the reloaded game.
    const std::string text = std::string("skip-intro\n"
                                         "menu-option MainMenuContinue\n"
                                         "settle\n"
                                         "act SlotMachine 2    # opened without the gloves on\n"
                                         "settle\n"
                                         "expect-scene SlotMachine\n"
                                         "act Cover\n"
                                         "settle\n"
                                         "idle 2\n"
                                         "tap 240 160          # the wires' shock\n"
                                         "talk                 # \"Ouch!\"\n") +
                             kPictureTitleMenu +
                             "expect-scene Hallway\n"
                             "expect slotmachinerepaired 0\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    // The grey headstone inside the frame, the blurred machine around it.
    const Png rip = dump(dir, "picture");
    EXPECT_TRUE(near(rip, 215, 200, 0x828287));
    EXPECT_TRUE(near(rip, 100, 250, 0x283C23)) << "the grass";
    // For a check that must fail, a wider tolerance is the stricter one. The corner has to differ
    // from the headstone's grey by more than 40 in at least one channel, so a picture spread over
    // the whole screen would be caught.
    EXPECT_FALSE(near(rip, 8, 8, 0x828287, 40));
    expectTitleOverBlack(dump(dir, "title"), false);
    expectMainMenu(dump(dir, "menu"));
}

// The counter darkstep is followed through the whole walk: absent from the save, 1 after the
// warning, and 0 again after death and Continue. If it stayed at 1, the first step of a new visit
// would already kill.
TEST(HeadlessGameOverWalk, ASecondStepIntoTheDarkStoreroomKillsAndAContinueStartsTheVisitAfresh) {
    TempDir dir;
    dir.write("docs/gameState0", savedGamePlist({.scene = "VuzirerCrates", .previousScene = "VuzirerOutside"}));
    // Both steps are the same action, and only the darkstep reached in between makes the second
    // one deadly. The scene is checked after the first step to show that the warning leaves the
    // player where he was.
    const std::string text = std::string("skip-intro\n"
                                         "menu-option MainMenuContinue\n"
                                         "settle\n"
                                         "expect-scene VuzirerCrates\n"
                                         "act Darkness 2       # a first step: a warning\n"
                                         "talk\n"
                                         "settle\n"
                                         "expect darkstep 1\n"
                                         "expect-scene VuzirerCrates\n"
                                         "act Darkness 2       # and one more\n"
                                         "talk\n") +
                             kPictureTitleMenu +
                             "expect-scene VuzirerCrates\n"
                             "expect darkstep 0\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    // The flash has passed: the fallen figure on the alley's ground.
    const Png killed = dump(dir, "picture");
    // A brownish point on the figure and a neutral grey one on the ground. Their reds, 0x50 and
    // 0x23, are 45 apart, far more than the tolerance, so one flat colour cannot satisfy both.
    EXPECT_TRUE(near(killed, 220, 230, 0x50463C));
    EXPECT_TRUE(near(killed, 100, 250, 0x232323)) << "the ground";
    expectTitleOverBlack(dump(dir, "title"), false);
    expectMainMenu(dump(dir, "menu"));
}
