// The real program on the demo content, headless: texts and the glass stay on
// screen and clear of other art where the screens place them. The action
// popup beside a glass just left of the flip line keeps its box on screen,
// and the 3D item view's box text stands clear of the panel's border.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kOffice = "skip-intro\nmenu-option MainMenuNew\ntalk\nsettle\nexpect-scene Room0907Day\n";

// Columns holding at least `rows` pixels near (r, g, b).
std::vector<int> columnsOf(const Png& png, int r, int g, int b, int tolerance, int rows) {
    std::vector<int> columns;
    for (int x = 0; x < png.width; ++x) {
        int n = 0;
        for (int y = 0; y < png.height; ++y) n += rgbNear(png.rgb(x, y), r, g, b, tolerance);
        if (n >= rows) columns.push_back(x);
    }
    return columns;
}

TEST(HeadlessLayout, ThePopupBesideTheFlipLineEndsOnScreen) {
    TempDir dir;
    // The room panned so that the radio stands just left of the flip line: its
    // popup opens to the right, "SWITCH ON" in the first box.
    const std::string text = std::string(kOffice) +
                             "drag 400 250 150 250 0.5\nidle 1\n"
                             "press 272 158\nidle 0.5\nlift\nidle 1\n"
                             "dump radio-popup\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;

    // The box's right edge (an upright line of its outline's colour, well
    // right of the glass, which ends near x 355) is on screen.
    const Png popup = readPng(dir.file("dumps") + "/radio-popup.png");
    ASSERT_TRUE(popup.ok);
    const std::vector<int> edges = columnsOf(popup, 150, 154, 160, 8, 20);
    ASSERT_FALSE(edges.empty()) << "the outlines";
    EXPECT_GT(edges.back(), 400) << "the box's right edge off screen";
    EXPECT_LT(edges.back(), 479);
}

TEST(HeadlessLayout, TheItemViewsBoxTextStandsClearOfThePanelsBorder) {
    TempDir dir;
    dir.write("docs/gameState0", savedGamePlist({.scene = "Room0907Day",
                                                 .previousScene = "MainMenuStreet",
                                                 .variables = {{"ItemPaperCode", "1"}},
                                                 .inventoryItemOrder = std::vector<std::string>{"PaperCode"}}));
    const std::string text = "skip-intro\nmenu-option MainMenuContinue\ntalk\nsettle\n"
                             "open-inventory\nview-item PaperCode\nidle 1\ndump paper-view\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    const Png view = readPng(dir.file("dumps") + "/paper-view.png");
    ASSERT_TRUE(view.ok);
    // In the top strip over the text's columns: the last row of the gold
    // border and the first row of the text's light glyphs.
    int borderBottom = -1, textTop = -1;
    for (int y = 0; y < 40; ++y) {
        int gold = 0, light = 0;
        for (int x = 120; x < 260; ++x) {
            gold += rgbNear(view.rgb(x, y), 200, 160, 80, 12);
            light += brightness(view.rgb(x, y)) > 600;
        }
        // The border drawn over the glyphs' outline still shows between them.
        if (gold > 20) borderBottom = y;
        if (light > 0 && textTop < 0 && gold < 100) textTop = y;
    }
    ASSERT_GE(borderBottom, 0) << "the panel's border";
    ASSERT_GE(textTop, 0) << "\"A SCRIBBLED CODE\"";
    // Room for the glyphs' outline between them.
    EXPECT_GE(textTop - borderBottom, 3) << "border to row " << borderBottom << ", text from row " << textTop;
}

}  // namespace
