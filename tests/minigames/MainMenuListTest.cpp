// The option lists on the street at rest: the unprojection of touches onto
// the menu plane and its failures, the highlight and its sounds, the order in
// which a list leaves, the root list with and without a game, New game with
// its question, the input lock after every path, and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/TEView.h"
#include "tests/minigames/MainMenuRig.h"
#include "tests/support/TrackedFingers.h"

using namespace menu_test;

namespace {

using Sounds = std::vector<int>;

// Where the stored matrices show the plane point (x, y, 0), in drawing-space points.
CGPoint project(const MiniGameMainMenu& m, float x, float y, bool landscapeLeft) {
    const auto& mv = m.mvmatrix();
    const auto& pr = m.projmatrix();
    const auto& vp = m.viewport();
    double in[4] = {x, y, 0, 1}, eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    const double wx = vp[0] + (clip[0] / clip[3] + 1) * vp[2] / 2, wy = vp[1] + (clip[1] / clip[3] + 1) * vp[3] / 2;
    CGPoint p{static_cast<float>(vp[3] - wy), static_cast<float>(wx)};
    if (landscapeLeft) p = {480 - p.x, 320 - p.y};
    return p;
}

TEST(MainMenuCamera, PlanePointsComeBackWithinAHundredthOfAPointInBothOrientations) {
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "landscape left" : "landscape right");
        BundleSpec spec;
        spec.landscapeLeft = left;
        MainMenuRig rig(spec);
        MENU_RIG_READY(rig);
        ASSERT_EQ(rig.engine->isOrientationLandscapeLeft(), left);
        ASSERT_GT(rig.untilShown(), 0);
        const MiniGameMainMenu& m = *rig.mainMenu();
        EXPECT_EQ(m.viewport()[2], 320);
        EXPECT_EQ(m.viewport()[3], 480);
        for (float x : {0.f, 25.f, 240.f, 425.f, 480.f})
            for (float y : {0.f, 125.f, 285.f, 320.f}) {
                const CGPoint screen = project(m, x, y, left);
                const std::optional<CGPoint> back = m.locationViewHitTest(screen);
                ASSERT_TRUE(back.has_value()) << x << " " << y;
                EXPECT_NEAR(back->x, x, 0.01) << x << " " << y;
                EXPECT_NEAR(back->y, y, 0.01) << x << " " << y;
            }
        // The plane fills the screen at about a point per unit, tilted.
        const CGPoint centre = project(m, 240, 160, left);
        EXPECT_NEAR(centre.x, 240, 20);
        EXPECT_NEAR(centre.y, 160, 20);
    }
}

TEST(MainMenuCamera, MatricesThatCannotAnswerLightNothing) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    rig.skipToMenu();
    MiniGameMainMenu* m = rig.mainMenu();
    const std::optional<CGPoint> at = rig.at(MiniGameMainMenu::kOptionNew);
    ASSERT_TRUE(at.has_value());
    const auto proj = m->projmatrix(), mv = m->mvmatrix();
    const auto viewport = m->viewport();
    std::array<float, 16> identity{}, zero{}, nan{}, edgeOn{};
    for (int i = 0; i < 4; ++i) identity[i * 5] = 1;
    nan = identity;
    nan[0] = NAN;
    // The plane turned edge-on: every ray runs along it.
    edgeOn = identity;
    edgeOn[5] = 0, edgeOn[6] = 1, edgeOn[9] = -1, edgeOn[10] = 0;
    const struct {
        const char* what;
        std::array<float, 16> proj, mv;
        std::array<int, 4> viewport;
    } cases[] = {
        {"empty viewport", proj, mv, {0, 0, 0, 0}},
        {"singular projection", zero, mv, viewport},
        {"not finite", nan, mv, viewport},
        {"ray parallel to the plane", identity, edgeOn, viewport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m->setMatricesForTesting(c.proj, c.mv, c.viewport);
        EXPECT_FALSE(m->locationViewHitTest(*at).has_value());
        rig.sounds();
        Ref<Touch> t = rig.down(*at);
        rig.frames(20);
        EXPECT_EQ(m->stringHighlight(), -1);
        rig.up(t);
        rig.frame();
        EXPECT_EQ(rig.sounds(), Sounds{});
        EXPECT_TRUE(m->menuInputOpen()) << "the list stays";
    }
    m->setMatricesForTesting(proj, mv, viewport);
    EXPECT_TRUE(m->locationViewHitTest(*at).has_value());
}

