// The real program on the demo content, headless, played by walkthroughs that
// act as a player does: a finger held on a zone until the magnifying glass
// shows, lifted, and a choice of the popup taken; three fingers tapped for
// the exit overlay and an icon taken; the office intercom's close-up, which
// acts at the touch; and the hallway poster's store link without a network.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& text, std::string* out, const std::string& options = {}) {
    return walkWithoutMovie(dir, text, out, options);
}

// New game, and the office's first-visit remark tapped away.
constexpr const char* kOffice = "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n";
// Pans the office to its right half: the cabinet, the intercom and the door.
constexpr const char* kPanRight = "drag 460 160 0 160 0.3\nsettle\n";
// The office door opened, with its remark.
constexpr const char* kOpenDoor = "act Door 1\ntalk\nsettle\nexpect dooropen 1\n";

// Red, green and blue apart, each within `slack`.
bool near(uint32_t a, uint32_t b, int slack = 8) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -slack || d > slack) return false;
    }
    return true;
}

}  // namespace

// The calendar sits at the screen's right edge, so its popup opens mirrored;
// the cabinet has six actions, of which the popup offers four.
TEST(HeadlessFingerWalk, AHeldZoneOpensItsPopupAndTheChosenActionRuns) {
    TempDir dir;
    const std::string text = std::string(kOffice) +
                             "act Calendar 2       # its second choice\n"
                             "talk\n"
                             "settle\n"
                             "expect calendarturned 1\n"
                             "expect calendarlooked 0\n" +
                             kPanRight +
                             "act Cabinet 4\n"
                             "talk\n"
                             "settle\n"
                             "expect cabinet 4\n"
                             "act Cabinet 1\n"
                             "talk\n"
                             "settle\n"
                             "expect cabinet 1\n"
                             "expect-file gameState0\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
}

// Three fingers show the exits that can be taken now; the icon taken leads
// through its door.
TEST(HeadlessFingerWalk, ThreeFingersShowTheExitsAndAnIconLeadsThrough) {
    TempDir dir;
    const std::string text = std::string(kOffice) + kPanRight + kOpenDoor +
                             "dump door\n"
                             "three-finger-tap\n"
                             "idle 0.5\n"
                             "dump icons\n"
                             "take-exit Hallway\n"
                             "phone-home           # the Hallway's message comes in: read, put away\n"
                             "talk                 # with a remark\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "expect-file gameState0\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("scene change: Hallway\n"), std::string::npos) << out;
    // The office does not zoom: its one exit's icon sits over the open door
    // (the hotspot at 870, 160 of the scene, panned 460 points), and the
    // rest of the room stays as it was.
    const Png door = readPng(dir.file("dumps/door.png"));
    const Png icons = readPng(dir.file("dumps/icons.png"));
    ASSERT_TRUE(door.ok && icons.ok);
    int changedOnIcon = 0, changedElsewhere = 0;
    for (int y = 130; y <= 190; y += 6)
        for (int x = 380; x <= 440; x += 6) changedOnIcon += near(door.rgb(x, y), icons.rgb(x, y), 24) ? 0 : 1;
    for (int y = 10; y <= 310; y += 20)
        for (int x = 10; x <= 300; x += 20) changedElsewhere += near(door.rgb(x, y), icons.rgb(x, y), 24) ? 0 : 1;
    EXPECT_GT(changedOnIcon, 20);
    EXPECT_LT(changedElsewhere, 5);
}

// The intercom's close-up (480 x 320) acts at the touch: a key pressed and
// lifted blinks, picks its line and stays lit; the way back leads to the office.
TEST(HeadlessFingerWalk, TheIntercomCloseUpActsAtTheTouch) {
    TempDir dir;
    const std::string text = std::string(kOffice) + kPanRight +
                             "act Intercom 1\n"
                             "settle\n"
                             "expect-scene OfficeIntercom\n"
                             "dump keys\n"
                             "act Key2\n"
                             "settle\n"
                             "expect intercomline 2\n"
                             "dump chosen\n"
                             "act Back\n"
                             "settle\n"
                             "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    const Png keys = readPng(dir.file("dumps/keys.png"));
    const Png chosen = readPng(dir.file("dumps/chosen.png"));
    ASSERT_TRUE(keys.ok && chosen.ok);
    // The keys' middles: 140, 240 and 340 across, 170 down.
    const uint32_t dim = 0x46484F, lit = 0x78E68C;
    for (int x : {140, 240, 340}) {
        EXPECT_TRUE(near(keys.rgb(x, 170), dim)) << x << ": " << std::hex << keys.rgb(x, 170);
        EXPECT_TRUE(near(chosen.rgb(x, 170), x == 240 ? lit : dim)) << x << ": " << std::hex << chosen.rgb(x, 170);
    }
}

