// The real program on the demo content, headless, run twice on one Documents
// folder, each run played by a walk. The first starts a new game from the
// main menu, taps through the office's first-visit remark, pans to the
// office door, opens it (its remark tapped through) and goes through, then
// leaves the hallway by its yard door. The second continues: the office
// comes back as it was when its door was chosen (the game is saved when a
// choice of the popup is taken; the hallway acts at the touch, which saves
// nothing), and its door, already opened, leads straight through.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kPan = "drag 460 160 0 160 0.3\nsettle\n";

// The runs go on a moment past their last choice, so that its scene change begins.
constexpr const char* kNewGame =
    "skip-intro\n"
    "dump menu\n"
    "menu-option MainMenuNew\n"
    "talk                 # the office's first-visit remark\n"
    "settle\n"
    "dump arrived\n";
constexpr const char* kThroughTheOffice =
    "act Door 1           # it creaks open, with a remark\n"
    "talk\n"
    "settle\n"
    "dump chosen\n"
    "act Door 1\n"
    "phone-home           # the Hallway's message comes in: read, put away\n"
    "talk                 # with a remark\n"
    "settle\n"
    "expect-scene Hallway\n"
    "settle\n"
    "expect msgread 1\n";  // a choice in the hallway would keep the game there

constexpr const char* kContinue =
    "skip-intro\n"
    "menu-option MainMenuContinue\n"
    "settle\n"
    "expect-scene Room0907Day\n"
    "expect dooropen 1\n"
    "dump continued\n"
    "act Door 1           # open already: straight out\n"
    "idle 1.5\n";

bool near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -8 || d > 8) return false;
    }
    return true;
}

// The share of a 48 x 32 grid of points where two frames agree (the
// secretary blinks, so a few points may not).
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
    // The demo without its new-game movie: a missing movie is passed over.
    const std::string bundle = bundleWithoutMovie(dir);
    dir.write("run1.txt", std::string(kNewGame) + kPan + kThroughTheOffice);
    dir.write("run2.txt", kContinue);
    const std::string common = "--headless --bundle " + bundle + " --documents " + dir.file("docs");

    std::string out;
    ASSERT_EQ(runProgram(common + " --dump-dir " + dir.file("run1") + " --walk " + dir.file("run1.txt"), &out), 0)
        << out;
    EXPECT_EQ(sceneChanges(out), (std::vector<std::string>{"MainMenuStreet", "Room0907Day", "Hallway"}))
        << out;
    EXPECT_EQ(dir.read("docs/gameState0").substr(0, 4), "0907");
    const Png menu = readPng(dir.file("run1/menu.png"));
    ASSERT_TRUE(menu.ok);
    EXPECT_TRUE(showsStreetAtRest(menu)) << "the main menu: " << std::hex << menu.rgb(200, kStreetCarY);

    ASSERT_EQ(runProgram(common + " --dump-dir " + dir.file("run2") + " --walk " + dir.file("run2.txt"), &out), 0)
        << out;
    // The office door was opened in the first run: this time it leads on at once.
    EXPECT_EQ(sceneChanges(out), (std::vector<std::string>{"MainMenuStreet", "Room0907Day", "Hallway"})) << out;

    // Continued, the office shows what the first run showed when its door
    // was chosen, not where its camera starts.
    const Png chosen = readPng(dir.file("run1/chosen.png"));
    const Png arrived = readPng(dir.file("run1/arrived.png"));
    const Png continued = readPng(dir.file("run2/continued.png"));
    ASSERT_TRUE(chosen.ok && arrived.ok && continued.ok);
    EXPECT_GT(agreement(continued, chosen), 0.9);
    EXPECT_LT(agreement(continued, arrived), 0.6);
}
