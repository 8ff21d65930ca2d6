// The scene change on the fixed-step clock: the hooks, scripts, fades and the
// input lock of one change, frame by frame; changes that supersede others.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "render/Texture2D.h"
#include "tests/game/GameDoubles.h"
#include "tests/game/SoundObserver.h"
#include "tests/support/SoundFixtures.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "platform/AudioSession.h"

using namespace scene_test;
using game_test::CallLog;

namespace {

// The action runner as the flow controller relies on it: the action's
// variables apply a frame later; of its commands only the first present by
// the runner's order counts: a scene change, a movie or a screen drops the
// completion, anything else runs the same script zone on.
//
// With `takesFrames` it also keeps input locked from the hand-over to the
// effects and plays an action's lines through the dialogue player first, as
// the real runner does; with `screens` a DIALOG or GAMEOVER opens its screen.
class RunnerFinger : public game_test::FingerDouble {
public:
    using FingerDouble::FingerDouble;
    ~RunnerFinger() override { hold(false); }
    void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL sel) override {
        log_->push_back("run:" + loop + ":" + action->ident());
        // Kept until the test completes it.
        if (manual) return FingerDouble::triggerAction(action, loop, target, sel);
        pending_ = Ref<TEAction>(action);
        loop_ = loop;
        completion_ = {Weak<Object>(target), sel};
        if (takesFrames) hold(true);
        GameEngine::instance()->performTarget(this, selector(&RunnerFinger::carryOut), 0);
    }
    void carryOut() {
        if (!pending_) return;
        auto* player = dynamic_cast<game_test::DialoguePlayerDouble*>(GameEngine_Menu::instance()->dialogEngine());
        if (takesFrames && player && !pending_->dialogLines().empty()) {
            // The dialogue player governs input while the lines play.
            hold(false);
            player->startDialogFromAction(pending_.get(), this, selector(&RunnerFinger::effects));
            return;
        }
        effects();
    }
    void effects() {
        // A later hand-over took the place of the action whose lines played.
        Ref<TEAction> action = std::move(pending_);
        if (!action) return;
        hold(false);
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        Callback completion = completion_;
        completion_.clear();
        if (TECondition* v = action->variable()) {
            // Only the first command present is carried out.
            const std::optional<TECondition::Command> c = v->runnerCommand();
            const std::string command = c ? c->key : std::string();
            const std::optional<std::string> value = c ? std::optional<std::string>(c->value) : std::nullopt;
            v->apply();
            if (flow->scene()) flow->scene()->refreshFromVariables();
            if (command == "GOTO") {
                flow->loadScene(*value);
                return;
            }
            if (command == "MOVIE") {
                flow->playMovie(*value, v->actionGoto(), false);
                return;
            }
            if (command == "DIALOG" && screens)
                dynamic_cast<game_test::ChoiceDialogDouble*>(flow->interfaceDialog())->isShown = true;
            if (command == "GAMEOVER" && screens)
                dynamic_cast<game_test::GameOverDouble*>(flow->interfaceGameOver())->isActive = true;
            if (command == "GAMEOVER" || command == "DIALOG" || command == "ITUNES") return;
        }
        TEScene* scene = flow->scene();
        TEZone* zone = !scene ? nullptr : loop_ == "_LOAD" ? scene->zoneScriptLoad()
                                      : loop_ == "_SHOW" ? scene->zoneScriptShow()
                                                         : nullptr;
        flow->triggerZoneAllAction(zone, loop_, completion.target.get(), completion.selector);
    }

    bool manual = false;
    bool takesFrames = false;
    bool screens = false;
    // Whether each unload found the screen fully black.
    std::vector<bool> unloadsUnderBlack;

    void sceneWillUnload() override {
        FingerDouble::sceneWillUnload();
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        unloadsUnderBlack.push_back(flow->needRenderFadeView() && flow->fadeTiming().value.x >= 1.0f);
    }

private:
    // The runner's one unit of the input lock.
    void hold(bool on) {
        GameEngine* engine = GameEngine::instance();
        if (on == held_ || !engine) return;
        held_ = on;
        engine->setUserInteraction(engine->userInteraction() + (on ? -1 : 1));
    }

    Ref<TEAction> pending_;
    std::string loop_;
    Callback completion_;
    bool held_ = false;
};

class RunnerFactory : public game_test::DoubleFactory {
public:
    explicit RunnerFactory(CallLog& log) : DoubleFactory(log), calls_(log) {}
    Ref<FingerCursor> makeFinger(TERenderNode*) override {
        auto made = makeRef<RunnerFinger>(calls_);
        runner = Weak<RunnerFinger>(made.get());
        finger = Weak<game_test::FingerDouble>(made.get());
        return made;
    }
    Weak<RunnerFinger> runner;

private:
    CallLog& calls_;
};