// Started in the close-up, a scripted finger (its frames fixed, the scene
// shown from frame 60) holds the middle key from frame 90 to frame 150 while
// the walk looks: the key is lit and nothing has run; after the lift the key
// picks its line.
TEST(HeadlessFingerWalk, AKeyLightsUnderAHeldFingerAndActsOnTheLift) {
    TempDir dir;
    dir.write("finger.txt", "90 down 5 240 170\n150 up 5 240 170\n");
    const std::string text =
        "idle 2                # frame 120: the finger is down\n"
        "dump held\n"
        "expect intercomline 0\n"
        "idle 1\n"
        "settle\n"
        "expect intercomline 2\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out, " --scene OfficeIntercom --script " + dir.file("finger.txt")), 0) << out;
    const Png held = readPng(dir.file("dumps/held.png"));
    ASSERT_TRUE(held.ok);
    EXPECT_TRUE(near(held.rgb(240, 170), 0x78E68C)) << "the held key, lit: " << std::hex << held.rgb(240, 170);
    EXPECT_TRUE(near(held.rgb(140, 170), 0x46484F)) << "the key beside it: " << std::hex << held.rgb(140, 170);
    EXPECT_TRUE(near(held.rgb(340, 170), 0x46484F)) << "the key beside it: " << std::hex << held.rgb(340, 170);
}

// Without a network the poster's store link, its second choice, answers with
// an alert over the dimmed hallway; its button closes it and the hallway comes
// back.
TEST(HeadlessFingerWalk, ThePosterStoreLinkWithoutANetworkShowsAnAlertThatContinueCloses) {
    TempDir dir;
    const std::string text = std::string(kOffice) + kPanRight + kOpenDoor +
                             "act Door 1\n"
                             "phone-home           # the Hallway's message comes in: read, put away\n"
                             "talk                 # with a remark\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "settle\n"
                             "expect msgread 1\n"
                             "dump hallway\n"
                             "act Poster 2         # listen to it: the store link\n"
                             "talk\n"
                             "idle 1.5             # the alert has grown in\n"
                             "dump alert\n"
                             "alert continue\n"
                             "settle\n"
                             "dump after\n"
                             "expect-scene Hallway\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out, " --network no"), 0) << out;
    const Png hallway = readPng(dir.file("dumps/hallway.png"));
    const Png alert = readPng(dir.file("dumps/alert.png"));
    const Png after = readPng(dir.file("dumps/after.png"));
    ASSERT_TRUE(hallway.ok && alert.ok && after.ok);
    // The office door, below left of the poster, beside the alert's box:
    // dimmed under the alert, and back after it.
    const uint32_t door = hallway.rgb(66, 250);
    EXPECT_TRUE(near(door, 0x784F28, 24)) << std::hex << door;
    EXPECT_LT(brightness(alert.rgb(66, 250)), brightness(door) / 2) << std::hex << alert.rgb(66, 250);
    EXPECT_TRUE(near(after.rgb(66, 250), door)) << std::hex << after.rgb(66, 250);
    // The box's message sits in the middle: it differs from the dimmed hallway.
    EXPECT_FALSE(near(alert.rgb(240, 160), after.rgb(240, 160), 24)) << std::hex << alert.rgb(240, 160);
}

