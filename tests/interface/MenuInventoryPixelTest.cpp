// The inventory panel as the whole frame draws it on the offscreen context,
// with the demo's interface art and item pictures: the list clipped to the
// menu's content rectangle, and a carried item drawn over everything, the
// finger's layer included. Each checked frame is also written as a PNG
// (build folder, test-dumps/).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoScreenRig.h"
#include "RunnerRig.h"
#include "interface/InterfaceMenu.h"

namespace {

using screen_test::at;
using screen_test::distance;

class MenuInventoryPixelTest : public screen_test::DemoScreenRig<runner_test::ScreensFactory> {
protected:
    MenuInventoryPixelTest() : DemoScreenRig(screen_test::officeAnd({"InterfaceItems.dat"})) {}
    void ready() override { ASSERT_TRUE(finger() && menu()); }

    // The menu opened by the program, on the office, with the items held.
    void openOn(const std::vector<std::string>& items) {
        flow().setVariable("officeremarked", 1);
        for (const std::string& item : items) flow().setVariable(GameEngine_Menu::itemVariable(item), 1);
        show("Room0907Day");
        ASSERT_TRUE(menu()->autoOpenMenu());
        for (int i = 0; i < 120 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) frame();
        ASSERT_EQ(menu()->currentMenu(), 2u);
        frames(20);
    }
};

const std::vector<std::string> kNine = {"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard",
                                        "Scalpel", "Crowbar", "FlashLight", "Dollars50"};

// Scrolled 80 points: the first column stands at x = 17, half across the
// content's left edge (x = 37). Its picture shows right of the edge and
// nowhere left of it; the last column, past the right edge, shows nothing
// beyond it either.
TEST_F(MenuInventoryPixelTest, TheListIsClippedToTheContentRectangle) {
    openOn({});
    const std::vector<uint8_t> empty = frame();
    menu()->unloadCurrentMenu();
    flow().resetGameState();
    for (const std::string& item : kNine) flow().setVariable(GameEngine_Menu::itemVariable(item), 1);
    menu()->loadMenu(2);
    frames(20);
    Ref<Touch> t = down({300, 195});
    move(t, {220, 195});
    frames(2);
    up(t);
    frames(2);
    ASSERT_FLOAT_EQ(menu()->inventoryOffset(), -80);
    const std::vector<uint8_t> full = frame();
    dump(full, "inventory-clipped");
    int insideChanged = 0, outsideChanged = 0;
    for (int y = 205; y < 275; ++y) {
        for (int x = 38; x < 56; ++x) insideChanged += distance(at(full, x, y), at(empty, x, y)) > 24;
        for (int x = 0; x < 36; ++x) outsideChanged += distance(at(full, x, y), at(empty, x, y)) > 24;
        for (int x = 346; x < 360; ++x) outsideChanged += distance(at(full, x, y), at(empty, x, y)) > 24;
    }
    EXPECT_GT(insideChanged, 100) << "the first column's picture inside the content";
    EXPECT_EQ(outsideChanged, 0) << "nothing of the list beyond the content's edges";
}

// Carried over the panel's gear, outside the content rectangle, the picture
// is drawn whole and over the finger's layer.
TEST_F(MenuInventoryPixelTest, ACarriedItemIsDrawnOverTheFingerLayer) {
    openOn({"Gloves", "Phone"});
    Ref<Touch> t = down({97, 240});
    for (int i = 0; i < 40 && !menu()->inventoryDragItem(); ++i) frame();
    ASSERT_NE(menu()->inventoryDragItem(), nullptr);
    move(t, {400, 150});
    frames(3);
    const std::vector<uint8_t> carried = frame();
    dump(carried, "inventory-carried");
    TERenderMesh* phone = menu()->inventoryDragItem()->mesh.get();
    ASSERT_FLOAT_EQ(phone->anchor()->position().x, 400);
    ASSERT_FLOAT_EQ(phone->anchor()->position().y, 190);
    up(t);
    for (int i = 0; i < 120 && menu()->inventoryDragItem(); ++i) frame();
    frames(5);
    const std::vector<uint8_t> back = frame();
    int changed = 0;
    for (int y = 165; y < 215; ++y)
        for (int x = 375; x < 425; ++x) changed += distance(at(carried, x, y), at(back, x, y)) > 24;
    EXPECT_GT(changed, 300) << "the phone's picture where it was carried";
    // Returned, the phone shows in its slot again.
    int slot = 0;
    for (int y = 215; y < 265; ++y)
        for (int x = 72; x < 122; ++x) slot += distance(at(carried, x, y), at(back, x, y)) > 24;
    EXPECT_GT(slot, 300) << "its slot was empty while carried";
}

}  // namespace