// A scene of the width of the screen with a door to `other`, a "_LOAD"
// script that runs once (then `loadCommands`, when given) and a "_SHOW"
// script (then `showCommands`).
SceneSpec sceneWithDoor(const std::string& self, const std::string& other,
                        const std::optional<std::string>& loadCommands = std::nullopt,
                        const std::optional<std::string>& showCommands = std::nullopt) {
    SceneSpec spec;
    ZoneSpec door;
    door.ident = "Door";
    door.points = rect(100, 100, 50, 50);
    door.actions = {{"Open", std::nullopt, "GOTO=" + other}};
    ZoneSpec load;
    load.ident = "_LOAD";
    load.script = true;
    load.actions = {{"Once", self + "Visited=1,actioncount=0,loaded" + self + "=0", "loaded" + self + "=1"}};
    if (loadCommands)
        load.actions.push_back({"Then", "commands" + self + "=0", "commands" + self + "=1," + *loadCommands});
    ZoneSpec show;
    show.ident = "_SHOW";
    show.script = true;
    show.actions = {{"Greet", "shown" + self + "=0", "shown" + self + "=1"}};
    if (showCommands)
        show.actions.push_back({"Then", "showcommands" + self + "=0", "showcommands" + self + "=1," + *showCommands});
    spec.zones = {door, load, show};
    return spec;
}

class SceneChange : public SceneRig {
protected:
    SceneChange() {
        registerSceneArchiveClasses();
        factory = std::make_shared<RunnerFactory>(calls);
        flow = makeRef<GameEngine_Menu>(factory);
        engine->setGameEngineMenu(flow);
        flow->allocGame();
        flow->resetGameState();
        calls.clear();
    }
    ~SceneChange() override {
        engine->setGameEngineMenu(nullptr);
        flow.reset();
    }

    // Runs frames, writing each new call with the frame it came in, and
    // the input lock whenever it changed; the per-frame steps are left out.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame();
            ++frameNumber;
            take();
        }
    }
    void take() {
        for (; seen < calls.size(); ++seen) {
            const std::string& c = calls[seen];
            auto endsWith = [&](std::string_view tail) {
                return c.size() >= tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0;
            };
            if (endsWith(".update") || endsWith(".updateBelow") || endsWith(".render") || endsWith(".renderAbove"))
                continue;
            timeline.push_back(std::to_string(frameNumber) + " " + c);
        }
        if (engine->userInteraction() != lastLock) {
            lastLock = engine->userInteraction();
            timeline.push_back(std::to_string(frameNumber) + " lock " + std::to_string(lastLock));
        }
    }
    // Between frames, as a tap or the start path would.
    template <class F>
    void now(F&& f) {
        f();
        take();
    }

    CallLog calls;
    std::shared_ptr<RunnerFactory> factory;
    Ref<GameEngine_Menu> flow;
    std::vector<std::string> timeline;
    size_t seen = 0;
    int frameNumber = 0;
    int lastLock = 0;
};

TEST_F(SceneChange, OneChangeFrameByFrame) {
    write("CashMachine", sceneWithDoor("CashMachine", "Room0908Tutorial"));
    write("Room0908Tutorial", sceneWithDoor("Room0908Tutorial", "CashMachine"));
    now([&] { flow->loadScene("CashMachine"); });
    run(120);
    ASSERT_NE(flow->scene(), nullptr);
    ASSERT_FALSE(flow->sceneChangeRunning());
    timeline.clear();
    frameNumber = 0;

    now([&] { flow->loadScene("Room0908Tutorial"); });
    run(120);
    // The fades take 30 frames and end two frames later; the unload and the
    // load have a frame each; each script action takes the runner a frame.
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 puzzle.sceneWillHide",
                            "0 lock -1",
                            "32 finger.sceneWillUnload",
                            "32 menu.sceneWillUnload",
                            "32 puzzle.unload",
                            "33 make.MiniScriptTutorial",
                            "33 finger.sceneDidLoad",
                            "33 menu.sceneDidLoad",
                            "33 run:_LOAD:Once",
                            "33 lock 0",
                            "34 lock -1",
                            "65 run:_SHOW:Greet",
                            "65 lock 0",
                            "66 script.sceneDidShow",
                        }));
    EXPECT_EQ(flow->sceneName(), "Room0908Tutorial");
    EXPECT_EQ(flow->previousSceneName(), "CashMachine");
    EXPECT_EQ(flow->variableValueString("loadedRoom0908Tutorial"), "1");
    EXPECT_EQ(flow->variableValueString("shownRoom0908Tutorial"), "1");
    EXPECT_EQ(flow->sceneMiniGame(), nullptr);
    EXPECT_NE(flow->sceneMiniScript(), nullptr);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_FALSE(flow->needRenderFadeView());
}

