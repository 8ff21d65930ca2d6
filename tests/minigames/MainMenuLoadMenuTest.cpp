// The load menu: the slots' places, empty and damaged slots, the load
// question and the zoom into the chosen slot.

#include "game/TEGameStateSlotInfo.h"
#include "tests/minigames/MainMenuRig.h"

namespace {

using menu_test::BundleSpec;
using menu_test::MainMenuRig;

class MainMenuLoadMenu : public testing::Test {
protected:
    void SetUp() override {
        MENU_RIG_READY(rig);
        rig.skipToMenu();
        m = rig.mainMenu();
    }
    // Opens the load menu as the Load option does, to its open state.
    void open() {
        m->removeMenu();
        m->showLoadMenu();
        EXPECT_EQ(rig.menu().renderMode(), 2);
        EXPECT_EQ(rig.input(), -1);
        ASSERT_GT(rig.framesUntil([&] { return m->backButtonState() == 1; }, 200), 0);
        EXPECT_EQ(rig.input(), 0);
    }
    TEView* slotView(int n) { return rig.engine->viewWithIdent(MiniGameMainMenu::kViewSlotBase + n); }
    TEString* date(int n) {
        return rig.renderer->tileStringEngine()->stringWithIdent(MiniGameMainMenu::kStringDateBase + n);
    }
    TEString* playTime(int n) {
        return rig.renderer->tileStringEngine()->stringWithIdent(MiniGameMainMenu::kStringPlayTimeBase + n);
    }
    void writePreview(int slot, PlistValue value) {
        ASSERT_TRUE(rig.engine->writePropertyList(value, GameEngine_Menu::gameStateSlotInfoFileName(slot)));
    }

    MainMenuRig rig;
    MiniGameMainMenu* m = nullptr;
};

TEST_F(MainMenuLoadMenu, SlotRectangles) {
    const CGPoint corners[] = {{60, 190}, {200, 190}, {340, 190}, {60, 90}, {200, 90}, {340, 90}};
    for (int n = 1; n <= 6; ++n) {
        const CGRect r = MiniGameMainMenu::slotShotRect(n);
        EXPECT_FLOAT_EQ(r.origin.x, corners[n - 1].x) << n;
        EXPECT_FLOAT_EQ(r.origin.y, corners[n - 1].y) << n;
        EXPECT_FLOAT_EQ(r.size.width, 80);
        EXPECT_FLOAT_EQ(r.size.height, 50);
    }
}

TEST_F(MainMenuLoadMenu, AllEmptyNothingCanBeTakenAndBackBringsTheRootList) {
    open();
    EXPECT_FLOAT_EQ(m->saveSlotAlpha(), 1);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(slotView(n), nullptr);
        EXPECT_FALSE(slotView(n)->enabled());
        EXPECT_TRUE(slotView(n)->hidden());
        ASSERT_NE(date(n), nullptr);
        EXPECT_EQ(date(n)->string(), "French SlotEmpty");
        EXPECT_FALSE(date(n)->hidden());
        ASSERT_NE(playTime(n), nullptr);
        EXPECT_TRUE(playTime(n)->hidden());
        m->slotMenuSlotDidSelect(n);
        EXPECT_EQ(m->slotLoadIndex(), MiniGameMainMenu::kNone);
    }
    EXPECT_FALSE(rig.alert()->active());
    m->buttonBackTouchUpInside();
    EXPECT_EQ(rig.input(), -1);
    ASSERT_GT(rig.untilMenuOpen(200), 0);
    EXPECT_FALSE(m->loadMenuActive());
    EXPECT_EQ(slotView(1), nullptr);
    EXPECT_EQ(date(1), nullptr);
    EXPECT_EQ(rig.menu().renderMode(), 1);
    EXPECT_TRUE(rig.menu().renderingMainMenuString());
    EXPECT_EQ(m->lockUnits(), 0);
}

TEST_F(MainMenuLoadMenu, UsedDamagedAndMissingSlotsThenNoAndYes) {
    PlistDict used;
    used.set("playtime", 3725.0);
    writePreview(2, PlistValue(std::move(used)));
    writePreview(5, PlistValue(std::string("not a preview")));
    open();
    // Slot 2: used, without a picture; slot 5 is damaged and counts as empty.
    EXPECT_TRUE(slotView(2)->enabled());
    EXPECT_FALSE(slotView(2)->hidden());
    ASSERT_NE(m->slotInfo(2), nullptr);
    EXPECT_FALSE(m->slotInfo(2)->empty());
    EXPECT_EQ(m->slotInfo(2)->screenshot(), nullptr);
    EXPECT_FALSE(playTime(2)->hidden());
    EXPECT_EQ(playTime(2)->string(), rig.menu().playTimeString(3725, false, false));
    EXPECT_FALSE(slotView(5)->enabled());
    EXPECT_EQ(date(5)->string(), "French SlotEmpty");

    // No: the menu stays, with no slot remembered.
    m->viewTouchUpInside(slotView(2));
    EXPECT_EQ(m->slotLoadIndex(), 2u);
    ASSERT_GT(rig.framesUntil([&] { return rig.alert()->answering(); }, 400), 0);
    rig.alert()->viewTouchUpInside(rig.engine->viewWithIdent(InterfaceAlertView::kViewNo));
    rig.frames(60);
    EXPECT_EQ(m->slotLoadIndex(), MiniGameMainMenu::kNone);
    EXPECT_TRUE(m->loadMenuActive());
    EXPECT_EQ(m->backButtonState(), 1u);
    EXPECT_EQ(m->lockUnits(), 0);

    // Yes: the zoom, then the load.
    m->viewTouchUpInside(slotView(2));
    ASSERT_GT(rig.framesUntil([&] { return rig.alert()->answering(); }, 400), 0);
    rig.alert()->viewTouchUpInside(rig.engine->viewWithIdent(InterfaceAlertView::kViewYes));
    ASSERT_GT(rig.framesUntil([&] { return m->fullscreenSlotRunning(); }, 200), 0);
    EXPECT_EQ(rig.input(), -1);
    rig.frames(25);
    EXPECT_FLOAT_EQ(m->saveSlotAlpha(), 0) << "the other slots are gone by 0.4 s";
    EXPECT_FLOAT_EQ(date(1)->alpha(), 0);
    rig.frames(36);
    const CGRect full = m->fullscreenSlotRect();
    EXPECT_FLOAT_EQ(full.origin.x, 0);
    EXPECT_FLOAT_EQ(full.origin.y, 0);
    EXPECT_FLOAT_EQ(full.size.width, 480);
    EXPECT_FLOAT_EQ(full.size.height, 320);
    EXPECT_TRUE(m->fullscreenSlotRunning()) << "the full-screen texture comes at 1.1 s";
    ASSERT_GT(rig.framesUntil([&] { return !m->fullscreenSlotRunning(); }, 60), 0);
    EXPECT_FALSE(m->loadMenuActive());
    EXPECT_EQ(m->slotLoadIndex(), MiniGameMainMenu::kNone);
    EXPECT_TRUE(rig.menu().startPathRunning());
    EXPECT_EQ(rig.menu().slotToLoad(), 2);
    EXPECT_EQ(m->lockUnits(), 0);
}

}  // namespace
