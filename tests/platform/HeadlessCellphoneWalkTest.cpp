// The real program on the demo content, headless, from a new game: the
// Hallway's message comes in on the phone and is read, then the phone is
// taken out again and its camera takes a photo that the first save slot
// keeps.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

TEST(HeadlessCellphoneWalk, TheHallwaysMessageIsReadAndAPhotoGoesWithTheFirstSlot) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Desk 1\ntalk\nidle 1\ntalk\nsettle 20\n"
        "expect ItemPhone 1\n"
        "drag 460 160 0 160 0.3\nsettle\n"
        "act Door             # it opens, with a remark, and the phone buzzes\n"
        "talk\ntalk\nsettle\n"
        "act Door\n"
        "phone-home           # the message arrives: read, put away\n"
        "talk                 # with a remark\n"
        "settle\n"
        "expect-scene Hallway\n"
        "expect msgsent 1\n"
        "expect msgread 1\n"
        "open-inventory\nview-item Phone\ntap-item\ntalk  # its front: the phone comes out\n"
        "phone-tab 4\n"
        "phone-shutter\n"
        "phone-home           # back home, then away\n"
        "phone-home\n"
        "settle\n"
        "expect-file gameState0Camera\n"
        "pull\nsave-slot 1\nidle 1               # the menu stays open\n"
        "expect-file gameState1Camera\n"
        "close-menu\nsettle\n"
        "expect-scene Hallway\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
}