class MainMenuList : public testing::Test {
protected:
    void SetUp() override {
        MENU_RIG_READY(rig);
        rig.skipToMenu();
        m = rig.mainMenu();
        ASSERT_NE(m, nullptr);
        rig.sounds();
    }
    CGPoint at(int option) {
        std::optional<CGPoint> p = rig.at(option);
        EXPECT_TRUE(p.has_value()) << option;
        return p.value_or(CGPoint{-100, -100});
    }
    bool lit(int option) const { return m->stringHighlight() == MiniGameMainMenu::kStringFirstOption + option; }

    MainMenuRig rig;
    MiniGameMainMenu* m = nullptr;
};

TEST_F(MainMenuList, WithoutAGameTheThirdSlotIsEmptyAndNewGameStartsWithoutAsking) {
    EXPECT_EQ(m->shownOptions(), (std::array<int, 5>{0, 1, -1, 9, 3}));
    EXPECT_FALSE(rig.at(MiniGameMainMenu::kOptionContinue).has_value());
    // The options keep their slots: Tutorial in the fourth line.
    EXPECT_FLOAT_EQ(rig.option(MiniGameMainMenu::kOptionTutorial)->position().y, 165);
    EXPECT_FLOAT_EQ(rig.option(MiniGameMainMenu::kOptionNew)->position().x, 25);
    EXPECT_EQ(rig.option(MiniGameMainMenu::kOptionNew)->string(), "French MainMenuNew");
    rig.up(rig.down(at(MiniGameMainMenu::kOptionNew)));
    EXPECT_EQ(rig.sounds(), Sounds{3}) << "a quick tap sounds only its trigger";
    EXPECT_EQ(rig.input(), -1);
    // Four options leave in 0.9 s, the chosen one fades in 0.4 s, the game starts a frame later.
    EXPECT_GT(rig.framesUntil([&] { return rig.menu().startPathRunning(); }, 200), 0);
    EXPECT_EQ(rig.alert()->active(), false);
    EXPECT_EQ(rig.menu().slotToLoad(), GameEngine_Menu::kSlotNewGame);
    EXPECT_EQ(m->lockUnits(), 0) << "the menu holds no lock once the game is on its way";
}