// Whatever comes between, the change that was asked last is the one shown,
// once, and the input lock is back where it was.
TEST_F(SceneChange, EveryPathEndsWithTheLastSceneShownAndTheLockBack) {
    struct Case {
        const char* what;
        std::optional<std::string> bLoad, bShow;  // commands of B's scripts
        int secondAt;                              // frame of a change to C; -1: none
        const char* expected;                      // the scene shown at the end
    };
    const Case cases[] = {
        {"plain", {}, {}, -1, "B"},
        {"C asked during the fade to black", {}, {}, 10, "C"},
        {"C asked on the unload frame", {}, {}, 32, "C"},
        {"C asked while _LOAD runs", {}, {}, 33, "C"},
        {"C asked during the fade from black", {}, {}, 40, "C"},
        {"C asked while _SHOW runs", {}, {}, 65, "C"},
        {"C asked once B is shown", {}, {}, 90, "C"},
        {"GOTO in _LOAD", std::string("GOTO=C"), {}, -1, "C"},
        {"GOTO to no scene in _LOAD", std::string("GOTO=Nowhere"), {}, -1, "B"},
        {"DIALOG in _LOAD", std::string("DIALOG=Question"), {}, -1, "B"},
        {"ITEM before DIALOG in _LOAD", std::string("ITEM=Key,DIALOG=Question"), {}, -1, "B"},
        {"GAMEOVER in _LOAD", std::string("GAMEOVER=JAIL"), {}, -1, "B"},
        {"DIALOG in _SHOW", {}, std::string("DIALOG=Question"), -1, "B"},
        {"MOVIE then C in _LOAD", std::string("MOVIE=NoSuchMovie,GOTO=C"), {}, -1, "C"},
        {"MOVIE to no scene in _LOAD", std::string("MOVIE=NoSuchMovie,GOTO=Nowhere"), {}, -1, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("A", sceneWithDoor("A", "B"));
        write("B", sceneWithDoor("B", "A", c.bLoad, c.bShow));
        write("C", sceneWithDoor("C", "A"));
        flow->resetGameState();
        now([&] { flow->loadScene("A"); });
        run(120);
        ASSERT_EQ(flow->sceneName(), "A");
        calls.clear();
        seen = 0;
        timeline.clear();
        frameNumber = 0;

        now([&] { flow->loadScene("B"); });
        for (int f = 0; f < 300; ++f) {
            if (f == c.secondAt) now([&] { flow->loadScene("C"); });
            run(1);
        }
        EXPECT_EQ(flow->sceneName(), c.expected);
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_FALSE(flow->needRenderFadeView());
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_EQ(flow->renderMode(), 1);
        // One "_SHOW" for the scene shown, and the finger heard of each load once.
        const std::string shown = c.expected;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "run:_SHOW:Greet"), 1 + (c.secondAt >= 65 ? 1 : 0));
        const auto loads = std::count(calls.begin(), calls.end(), "finger.sceneDidLoad");
        const auto unloads = std::count(calls.begin(), calls.end(), "finger.sceneWillUnload");
        EXPECT_EQ(loads, unloads);
        EXPECT_EQ(flow->variableValueString("shown" + shown), "1");
    }
}