// The hallway zooms out: three fingers show an icon over each door that
// leads out, none over the yard's while the pad has not opened it, and the
// office's icon leads back there.
TEST(HeadlessFingerWalk, ThreeFingersInTheHallwayShowItsDoorsAndTheOfficeIconLeadsBack) {
    TempDir dir;
    const std::string text = std::string(kOffice) + kPanRight + kOpenDoor +
                             "act Door 1\n"
                             "phone-home           # the Hallway's message comes in: read, put away\n"
                             "talk                 # with a remark\n"
                             "settle\n"
                             "expect-scene Hallway\n"
                             "settle\n"
                             "expect msgread 1\n"
                             "drag 400 160 100 160 0.3  # panned to the yard door\n"
                             "settle\n"
                             "dump panned\n"
                             "three-finger-tap\n"
                             "idle 0.5\n"
                             "dump yard\n"
                             "three-finger-tap     # hidden again\n"
                             "settle\n"
                             "drag 100 160 400 160 0.3  # back to the office door\n"
                             "settle\n"
                             "dump hallway\n"
                             "three-finger-tap\n"
                             "idle 0.5\n"
                             "dump icons\n"
                             "take-exit Room0907Day\n"
                             "settle\n"
                             "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("scene change: Room0907Day\n"), std::string::npos) << out;
    // Zoomed out from its start at scale 0.55, the office door's icon (the
    // hotspot at 120, 300 of the picture) and the stairs' (512, 120) sit over
    // them; the machines below stay as they were.
    const Png hallway = readPng(dir.file("dumps/hallway.png"));
    const Png icons = readPng(dir.file("dumps/icons.png"));
    const Png panned = readPng(dir.file("dumps/panned.png"));
    const Png yard = readPng(dir.file("dumps/yard.png"));
    ASSERT_TRUE(hallway.ok && icons.ok && panned.ok && yard.ok);
    auto changed = [](const Png& a, const Png& b, int x0, int y0, int x1, int y1, int step) {
        int n = 0;
        for (int y = y0; y <= y1; y += step)
            for (int x = x0; x <= x1; x += step) n += near(a.rgb(x, y), b.rgb(x, y), 24) ? 0 : 1;
        return n;
    };
    EXPECT_GT(changed(hallway, icons, 46, 140, 86, 180, 5), 20) << "the office door's icon";
    EXPECT_GT(changed(hallway, icons, 262, 41, 302, 81, 5), 20) << "the stairs' icon";
    EXPECT_LT(changed(hallway, icons, 300, 200, 440, 310, 10), 5) << "the slot machine and the security door";
    // Panned right to its edge (the room is 563 points wide zoomed out), the
    // locked yard door (900, 300 of the picture) shows no icon.
    EXPECT_LT(changed(panned, yard, 392, 140, 432, 180, 5), 5) << "no icon over the locked yard door";
    EXPECT_LT(changed(panned, yard, 220, 200, 350, 310, 10), 5) << "the slot machine and the security door";
}

struct BadFingerWalk {
    const char* name;
    const char* walk;
    const char* message;  // what the program says, line included
};

void PrintTo(const BadFingerWalk& walk, std::ostream* out) { *out << walk.name; }

class HeadlessBadFingerWalk : public testing::TestWithParam<BadFingerWalk> {};

TEST_P(HeadlessBadFingerWalk, ExitsWithStatus2NamingTheLine) {
    TempDir dir;
    std::string out;
    EXPECT_EQ(walk(dir, std::string(kOffice) + GetParam().walk, &out), 2) << out;
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    HeadlessFingerWalks, HeadlessBadFingerWalk,
    testing::Values(
        // The calendar offers two choices.
        BadFingerWalk{"NoSuchChoice", "act Calendar 3\n", "walk: line 6: the popup over zone Calendar shows no choice 3"},
        // With the door shut the office has no exit to take: the overlay
        // zooms out and hides again.
        BadFingerWalk{"NoExitToTake", "three-finger-tap\ntake-exit Hallway\n",
                      "walk: line 7: the exit overlay was not shown within 5 s"},
        BadFingerWalk{"NoSuchIcon", "drag 460 160 0 160 0.3\nsettle\nact Door 1\ntalk\nsettle\nthree-finger-tap\n"
                                    "take-exit Yard\n",
                      "walk: line 12: the exit overlay shows no icon for Yard"},
        BadFingerWalk{"NothingCarried", "use Desk\n", "walk: line 6: no item is carried under the glass"},
        BadFingerWalk{"NoChoiceAtTheTouch",
                      "drag 460 160 0 160 0.3\nsettle\nact Intercom 1\nsettle\nexpect-scene OfficeIntercom\n"
                      "act Key1 2\n",
                      "walk: line 11: scene OfficeIntercom acts at the touch: zone Key1 runs its first allowed "
                      "action, not choice 2"}),
    [](const testing::TestParamInfo<BadFingerWalk>& info) { return std::string(info.param.name); });
