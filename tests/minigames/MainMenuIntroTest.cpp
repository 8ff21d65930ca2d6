// The intro on the fixed-step clock, with frame numbers counted from the
// frame the menu's scene is fully shown: the notice, the fades, the title,
// the three moves of the ride, the rain, the root list; the skips; a second
// visit; the menu after a finished game; the language choice.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/minigames/MainMenuRig.h"

using namespace menu_test;

namespace {

// "state@frame", "skippable@frame", "input@frame" whenever one changes.
std::vector<std::string> transitions(MainMenuRig& rig, int frames) {
    std::vector<std::string> out;
    int state = rig.mainMenu()->state();
    bool skippable = MiniGameMainMenu::introSkippable();
    int input = rig.input();
    for (int f = 1; f <= frames; ++f) {
        rig.frame();
        MiniGameMainMenu* m = rig.mainMenu();
        if (!m) break;
        const std::string at = "@" + std::to_string(f);
        if (m->state() != state) out.push_back("state" + std::to_string(state = m->state()) + at);
        if (MiniGameMainMenu::introSkippable() != skippable)
            out.push_back(((skippable = MiniGameMainMenu::introSkippable()) ? "skippable" : "fixed") + at);
        if (rig.input() != input) out.push_back("input" + std::to_string(input = rig.input()) + at);
    }
    return out;
}

float cameraY(MainMenuRig& rig) { return rig.menu().scene()->rootNode()->anchor()->position().y; }

TEST(MainMenuIntro, OneLanguageRunsTheWholeIntroToTheRootList) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    ASSERT_NE(m, nullptr);
    // The notice at once; the camera at the top of the 1024-point street.
    EXPECT_EQ(m->state(), MiniGameMainMenu::kStateHeadphones);
    EXPECT_TRUE(MiniGameMainMenu::introSkippable());
    EXPECT_NE(m->nodeScreenHeadphones(), nullptr);
    EXPECT_FALSE(rig.renderer->tileStringEngine()->stringWithIdent(11)->hidden());
    EXPECT_EQ(rig.renderer->tileStringEngine()->stringWithIdent(11)->string(), "French MainMenuHeadphones");
    EXPECT_FLOAT_EQ(cameraY(rig), -704);
    EXPECT_EQ(rig.menu().variableValueInteger("mainmenusound"), 0);
    EXPECT_EQ(rig.menu().variableValueInteger("mainmenucar"), 1);
    EXPECT_EQ(m->nodeRainFalling()->alphaFloat(), 0);

    // 6 s of notice, 0.5 s to black, the title after 0.5 s from black, 5 s
    // of title, 40 s of ride; then the first list slides in for 1.8 s.
    const std::vector<std::string> expected = {"fixed@360",  "state2@391",  "skippable@422", "state3@722",
                                               "state4@3127", "fixed@3127", "input-1@3127",  "input0@3234"};
    EXPECT_EQ(transitions(rig, 3320), expected);
    EXPECT_TRUE(m->menuInputOpen());
    EXPECT_FLOAT_EQ(cameraY(rig), 0) << "the camera at the bottom";
    EXPECT_EQ(m->rootNodeScroll(), nullptr);
    EXPECT_EQ(m->rootNodeTitle(), nullptr);
    EXPECT_EQ(m->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(rig.renderer->tileStringEngine()->stringWithIdent(11), nullptr);
    EXPECT_EQ(rig.menu().variableValueInteger("mainmenusound"), 1);
    EXPECT_FLOAT_EQ(m->nodeRainFalling()->alphaFloat(), 1);
    EXPECT_FLOAT_EQ(m->nodeRainGround()->alphaFloat(), 1);
    EXPECT_TRUE(rig.menu().renderingMainMenuString());
    EXPECT_FALSE(MiniGameMainMenu::introPending());
    EXPECT_EQ(m->lockUnits(), 0);
}

TEST(MainMenuIntro, TheRideMovesInThreeStepsAndTheRainFadesInAfter) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    rig.frames(722);
    ASSERT_EQ(m->state(), MiniGameMainMenu::kStateRide);
    // 5 s easing in until the street's point 320 from the top is centred,
    // 30 s on to the point 704, 5 s easing out to the bottom (clamped).
    rig.frames(302);
    EXPECT_FLOAT_EQ(cameraY(rig), -544);
    rig.frames(900);
    EXPECT_NEAR(cameraY(rig), -352, 2) << "half-way along the linear part";
    rig.frames(901);
    EXPECT_NEAR(cameraY(rig), -160, 1.5f);
    rig.frames(302);
    EXPECT_FLOAT_EQ(cameraY(rig), 0);
    ASSERT_EQ(m->state(), MiniGameMainMenu::kStateMenu);
    // The falling rain over 2 s at once, the ground after 1 s for 2 s.
    EXPECT_TRUE(m->nodeRainFalling()->alphaAnimating());
    rig.frames(55);
    EXPECT_GT(m->nodeRainFalling()->alphaFloat(), 0.3f);
    EXPECT_LT(m->nodeRainFalling()->alphaFloat(), 0.6f);
    EXPECT_FLOAT_EQ(m->nodeRainGround()->alphaFloat(), 0);
    rig.frames(127);
    EXPECT_FLOAT_EQ(m->nodeRainFalling()->alphaFloat(), 1);
    EXPECT_NEAR(m->nodeRainGround()->alphaFloat(), 1, 0.03f);
}