TEST_F(SceneChange, WhatCannotBeShownChangesNothingOrShowsNothing) {
    write("A", sceneWithDoor("A", "B"));
    now([&] { flow->loadScene("A"); });
    run(120);
    calls.clear();
    seen = 0;
    timeline.clear();

    // No file: no fade, no lock, the scene stays.
    now([&] { flow->loadScene("Nowhere"); });
    now([&] { flow->playMovie("Intro", std::string("Nowhere"), false); });
    run(5);
    EXPECT_TRUE(timeline.empty());
    EXPECT_EQ(flow->sceneName(), "A");
    EXPECT_FALSE(flow->pendingMovieName().has_value()) << "no movie waits for a later change";

    // A file that does not read: the steps run on without a scene.
    bundle.write("Broken.dat", "not a scene");
    now([&] { flow->loadScene("Broken"); });
    run(120);
    EXPECT_EQ(flow->sceneName(), "Broken");
    EXPECT_EQ(flow->scene(), nullptr);
    EXPECT_FALSE(flow->sceneChangeRunning());
    EXPECT_EQ(engine->userInteraction(), 0);

    // A movie that is not in the bundle: the change goes on a frame later.
    now([&] { flow->playMovie("NoSuchMovie#2", std::string("A"), true); });
    EXPECT_EQ(flow->pendingMovieName(), "NoSuchMovie");
    run(200);
    EXPECT_EQ(flow->sceneName(), "A");
    EXPECT_FALSE(flow->pendingMovieName().has_value());
    EXPECT_FALSE(flow->sceneChangeRunning());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// "name#seconds" gives the movie's fade to black its length, never less than
// a scene's own half second; anything else is a plain movie name.
TEST_F(SceneChange, AMovieNameMayGiveTheFadeToBlackItsSeconds) {
    struct Case {
        const char* movie;
        const char* queued;  // the movie name kept for the change
        int unloadFrame;     // the fade's frames (rounded up) and two for its end
    };
    const Case cases[] = {
        {"NoSuchMovie#2", "NoSuchMovie", 123},
        {"NoSuchMovie#1.5", "NoSuchMovie", 92},
        {"NoSuchMovie#0.2", "NoSuchMovie", 32},
        {"NoSuchMovie#soon", "NoSuchMovie", 32},
        {"NoSuchMovie", "NoSuchMovie", 32},
        {"NoSuchMovie#1#2", "NoSuchMovie#1#2", 32},
    };
    write("A", sceneWithDoor("A", "B"));
    write("B", sceneWithDoor("B", "A"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        now([&] { flow->loadScene("A"); });
        run(200);
        ASSERT_FALSE(flow->sceneChangeRunning());
        timeline.clear();
        frameNumber = 0;

        now([&] { flow->playMovie(c.movie, std::string("B"), false); });
        EXPECT_EQ(flow->pendingMovieName(), c.queued);
        run(200);
        auto unload = std::find_if(timeline.begin(), timeline.end(), [](const std::string& line) {
            return line.find(" finger.sceneWillUnload") != std::string::npos;
        });
        ASSERT_NE(unload, timeline.end());
        EXPECT_EQ(std::stoi(*unload), c.unloadFrame);
        EXPECT_EQ(flow->sceneName(), "B");
        EXPECT_FALSE(flow->sceneChangeRunning());
    }
}

// Arriving, the camera shows the door that leads back, wherever the archive
// put it; a loaded game's camera wins; the crate cover opens on its lid.
TEST_F(SceneChange, TheCameraOnArrival) {
    auto wide = [](CGPoint archived) {
        SceneSpec spec = sceneWithDoor("Wide", "A");
        spec.camera->size = {960, 320};
        spec.camera->position = archived;
        // The door back to A spans x 500 to 600 (its middle at 550).
        spec.zones[0].points = rect(500, 100, 100, 50);
        return spec;
    };
    write("A", sceneWithDoor("A", "Wide"));
    struct Case {
        const char* what;
        CGPoint archived;
        std::optional<CGPoint> restored;
        float expectedX;
    };
    const Case cases[] = {
        {"archived at the left edge", {0, 0}, {}, 240 - 550},
        {"archived further in", {-100, 0}, {}, 240 - 550},
        {"a loaded game's camera", {-100, 0}, CGPoint{-20, 0}, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("Wide", wide(c.archived));
        flow->resetGameState();
        now([&] { flow->loadScene("A"); });
        run(120);
        if (c.restored) flow->setRestoredCamera(false, *c.restored);
        now([&] { flow->loadScene("Wide"); });
        run(120);
        ASSERT_NE(flow->scene(), nullptr);
        EXPECT_FLOAT_EQ(flow->scene()->anchor()->position().x, c.expectedX);
    }

    SceneSpec cover = sceneWithDoor("VuzirerPaintingsCover", "A");
    cover.camera->size = {1400, 920};
    write("VuzirerPaintingsCover", cover);
    for (bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "loaded game" : "arrival");
        now([&] { flow->loadScene("A"); });
        run(120);
        if (restored) flow->setRestoredCamera(false, {-10, -20});
        now([&] { flow->loadScene("VuzirerPaintingsCover"); });
        run(120);
        TEScene* scene = flow->scene();
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->noMove()) << "a drag never moves the cover";
        EXPECT_TRUE(scene->zoom()) << "taller than the zoomable sizes: always at full scale";
        EXPECT_EQ(scene->anchor()->position(), restored ? (CGPoint{-10, -20}) : (CGPoint{-460, -300}));
        EXPECT_NE(dynamic_cast<game_test::PuzzleDouble*>(flow->sceneMiniGame()), nullptr);
    }
}

TEST_F(SceneChange, TheWayBackAndTheMainMenu) {
    write("A", sceneWithDoor("A", "B"));
    write("B", sceneWithDoor("B", "A"));
    write("C", sceneWithDoor("C", "B"));
    write("MainMenuStreet", sceneWithDoor("MainMenuStreet", "A"));
    auto show = [&](auto&& f) {
        now(f);
        run(120);
    };
    show([&] { flow->loadScene("A"); });
    show([&] { flow->loadScene("B"); });
    EXPECT_EQ(flow->previousSceneName(), "A");
    show([&] { flow->loadPreviousScene(); });
    EXPECT_EQ(flow->sceneName(), "A");
    EXPECT_EQ(flow->previousSceneName(), "B");
    show([&] { flow->loadPreviousScene(); });
    EXPECT_EQ(flow->sceneName(), "B");
    EXPECT_EQ(flow->previousSceneName(), "A");
    // A sub-scene keeps the way back to the scene before it.
    show([&] { flow->loadScene("C", true); });
    EXPECT_EQ(flow->sceneName(), "C");
    EXPECT_EQ(flow->previousSceneName(), "A");
    show([&] { flow->loadScene("C"); });
    EXPECT_EQ(flow->previousSceneName(), "C") << "reloading makes the scene its own way back";

    flow->setVariable("ItemKey", 1);
    calls.clear();
    show([&] { flow->goBackToMainMenu(); });
    EXPECT_EQ(flow->sceneName(), "MainMenuStreet");
    EXPECT_TRUE(flow->isMainMenu());
    EXPECT_TRUE(flow->saveDisabled());
    EXPECT_EQ(flow->variableValueString("ItemKey"), "0") << "the game state was reset";
    EXPECT_EQ(flow->variableValueString("MainMenuStreetVisited"), "1");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "make.MiniGameMainMenu"), calls.end());
    EXPECT_EQ(flow->sceneMiniScript(), nullptr);
}

