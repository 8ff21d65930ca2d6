// The real program on the demo content, headless, run twice on one Documents
// folder. The first run starts a new game from the main menu, taps through
// the office's first-visit remark, goes through
// the office door (its remark tapped through), pans the hallway and leaves by
// its yard door, then exits. The second run continues: the hallway comes
// back as it was when its door was chosen, and the office door, already
// opened, leads straight through.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/MainMenuScript.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// Screen points, origin top-left; the main menu's lines come from
// MainMenuScript.h, and these run on from its choice.
constexpr const char* kTwoDoors =
    "# the office: its first-visit remark (a tap shows the whole line, the next ends it)\n"
    "235 down 1 440 40\n236 up 1 440 40\n255 down 1 440 40\n256 up 1 440 40\n"
    "# pan to its right half, open the door (it creaks, then a remark, two taps), go through\n"
    "280 down 1 460 160\n281 move 1 340 160\n282 move 1 220 160\n283 move 1 100 160\n284 move 1 0 160\n"
    "285 up 1 0 160\n"
    "300 down 1 390 170\n301 up 1 390 170\n"
    "494 down 1 240 160\n495 up 1 240 160\n514 down 1 240 160\n515 up 1 240 160\n"
    "554 down 1 390 170\n555 up 1 390 170\n"
    "# the hallway: pan to the right, the yard door\n"
    "634 down 1 460 160\n635 move 1 340 160\n636 move 1 220 160\n637 move 1 100 160\n638 move 1 0 160\n"
    "639 up 1 0 160\n"
    "664 down 1 430 80\n665 up 1 430 80\n";

constexpr const char* kBack =
    "# pan the hallway back, the office door, then the office's own door\n"
    "200 down 1 0 160\n201 move 1 120 160\n202 move 1 240 160\n203 move 1 360 160\n204 move 1 460 160\n"
    "205 up 1 460 160\n"
    "230 down 1 120 80\n231 up 1 120 80\n"
    "330 down 1 390 170\n331 up 1 390 170\n";

bool near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -8 || d > 8) return false;
    }
    return true;
}

// The share of a 48 x 32 grid of points where two frames agree (the hallway's
// dust drifts, so a few points may not).
double agreement(const Png& a, const Png& b) {
    int same = 0, all = 0;
    for (int y = 5; y < 320; y += 10)
        for (int x = 5; x < 480; x += 10, ++all) same += near(a.rgb(x, y), b.rgb(x, y)) ? 1 : 0;
    return static_cast<double>(same) / all;
}

std::vector<std::string> sceneChanges(const std::string& out) {
    std::vector<std::string> scenes;
    const std::string tag = "scene change: ";
    for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
        const size_t from = at + tag.size();
        scenes.push_back(out.substr(from, out.find('\n', from) - from));
    }
    return scenes;
}

}  // namespace

TEST(HeadlessStart, ANewGameIsSavedAndContinuedInTheNextRun) {
    TempDir dir;
    // The demo without its new-game movie, so that the frames of the walk do
    // not depend on the movie's length: a missing movie is passed over.
    const std::string bundle = dir.file("bundle");
    std::filesystem::copy(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle", bundle,
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(bundle + "/MoviePreviously.mp4");
    // The first run picks the language and saves it; the second reads it.
    const MainMenuScript newGame = main_menu_script::newGameWithoutSettings();
    const MainMenuScript continued = main_menu_script::continueWithSettings();
    const int first = newGame.actionFrame - kScriptChoiceFrame, second = continued.actionFrame - kScriptChoiceFrame;
    auto at = [](int frame, int shift) { return std::to_string(frame + shift); };
    dir.write("run1.txt", newGame.then(kTwoDoors));
    dir.write("run2.txt", continued.then(kBack));
    const std::string common = "--headless --bundle " + bundle + " --documents " + dir.file("docs");

    std::string out;
    const int atRest = main_menu_script::kAtRestWithoutSettings;
    ASSERT_EQ(runProgram(common + " --frames " + at(794, first) + " --dump-frames " + std::to_string(atRest) + "," +
                             at(614, first) + "," + at(662, first) + " --dump-dir " + dir.file("run1") + " --script " +
                             dir.file("run1.txt"),
                         &out),
              0)
        << out;
    EXPECT_EQ(sceneChanges(out), (std::vector<std::string>{"MainMenuStreet", "Room0907Day", "Hallway", "VuzirerOutside"}))
        << out;
    // The game was saved when the yard door was chosen.
    EXPECT_EQ(dir.read("docs/gameState0").substr(0, 4), "0907");
    const Png menu = readPng(dir.file("run1/" + dumpedFrameName(atRest)));
    ASSERT_TRUE(menu.ok);
    EXPECT_TRUE(near(menu.rgb(8, 8), 0x5A5AFF)) << "the main menu: " << std::hex << menu.rgb(8, 8);

    ASSERT_EQ(runProgram(common + " --frames " + at(420, second) + " --dump-frames " + at(160, second) +
                             " --dump-dir " + dir.file("run2") + " --script " + dir.file("run2.txt"),
                         &out),
              0)
        << out;
    // The office door was opened in the first run: this time it leads on at once.
    EXPECT_EQ(sceneChanges(out), (std::vector<std::string>{"MainMenuStreet", "Hallway", "Room0907Day", "Hallway"}))
        << out;

    // Continued, the hallway shows what the first run showed when its door
    // was chosen, not where its camera would start.
    const Png chosen = readPng(dir.file("run1/" + dumpedFrameName(662 + first)));
    const Png arrived = readPng(dir.file("run1/" + dumpedFrameName(614 + first)));
    const Png back = readPng(dir.file("run2/" + dumpedFrameName(160 + second)));
    ASSERT_TRUE(chosen.ok && arrived.ok && back.ok);
    EXPECT_GT(agreement(back, chosen), 0.9);
    EXPECT_LT(agreement(back, arrived), 0.6);
}
