// The real program on the demo content, headless: the office's items taken,
// the inventory opened, the card combined with the phone (the menu closes and
// the phone is asked to call the card's number) and the gloves carried out of
// the menu onto the bin.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// New game, the office's first-visit remark tapped away, and the desk's
// two items taken (the card is held from the start).
constexpr const char* kOfficeItems =
    "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
    "act Desk 1\ntalk\ntalk\nsettle\nexpect ItemPhone 1\nexpect ItemGloves 1\nexpect ItemVuzirerCard 1\n";

}  // namespace

TEST(HeadlessInventoryWalk, TheCardOnThePhoneClosesTheMenuAndCallsItsNumber) {
    TempDir dir;
    const std::string text = std::string(kOfficeItems) +
                             "open-inventory\n"
                             "dump inventory\n"
                             "combine VuzirerCard Phone\n"
                             "talk\n"  // the combination's remark; the menu closes
                             "idle 2\n"  // and the phone comes out for the number
                             "expect ItemVuzirerCard 1\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_NE(out.find("load InterfaceCellphone = "), std::string::npos) << out;
    EXPECT_EQ(out.find("Could not find file!"), std::string::npos) << out;
}

TEST(HeadlessInventoryWalk, TheGlovesCarriedOutOfTheMenuDigInTheBin) {
    TempDir dir;
    const std::string text = std::string(kOfficeItems) +
                             "open-inventory\n"
                             "use-item Gloves Bin\n"
                             "talk\n"
                             "settle\n"
                             "expect bindug 1\n"
                             "open-inventory\n"
                             "view-item Phone\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
}

TEST(HeadlessInventoryWalk, AnItemNotInTheListFailsTheLine) {
    TempDir dir;
    const std::string text = std::string(kOfficeItems) + "open-inventory\ncombine Crowbar Phone\n";
    std::string out;
    EXPECT_EQ(walkWithoutMovie(dir, text, &out), 2) << out;
    EXPECT_NE(out.find("item Crowbar is not shown in the inventory"), std::string::npos) << out;
}
