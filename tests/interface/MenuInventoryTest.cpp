// The menu's inventory panel: the list's order and layout, its scroll
// limits, picking an item by a point, and what a touch on the list becomes
// (a scroll, a tap that opens the 3D view, or a drag), with the tutorial's
// gates.

#include <gtest/gtest.h>

#include "MenuInventoryRig.h"

using inventory_test::GateScript;
using inventory_test::InventoryRig;

namespace {

class MenuInventoryTest : public InventoryRig {};

TEST_F(MenuInventoryTest, EntriesFillColumnsTopThenBottomAndTheScrollStopsAtTheLastColumn) {
    struct Case {
        uint32_t index;
        CGPoint at;
    } positions[] = {{0, {97, 240}}, {1, {97, 150}}, {2, {177, 240}}, {3, {177, 150}}, {8, {417, 240}}};
    for (const Case& c : positions) {
        SCOPED_TRACE(c.index);
        EXPECT_FLOAT_EQ(InterfaceMenu::itemPosition(c.index, 0).x, c.at.x);
        EXPECT_FLOAT_EQ(InterfaceMenu::itemPosition(c.index, 0).y, c.at.y);
    }
    EXPECT_FLOAT_EQ(InterfaceMenu::itemPosition(2, -30).x, 147);

    const std::vector<std::string> all = {"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard",
                                          "Scalpel", "Crowbar", "FlashLight", "Dollars50"};
    struct Limit {
        size_t count;
        float minimum;
    } limits[] = {{1, 0}, {5, 0}, {6, 0}, {9, -133}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.count);
        flow->resetGameState();
        hold(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(l.count)));
        menu()->loadMenu(2);
        ASSERT_EQ(menu()->arrayOfInventoryItem().size(), l.count);
        EXPECT_FLOAT_EQ(menu()->clampedOffset(-1000), l.minimum);
        EXPECT_FLOAT_EQ(menu()->clampedOffset(25), 0);
        EXPECT_FLOAT_EQ(menu()->clampedOffset(-50), std::max(-50.0f, l.minimum));
        menu()->unloadCurrentMenu();
    }
}

TEST_F(MenuInventoryTest, TheLatestItemComesFirstAndItemsMissingFromTheOrderBeforeAll) {
    // Taken in this order; Scalpel and Ring are set without an order entry,
    // a name outside the table and a repeated one are in the saved order.
    GameVariablesSnapshot saved;
    saved.variables = {{"ItemPhone", "1"}, {"ItemGloves", "1"}, {"ItemPaperCode", "1"}, {"ItemScalpel", "1"},
                       {"ItemRing", "1"},  {"ItemBottle", "abc"}, {"ItemCrowbar", "0"}};
    saved.inventoryItemOrder = {"ItemGloves", "ItemSpoon", "ItemPaperCode", "ItemPhone", "ItemGloves"};
    flow->restorVariablesFrom(saved);
    open();
    // Not-a-number reads as not held; the two without order keep table order.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Scalpel", "Ring", "Phone", "PaperCode", "Gloves"}));
    const auto& list = menu()->arrayOfInventoryItem();
    EXPECT_EQ(list[0]->order, kInventoryOrderNotFound);
    EXPECT_EQ(list[0]->item, 6u);
    EXPECT_EQ(list[4]->order, 0u) << "a repeated name counts at its first place";
    EXPECT_EQ(list[2]->order, 3u);
    EXPECT_GT(InterfaceMenu::compareInventoryItemOrder(*list[4], *list[2]), 0);

    // An item taken while the menu is closed is listed at the next opening,
    // first after those without an order.
    closeByLever();
    hold({"Crowbar"});
    open();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Scalpel", "Ring", "Crowbar", "Phone", "PaperCode", "Gloves"}));
}

TEST_F(MenuInventoryTest, TheEmptyInventorySaysSoAndTheBatchHoldsOnlyPicturesInsideTheContent) {
    open();
    EXPECT_TRUE(menu()->arrayOfInventoryItem().empty());
    EXPECT_EQ(box(), "Nothing held");
    EXPECT_TRUE(menu()->itemBatch()->isEmpty());
    closeByLever();

    hold({"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard", "Scalpel", "Crowbar", "FlashLight",
          "Dollars50"});
    open();
    EXPECT_EQ(box(), "<hidden>");
    // Columns at 97, 177, 257 and 337 (its left edge 297 < 344) are inside; 417 is not.
    EXPECT_EQ(menu()->itemBatch()->primitiveCount(), 8u * 6u);
    Ref<Touch> t = down(300, 195);  // between rows: scrolls at once
    move(t, 200, 195);
    run(1);
    EXPECT_FLOAT_EQ(menu()->inventoryOffset(), -100);
    // Columns now at -3 (its right edge is the content's left edge), 77, 157, 237 and 317.
    EXPECT_EQ(menu()->itemBatch()->primitiveCount(), 7u * 6u) << "the first column is out, the fifth in";
    up(t);
}

