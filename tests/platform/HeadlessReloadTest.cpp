// The real program on the demo content, headless: a trip to the background
// and back in the main menu gives back every GL texture and leaves the game's
// pace alone, so later frames are the same, pixel for pixel, as in a run that
// was only paused for the same frames.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kFrames[] = {73, 80, 90, 200};

void run(TempDir& dir, const std::string& label, const std::string& script, const std::string& options = {}) {
    dir.write(label + ".txt", script);
    std::string out;
    const int status = runProgram("--headless --frames 210 --dump-frames 73,80,90,200 --dump-dir " +
                                      dir.file(label) + " --documents " + dir.file(label + "-docs") +
                                      " --script " + dir.file(label + ".txt") + options,
                                  &out);
    EXPECT_EQ(status, 0) << out;
}

Png dump(TempDir& dir, const std::string& label, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
    return readPng(dir.file(label + name));
}

void expectSameFrames(TempDir& dir, const std::string& a, const std::string& b) {
    for (int frame : kFrames) {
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
// with is paused for the same frames. The trip falls in the main menu, just
// before the change to the office (whose fade is timed by the game's pace).
TEST(HeadlessReload, AfterATripToTheBackgroundTheFramesAreThoseOfAPauseAlone) {
    TempDir dir;
    run(dir, "pause", "71 resign\n72 activate\n");
    run(dir, "trip", "71 background\n72 foreground\n");
    expectSameFrames(dir, "pause", "trip");
    // Frame 73 is the main menu, not an empty screen.
    EXPECT_NE(dump(dir, "pause", 73).rgb(8, 8), 0u);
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