TEST_F(SceneChange, AScriptZoneWithNothingToRunCompletesBeforeItReturns) {
    write("A", sceneWithDoor("A", "B"));
    now([&] { flow->loadScene("A"); });
    run(120);
    Log probeLog;
    Probe probe(probeLog, "p");
    flow->triggerZoneAllAction(nullptr, "_LOAD", &probe, selector(&Probe::a));
    EXPECT_EQ(probeLog, (Log{"p.a"}));
    // "_SHOW" has run: its one action's condition no longer holds.
    flow->triggerZoneAllAction(flow->scene()->zoneScriptShow(), "_SHOW", &probe, selector(&Probe::a));
    EXPECT_EQ(probeLog, (Log{"p.a", "p.a"}));
    calls.clear();
    flow->setVariable("shownA", 0);
    flow->triggerZoneAllAction(flow->scene()->zoneScriptShow(), "---", &probe, selector(&Probe::a));
    EXPECT_EQ(calls, (CallLog{"run:---:Greet"}));
    EXPECT_EQ(probeLog.size(), 2u);
}

// Under a picture over the whole screen the old scene goes without a fade;
// the start-up logo then goes under black before the scene fades in, while a
// blended picture fades off the scene itself.
TEST_F(SceneChange, UnderAFullScreenPicture) {
    write("A", sceneWithDoor("A", "B"));
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    for (bool logo : {true, false}) {
        SCOPED_TRACE(logo ? "logo" : "blended picture");
        Ref<Texture2D> picture = Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {8, 8});
        if (logo) flow->setFullScreenLogoTexture(picture.get());
        else flow->setFullScreenTexture(picture.get());
        flow->resetGameState();
        timeline.clear();
        frameNumber = 0;
        bool layerSeen = false;
        now([&] { flow->loadScene("A"); });
        for (int f = 0; f < 150; ++f) {
            run(1);
            layerSeen = layerSeen || flow->needRenderFadeView();
        }
        EXPECT_EQ(flow->fullScreenTexture(), nullptr);
        EXPECT_EQ(layerSeen, logo) << "only the logo goes under black";
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_EQ(engine->userInteraction(), 0);
        // The old scene went at once; "_SHOW" after one fade (blended) or two (logo).
        const std::string showAt = logo ? "63 run:_SHOW:Greet" : "32 run:_SHOW:Greet";
        EXPECT_NE(std::find(timeline.begin(), timeline.end(), "1 finger.sceneDidLoad"), timeline.end());
        EXPECT_NE(std::find(timeline.begin(), timeline.end(), showAt), timeline.end()) << ::testing::PrintToString(timeline);
    }
}

