// The menu's options panel: the switches, their marks, the settings file and
// the way back to the main menu.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/SoundEngine.h"
#include "interface/InterfaceMenu.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "tests/game/FlowControllerRig.h"
#include "tests/game/SoundObserver.h"
#include "tests/interface/MenuPanelsSeam.h"

using flow_test::Content;
using flow_test::FlowRig;

namespace {

// Runs a menu without the flow's scenes around it, on an empty game, and lets tests load panel 7,
// tap its views and read back volumes, marks and the settings file. The menu is created after the
// game is allocated and reset. Tests reach the views by ident through the engine, so a view that
// has been unloaded is found as null.
struct OptionsRig {
    OptionsRig() {
        rig.menu().allocGame();
        rig.menu().resetGameState();
        menu = makeRef<InterfaceMenu>(nullptr);
    }
    // Looked up at each call, so it follows a sound engine that a test puts in later.
    SoundEngine& sound() const { return *rig.engine->soundEngine(); }
    TEView* view(int ident) const { return rig.engine->viewWithIdent(ident); }
    // Declared before the menu and so destroyed after it: the menu goes while the engine still
    // exists.
    FlowRig rig{Content::Empty};
    Ref<InterfaceMenu> menu;
};

TEST(MenuOptions, LoadMakesTheEightElementsFadingInAndAMarkStaysHiddenWhileItsSettingIsOff) {
    OptionsRig o;
    // One volume off and one on gives both kinds of mark in a single load: 83 belongs to the music
    // and stays hidden, 85 belongs to the sound and fades in.
    o.sound().setMainVolumeMusic(0);
    o.sound().setMainVolumeSound(1);
    o.menu->loadMenu(7);
    EXPECT_EQ(o.menu->currentMenu(), 7u);
    for (int ident : {86, 88, 89, 85}) {
        TEView* v = o.view(ident);
        ASSERT_NE(v, nullptr) << ident;
        EXPECT_FALSE(v->hidden()) << ident;
        EXPECT_TRUE(v->animating()) << ident << " fades in";
    }
    TEView* musicMark = o.view(83);
    ASSERT_NE(musicMark, nullptr);
    EXPECT_TRUE(musicMark->hidden());
    EXPECT_EQ(musicMark->alpha(), 0);
    // A hidden mark must not take part in the fade, or it would appear although its setting is
    // off.
    EXPECT_FALSE(musicMark->animating());
    // Switches and the quit button take taps, the marks do not.
    for (int ident : {86, 88, 89}) EXPECT_TRUE(o.view(ident)->enabled()) << ident;
    for (int ident : {83, 85}) EXPECT_FALSE(o.view(ident)->enabled()) << ident;
    TileStringEngine* strings = TileStringEngine::getInstance();
    ASSERT_NE(strings, nullptr);
    // Strings and views have separate idents: 83 is both a mark and a string. The five views and
    // these three strings are the eight elements.
    for (int ident : {81, 83, 84}) EXPECT_NE(strings->stringWithIdent(ident), nullptr) << ident;

    o.menu->unloadCurrentMenu();
    for (int ident : {83, 85, 86, 88, 89}) EXPECT_EQ(o.view(ident), nullptr) << ident;
    for (int ident : {81, 83, 84}) EXPECT_EQ(strings->stringWithIdent(ident), nullptr) << ident;
}

TEST(MenuOptions, TappingTheSwitchesTurnsTheSettingsAndTheirMarksAndSavesBothVolumes) {
    OptionsRig o;
    o.sound().setMainVolumeMusic(0);
    o.sound().setMainVolumeSound(1);
    o.menu->loadMenu(7);

    // The switch flips the setting: the music was at 0, so this tap takes it to 1.
    MenuPanelsTestSeam::tap(*o.menu, o.view(86));
    EXPECT_EQ(o.sound().mainVolumeMusic(), 1.0f);
    TEView* musicMark = o.view(83);
    EXPECT_FALSE(musicMark->hidden());
    EXPECT_EQ(musicMark->alpha(), 1.0f) << "shown at once, without a fade";
    // The file is read again after each tap, with no frame run in between, so saving belongs to
    // the tap itself. Both keys are checked, because a save that wrote just the changed one would
    // lose the other.
    std::optional<PlistValue> settings = o.rig.engine->readPropertyListFromFile("settings");
    ASSERT_TRUE(settings && settings->isDict());
    EXPECT_EQ((*settings)["music"].realValue(), 1.0f);
    EXPECT_EQ((*settings)["sound"].realValue(), 1.0f);

    MenuPanelsTestSeam::tap(*o.menu, o.view(88));
    EXPECT_EQ(o.sound().mainVolumeSound(), 0.0f);
    EXPECT_TRUE(o.view(85)->hidden());
    settings = o.rig.engine->readPropertyListFromFile("settings");
    ASSERT_TRUE(settings && settings->isDict());
    EXPECT_EQ((*settings)["music"].realValue(), 1.0f);
    EXPECT_EQ((*settings)["sound"].realValue(), 0.0f);

    // A second tap on the same switch goes back to 0, and the mark goes out at once with alpha 0.
    MenuPanelsTestSeam::tap(*o.menu, o.view(86));
    EXPECT_EQ(o.sound().mainVolumeMusic(), 0.0f);
    EXPECT_TRUE(o.view(83)->hidden());
    EXPECT_EQ(o.view(83)->alpha(), 0.0f);

    // A view that is not the panel's is left to others.
    EXPECT_FALSE(MenuPanelsTestSeam::tap(*o.menu, nullptr));
}

TEST(MenuOptions, FadeOutTakesEveryElementToAlphaZero) {
    OptionsRig o;
    o.menu->loadMenu(7);
    o.menu->fadeOutCurrentMenu(nullptr);
    for (int ident : {83, 85, 86, 88, 89}) {
        EXPECT_TRUE(o.view(ident)->animating()) << ident;
        // Start plus distance is the value at which the fade will end, so the target is known
        // without running frames.
        EXPECT_EQ(o.view(ident)->alphaAnimation().from.x + o.view(ident)->alphaAnimation().distance.x, 0.0f)
            << ident;
    }
}

TEST(MenuOptions, QuitAsksFirstNoKeepsThePanelAndYesClosesTheMenuAndReachesTheMainMenu) {
    OptionsRig o;
    o.menu->loadMenu(7);
    auto* alert = o.rig.factory->alert.get();
    ASSERT_NE(alert, nullptr);
    MenuPanelsTestSeam::tap(*o.menu, o.view(89));
    EXPECT_EQ(alert->lastType, 1);
    EXPECT_TRUE(alert->isWaiting());
    // The answer arrives inside this call. No must leave the panel loaded and no request behind,
    // or a later ordinary close would lead to the main menu.
    alert->answerNo();
    EXPECT_EQ(o.menu->currentMenu(), 7u);
    EXPECT_FALSE(o.menu->triggerGoBackToMainMenu());
    EXPECT_NE(o.view(86), nullptr);

    EXPECT_FALSE(o.rig.menu().sceneChangeRunning()) << "No leaves the game where it is";

    MenuPanelsTestSeam::tap(*o.menu, o.view(89));
    // Yes closes the menu within the call, so the checks below need no frames; the scene change
    // that follows does.
    alert->answerYes();
    // The close carries the request out and clears it: the flow heads for the main menu.
    EXPECT_FALSE(o.menu->triggerGoBackToMainMenu());
    EXPECT_EQ(o.menu->currentMenu(), 1u) << "the panel went with the close";
    EXPECT_TRUE(o.menu->closed());
    // At most 120 frames, or 2 s. The clock moves before the update, so each update sees 1/60 s
    // gone by.
    for (int i = 0; i < 120 && o.rig.menu().sceneChangeRunning(); ++i) {
        o.rig.clock.advance(1.0 / 60);
        o.rig.engine->update();
    }
    EXPECT_TRUE(o.rig.menu().isMainMenu());
    EXPECT_EQ(o.rig.menu().sceneName(), GameEngine_Menu::sceneMainMenu());
}

// Writes sound requests to the test's log. The application hooks and the update do nothing, so the
// engine can call them without driving real sound.
class ObservedSound : public game_test::SoundObserver {
public:
    explicit ObservedSound(std::vector<std::string>& log) : SoundObserver(log) {}
    void applicationDidFinishLaunching() override {}
    void applicationWillTerminate() override {}
    void update() override {}
};

TEST(MenuOptions, TurningTheMusicOnStartsTheScenesMusicAgainAndTurningItOffDoesNot) {
    OptionsRig o;
    std::vector<std::string> log;
    // Put in before the volume is set and the panel loaded, so that both act on the observed
    // engine.
    o.rig.engine->setSoundEngine(makeRef<ObservedSound>(log));
    o.sound().setMainVolumeMusic(0);
    o.menu->loadMenu(7);
    // Drops what the setup and the load have logged, so the count covers the tap alone.
    log.clear();
    MenuPanelsTestSeam::tap(*o.menu, o.view(86));
    // rfind with position 0 matches only at the start of the entry, so this counts entries that
    // begin with "music:".
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("music:", 0) == 0; }),
              1);
    log.clear();
    MenuPanelsTestSeam::tap(*o.menu, o.view(86));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("music:", 0) == 0; }),
              0);
    EXPECT_EQ(o.sound().mainVolumeMusic(), 0.0f);
}

}  // namespace