// The probe view takes the text's rendered width at scale (2, 1): the tested
// rectangle runs twice the text's width to the right and 40 points down; the
// extended test adds 40 on every side.
TEST_F(MainMenuList, AnOptionIsHitOverTwiceItsTextWidth) {
    TEString* load = rig.option(MiniGameMainMenu::kOptionLoad);
    const float w = load->actualStringSize().width;
    ASSERT_GT(w, 10);
    const CGPoint at = load->position();
    const struct {
        float dx, dy;
        bool plain, extended;
    } cases[] = {
        {1, -1, true, true},          {2 * w - 1, -39, true, true}, {2 * w + 1, -20, false, true},
        {-1, -20, false, true},       {w, 1, false, true},          {w, -41, false, true},
        {2 * w + 39, -20, false, true}, {2 * w + 41, -20, false, false}, {w, -81, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
        const CGPoint p{at.x + c.dx, at.y + c.dy};
        EXPECT_EQ(m->stringContainsLocation(load, p, false), c.plain);
        EXPECT_EQ(m->stringContainsLocation(load, p, true), c.extended);
    }
    EXPECT_FALSE(m->stringContainsLocation(nullptr, at, true));
}

TEST_F(MainMenuList, AHoldSoundsAfterAFifthOfASecondAndSlidingSoundsAtEachChange) {
    Ref<Touch> t = rig.down(at(MiniGameMainMenu::kOptionLoad));
    EXPECT_TRUE(lit(MiniGameMainMenu::kOptionLoad));
    EXPECT_EQ(rig.option(MiniGameMainMenu::kOptionLoad)->color().g, 203);
    EXPECT_FLOAT_EQ(rig.option(MiniGameMainMenu::kOptionLoad)->alphaField(), 1);
    EXPECT_FLOAT_EQ(rig.option(MiniGameMainMenu::kOptionNew)->alphaField(), 0.4f);
    rig.frames(11);
    EXPECT_EQ(rig.sounds(), Sounds{});
    rig.frames(2);
    EXPECT_EQ(rig.sounds(), Sounds{1}) << "0.2 s after the touch-down";
    // Across to New and to Tutorial: a sound at each change.
    rig.move(t, at(MiniGameMainMenu::kOptionNew));
    rig.frame();
    EXPECT_TRUE(lit(MiniGameMainMenu::kOptionNew));
    rig.move(t, at(MiniGameMainMenu::kOptionTutorial));
    rig.frame();
    EXPECT_TRUE(lit(MiniGameMainMenu::kOptionTutorial));
    EXPECT_EQ(rig.sounds(), (Sounds{1, 1}));
    // Just off its text, within the margin, it stays lit in silence; beyond, it goes out.
    const CGPoint tutorial = at(MiniGameMainMenu::kOptionTutorial);
    const float width = rig.option(MiniGameMainMenu::kOptionTutorial)->actualStringSize().width;
    rig.move(t, {tutorial.x - width - 20, tutorial.y});
    rig.frame();
    EXPECT_TRUE(lit(MiniGameMainMenu::kOptionTutorial));
    EXPECT_EQ(rig.sounds(), Sounds{});
    rig.move(t, {tutorial.x, 10});
    rig.frame();
    EXPECT_EQ(m->stringHighlight(), -1);
    EXPECT_EQ(rig.sounds(), Sounds{1});
    // Lifting on nothing keeps the list.
    rig.up(t);
    rig.frames(60);
    EXPECT_EQ(rig.sounds(), Sounds{});
    EXPECT_TRUE(m->menuInputOpen());
    EXPECT_EQ(m->shownOptions()[0], MiniGameMainMenu::kOptionNew);

    // A hold that ends on an option: ident 1 at 0.2 s, then 3.
    Ref<Touch> hold = rig.down(at(MiniGameMainMenu::kOptionExtras));
    rig.frames(30);
    rig.up(hold);
    EXPECT_EQ(rig.sounds(), (Sounds{1, 3}));
    // The extras list.
    ASSERT_GT(rig.untilMenuOpen(), 0);
    EXPECT_EQ(m->shownOptions(), (std::array<int, 5>{4, 7, 5, 8, 6}));
    EXPECT_EQ(m->lockUnits(), 0);
}

TEST_F(MainMenuList, TheMiddleOfFiveLeavesLastOfAll) {
    rig.up(rig.down(at(MiniGameMainMenu::kOptionExtras)));
    ASSERT_GT(rig.untilMenuOpen(), 0);
    // A later list: 0.6 s with 0.1 s steps, so the last of five arrives 1.0 s in.
    rig.up(rig.down(at(MiniGameMainMenu::kOptionCredits)));
    const float expected[5] = {0.2f, 0.3f, -1, 0.3f, 0.2f};
    const int options[5] = {4, 7, 5, 8, 6};
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        TEString* s = rig.option(options[slot]);
        ASSERT_NE(s, nullptr);
        if (expected[slot] < 0) {
            EXPECT_FALSE(s->positionAnimation().animating) << "the chosen one stays";
            continue;
        }
        EXPECT_NEAR(s->positionAnimation().delay, expected[slot], 1e-5);
        EXPECT_NEAR(s->alphaAnimation().delay, expected[slot], 1e-5);
    }
    // 1.0 s, then the chosen one fades for 0.4 s; then the credits roll.
    const int frames = rig.framesUntil([&] { return m->creditsRunning(); }, 200);
    EXPECT_GE(frames, 84);
    EXPECT_LE(frames, 88);
    EXPECT_EQ(m->lockUnits(), 0);
    EXPECT_EQ(rig.input(), 0);
}

