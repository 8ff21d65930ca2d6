// The real program on the demo content, headless: the late items' models.
// Each of the five is turned in the menu's 3D view (its picture faces the
// player at load, its plain back after a half turn), and the yard's crowbar
// is taken off the ground, where it no longer lies, and spins in over the
// blurred yard.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Points of the box within 12 of the colour on each channel.
int countNear(const Png& png, Rgb c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += rgbNear(png.rgb(x, y), c.r, c.g, c.b, 12);
    return n;
}

// The 3D view's content area.
int inView(const Png& png, Rgb c) { return countNear(png, c, 40, 40, 340, 240); }

Png dumped(TempDir& dir, const std::string& name) {
    Png png = readPng(dir.file("dumps/" + name + ".png"));
    EXPECT_TRUE(png.ok) << name;
    return png;
}

// Each item: a colour of the picture on its front only, and its back's ground.
struct Model {
    const char* item;
    Rgb picture, back;
};
constexpr Model kModels[] = {
    {"Crowbar", {176, 52, 36}, {92, 96, 104}},          // the rusty bar
    {"Dollars50", {232, 236, 206}, {112, 150, 118}},    // the portrait's oval
    {"FlashLight", {250, 236, 140}, {58, 60, 72}},      // the lens
    {"Scalpel", {230, 234, 242}, {176, 180, 190}},      // the blade
    {"Screwdriver", {200, 40, 40}, {176, 150, 80}},     // the handle
};

}  // namespace

TEST(HeadlessItemModelsWalk, EachLateItemShowsItsPictureAtLoadAndItsBackAfterAHalfTurn) {
    TempDir dir;
    SavedGame game{.scene = "Room0907Day", .previousScene = "Hallway", .variables = {{"officeremarked", "1"}}};
    std::vector<std::string> order;
    for (const Model& m : kModels) {
        game.variables.emplace_back(std::string("Item") + m.item, "1");
        order.push_back(std::string("Item") + m.item);
    }
    game.inventoryItemOrder = order;
    dir.write("docs/gameState0", savedGamePlist(game));
    std::string text = "skip-intro\nmenu-option MainMenuContinue\nsettle\nopen-inventory\n";
    for (const Model& m : kModels) {
        const std::string item = m.item;
        text += "view-item " + item + "\nidle 0.6\ndump " + item + "-front\n" +
                "turn 200 0            # 0.9 degree a point: half a turn\nidle 0.3\ndump " + item + "-back\n" +
                "tap-view 102          # back to the list\n";
    }
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.item);
        const Png front = dumped(dir, std::string(m.item) + "-front");
        const Png back = dumped(dir, std::string(m.item) + "-back");
        if (!front.ok || !back.ok) continue;
        EXPECT_GT(inView(front, m.picture), 400) << "the picture faces the player at load";
        EXPECT_LT(inView(front, m.back), 5000);
        EXPECT_EQ(inView(back, m.picture), 0) << "turned away";
        EXPECT_GT(inView(back, m.back), 15000) << "the back fills the middle of the view";
    }
}

TEST(HeadlessItemModelsWalk, TheYardsCrowbarLeavesTheGroundWhenTakenAndSpinsIn) {
    TempDir dir;
    dir.write("docs/gameState0", savedGamePlist({.scene = "VuzirerOutside",
                                                 .previousScene = "Hallway",
                                                 .variables = {{"yardremarked", "1"},
                                                               {"yardvisited", "1"},
                                                               {"guardwarned", "1"}}}));
    const std::string text = "skip-intro\n"
                             "menu-option MainMenuContinue\n"
                             "settle\n"
                             "dump yard\n"
                             "act Crowbar 2        # Take\n"
                             "idle 2.5             # spun in, resting\n"
                             "dump picked-up\n"
                             "settle\n"
                             "expect ItemCrowbar 1\n"
                             "dump taken\n";
    std::string out;
    ASSERT_EQ(walkWithoutMovie(dir, text, &out), 0) << out;
    // The bar on the ground, below and left of the shed.
    constexpr Rgb kGroundBar{140, 40, 24};
    EXPECT_GT(countNear(dumped(dir, "yard"), kGroundBar, 80, 250, 145, 270), 100);
    EXPECT_EQ(countNear(dumped(dir, "taken"), kGroundBar, 80, 250, 145, 270), 0) << "taken off the ground";
    // The card at rest in the middle of the screen: the rusty bar on its front.
    EXPECT_GT(countNear(dumped(dir, "picked-up"), {176, 52, 36}, 140, 100, 340, 220), 1000);
}