// The same change with its sounds: the music of the scene left is silenced
// as the change starts, the passage sound plays as the new scene loads, and
// the new scene's own track makes its "_LOAD" wait a frame.
TEST_F(SceneChange, AChangeWithItsSoundsFrameByFrame) {
    const PlatformSettings saved = platformSettings();
    platformSettings().audioDriver = "loopback";
    AudioSession::reset();
    for (const char* track : {"MusicOffice", "MusicHallway"})
        ASSERT_TRUE(sound_fixtures::makeLevel(bundle.path() + "/" + track + ".wav", 0.25, 2.0, 1, 8000));
    ASSERT_TRUE(sound_fixtures::makeLevel(bundle.path() + "/Data/Sounds/Door.wav", 0.25, 0.5, 1, 8000));
    SoundTables::install(&GameEngine_GameDesc::soundTables());
    auto sound = makeRef<game_test::SoundObserver>(calls);
    sound->applicationDidFinishLaunching();
    sound->setMute(0);
    engine->setSoundEngine(sound);
    SceneSpec misc;
    ZoneSpec music;
    music.ident = "_MUSIC";
    music.script = true;
    music.actions = {{"InA", "SCENE=A", "MUSIC=MusicOffice"}, {"InB", "SCENE=B", "MUSIC=MusicHallway#50"}};
    misc.zones = {music};
    write("Misc", misc);
    flow->allocGame();
    flow->resetGameState();
    write("A", sceneWithDoor("A", "B"));
    SceneSpec b = sceneWithDoor("B", "A");
    ZoneSpec from;
    from.ident = "_SOUNDFROM";
    from.script = true;
    from.actions = {ActionSpec("FromA", std::string("SCENE=A"), std::nullopt, {LineSpec(std::string("Door"))})};
    b.zones.push_back(from);
    write("B", b);
    now([&] { flow->loadScene("A"); });
    run(120);
    ASSERT_EQ(flow->sceneName(), "A");
    timeline.clear();
    frameNumber = 0;

    now([&] { flow->loadScene("B"); });
    run(120);
    // The office's track goes quiet as the change starts; the passage sound
    // plays once the hallway has loaded, then its variable refresh queues the
    // hallway's track, so the forced start finds it queued and the "_LOAD"
    // script runs in the same frame.
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 trackVolume:0.00",
                            "0 lock -1",
                            "32 finger.sceneWillUnload",
                            "32 menu.sceneWillUnload",
                            "33 finger.sceneDidLoad",
                            "33 menu.sceneDidLoad",
                            "33 once:Door@0.60",
                            "33 music:4",
                            "33 trackVolume:0.50",
                            "33 music:4",
                            "33 trackVolume:0.50",
                            "33 run:_LOAD:Once",
                            "33 lock 0",
                            "34 music:4",
                            "34 trackVolume:0.50",
                            "34 lock -1",
                            "65 run:_SHOW:Greet",
                            "65 lock 0",
                            "66 music:4",
                            "66 trackVolume:0.50",
                        }))
        << ::testing::PrintToString(timeline);
    EXPECT_EQ(flow->variableValueString("loadedB"), "1") << "Visited and actioncount as \"_LOAD\" reads them";

    // A scene whose file does not read has no variable refresh: the forced
    // start stops the old track itself and the sequence waits a frame for the new one.
    music.actions.push_back({"InBroken", "SCENE=Broken", "MUSIC=MusicYard"});
    misc.zones = {music};
    write("Misc", misc);
    flow->allocGame();
    flow->resetGameState();
    bundle.write("Broken.dat", "not a scene");
    now([&] { flow->loadScene("A"); });
    run(120);
    timeline.clear();
    frameNumber = 0;
    now([&] { flow->loadScene("Broken"); });
    run(120);
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "0 trackVolume:0.00",
                            "0 lock -1",
                            "32 finger.sceneWillUnload",
                            "32 menu.sceneWillUnload",
                            "33 finger.sceneDidLoad",
                            "33 menu.sceneDidLoad",
                            "33 stopMusicNow",
                            "33 music:5",
                            "33 trackVolume:1.00",
                            "65 lock 0",
                        }))
        << ::testing::PrintToString(timeline);
    EXPECT_FALSE(flow->sceneChangeRunning());
    // Without a track of its own, the same scene fades in a frame sooner.
    bundle.write("Silent.dat", "not a scene");
    now([&] { flow->loadScene("A"); });
    run(120);
    timeline.clear();
    frameNumber = 0;
    now([&] { flow->loadScene("Silent"); });
    run(120);
    ASSERT_FALSE(timeline.empty());
    EXPECT_EQ(timeline.back(), "64 lock 0") << ::testing::PrintToString(timeline);

    engine->setSoundEngine(makeRef<RecordingSound>(log));
    sound.reset();
    SoundTables::install(nullptr);
    AudioSession::reset();
    platformSettings() = saved;
}


