// The real program on the demo content, headless, with empty Documents: the
// Tutorial option, then the tutorial's first steps as a player takes them.
// Each `talk` needs an explanation playing, so every gesture below must have
// moved the script on: pinch in, out and in, the pan (with a pinch out back
// to the zoom-in step and in again), then the magnifying-glass step reached.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

int walk(TempDir& dir, const std::string& text, std::string* out) {
    dir.write("walk.txt", text);
    return runProgram("--headless --walk " + dir.file("walk.txt") + " --documents " + dir.file("docs") +
                          " --dump-dir " + dir.file("dumps"),
                      out, "LANGUAGE=en");
}

TEST(HeadlessTutorialWalk, ZoomAndPanStepsAdvanceAndNothingIsSaved) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walk(dir,
                   "skip-intro\n"
                   "menu-option MainMenuTutorial\n"
                   "# the welcome, then the zoom-in step 0.2 s after it\n"
                   "talk\n"
                   "expect-scene Room0908Tutorial\n"
                   "expect ItemWalletWithCard 1\n"
                   "idle 0.5\n"
                   "talk\n"
                   "# pinch in: zoom out is asked\n"
                   "pinch 240 160 60 200 0.5\n"
                   "idle 1.5\n"
                   "talk\n"
                   "# pinch out: well done, panning starts, the scene zooms in by itself\n"
                   "pinch 240 160 200 60 0.5\n"
                   "idle 1.5\n"
                   "talk\n"
                   "idle 0.5\n"
                   "talk\n"
                   "idle 0.5\n"
                   "talk\n"
                   "# zoomed out while learning to pan: zoom in again, then pan\n"
                   "pinch 240 160 200 60 0.5\n"
                   "idle 1.5\n"
                   "talk\n"
                   "pinch 240 160 60 200 0.5\n"
                   "idle 1.5\n"
                   "talk\n"
                   "# a fast pan: its squared steps pass the sum at once\n"
                   "slide 400 160 -300 0 0.03\n"
                   "idle 1.5\n"
                   "talk\n"
                   "idle 0.5\n"
                   "talk\n"
                   "idle 0.5\n"
                   "talk\n"
                   "expect-scene Room0908Tutorial\n",
                   &out),
              0)
        << out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("docs/gameState0"))) << "the tutorial is never saved";
}

}  // namespace
