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

void run(TempDir& dir, const std::string& label, const std::string& script) {
    dir.write(label + ".txt", script);
    std::string out;
    const int status = runProgram("--headless --frames 210 --dump-frames 73,80,90,200 --dump-dir " +
                                      dir.file(label) + " --documents " + dir.file(label + "-docs") +
                                      " --script " + dir.file(label + ".txt"),
                                  &out);
    EXPECT_EQ(status, 0) << out;
}

Png dump(TempDir& dir, const std::string& label, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
    return readPng(dir.file(label + name));
}

}  // namespace

// Going to the background passes through inactive, so the run to compare
// with is paused for the same frames. The trip falls in the main menu, just
// before the change to the office (whose fade is timed by the game's pace).
TEST(HeadlessReload, AfterATripToTheBackgroundTheFramesAreThoseOfAPauseAlone) {
    TempDir dir;
    run(dir, "pause", "71 resign\n72 activate\n");
    run(dir, "trip", "71 background\n72 foreground\n");
    for (int frame : kFrames) {
        SCOPED_TRACE(frame);
        const Png pause = dump(dir, "pause", frame), trip = dump(dir, "trip", frame);
        ASSERT_TRUE(pause.ok);
        ASSERT_TRUE(trip.ok);
        ASSERT_EQ(pause.width, trip.width);
        ASSERT_EQ(pause.height, trip.height);
        EXPECT_TRUE(pause.rgba == trip.rgba) << "the same frame, pixel for pixel";
    }
    // Frame 73 is the main menu, not an empty screen.
    EXPECT_NE(dump(dir, "pause", 73).rgb(8, 8), 0u);
}
