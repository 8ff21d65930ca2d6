// The real program on the demo content, headless: a trip to the background
// and back gives back every GL texture and leaves the game's pace alone, so
// later frames are the same, pixel for pixel, as in a run that was only
// paused for the same frames: in the main menu, in the crate scene, and in
// the lit crate scene of a continued game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/MainMenuScript.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

const std::vector<int> kFrames = {73, 80, 90, 200};

std::string frameList(const std::vector<int>& frames) {
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    return list;
}

// Runs to a little after the last frame to compare, dumping those frames;
// the output is returned.
std::string run(TempDir& dir, const std::string& label, const std::string& script, const std::string& options = {},
                const std::vector<int>& frames = kFrames) {
    dir.write(label + ".txt", script);
    std::string out;
    const int status = runProgram("--headless --frames " + std::to_string(frames.back() + 10) + " --dump-frames " +
                                      frameList(frames) + " --dump-dir " + dir.file(label) + " --documents " +
                                      dir.file(label + "-docs") + " --script " + dir.file(label + ".txt") + options,
                                  &out);
    EXPECT_EQ(status, 0) << out;
    return out;
}

Png dump(TempDir& dir, const std::string& label, int frame) {
    return readPng(dir.file(label + "/" + dumpedFrameName(frame)));
}

void expectSameFrames(TempDir& dir, const std::string& a, const std::string& b, const std::vector<int>& frames = kFrames) {
    for (int frame : frames) {
        SCOPED_TRACE(frame);
        const Png first = dump(dir, a, frame), second = dump(dir, b, frame);
        ASSERT_TRUE(first.ok);
        ASSERT_TRUE(second.ok);
        ASSERT_EQ(first.width, second.width);
        ASSERT_EQ(first.height, second.height);
        EXPECT_TRUE(first.rgba == second.rgba) << "the same frame, pixel for pixel";
    }
}


}  // namespace

// Going to the background passes through inactive, so the run to compare
// with is paused for the same frames. The trip falls in the main menu, with
// its intro skipped: the street at rest, the rain falling and the root list
// sliding in, each timed by the game's pace.
TEST(HeadlessReload, AfterATripToTheBackgroundTheFramesAreThoseOfAPauseAlone) {
    const std::string skip = main_menu_script::skipWithoutSettings();
    const int trip = main_menu_script::kAtRestWithoutSettings + 10;
    const std::vector<int> frames = {trip + 3, trip + 10, trip + 30, trip + 100};
    auto at = [](int frame, const char* what) { return std::to_string(frame) + " " + what + "\n"; };
    TempDir dir;
    run(dir, "pause", skip + at(trip, "resign") + at(trip + 1, "activate"), {}, frames);
    run(dir, "trip", skip + at(trip, "background") + at(trip + 1, "foreground"), {}, frames);
    expectSameFrames(dir, "pause", "trip", frames);
    // The street, not an empty screen: its car parked at rest.
    const Png street = dump(dir, "pause", frames.front());
    EXPECT_TRUE(showsStreetAtRest(street)) << std::hex << street.rgb(200, kStreetCarY);
}

// The crate scene draws its picture through the flashlight's textures, which
// come back from the flashlight's own archive; the picture was dragged first.
TEST(HeadlessReload, TheCrateSceneAfterATripDrawsAsAfterAPause) {
    TempDir dir;
    const std::string drag = "40 down 1 300 160\n41 move 1 250 160\n42 move 1 200 160\n43 up 1 200 160\n";
    run(dir, "pause", drag + "71 resign\n72 activate\n", " --scene VuzirerCrates");
    run(dir, "trip", drag + "71 background\n72 foreground\n", " --scene VuzirerCrates");
    expectSameFrames(dir, "pause", "trip");
    EXPECT_NE(dump(dir, "pause", 90).rgb(240, 80), 0u) << "the picture, not an empty screen";
}

// A game continued in the crate scene with the light on and the crate moved
// (state 1), as a player would have left it: the light is dragged, then the
// game goes to the background and back. The light comes back where it was,
// lit and flickering in step, with the crate in its moved state.
TEST(HeadlessReload, TheLitCrateSceneOfAContinuedGameAfterATripDrawsAsAfterAPause) {
    const std::string kSaved = savedGamePlist({.scene = "VuzirerCrates",
                                               .previousScene = "VuzirerOutside",
                                               .variables = {{"ItemFlashLight", "1"},
                                                             {"VuzirerCratesVisited", "1"},
                                                             {"flashlightswitchedon", "1"},
                                                             {"vuzirercratestate", "1"}},
                                               .inventoryItemOrder = std::vector<std::string>{"FlashLight"}});
    // Continue, then drag the light (it starts at the screen's centre) to the right.
    const MainMenuScript continued = main_menu_script::continueWithoutSettings();
    const int d = continued.actionFrame - kScriptChoiceFrame;
    const std::string play =
        continued.then("170 down 1 240 160\n171 move 1 280 150\n172 move 1 320 140\n173 up 1 320 140\n");
    const std::vector<int> frames = {203 + d, 210 + d, 230 + d, 250 + d};
    TempDir dir;
    for (const char* label : {"pause", "trip", "still"}) dir.write(std::string(label) + "-docs/gameState0", kSaved);
    const std::string paused = run(dir, "pause", play + shifted("200 resign\n201 activate\n", d), {}, frames);
    run(dir, "trip", play + shifted("200 background\n201 foreground\n", d), {}, frames);
    run(dir, "still", play, {}, {173 + d, 250 + d});
    EXPECT_NE(paused.find("scene change: VuzirerCrates"), std::string::npos) << paused;
    expectSameFrames(dir, "pause", "trip", frames);

    // The light is on and was dragged: it lies right of the centre, not over it.
    const Png dragged = dump(dir, "still", 173 + d), later = dump(dir, "trip", 250 + d);
    ASSERT_TRUE(dragged.ok && later.ok);
    auto lit = [](const Png& png, int x, int y) { return ((png.rgb(x, y) >> 8) & 0xFF) > 150; };
    EXPECT_TRUE(lit(later, 320, 140)) << std::hex << later.rgb(320, 140);
    EXPECT_FALSE(lit(later, 150, 140)) << std::hex << later.rgb(150, 140);
    EXPECT_TRUE(lit(dragged, 320, 140));
}

