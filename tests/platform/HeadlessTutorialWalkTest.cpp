// The real program on the demo content, headless, with empty Documents: the
// Tutorial option, then the tutorial's fifteen steps as a player takes them.
// Each `talk` needs an explanation playing, so every gesture below must have
// moved the script on: pinch in, out and in, the pan (with a pinch out back
// to the zoom-in step and in again), the magnifying glass moved, a pinch by
// two more fingers while the glass shows, the drawer and its card through
// the popup, the menu, the 3D view and back, the card combined with the
// wallet, the wallet on the reader, a question to the employee, and the door
// to the tutorial's end screen, whose tap leads back to the street.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// The drawer's gold card.
bool goldAt(const Png& png, int x, int y) {
    const uint32_t c = png.rgb(x, y);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 180 && g > 140 && b < 110;
}

TEST(HeadlessTutorialWalk, FifteenStepsFromTheZoomToTheDoorAndNothingIsSaved) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir,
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
                               "# the glass shows under a held finger; one quick move of it passes its sum\n"
                               "press 240 200\n"
                               "idle 0.8\n"
                               "move 360 200 0\n"
                               "lift\n"
                               "talk\n"
                               "idle 0.5\n"
                               "talk\n"
                               "# the glass again, and two more fingers pinching beside it: the zoom\n"
                               "# ends with the glass still shown\n"
                               "press 240 200\n"
                               "idle 0.8\n"
                               "pinch-beside 340 120 240 60 0.5\n"
                               "idle 0.6\n"
                               "lift\n"
                               "talk\n"
                               "dump drawer-closed\n"
                               "# the popup: the drawer opened, then its card taken\n"
                               "act Drawer\n"
                               "talk\n"
                               "idle 0.5\n"
                               "talk\n"
                               "idle 0.5\n"
                               "talk\n"
                               "act Drawer\n"
                               "talk\n"
                               "talk\n"
                               "expect ItemGoldCard 1\n"
                               "dump card-taken\n"
                               "# the menu, the list, the 3D view and back with the inventory button\n"
                               "pull\n"
                               "talk\n"
                               "view-item WalletWithCard\n"
                               "talk\n"
                               "turn 80 0\n"
                               "tap-view 102\n"
                               "talk\n"
                               "# the card into the wallet, the wallet onto the reader\n"
                               "combine GoldCard WalletWithCard\n"
                               "talk\n"
                               "talk\n"
                               "expect ItemGoldCard 0\n"
                               "use-item WalletWithCard Reader\n"
                               "talk\n"
                               "talk\n"
                               "# a question, and the way out\n"
                               "act Employee\n"
                               "ask 1\n"
                               "talk\n"
                               "talk\n"
                               "expect tutdone 1\n"
                               "act Door\n"
                               "idle 4\n"
                               "dump end\n"
                               "tap 240 160\n"
                               "idle 4\n"
                               "expect-scene MainMenuStreet\n",
                               &out),
              0)
        << out;
    EXPECT_NE(out.find("scene change: Room0908Tutorial"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("docs/gameState0"))) << "the tutorial is never saved";

    const Png closed = readPng(dir.file("dumps/drawer-closed.png")),
              taken = readPng(dir.file("dumps/card-taken.png")), end = readPng(dir.file("dumps/end.png"));
    ASSERT_TRUE(closed.ok && taken.ok && end.ok);
    // The card lies on the drawer until it is taken.
    EXPECT_TRUE(goldAt(closed, 95, 175)) << std::hex << closed.rgb(95, 175);
    EXPECT_FALSE(goldAt(taken, 95, 175)) << std::hex << taken.rgb(95, 175);
    // The end screen: its title in light letters on black.
    int lit = 0;
    for (int x = 100; x < 380; ++x) lit += brightness(end.rgb(x, 160)) > 450;
    EXPECT_GT(lit, 20) << "letters on the title row";
    EXPECT_EQ(end.rgb(8, 8), 0u);
    EXPECT_EQ(end.rgb(240, 300), 0u);
}

}  // namespace