TEST_F(MainMenuList, WithAGameNewGameAsksAndEitherAnswerLeavesTheLockAsItWas) {
    // A game in progress: the list shows Continue after the next root list.
    ASSERT_TRUE(rig.engine->writePropertyList(PlistValue(PlistDict()), "gameState0"));
    rig.up(rig.down(at(MiniGameMainMenu::kOptionExtras)));
    ASSERT_GT(rig.untilMenuOpen(), 0);
    rig.up(rig.down(at(MiniGameMainMenu::kOptionBack)));
    ASSERT_GT(rig.untilMenuOpen(), 0);
    EXPECT_EQ(m->shownOptions(), (std::array<int, 5>{0, 1, 2, 9, 3}));

    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        rig.up(rig.down(at(MiniGameMainMenu::kOptionNew)));
        ASSERT_GT(rig.framesUntil([&] { return rig.alert()->answering(); }, 400), 0);
        EXPECT_FALSE(rig.menu().renderingMainMenuString()) << "the alert's text is drawn by the usual pass";
        EXPECT_EQ(m->shownOptions(), (std::array<int, 5>{-1, -1, -1, -1, -1}));
        EXPECT_EQ(m->lockUnits(), 0);
        rig.alert()->viewTouchUpInside(rig.engine->viewWithIdent(yes ? InterfaceAlertView::kViewYes
                                                                     : InterfaceAlertView::kViewNo));
        if (!yes) {
            ASSERT_GT(rig.untilMenuOpen(), 0);
            EXPECT_TRUE(rig.menu().renderingMainMenuString());
            EXPECT_EQ(m->shownOptions()[2], MiniGameMainMenu::kOptionContinue);
            EXPECT_EQ(rig.input(), 0);
            EXPECT_EQ(m->lockUnits(), 0);
            continue;
        }
        ASSERT_GT(rig.framesUntil([&] { return rig.menu().startPathRunning(); }, 200), 0);
        EXPECT_EQ(rig.menu().slotToLoad(), GameEngine_Menu::kSlotNewGame);
        EXPECT_EQ(m->lockUnits(), 0);
    }
}

TEST_F(MainMenuList, ContinueAndTutorialGoOnInTheNextFrame) {
    // Straight to the actions, past the list.
    m->removeMenu();
    m->menuViewTouchUpInside(MiniGameMainMenu::kStringFirstOption + MiniGameMainMenu::kOptionContinue);
    EXPECT_EQ(rig.input(), -1);
    EXPECT_FALSE(rig.menu().startPathRunning());
    rig.frame();
    EXPECT_TRUE(rig.menu().startPathRunning());
    EXPECT_EQ(rig.menu().slotToLoad(), 0);
    EXPECT_EQ(m->lockUnits(), 0);
}

// Units taken for steps that the scene's hiding cancels are given back.
TEST_F(MainMenuList, HidingOrUnloadingGivesBackTheUnitsOfCancelledSteps) {
    const int before = rig.input();
    ASSERT_EQ(before, 0);
    // The list sliding in: its unlock was a delayed call.
    rig.up(rig.down(at(MiniGameMainMenu::kOptionExtras)));
    ASSERT_GT(rig.framesUntil([&] { return m->shownOptions()[0] == MiniGameMainMenu::kOptionPreviously; }, 200), 0);
    ASSERT_EQ(rig.input(), -1);
    m->sceneWillHide();
    EXPECT_EQ(rig.input(), 0);
    EXPECT_EQ(m->lockUnits(), 0);
    rig.frames(120);
    EXPECT_EQ(rig.input(), 0) << "nothing given back twice";

    // The next-frame step of Tutorial, cut by the unload.
    m->tutorial();
    EXPECT_EQ(rig.input(), -1);
    m->unload();
    EXPECT_EQ(rig.input(), 0);
    rig.frames(2);
    EXPECT_EQ(rig.input(), 0);
    EXPECT_FALSE(rig.menu().sceneChangeRunning()) << "the cancelled step does not run";
}

