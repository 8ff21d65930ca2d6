// The real program on the demo content, headless: from a new game the card
// is combined with the phone in the inventory, the menu closes, the phone
// comes out and dials the card's number, the answer talks, and once the call
// is over (the closing words included) its mark is set and the phone goes
// back into the pocket.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

TEST(HeadlessPhoneCallWalk, TheCardOnThePhoneDialsItsNumberAndTheAnswerMarksTheCall) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Desk 1\ntalk\ntalk\nsettle\nexpect ItemPhone 1\nexpect ItemVuzirerCard 1\n"
        "open-inventory\n"
        "combine VuzirerCard Phone\n"
        "talk\n"  // the combination's remark; the menu closes and the phone dials
        "talk\n"  // the answer, once the dialling and ringing are over
        "expect cardcalled 0\n"  // not before the whole call is over
        "talk\n"  // the closing words after the call-ended pause
        "phone-home\n"  // back in the pocket once the phone is home again
        "settle\n"
        "expect cardcalled 1\n"
        "expect CALL 0\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    EXPECT_EQ(out.find("Could not find file!"), std::string::npos) << out;
}