TEST_F(MenuInventoryTest, TheOffsetSurvivesReopeningClampedToTheNewListAndResetBringsItBack) {
    hold({"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard", "Scalpel", "Crowbar", "FlashLight",
          "Dollars50"});
    open();
    Ref<Touch> t = down(300, 195);
    move(t, 100, 195);
    up(t);
    run(1);
    EXPECT_FLOAT_EQ(menu()->inventoryOffset(), -133) << "clamped while scrolling";
    closeByLever();
    open();
    EXPECT_FLOAT_EQ(menu()->inventoryOffset(), -133);
    closeByLever();
    flow->setVariable("ItemDollars50", 0);
    flow->setVariable("ItemFlashLight", 0);
    open();
    EXPECT_FLOAT_EQ(menu()->inventoryOffset(), -53) << "7 items, 4 columns";
    // The flow controller's reset of the game brings it back to the start.
    flow->resetGameState();
    EXPECT_FLOAT_EQ(menu()->inventoryOffset(), 0);
}

TEST_F(MenuInventoryTest, APointPicksTheFirstItemWithin40PointsInsideTheContentOnly) {
    hold({"Gloves", "Phone"});  // Phone at (97, 240), Gloves at (97, 150)
    open();
    struct Case {
        CGPoint p;
        const char* item;  // none: nullptr
    } cases[] = {{{97, 240}, "Phone"},   {{97, 200}, "Phone"},  {{97, 199}, nullptr} /* 41 and 49 away */,
                 {{125, 268}, "Phone"},  {{137, 240}, "Phone"}, {{138, 240}, nullptr},
                 {{97, 110}, "Gloves"},  {{97, 150}, "Gloves"}, {{177, 240}, nullptr},
                 {{36, 240}, nullptr} /* outside the content, 61 away anyway */};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        InventoryItem* item = menu()->closestInventoryItemFromLocation(c.p);
        if (!c.item) {
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->mesh->name(), c.item);
        }
    }
}