TEST_F(MainMenuList, OnlyAFreeTouchOnTheOpenListPointsAndACancelUnlightsIt) {
    const CGPoint load = at(MiniGameMainMenu::kOptionLoad);
    // A cancelled touch: the option goes out, nothing is chosen.
    Ref<Touch> t = rig.down(load);
    EXPECT_TRUE(lit(MiniGameMainMenu::kOptionLoad));
    rig.cancel(t);
    EXPECT_EQ(m->stringHighlight(), -1);
    EXPECT_FLOAT_EQ(rig.option(MiniGameMainMenu::kOptionLoad)->alphaField(), 0.4f);
    rig.frames(60);
    EXPECT_TRUE(m->menuInputOpen());
    // The reset leaves the touch-down's delayed sound to play.
    EXPECT_EQ(rig.sounds(), Sounds{1});

    // A touch that starts on a view element is the view's.
    TEView* view = rig.engine->allocViewWithIdent(120);
    view->setAnchor(1);
    view->setPosition(load);
    view->setSize({60, 60});
    view->setEnabled(true);
    Ref<Touch> onView = rig.down(load);
    rig.frames(20);
    EXPECT_EQ(m->stringHighlight(), -1);
    rig.up(onView);
    rig.engine->removeViewWithIdent(120);
    rig.frames(60);

    // While the input is locked the touch reaches nobody.
    rig.engine->setUserInteraction(-1);
    Ref<Touch> locked = rig.down(load);
    rig.frames(20);
    EXPECT_EQ(m->stringHighlight(), -1);
    rig.up(locked);
    rig.engine->setUserInteraction(0);
    rig.frame();
    EXPECT_EQ(rig.sounds(), Sounds{});
    EXPECT_EQ(m->shownOptions()[1], MiniGameMainMenu::kOptionLoad);
}

// A finger lifted while input is locked is never heard to end: its option
// goes out without being chosen, and the next finger points again.
TEST_F(MainMenuList, AFingerLiftedWhileInputIsHeldChoosesNothingAndFreesTheList) {
    const CGPoint load = at(MiniGameMainMenu::kOptionLoad);
    TrackedFingers fingers{[this] { return rig.clock.now(); }};
    fingers.down(0, load);
    rig.frames(5);
    ASSERT_TRUE(lit(MiniGameMainMenu::kOptionLoad));
    rig.engine->setUserInteraction(-1);
    fingers.up(0, load);
    rig.frames(5);
    rig.engine->setUserInteraction(0);
    rig.frames(60);
    EXPECT_EQ(m->stringHighlight(), -1);
    EXPECT_TRUE(m->menuInputOpen());
    EXPECT_EQ(m->shownOptions()[1], MiniGameMainMenu::kOptionLoad) << "the list was left as it was";

    fingers.down(1, load);
    rig.frames(5);
    EXPECT_TRUE(lit(MiniGameMainMenu::kOptionLoad)) << "the next finger points";
    fingers.cancel(1);
    rig.frame();
}

// Until their screens are built, the credits and the more-games page bring
// the root list back; so does the language page without flag art, and the
// load menu by its back button. The lock is as before.
TEST_F(MainMenuList, TheSubScreensBringTheRootListBack) {
    const struct {
        const char* what;
        bool extras;
        int option;
    } cases[] = {
        {"load", false, MiniGameMainMenu::kOptionLoad},
        {"credits", true, MiniGameMainMenu::kOptionCredits},
        {"more games", true, MiniGameMainMenu::kOptionMoreGames},
        {"language", true, MiniGameMainMenu::kOptionLanguage},
        {"back", true, MiniGameMainMenu::kOptionBack},
    };
    ASSERT_FALSE(rig.engine->fileExists("settings"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.extras) {
            rig.up(rig.down(at(MiniGameMainMenu::kOptionExtras)));
            ASSERT_GT(rig.untilMenuOpen(), 0);
        }
        rig.up(rig.down(at(c.option)));
        if (c.option == MiniGameMainMenu::kOptionLoad) {
            ASSERT_GT(rig.framesUntil([&] { return m->backButtonState() == 1; }, 200), 0);
            m->buttonBackTouchUpInside();
        } else if (c.option == MiniGameMainMenu::kOptionMoreGames) {
            ASSERT_GT(rig.framesUntil([&] { return m->backButtonState() == 3; }, 200), 0);
            m->buttonBackTouchUpInside();
        } else if (c.option == MiniGameMainMenu::kOptionCredits) {
            // Each part dragged to its end; the lift starts the next one.
            ASSERT_GT(rig.framesUntil([&] { return m->creditsRunning(); }, 200), 0);
            for (int part = 0; part < MiniGameMainMenu::kCreditsParts && m->creditsRunning(); ++part) {
                Ref<Touch> finger = rig.down({240, 150});
                rig.frame();
                rig.move(finger, {240, 1500});
                rig.frames(2);
                rig.up(finger);
                rig.frame();
            }
            EXPECT_FALSE(m->creditsRunning());
        }
        ASSERT_GT(rig.framesUntil([&] { return m->shownOptions()[0] == MiniGameMainMenu::kOptionNew; }, 200), 0);
        ASSERT_GT(rig.untilMenuOpen(), 0);
        EXPECT_EQ(rig.input(), 0);
        EXPECT_EQ(m->lockUnits(), 0);
        EXPECT_TRUE(rig.menu().renderingMainMenuString());
    }
    // A language page without flags changes nothing.
    EXPECT_FALSE(rig.engine->fileExists("settings"));
}

