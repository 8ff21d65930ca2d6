// The real program on the demo content, headless: saving into slot 1 from
// the menu's save panel, then into it again, answering the replace question.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

TEST(HeadlessSaveSlot, SlotOneIsWrittenThenReplacedAfterTheQuestion) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "pull\n"
        "save-slot 1\n"
        "idle 1\n"  // the menu stays open: the scene takes no input meanwhile
        "expect-file gameState1\n"
        "expect-file gameState1Info\n"
        "save-slot 1\n"
        "alert yes\n"
        "idle 1\n"
        "close-menu\n"
        "settle\n"
        "expect-scene Room0907Day\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
}
