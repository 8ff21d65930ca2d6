// The pull-down menu's frame on the demo's interface art: pulling the lever,
// opening, switching panels and closing, played on the stepped clock.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "InterfaceArt.h"
#include "RunnerRig.h"
#include "interface/InventoryItem.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "tests/support/TrackedFingers.h"

namespace {

class IdentSounds : public game_test::SoundObserver {
public:
    using SoundObserver::SoundObserver;
    void startSoundIdent(int ident) override { idents.push_back(ident); }
    int count(int ident) const { return static_cast<int>(std::count(idents.begin(), idents.end(), ident)); }
    std::vector<int> idents;
};

class MenuFrameTest : public runner_test::FlowRunnerRig<runner_test::ScreensFactory> {
protected:
    MenuFrameTest() {
        EXPECT_TRUE(interface_test::copyDemoInterface(bundle)) << "the demo bundle is built with the tests";
        identSounds = makeRef<IdentSounds>(calls);
        engine->setSoundEngine(identSounds);
        flow->allocGame();
        flow->resetGameState();
        calls.clear();
    }
    void SetUp() override {
        runner_test::Scene room;
        room.camera.size = {960, 320};
        show("Room", room);
        ASSERT_NE(menu(), nullptr);
        ASSERT_NE(menu()->nodePullCatch(), nullptr) << "the lever is in the demo art";
        run(2);
        ASSERT_TRUE(menu()->detectTouch()) << "lock " << engine->userInteraction() << " buttons " << menu()->renderButtons() << " lever " << menu()->renderPullCath();
    }

