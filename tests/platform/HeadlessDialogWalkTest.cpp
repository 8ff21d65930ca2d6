// The real program on the demo content, headless: the secretary questioned
// through the choice dialogue, a word typed on its keyboard, the store
// question without a network, and the paper handed over as the screen closes.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& text, std::string* out, const std::string& options = {}) {
    return walkWithoutMovie(dir, text, out, options);
}

// Red, green and blue apart, each within `slack`.
bool near(uint32_t a, uint32_t b, int slack) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -slack || d > slack) return false;
    }
    return true;
}

// Pixels of the box (rows top-down) brighter than every channel's `level`.
int brightPixels(const Png& png, int x0, int y0, int x1, int y1, int level = 200) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = png.rgb(x, y);
            n += static_cast<int>(c >> 16) > level && static_cast<int>((c >> 8) & 0xFF) > level &&
                 static_cast<int>(c & 0xFF) > level;
        }
    return n;
}

constexpr const char* kAsk =
    "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
    "act Secretary 1\ntalk take\nsettle\n"
    "act Secretary 2\ntalk\n";

}  // namespace

// The panel sliding in and at rest (seven rows, the list 18 points up), the
// keyboard with the enlarged key above a finger, and the key's character in
// the title box once the finger lifts.
TEST(HeadlessDialogWalk, ThePanelTheEnlargedKeyAndTheWordAreDrawn) {
    TempDir dir;
    const std::string text = std::string(kAsk) +
                             "idle 1.2\n"
                             "dump slidein\n"
                             "idle 2\n"
                             "dump rest\n"
                             "keyboard\n"
                             "press 22 157         # the key 1\n"
                             "idle 0.1\n"
                             "dump pressed\n"
                             "lift\n"
                             "idle 0.2\n"
                             "dump word\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
    const Png slidein = readPng(dir.file("dumps/slidein.png"));
    const Png rest = readPng(dir.file("dumps/rest.png"));
    const Png pressed = readPng(dir.file("dumps/pressed.png"));
    const Png word = readPng(dir.file("dumps/word.png"));
    ASSERT_TRUE(slidein.ok && rest.ok && pressed.ok && word.ok);
    // The frame's left piece stands at the left edge at rest only.
    constexpr uint32_t kMetal = 0x3A3E46;
    EXPECT_TRUE(near(rest.rgb(15, 200), kMetal, 12)) << std::hex << rest.rgb(15, 200);
    EXPECT_FALSE(near(slidein.rgb(15, 200), kMetal, 12));
    // Seven rows of white text; the last, "- The night?", about 236 points
    // down (50 + 34 x 6 - 18); nothing of a row above the panel's top (47).
    EXPECT_GT(brightPixels(rest, 50, 236, 250, 262), 20);
    EXPECT_EQ(brightPixels(rest, 50, 262, 250, 275), 0) << "no eighth row";
    EXPECT_EQ(brightPixels(rest, 40, 20, 250, 44), 0) << "the first row's top is cut at the panel";
    EXPECT_GT(brightPixels(rest, 50, 47, 250, 58), 0) << "its lower part shows";
    // The enlarged key stands on the key's upper edge, twice its size.
    constexpr uint32_t kKeyCap = 0xEBEBE4;
    EXPECT_TRUE(near(pressed.rgb(30, 100), kKeyCap, 10)) << std::hex << pressed.rgb(30, 100);
    EXPECT_FALSE(near(word.rgb(30, 100), kKeyCap, 10)) << "dimmed once the finger lifts";
    // The character in the title box.
    EXPECT_EQ(brightPixels(pressed, 200, 2, 280, 24), 0);
    EXPECT_GT(brightPixels(word, 200, 2, 280, 24), 0);
}

TEST(HeadlessDialogWalk, TheSecretaryIsQuestionedByListAndByWord) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n"
        "act Secretary 1      # Talk: the green word is taken\n"
        "talk take\n"
        "settle\n"
        "expect askedkey 1\n"
        "act Secretary 2      # Ask opens the choice dialogue\n"
        "talk\n"
        "idle 2\n"
        "dump choices\n"
        "keyboard\n"
        "type COFFEE          # through the synonym table to the keyword reply\n"
        "talk\n"
        "idle 2\n"
        "expect coffeeasked 1\n"
        "expect Secretary__CUSTOM_Coffee 1\n"
        "ask 3                # Website? without a network: the list comes back\n"
        "talk\n"
        "alert continue\n"
        "idle 2\n"
        "expect Secretary_Elsewhere_Website 1\n"
        "ask 2                # Paper? hands the code over and closes the screen\n"
        "talk\n"
        "settle\n"
        "expect ItemPaperCode 1\n"
        "expect Secretary_Work_Paper 1\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out, " --network no"), 0) << out;
}

// Leaving at once: the runner's chain goes on, the game takes input again.
TEST(HeadlessDialogWalk, TheLeaveButtonClosesTheDialogue) {
    TempDir dir;
    const std::string text =
        "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\n"
        "act Secretary 1\ntalk take\nsettle\n"
        "act Secretary 2\ntalk\n"
        "keyboard\n"
        "leave-dialog\n"
        "settle\n"
        "expect ItemPaperCode 0\n";
    std::string out;
    ASSERT_EQ(walk(dir, text, &out), 0) << out;
}