// The frame of the first timeline entry that is `call`; -1 without one.
int frameOf(const std::vector<std::string>& timeline, const std::string& call) {
    for (const std::string& entry : timeline) {
        const size_t space = entry.find(' ');
        if (entry.compare(space + 1, std::string::npos, call) == 0) return std::stoi(entry.substr(0, space));
    }
    return -1;
}

// A script action that the runner carries out over many frames and whose
// command ends the runner's chain, so that no completion comes: the change
// goes on once the runner is done with it, not while its line plays, the
// action's variables are applied and the scene is shown once. A screen the
// command opened is seen over the scene and has the player before "_SHOW".
TEST_F(SceneChange, AScriptActionThatEndsTheChainIsWaitedForUntilTheRunnerIsDone) {
    struct Case {
        const char* what;
        const char* commands;  // of the script action, after "Once"
        bool inShow;           // the action is "_SHOW"'s rather than "_LOAD"'s
        bool line;             // it has one line, which plays until kLineEnds
        bool screens;          // DIALOG and GAMEOVER open their screens, closed at kScreenCloses
    };
    const Case cases[] = {
        {"a line, then DIALOG", "remarked=1,DIALOG=Q", false, true, false},
        {"a line, then DIALOG opening the choice", "remarked=1,DIALOG=Q", false, true, true},
        {"a line, then GAMEOVER opening its screen", "remarked=1,GAMEOVER=JAIL", false, true, true},
        {"a line, then ITUNES", "remarked=1,ITUNES=284417350", false, true, false},
        {"a line, then GOTO to no scene", "remarked=1,GOTO=Nowhere", false, true, false},
        {"a line, then no command", "remarked=1", false, true, false},
        {"DIALOG alone", "remarked=1,DIALOG=Q", false, false, false},
        {"a line, then DIALOG in _SHOW", "remarked=1,DIALOG=Q", true, true, false},
    };
    constexpr int kLineEnds = 90, kScreenCloses = 200;
    factory->runner->takesFrames = true;
    write("A", sceneWithDoor("A", "CashMachine"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory->runner->screens = c.screens;
        const std::optional<std::string> commands = c.commands;
        SceneSpec b = sceneWithDoor("CashMachine", "A", c.inShow ? std::nullopt : commands,
                                    c.inShow ? commands : std::nullopt);
        if (c.line) b.zones[c.inShow ? 2 : 1].actions[1].lines = {LineSpec()};
        write("CashMachine", b);
        flow->resetGameState();
        now([&] { flow->loadScene("A"); });
        run(120);
        ASSERT_EQ(flow->sceneName(), "A");
        calls.clear();
        seen = 0;
        timeline.clear();
        frameNumber = 0;

        now([&] { flow->loadScene("CashMachine"); });
        bool blackWhileTheLinePlays = true;
        for (int f = 0; f < 400; ++f) {
            if (f == kLineEnds && c.line) {
                ASSERT_TRUE(factory->dialog->playing) << "the line plays";
                now([&] { factory->dialog->finish(); });
            }
            if (f == kScreenCloses && c.screens) {
                EXPECT_FALSE(flow->needRenderFadeView()) << "the screen is seen over the scene";
                factory->choice->isShown = false;
                factory->gameOver->isActive = false;
            }
            run(1);
            if (c.line && !c.inShow && f >= 34 && f < kLineEnds)
                blackWhileTheLinePlays = blackWhileTheLinePlays && flow->needRenderFadeView() &&
                                         flow->fadeTiming().value.x >= 1.0f;
        }
        EXPECT_EQ(flow->variableValueString("remarked"), "1") << "the action's end came";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "run:_SHOW:Greet"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "puzzle.sceneDidShow"), 1);
        const int show = frameOf(timeline, "run:_SHOW:Greet");
        const int didShow = frameOf(timeline, "puzzle.sceneDidShow");
        if (c.line && !c.inShow) {
            EXPECT_TRUE(blackWhileTheLinePlays) << "the scene stays under black while the line plays";
            EXPECT_GT(show, kLineEnds) << ::testing::PrintToString(timeline);
        }
        if (c.screens) {
            EXPECT_GT(show, kScreenCloses) << ::testing::PrintToString(timeline);
        }
        if (c.inShow) {
            EXPECT_GT(didShow, kLineEnds) << ::testing::PrintToString(timeline);
        }
        // The runner takes nothing over frames: a frame after its hand-over,
        // as for an action of any kind (the plain change shows at 65).
        if (!c.line) {
            EXPECT_EQ(show, 66) << ::testing::PrintToString(timeline);
        }
        EXPECT_EQ(flow->sceneName(), "CashMachine");
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_FALSE(flow->needRenderFadeView());
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

// The runner keeps a script action for long and then completes it: the
// change waits under black for as long, goes on when the completion comes,
// and a second completion does nothing.
TEST_F(SceneChange, TheChangeGoesOnWhenTheRunnerCompletes) {
    factory->runner->manual = true;
    write("A", sceneWithDoor("A", "B"));
    now([&] { flow->loadScene("A"); });
    run(300);
    EXPECT_EQ(factory->runner->lastLoop, "_LOAD");
    EXPECT_TRUE(flow->sceneChangeRunning());
    EXPECT_TRUE(flow->needRenderFadeView() && flow->fadeTiming().value.x >= 1.0f);
    now([&] { factory->runner->complete(); });
    run(40);
    EXPECT_FALSE(flow->needRenderFadeView());
    EXPECT_EQ(factory->runner->lastLoop, "_SHOW");
    now([&] { factory->runner->complete(); });
    now([&] { factory->runner->complete(); });
    run(5);
    EXPECT_FALSE(flow->sceneChangeRunning());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A change asked on any frame from the fade to black of the one before to a
// few frames after its fade from black has lowered the layer: each unload
// happens under a fully black screen.
TEST_F(SceneChange, EveryUnloadHappensUnderAFullyBlackScreen) {
    write("A", sceneWithDoor("A", "B"));
    write("B", sceneWithDoor("B", "A"));
    write("C", sceneWithDoor("C", "A"));
    for (int at = 20; at <= 70; ++at) {
        SCOPED_TRACE(at);
        flow->resetGameState();
        now([&] { flow->loadScene("A"); });
        run(120);
        ASSERT_EQ(flow->sceneName(), "A");
        factory->runner->unloadsUnderBlack.clear();
        frameNumber = 0;
        now([&] { flow->loadScene("B"); });
        for (int f = 0; f < 200; ++f) {
            if (f == at) now([&] { flow->loadScene("C"); });
            run(1);
        }
        EXPECT_EQ(flow->sceneName(), "C");
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_FALSE(flow->needRenderFadeView());
        const std::vector<bool>& unloads = factory->runner->unloadsUnderBlack;
        EXPECT_GE(unloads.size(), 1u);
        EXPECT_EQ(std::count(unloads.begin(), unloads.end(), false), 0) << ::testing::PrintToString(unloads);
    }
}

// A blended picture brought in over a raised black layer (a slot's picture
// over a black screen): the change that goes on under them takes the layer
// away with the picture, and "_SHOW" finds the scene shown.
TEST_F(SceneChange, ABlendedPictureOverTheBlackLayerTakesTheLayerWithIt) {
    write("A", sceneWithDoor("A", "B"));
    flow->startFadeIn(nullptr, nullptr, 0.2f);
    run(20);
    ASSERT_TRUE(flow->needRenderFadeView());
    ASSERT_FALSE(flow->fadeTiming().animating);
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    Ref<Texture2D> picture = Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {8, 8});
    flow->setFullScreenTexture(picture.get());
    calls.clear();
    seen = 0;
    timeline.clear();
    frameNumber = 0;

    now([&] { flow->loadScene("A"); });
    bool layerFading = false;
    bool layerDownAtShow = false;
    for (int f = 0; f < 150; ++f) {
        run(1);
        const float v = flow->fadeTiming().value.x;
        if (flow->needRenderFadeView() && v > 0 && v < 1) layerFading = true;
        if (frameOf(timeline, "run:_SHOW:Greet") == frameNumber) layerDownAtShow = !flow->needRenderFadeView();
    }
    EXPECT_EQ(flow->fullScreenTexture(), nullptr);
    EXPECT_TRUE(layerFading) << "the layer fades out with the picture";
    EXPECT_FALSE(flow->needRenderFadeView());
    EXPECT_TRUE(layerDownAtShow) << ::testing::PrintToString(timeline);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "run:_SHOW:Greet"), 1);
    EXPECT_FALSE(flow->sceneChangeRunning());
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace
