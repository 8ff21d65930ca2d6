// The real program on the demo content, headless: the secretary questioned
// through the choice dialogue, a word typed on its keyboard, the store
// question without a network, and the paper handed over as the screen closes.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& text, std::string* out, const std::string& options = {}) {
    dir.write("walk.txt", text);
    return runProgram("--headless --walk " + dir.file("walk.txt") + " --bundle " + bundleWithoutMovie(dir) +
                          " --documents " + dir.file("docs") + " --dump-dir " + dir.file("dumps") + options,
                      out);
}

}  // namespace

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