// A double tap in each state that can be skipped; the frames from the tap
// to the root list taking input.
TEST(MainMenuIntro, ADoubleTapSkipsTheNoticeOrTheStreetToRest) {
    struct Case {
        const char* what;
        int after;  // frames after the show
        int expect;
        int openAfter;
    } cases[] = {
        // The notice: the title after 0.5 s + 0.5 s; nothing else skipped.
        {"notice", 100, MiniGameMainMenu::kStateTitle, -1},
        // The title and the ride: 0.5 s to black, 0.5 s back, then the 1.8 s list.
        {"title", 500, MiniGameMainMenu::kStateMenu, 170},
        {"ride", 1500, MiniGameMainMenu::kStateMenu, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainMenuRig rig;
        MENU_RIG_READY(rig);
        ASSERT_GT(rig.untilShown(), 0);
        MiniGameMainMenu* m = rig.mainMenu();
        rig.frames(c.after);
        const float y = cameraY(rig);
        rig.doubleTap();
        EXPECT_FALSE(MiniGameMainMenu::introSkippable());
        if (c.openAfter < 0) {
            const int title = rig.framesUntil([&] { return m->state() == c.expect; }, 100);
            const int skippable = rig.framesUntil([&] { return MiniGameMainMenu::introSkippable(); }, 100);
            EXPECT_EQ(title, 32);
            EXPECT_EQ(skippable, 31);
            continue;
        }
        rig.frame();
        EXPECT_FLOAT_EQ(cameraY(rig), y) << "the camera stops where it was";
        EXPECT_EQ(rig.untilMenuOpen(), c.openAfter - 1);
        EXPECT_EQ(m->state(), c.expect);
        EXPECT_FLOAT_EQ(cameraY(rig), 0);
        EXPECT_FLOAT_EQ(m->nodeRainFalling()->alphaFloat(), 1);
        EXPECT_FALSE(m->nodeRainFalling()->alphaAnimating()) << "no second fade of the rain";
        EXPECT_EQ(rig.menu().variableValueInteger("mainmenusound"), 1);
        // The stopped ride never answers later (its linear move would have
        // ended 2825 frames after the show).
        rig.frames(std::max(0, 2900 - c.after - c.openAfter));
        EXPECT_FLOAT_EQ(cameraY(rig), 0);
        EXPECT_TRUE(m->menuInputOpen());
        EXPECT_EQ(m->lockUnits(), 0);
        EXPECT_EQ(rig.input(), 0);
    }
}

TEST(MainMenuIntro, TwoDoubleTapsEndingInOneEventSkipOnce) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    rig.frames(500);
    ASSERT_EQ(rig.mainMenu()->state(), MiniGameMainMenu::kStateTitle);
    Ref<Touch> a = rig.down({100, 100}, 2), b = rig.down({300, 200}, 2);
    rig.up(TouchSet{a, b});
    EXPECT_EQ(rig.menu().fadeTiming().animating || rig.menu().needRenderFadeView(), true);
    // One fade to black and back: the list takes input 170 frames later, as after one tap.
    EXPECT_EQ(rig.untilMenuOpen(), 170);

    // A double tap while another finger stays down does not skip.
    MainMenuRig held;
    MENU_RIG_READY(held);
    ASSERT_GT(held.untilShown(), 0);
    held.frames(100);
    Ref<Touch> still = held.down({50, 50});
    held.doubleTap({200, 200});
    EXPECT_TRUE(MiniGameMainMenu::introSkippable());
    held.frame();
    EXPECT_EQ(held.mainMenu()->state(), MiniGameMainMenu::kStateHeadphones);
    held.up(still);
}