TEST_F(MainMenuList, PreviouslyPlaysTheMovieAndTheStreetComesBackAtRest) {
    rig.up(rig.down(at(MiniGameMainMenu::kOptionExtras)));
    ASSERT_GT(rig.untilMenuOpen(), 0);
    // The new menu may be made where the old one was: the old one has gone
    // once its weak reference reads null.
    const Weak<MiniGameMainMenu> old(m);
    rig.up(rig.down(at(MiniGameMainMenu::kOptionPreviously)));
    ASSERT_GT(rig.framesUntil([&] { return rig.menu().sceneChangeRunning(); }, 200), 0);
    ASSERT_GT(rig.framesUntil([&] { return !rig.menu().sceneChangeRunning(); }, 2000), 0);
    MiniGameMainMenu* again = rig.mainMenu();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(old.expired()) << "the menu is made again for the street shown after the movie";
    EXPECT_EQ(again->state(), MiniGameMainMenu::kStateMenu);
    EXPECT_EQ(again->shownOptions()[0], MiniGameMainMenu::kOptionNew);
    ASSERT_GT(rig.untilMenuOpen(), 0);
    EXPECT_EQ(rig.input(), 0);
    EXPECT_EQ(again->lockUnits(), 0);
}

TEST(MainMenuBadInput, MissingArchivesSkipTheirLayers) {
    BundleSpec spec;
    spec.archives = false;
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    EXPECT_EQ(m->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(m->rootNodeScroll(), nullptr);
    EXPECT_EQ(m->nodeRainGround(), nullptr);
    EXPECT_NE(m->nodeStreet(), nullptr);
    EXPECT_GT(rig.untilMenuOpen(), 0) << "the intro runs to the list without them";
}

TEST(MainMenuBadInput, AStreetOfHeightZeroStillEndsTheRide) {
    BundleSpec spec;
    spec.streetHeight = 0;
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    EXPECT_EQ(rig.untilMenuOpen(), 3234);
    EXPECT_EQ(rig.mainMenu()->state(), MiniGameMainMenu::kStateMenu);
}

TEST(MainMenuBadInput, WithoutTextsNoOptionLights) {
    BundleSpec spec;
    spec.texts = false;
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    rig.skipToMenu();
    MiniGameMainMenu* m = rig.mainMenu();
    EXPECT_EQ(rig.option(MiniGameMainMenu::kOptionNew)->string(), "");
    EXPECT_FALSE(rig.at(MiniGameMainMenu::kOptionNew).has_value());
    for (float y : {20.f, 60.f, 100.f, 140.f, 180.f}) {
        Ref<Touch> t = rig.down({100, 320 - y});
        EXPECT_EQ(m->stringHighlight(), -1);
        rig.up(t);
    }
    EXPECT_TRUE(m->menuInputOpen());
}

TEST(MainMenuBadInput, WithEveryStringInUseNoOptionIsMadeAndTheListStillUnlocks) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    rig.skipToMenu();
    MiniGameMainMenu* m = rig.mainMenu();
    TileStringEngine* strings = rig.renderer->tileStringEngine();
    m->removeMenu();
    // Every string taken: no option can be made.
    for (int ident = 200; ident < 240 && strings->arrayOfString().size() < TileStringEngine::kMaxStrings; ++ident)
        strings->allocString(ident, "HelveticaNeue", 10, 50, 1);
    m->mainMenuShowRoot();
    EXPECT_EQ(m->shownOptions(), (std::array<int, 5>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(rig.input(), -1);
    // Unlocked on time all the same: 0.6 s + 0.1 s x (0 - 1).
    const int frames = rig.framesUntil([&] { return rig.input() == 0; }, 100);
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
    EXPECT_EQ(m->lockUnits(), 0);
}

}  // namespace