TEST_F(MenuInventoryTest, ATouchOnAnItemIsATapADragOrAScrollByTimeAndDistance) {
    hold({"Phone", "Gloves", "MessageHeap", "PaperCode", "VuzirerCard", "Scalpel", "Crowbar"});
    open();
    struct Case {
        const char* name;
        float dx;
        double seconds;
        bool dragged;
        bool scrolled;
        bool tapped;
    } cases[] = {
        {"quick lift", 0, 0.1, false, false, true},
        {"9 points, lifted early", -9, 0.1, false, false, true},
        {"10 points, early", -10, 0.1, false, true, false},
        {"held 0.3 s", 0, 0.35, true, false, false},
        {"held, then moved", -30, 0.35, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu()->resetItemOffset();
        run(1);
        const CGPoint p = slotOf("PaperCode");
        identSounds->idents.clear();
        Ref<Touch> t = down(p.x, p.y);
        EXPECT_TRUE(menu()->draggingTimer());
        if (c.dx != 0 && c.seconds < 0.3) {
            move(t, p.x + c.dx, p.y);
            run(1);
        }
        runFor(c.seconds);
        if (c.dx != 0 && c.seconds >= 0.3) {
            move(t, p.x + c.dx, p.y);
            run(1);
        }
        EXPECT_EQ(menu()->inventoryDragItem() != nullptr, c.dragged);
        EXPECT_EQ(menu()->inventoryOffset() != 0, c.scrolled);
        up(t);
        run(1);
        if (c.tapped) {
            EXPECT_EQ(menu()->inventoryItem3dName(), "PaperCode");
            EXPECT_EQ(menu()->currentMenu(), 3u);
            EXPECT_EQ(identSounds->idents, std::vector<int>{3});
            menu()->switchPanel(2, false);
        } else {
            EXPECT_EQ(menu()->currentMenu(), 2u);
        }
        settle(60);
        EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(MenuInventoryTest, ATapLiftedAwayFromEveryItemOpensNothingAndSecondFingersNeverDrag) {
    hold({"Phone"});
    open();
    // Down 35 points from the item, lifted 9 points further: 44 away from it.
    Ref<Touch> edge = down(97, 205);
    EXPECT_TRUE(menu()->draggingTimer());
    move(edge, 97, 196);
    up(edge);
    run(1);
    EXPECT_EQ(menu()->currentMenu(), 2u);
    EXPECT_FALSE(menu()->inventoryItem3dName().has_value());
    // A touch-down between items starts no drag at all.
    Ref<Touch> between = down(200, 195);
    EXPECT_FALSE(menu()->draggingTimer());
    up(between);
    run(1);
    EXPECT_EQ(menu()->currentMenu(), 2u);
    // Two fingers down at once: the list takes the touch, no drag is pending.
    Ref<Touch> other = down(300, 100);
    Ref<Touch> t = down(97, 240);
    EXPECT_FALSE(menu()->draggingTimer());
    runFor(0.4);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
    up(t);
    up(other);
    run(1);
    EXPECT_EQ(menu()->currentMenu(), 2u);
}

TEST_F(MenuInventoryTest, ACancelledTouchDropsThePendingDragAndMissingPicturesLeaveThePanelEmpty) {
    hold({"Phone", "Gloves"});
    open();
    Ref<Touch> t = down(97, 240);
    EXPECT_TRUE(menu()->draggingTimer());
    cancel(t);
    EXPECT_FALSE(menu()->draggingTimer());
    EXPECT_EQ(menu()->inventoryMoveTouch(), nullptr);
    runFor(0.4);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr) << "the hold was cancelled with the touch";
    EXPECT_EQ(menu()->currentMenu(), 2u);
    closeByLever();

    // Without the picture archive the list is empty, whatever is held.
    std::filesystem::remove(bundle.file("InterfaceItems.dat"));
    open();
    EXPECT_TRUE(menu()->arrayOfInventoryItem().empty());
    EXPECT_TRUE(menu()->itemBatch()->isEmpty());
    t = down(97, 240);
    runFor(0.4);
    up(t);
    run(1);
    EXPECT_EQ(menu()->currentMenu(), 2u);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr);
}

TEST_F(MenuInventoryTest, TheTutorialGatesStopTheDragAndTheTap) {
    auto gates = makeRef<GateScript>(calls);
    flow->setSceneMiniScript(gates);
    hold({"Phone", "Gloves"});
    open();

    gates->drag = false;
    Ref<Touch> t = down(97, 240);
    runFor(0.4);
    EXPECT_EQ(menu()->inventoryDragItem(), nullptr) << "no drag while the script forbids it";
    EXPECT_TRUE(menu()->draggingTimer()) << "the list still waits as for a tap";
    up(t);
    run(1);
    EXPECT_EQ(menu()->currentMenu(), 3u) << "a late lift is still a tap";
    menu()->switchPanel(2, false);
    settle(30);

    gates->drag = true;
    gates->item3d = false;
    t = down(97, 240);
    up(t);
    run(1);
    EXPECT_EQ(menu()->currentMenu(), 2u) << "the 3D view is forbidden";
    flow->setSceneMiniScript(nullptr);
}

// With the panel buttons forbidden (the tutorial's early steps) the 3D view
// still has the inventory button, its only way back to the list, and only
// while it is shown. Under a script the menu makes no other panel button.
TEST_F(MenuInventoryTest, WithoutPanelButtonsTheInventoryButtonStillLeadsBackFromThe3dView) {
    auto gates = makeRef<GateScript>(calls);
    gates->buttons = false;
    flow->setSceneMiniScript(gates);
    hold({"Phone", "Gloves"});
    open();
    auto shown = [&] {
        TEView* view = engine->viewWithIdent(102);
        return view && view->enabled() && !view->hidden();
    };
    EXPECT_FALSE(shown()) << "on the list";

    Ref<Touch> t = down(97, 240);
    up(t);
    run(1);
    ASSERT_EQ(menu()->currentMenu(), 3u);
    EXPECT_TRUE(shown()) << "the way back from the 3D view";

    menu()->viewTouchUpInside(engine->viewWithIdent(102));
    settle(30);
    EXPECT_EQ(menu()->currentMenu(), 2u) << "back on the list";
    EXPECT_FALSE(shown()) << "on the list again";

    // Allowed (a later step), the button shows on the list too.
    gates->buttons = true;
    menu()->enableMenuButton(true);
    EXPECT_TRUE(shown());
    flow->setSceneMiniScript(nullptr);
}

}  // namespace