    TEAnchor* lever() const { return menu()->nodePullCatch()->anchor(); }
    // A point on the pull's arc at opening ratio q.
    CGPoint at(float q) const {
        const CGPoint pivot = lever()->position();
        const CGPoint handle = menu()->buttonLocation();
        const float side = handle.x < pivot.x ? -1.0f : 1.0f;
        const float a = (menu()->pullAngleClosed() + q * (menu()->pullAngleOpened() - menu()->pullAngleClosed())) *
                        static_cast<float>(M_PI) / 180.0f;
        const float radius = std::hypot(handle.x - pivot.x, handle.y - pivot.y);
        return {pivot.x + side * radius * std::sin(a), pivot.y + radius * std::cos(a)};
    }
    Ref<Touch> grab() {
        const CGPoint h = menu()->buttonLocation();
        return down(h.x, h.y);
    }
    void drag(const Ref<Touch>& t, float q) {
        const CGPoint p = at(q);
        move(t, p.x, p.y);
    }
    // Pulled open and the first panel shown.
    void open() {
        Ref<Touch> t = grab();
        drag(t, 0.5f);
        run(1);
        drag(t, 0.95f);
        up(t);
        for (int i = 0; i < 120 && (menu()->currentMenu() != 2 || engine->userInteraction() != 0); ++i) run(1);
        ASSERT_EQ(menu()->currentMenu(), 2u);
    }
    void settle(int frames = 120) { run(frames); }
    // The character pages' scene from the demo.
    void giveMenuInfo() {
        for (const char* name : {"MenuInfo.dat", "MenuInfo-French.dat", "MenuInfo-English.dat"}) {
            std::error_code ec;
            std::filesystem::copy_file(interface_test::demoBundleFile(name), bundle.file(name),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            ASSERT_FALSE(ec) << name;
        }
    }

    Ref<IdentSounds> identSounds;
};

TEST_F(MenuFrameTest, APullReleasedAtOrBelowTheThresholdSwingsBackAndPastItOpensWithTheFingerDown) {
    struct Case {
        float q;
        bool opens;
    } cases[] = {{0.2f, false}, {0.6f, false}, {0.87f, false}, {0.93f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        Ref<Touch> t = grab();
        ASSERT_TRUE(menu()->pulling());
        EXPECT_FALSE(menu()->closed());
        EXPECT_EQ(flow->renderMode(), 2);
        drag(t, 0.1f);
        run(1);
        drag(t, c.q);
        if (c.opens) {
            EXPECT_FALSE(menu()->pulling()) << "the menu opens at once";
        }
        // The swing takes |rotation| x 0.6 / 76 s from where the lever is.
        run(45);
        if (c.opens) {
            EXPECT_EQ(menu()->currentMenu(), 2u) << "with the finger still down";
            EXPECT_EQ(flow->renderMode(), 3);
            EXPECT_FLOAT_EQ(menu()->openRatio(), 1);
            up(t);
            // Closing it again by the handle.
            Ref<Touch> h = grab();
            ASSERT_TRUE(menu()->pulling());
            up(h);
        } else {
            EXPECT_TRUE(menu()->pulling());
            EXPECT_NEAR(menu()->openRatio(), c.q, 0.05f);
            up(t);
        }
        settle();
        EXPECT_TRUE(menu()->closed());
        EXPECT_EQ(menu()->currentMenu(), 1u);
        EXPECT_FLOAT_EQ(lever()->rotation(), 76);
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_EQ(flow->renderMode(), 1);
    }
}

TEST_F(MenuFrameTest, SlidingLeftCancellingAndASecondFingerEndOrNeverStartAPull) {
    // Sliding left of the handle closes.
    Ref<Touch> t = grab();
    drag(t, 0.4f);
    run(5);
    const CGPoint h = menu()->buttonLocation();
    move(t, h.x - 60, h.y + 1);
    EXPECT_FALSE(menu()->pulling());
    up(t);
    settle();
    EXPECT_TRUE(menu()->closed());

    // A cancellation naming another touch still ends the pull.
    Ref<Touch> pull = grab();
    ASSERT_TRUE(menu()->pulling());
    Ref<Touch> other = makeRef<Touch>(portrait(10, 10), clock.now());
    other->cancel(clock.now());
    menu()->touchesCancelled({other}, event.get());
    EXPECT_FALSE(menu()->pulling());
    up(pull);
    settle();
    EXPECT_TRUE(menu()->closed());

    // Two fingers at touch-down never start a pull.
    Ref<Touch> first = down(100, 100);
    Ref<Touch> second = grab();
    EXPECT_FALSE(menu()->pulling());
    EXPECT_TRUE(menu()->closed());
    up(second);
    up(first);
}

// A finger lifted while input is locked is never heard to end: the pull ends
// as on a cancel, and the next finger on the handle pulls again.
TEST_F(MenuFrameTest, AFingerLiftedWhileInputIsHeldEndsThePullAndTheNextFingerPulls) {
    TrackedFingers fingers{[this] { return clock.now(); }};
    fingers.down(0, menu()->buttonLocation());
    fingers.move(0, at(0.1f));
    run(1);
    fingers.move(0, at(0.5f));
    run(5);
    ASSERT_TRUE(menu()->pulling());
    engine->setUserInteraction(engine->userInteraction() - 1);
    fingers.up(0, at(0.5f));
    run(2);
    engine->setUserInteraction(engine->userInteraction() + 1);
    EXPECT_FALSE(menu()->pulling());
    settle();
    EXPECT_TRUE(menu()->closed());
    EXPECT_FLOAT_EQ(lever()->rotation(), 76);
    ASSERT_EQ(engine->userInteraction(), 0);

    fingers.down(1, menu()->buttonLocation());
    EXPECT_TRUE(menu()->pulling()) << "the next finger pulls";
    fingers.up(1, menu()->buttonLocation());
    settle();
    EXPECT_TRUE(menu()->closed());
}

TEST_F(MenuFrameTest, AFingerLiftedWhileInputIsHeldLeavesTheCharacterStripToTheNextFinger) {
    ASSERT_NO_FATAL_FAILURE(giveMenuInfo());
    open();
    menu()->switchPanel(6, false);
    for (int i = 0; i < 120 && (menu()->currentMenu() != 6 || engine->userInteraction() != 0); ++i) run(1);
    ASSERT_EQ(menu()->currentMenu(), 6u);
    TrackedFingers fingers{[this] { return clock.now(); }};
    fingers.down(0, {200, 120});
    run(1);
    engine->setUserInteraction(engine->userInteraction() - 1);
    fingers.up(0, {200, 120});
    run(2);
    engine->setUserInteraction(engine->userInteraction() + 1);
    run(60);
    ASSERT_EQ(engine->userInteraction(), 0);
    const float before = menu()->menuInfoOffset();
    fingers.down(1, {200, 120});
    fingers.move(1, {230, 120});
    EXPECT_EQ(menu()->menuInfoOffset(), before + 30) << "the next finger drags the strip";
    fingers.up(1, {230, 120});
    menu()->closeMenu();
    settle();
    EXPECT_TRUE(menu()->closed());
}

TEST_F(MenuFrameTest, TheSlideSoundStartsOncePerPullAboveAThird) {
    Ref<Touch> t = grab();
    drag(t, 0.2f);
    run(2);
    EXPECT_EQ(identSounds->count(7), 0);
    CGPoint last{};
    for (float q : {0.4f, 0.5f, 0.35f, 0.6f}) {
        last = at(q);
        move(t, last.x, last.y);
        run(2);
    }
    EXPECT_EQ(identSounds->count(7), 1);
    // Same y as the last move (not a point worked out again from the turned
    // lever, which may differ in the last bit): the lever does not turn.
    const float rotation = lever()->rotation();
    run(20);
    const float settled = lever()->rotation();
    move(t, last.x + 3, last.y);
    run(20);
    EXPECT_FLOAT_EQ(lever()->rotation(), settled);
    (void)rotation;
    up(t);
    settle();
}

TEST_F(MenuFrameTest, ASwitchHoldsTheLockUntilTheNewPanelShowsAndTheShownPanelsButtonDoesNothing) {
    open();
    TEView* options = engine->viewWithIdent(105);
    ASSERT_NE(options, nullptr);
    menu()->viewTouchUpInside(options);
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_EQ(menu()->nextMenu(), 7u);
    int frames = 0;
    while (menu()->currentMenu() != 7 && frames < 200) {
        run(1);
        ++frames;
        if (menu()->currentMenu() != 7) {
            EXPECT_EQ(engine->userInteraction(), -1) << "frame " << frames;
        }
    }
    ASSERT_EQ(menu()->currentMenu(), 7u);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(flow->renderMode(), 3);
    // 0.2 s cover, 0.3 s screen away, 0.3 s back, at 60 frames a second.
    EXPECT_GE(frames, 45);
    EXPECT_LE(frames, 60);
    menu()->viewTouchUpInside(options);
    EXPECT_EQ(engine->userInteraction(), 0) << "the shown panel's button does nothing";
    menu()->closeMenu();
    settle();
    EXPECT_TRUE(menu()->closed());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The character pages' scene lives only while its panel is loaded: a panel
// asked for while another is loaded (a switch during the lever's opening
// turn, a second opening) unloads the one before, which gives it back.
TEST_F(MenuFrameTest, APanelAskedForWhileAnotherIsLoadedUnloadsItFirst) {
    ASSERT_NO_FATAL_FAILURE(giveMenuInfo());
    // Frames until every step is over; the pages' scene is noted while it is loaded.
    Weak<TEScene> pages;
    auto settled = [&] {
        for (int i = 0; i < 120 && (i < 5 || engine->userInteraction() != 0 || menu()->currentMenu() == 1 ||
                                 !menu()->buttonEnabled());
             ++i) {
            if (menu()->menuInfo()) pages = Weak<TEScene>(menu()->menuInfo());
            run(1);
        }
        if (menu()->menuInfo()) pages = Weak<TEScene>(menu()->menuInfo());
        EXPECT_EQ(engine->userInteraction(), 0) << "every step gave its lock back";
    };
    struct Case {
        const char* name;
        bool animate;
    };
    for (const Case& c : {Case{"switch at once", false}, Case{"switch with the gears", true}}) {
        SCOPED_TRACE(c.name);
        // The character pages asked for while the lever still turns (0.6 s
        // from closed to open).
        ASSERT_TRUE(menu()->autoOpenMenu());
        run(2);
        ASSERT_LT(menu()->openRatio(), 1);
        menu()->switchPanel(6, c.animate);
        if (menu()->menuInfo()) pages = Weak<TEScene>(menu()->menuInfo());
        settled();
        ASSERT_TRUE(pages.get() || !c.animate);
        if (c.animate) {
            // The switch came after the opening asked for the inventory: its panel shows.
            EXPECT_EQ(menu()->currentMenu(), 6u);
            EXPECT_NE(pages.get(), nullptr);
            // Opened again while open: the inventory again, the pages gone.
            menu()->openMenu();
            settled();
        }
        // Done at once, the switch was over before the opening's end loaded the inventory.
        EXPECT_EQ(menu()->currentMenu(), 2u);
        EXPECT_EQ(menu()->menuInfo(), nullptr);
        EXPECT_EQ(pages.get(), nullptr) << "the pages' scene was unloaded, not merely forgotten";
        menu()->closeMenu();
        settle();
        EXPECT_TRUE(menu()->closed());
        EXPECT_EQ(menu()->currentMenu(), 1u);
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(MenuFrameTest, ACloseCarriesOutOneRequestTheCallBeforeTheMainMenuAndClearsThem) {
    open();
    const std::string number = "5550100";
    menu()->requestCellphone(&number);
    EXPECT_EQ(engine->userInteraction(), -1) << "the call holds a lock from its request";
    menu()->goBackToMainMenuYes();
    EXPECT_TRUE(menu()->triggerGoBackToMainMenu());
    settle();
    EXPECT_TRUE(menu()->closed());
    EXPECT_FALSE(menu()->triggerGoBackToMainMenu());
    EXPECT_EQ(flow->sceneName(), "Room") << "the call wins over the main menu";
    EXPECT_EQ(engine->userInteraction(), 0);
}

// An item handed to the finger before the close (a use-with dragged out of the
// panel) cancels every pending request, and the call's lock comes back.
TEST_F(MenuFrameTest, ACarriedItemDropsEveryRequestAndGivesBackTheCallsLock) {
    // With its art the phone would come out for a request that was kept.
    std::error_code ec;
    std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceCellphone.dat"),
                               bundle.file("InterfaceCellphone.dat"), std::filesystem::copy_options::overwrite_existing,
                               ec);
    ASSERT_FALSE(ec);
    open();
    const std::string number = "5550100";
    menu()->requestCellphone(&number);
    ASSERT_EQ(engine->userInteraction(), -1);
    // The finger only takes an item with the touch that carries it.
    Ref<Touch> t = down(240, 160);
    auto item = makeRef<InventoryItem>();
    item->item = *inventoryItemIndex("Phone");
    runner()->setInventoryItem(item.get(), t.get());
    ASSERT_EQ(runner()->inventoryItem(), item.get());
    menu()->goBackToMainMenuYes();
    settle();
    EXPECT_TRUE(menu()->closed());
    EXPECT_EQ(runner()->inventoryItem(), item.get()) << "still carried after the close";
    EXPECT_EQ(engine->userInteraction(), 0) << "the dropped call gave its lock back";
    EXPECT_FALSE(menu()->triggerGoBackToMainMenu());
    EXPECT_EQ(flow->sceneName(), "Room") << "no main menu";
    ASSERT_NE(phone(), nullptr);
    EXPECT_FALSE(phone()->isSwitchedOn()) << "no call, no switch-on";
    EXPECT_TRUE(phone()->keyboardInput().empty());
    up(t);
}

TEST_F(MenuFrameTest, TheCoverLiftsTutorialLockIsGivenBackOnceWhenTheLiftIsStopped) {
    auto script = makeRef<game_test::ScriptDouble>(calls);
    flow->setSceneMiniScript(script);
    open();
    EXPECT_EQ(engine->userInteraction(), 0);
    menu()->loadMenu(2);
    EXPECT_EQ(engine->userInteraction(), -1) << "input waits for the cover";
    menu()->unloadCurrentMenu();
    EXPECT_EQ(engine->userInteraction(), 0);
    run(30);
    EXPECT_EQ(engine->userInteraction(), 0) << "given back exactly once";
    // The lift's end gives it back even when the script is gone by then.
    menu()->loadMenu(2);
    flow->setSceneMiniScript(nullptr);
    run(30);
    EXPECT_EQ(engine->userInteraction(), 0);
    menu()->closeMenu();
    settle();
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace

namespace {

TEST_F(MenuFrameTest, InADirectSceneTheLeverIsHiddenWhileTheBackButtonStaysUsable) {
    runner_test::Scene closeUp;
    closeUp.camera.size = {480, 320};
    show("CloseUp", closeUp);
    run(2);
    EXPECT_FALSE(menu()->renderPullCath());
    EXPECT_FALSE(menu()->detectTouch());
    TEView* back = engine->viewWithIdent(InterfaceMenu::kViewBack);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->enabled());
    // A touch on the handle starts nothing.
    Ref<Touch> t = grab();
    EXPECT_FALSE(menu()->pulling());
    up(t);
    // Input locked: the back button is disabled and hidden.
    engine->setUserInteraction(-1);
    run(1);
    EXPECT_FALSE(back->enabled());
    engine->setUserInteraction(0);
    run(1);
    EXPECT_TRUE(back->enabled());
    menu()->sceneWillUnload();
    EXPECT_EQ(engine->viewWithIdent(InterfaceMenu::kViewBack), nullptr);
}

}  // namespace

namespace {

}  // namespace

namespace {

TEST_F(MenuFrameTest, TheTornMessageTakesTheTouchesAndTheBackButtonStopsIt) {
    menu()->startMiniGameMessage();
    game_test::MessageDouble* message = factory->message.get();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(menu()->miniGameMessage(), message);
    Ref<Touch> t = grab();
    EXPECT_FALSE(menu()->pulling()) << "the puzzle takes the touch";
    up(t);
    run(1);
    menu()->buttonBackTouchUpInside();
    ASSERT_TRUE(message->done.target.get());
    message->finish();
    EXPECT_EQ(menu()->miniGameMessage(), nullptr);
}

// A scene left while the torn message runs (a script's change, a description
// that leaves) takes the puzzle along and gives the menu its buttons back.
TEST_F(MenuFrameTest, ASceneLeftWhileTheTornMessageRunsTakesItAlong) {
    menu()->enableMenuButton(false);
    ASSERT_TRUE(menu()->startMiniGameMessage());
    ASSERT_NE(menu()->miniGameMessage(), nullptr);
    menu()->sceneWillUnload();
    EXPECT_EQ(menu()->miniGameMessage(), nullptr);
    EXPECT_TRUE(menu()->buttonEnabled());
}

}  // namespace

namespace {

// A menu released after the engine (the program's teardown order) while a
// switch holds the input lock: the lock is forgotten, the release ends.
TEST(MenuFrameLifetime, AMenuOutlivingTheEngineForgetsItsLock) {
    auto engine = std::make_unique<GameEngine>();
    Ref<InterfaceMenu> menu = makeRef<InterfaceMenu>(nullptr);
    menu->switchPanel(7);
    EXPECT_EQ(engine->userInteraction(), -1);
    engine.reset();
    menu.reset();
    SUCCEED();
}

}  // namespace
