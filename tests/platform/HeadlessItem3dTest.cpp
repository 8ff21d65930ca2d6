// The real program on the demo content, headless: the office desk's phone
// and gloves are taken, each card spins in over the office (a picture of the
// phone mid-spin is dumped), and the game goes on once both have flown out.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

TEST(HeadlessItem3dWalk, TheOfficesItemsSpinInAndAreHeld) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Desk 1\n"
        "talk\n"
        "idle 1\n"
        "dump picked-up-card-mid-spin\n"
        "expect ItemPhone 1\n"
        "expect ItemGloves 1\n"
        // Once both have flown out the gloves' remark follows, and input is given back.
        "talk\n"
        "settle 20\n"
        "expect glovesworn 1\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("dumps") + "/picked-up-card-mid-spin.png"));
}

// The phone from the inventory in 3D, its front facing: a tap reads its
// description, then the menu closes and the phone comes out; its keypad tab
// and its home button (twice: home, then away) answer a player's taps.
TEST(HeadlessItem3dWalk, ThePhonesFrontTappedInTheViewSwitchesItOn) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Desk 1\ntalk\nidle 1\ntalk\nsettle 20\n"
        "expect ItemPhone 1\n"
        "open-inventory\n"
        "view-item Phone\n"
        "dump phone-view\n"
        "tap-item\n"
        "talk\n"
        "phone-tab 1\n"
        "dump phone-out\n"
        "phone-home\n"
        "phone-home\n"
        "settle\n"
        "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("load InterfaceCellphone = "), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("dumps") + "/phone-view.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("dumps") + "/phone-out.png"));
}