TEST(MainMenuIntro, ASecondVisitStartsAtRestWithTheRootList) {
    MainMenuRig rig;
    MENU_RIG_READY(rig);
    rig.skipToMenu();
    ASSERT_FALSE(MiniGameMainMenu::introPending());
    rig.menu().loadScene(GameEngine_Menu::sceneMainMenu());
    ASSERT_GT(rig.framesUntil([&] { return rig.mainMenu() && !rig.menu().sceneChangeRunning(); }), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    EXPECT_EQ(m->state(), MiniGameMainMenu::kStateMenu);
    EXPECT_EQ(m->nodeScreenHeadphones(), nullptr);
    EXPECT_EQ(m->rootNodeScroll(), nullptr);
    EXPECT_FLOAT_EQ(cameraY(rig), 0);
    EXPECT_FLOAT_EQ(m->nodeRainGround()->alphaFloat(), 1);
    EXPECT_EQ(m->shownOptions()[0], MiniGameMainMenu::kOptionNew) << "the root list at once";
    // The first list of this menu object: 1.2 s with 0.2 s steps (one frame
    // after the load's texture uploads counts as a long one).
    EXPECT_EQ(rig.untilMenuOpen(), 106);
}

TEST(MainMenuIntro, AFinishedGameSkipsTheIntroAndTheRollIsNotRepeated) {
    for (int credits : {1, 2}) {
        SCOPED_TRACE(credits);
        MainMenuRig rig;
        MENU_RIG_READY(rig);
        // The menu is made again with the variable set, as after the game's end.
        rig.menu().setVariable(GameEngine_Menu::variablePlayCredits(), credits);
        MiniGameMainMenu::resetIntroForTesting();
        rig.menu().loadScene(GameEngine_Menu::sceneMainMenu());
        ASSERT_GT(rig.framesUntil([&] { return rig.mainMenu() && !rig.menu().sceneChangeRunning() &&
                                               rig.menu().scene()->rootNode()->childs().size() == 1; }),
                  0);
        MiniGameMainMenu* m = rig.mainMenu();
        EXPECT_EQ(MiniGameMainMenu::introPending(), credits == 2) << "only a game just finished drops the intro";
        EXPECT_EQ(rig.menu().variableValueInteger("mainmenulouisvanished"), 1);
        if (credits == 1) {
            EXPECT_EQ(m->state(), MiniGameMainMenu::kStateMenu);
            EXPECT_EQ(rig.menu().variableValueInteger(GameEngine_Menu::variablePlayCredits()), 2);
            // The roll, without options.
            EXPECT_TRUE(m->creditsRunning());
            EXPECT_EQ(m->shownOptions()[0], -1);
        } else {
            EXPECT_EQ(m->state(), MiniGameMainMenu::kStateHeadphones);
            EXPECT_EQ(rig.menu().variableValueInteger(GameEngine_Menu::variablePlayCredits()), 2);
        }
    }
}

TEST(MainMenuIntro, SeveralLanguagesAskUntilALocaleIsSaved) {
    {
        BundleSpec spec;
        spec.languages = {"English", "French"};
        MainMenuRig rig(spec, std::string("French"));
        MENU_RIG_READY(rig);
        ASSERT_GT(rig.untilShown(), 0);
        EXPECT_EQ(rig.mainMenu()->state(), MiniGameMainMenu::kStateHeadphones) << "a saved locale";
    }
    BundleSpec spec;
    spec.languages = {"English", "French"};
    MainMenuRig rig(spec);
    MENU_RIG_READY(rig);
    ASSERT_GT(rig.untilShown(), 0);
    MiniGameMainMenu* m = rig.mainMenu();
    EXPECT_EQ(m->state(), MiniGameMainMenu::kStateLanguage);
    EXPECT_FALSE(MiniGameMainMenu::introSkippable());
    // The first language as if its flag were chosen: saved, a second to
    // black, the notice fading in for a second in that language.
    EXPECT_TRUE(rig.engine->fileExists("settings"));
    EXPECT_EQ(rig.input(), -1);
    EXPECT_EQ(rig.framesUntil([&] { return m->state() == MiniGameMainMenu::kStateHeadphones; }), 61);
    EXPECT_EQ(rig.input(), 0);
    EXPECT_EQ(rig.renderer->tileStringEngine()->stringWithIdent(11)->string(), "English MainMenuHeadphones");
    EXPECT_EQ(rig.framesUntil([&] { return MiniGameMainMenu::introSkippable(); }), 61);
}

}  // namespace
