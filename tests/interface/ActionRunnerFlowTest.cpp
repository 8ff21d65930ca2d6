// The action runner with the real flow controller in real scene changes:
// script zones run action by action a frame apart until none qualifies or
// the chain is cut; scene changes and movies go to the flow controller; the
// screens a command hands over to end the chain; a scene shows once whatever
// its "_LOAD" script does.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../scene/SceneFixtures.h"
#include "InterfaceArt.h"
#include "RunnerRig.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "scene/SceneArchive.h"
#include "platform/Settings.h"
#include "tests/game/GameDoubles.h"
#include "tests/support/TempDir.h"

using namespace scene_test;

namespace {

class WithRunner : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        auto made = makeRef<InterfaceFinger>(root);
        runner = Weak<InterfaceFinger>(made.get());
        return made;
    }
    Weak<InterfaceFinger> runner;
};

class ActionRunnerFlow : public SceneRig {
protected:
    ActionRunnerFlow() {
        registerSceneArchiveClasses();
        factory = std::make_shared<WithRunner>(calls);
        flow = makeRef<GameEngine_Menu>(factory);
        engine->setGameEngineMenu(flow);
        flow->allocGame();
        flow->resetGameState();
    }
    ~ActionRunnerFlow() override { engine->setGameEngineMenu(nullptr); }

    void show(const std::string& name) {
        flow->loadScene(name);
        for (int i = 0; i < 300 && flow->sceneChangeRunning(); ++i) frame();
    }
    // Scene "A" shown, wider than the screen (the glass and popup act on
    // it), with a door (100, 100 to 180, 180) whose one action carries
    // `commands`, and the plain scene `other`. The cursor has the demo's art.
    void showDoorTo(const std::string& other, const std::string& commands) {
        ASSERT_TRUE(interface_test::copyDemoInterface(bundle));
        flow->allocGame();
        flow->resetGameState();
        SceneSpec a;
        a.camera->size = {960, 320};
        ZoneSpec door;
        door.ident = "Door";
        door.points = rect(100, 100, 80, 80);
        door.actions = {{"Open", std::nullopt, commands}};
        a.zones = {door};
        write("A", a);
        write(other, SceneSpec{});
        show("A");
        ASSERT_EQ(flow->sceneName(), "A");
    }
    InterfaceFinger* finger() const { return factory->runner.get(); }
    // A quick tap opens the popup; a tap on its first choice takes it.
    void tapAndChoose(float x, float y) {
        up(down(x, y));
        for (int i = 0; i < 30 && !(finger()->popupChoiceLocation(1) && flow->gameUserInteraction()); ++i) frame();
        const std::optional<CGPoint> choice = finger()->popupChoiceLocation(1);
        ASSERT_TRUE(choice);
        up(down(choice->x, choice->y));
    }

    game_test::CallLog calls;
    std::shared_ptr<WithRunner> factory;
    Ref<GameEngine_Menu> flow;
};

ZoneSpec script(const std::string& name, std::vector<ActionSpec> actions) {
    ZoneSpec z;
    z.ident = name;
    z.script = true;
    z.actions = std::move(actions);
    return z;
}

TEST_F(ActionRunnerFlow, AScriptRunsUntilNothingQualifiesThenTheSceneShows) {
    SceneSpec a;
    // Three steps, one a frame, each opening the next.
    a.zones = {script("_LOAD", {{"One", "step=0", "step=1"}, {"Two", "step=1", "step=2"}, {"Three", "step=2", "step=3"}}),
               script("_SHOW", {{"Shown", "shown=0", "shown=1"}})};
    write("A", a);
    show("A");
    EXPECT_EQ(flow->variableValueString("step"), "3");
    EXPECT_EQ(flow->variableValueString("shown"), "1");
    EXPECT_FALSE(flow->sceneChangeRunning());
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(ActionRunnerFlow, CommandsThatEndTheChain) {
    SceneSpec b;
    b.zones = {script("_SHOW", {{"Shown", "shownB=0", "shownB=1"}})};
    write("B", b);
    struct Case {
        const char* variable;
        const char* shown;  // the scene shown at the end
    };
    const Case cases[] = {
        {"GOTO=B", "B"},
        {"MOVIE=NoSuchMovie,GOTO=B", "B"},
        {"DIALOG=Question", "A"},
        {"GAMEOVER=JAIL", "A"},
        {"ITUNES=123", "A"},
        {"ITEM=Key,GOTO=B", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        SceneSpec a;
        a.zones = {script("_LOAD", {{"Go", "went=0", std::string("went=1,") + c.variable}}),
                   script("_SHOW", {{"Shown", "shownA=0", "shownA=1"}})};
        write("A", a);
        flow->resetGameState();
        show("A");
        for (int i = 0; i < 300 && flow->sceneChangeRunning(); ++i) frame();
        EXPECT_EQ(flow->sceneName(), c.shown);
        EXPECT_EQ(flow->variableValueString("went"), "1");
        EXPECT_EQ(flow->variableValueString(std::string("shown") + c.shown), "1");
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}

TEST_F(ActionRunnerFlow, ALoopThatNeverEndsIsCut) {
    SceneSpec a;
    a.zones = {script("_LOAD", {{"Again", std::nullopt, "count=1"}}), script("_SHOW", {})};
    write("A", a);
    flow->loadScene("A");
    int frames = 0;
    for (; frames < 400 && flow->sceneChangeRunning(); ++frames) frame();
    EXPECT_FALSE(flow->sceneChangeRunning()) << "the scene is shown after the cut";
    EXPECT_GT(frames, InterfaceFinger::kMaxChainLength);
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(ActionRunnerFlow, ThePuzzleAndTheCountHearOfEachAction) {
    SceneSpec cash;
    ZoneSpec keypad;
    keypad.ident = "Keypad";
    keypad.points = rect(0, 0, 100, 100);
    keypad.actions = {{"Type", std::nullopt, "typed=1"}};
    cash.zones = {keypad, script("_LOAD", {{"Ready", "ready=0", "ready=1"}})};
    write("CashMachine", cash);
    show("CashMachine");
    ASSERT_TRUE(factory->puzzle);
    calls.clear();
    const int count = flow->variableValueInteger("actioncount");
    TEAction* type = flow->scene()->zones()[0]->actions()[0].get();
    factory->runner->triggerAction(type, "---", nullptr, nullptr);
    frame();
    EXPECT_EQ(flow->variableValueString("typed"), "1");
    EXPECT_EQ(flow->variableValueInteger("actioncount"), count + 1) << "a zone the player touched counts";
    EXPECT_NE(std::find(calls.begin(), calls.end(), "puzzle.triggerActionVariables"), calls.end());
}

// A tap on a door opens its popup, and its choice runs the action; a drag, a
// second finger or a tap while input is held opens nothing.
TEST_F(ActionRunnerFlow, ATapOnTheSceneOffersTheZonesActionAndItsChoiceRunsIt) {
    showDoorTo("B", "GOTO=B");

    Ref<Touch> t = down(140, 140);
    move(t, 170, 140);
    up(t, 170, 140);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(finger()->renderFingerPopup()) << "a drag is no tap";

    Ref<Touch> first = down(140, 140);
    Ref<Touch> second = down(300, 100);
    up(first, 140, 140);
    up(second, 300, 100);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(finger()->renderFingerPopup()) << "two fingers are no tap";

    engine->setUserInteraction(-1);
    Ref<Touch> held = down(140, 140);
    up(held, 142, 141);
    engine->setUserInteraction(0);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(finger()->renderFingerPopup()) << "no tap while input is held";
    EXPECT_EQ(flow->sceneName(), "A");

    tapAndChoose(143, 142);
    for (int i = 0; i < 300 && (flow->sceneName() != "B" || flow->sceneChangeRunning()); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "B");
    EXPECT_EQ(flow->previousSceneName(), "A");
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The game in progress is saved as it was when the player chose, before the
// action runs (and not at all while saving is off).
TEST_F(ActionRunnerFlow, AChoiceSavesTheGameBeforeItsActionRuns) {
    TempDir documents;
    const std::string savedDocuments = platformSettings().documentsPath;
    platformSettings().documentsPath = documents.file("Documents");
    showDoorTo("B", "opened=1,GOTO=B");

    flow->setSaveDisabled(true);
    tapAndChoose(140, 140);
    EXPECT_FALSE(flow->gameStateExists()) << "saving is off";
    for (int i = 0; i < 300 && (flow->sceneName() != "B" || flow->sceneChangeRunning()); ++i) frame();
    show("A");
    flow->removeVariable("opened");

    flow->setSaveDisabled(false);
    tapAndChoose(140, 140);
    std::optional<PlistValue> saved = engine->readPropertyListFromFile(GameEngine_Menu::gameStateSlotFileName(0));
    ASSERT_TRUE(saved && saved->isDict());
    EXPECT_EQ((*saved)["scene"].stringValue(), "A");
    EXPECT_FALSE((*saved)["variables"]["opened"].isString()) << "saved before the action's variables";
    for (int i = 0; i < 300 && (flow->sceneName() != "B" || flow->sceneChangeRunning()); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "B");
    EXPECT_EQ(flow->variableValueString("opened"), "1");
    platformSettings().documentsPath = savedDocuments;
}

// An action with a dialogue plays it first; its variables and its command
// follow once the dialogue has ended.
TEST_F(ActionRunnerFlow, ADialogueComesBeforeTheActionsEffects) {
    struct Case {
        const char* variable;
        bool character, blur;
    };
    const Case cases[] = {
        {"talked=1", true, true},
        {"talked=1,NOBLUR=1", true, false},
        {"talked=1,NOCHARACTER=1", false, false},
        {"talked=1,GOTO=B", true, true},
    };
    write("B", SceneSpec{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        SceneSpec a;
        ZoneSpec desk;
    desk.ident = "Desk";
    desk.points = rect(0, 0, 100, 100);
        desk.actions = {ActionSpec("Talk", std::nullopt, std::string(c.variable), {LineSpec()})};
        a.zones = {desk};
        write("A", a);
        PlistDict texts;
        texts.set("Desk_ZoneName", std::string("Desk"));
        texts.set("Desk_Talk_Line1_DialogLine_Dialog", std::string("Good evening."));
        bundle.write("A-French.dat", gameDataFile(Data(*PlistValue(std::move(texts)).toBinary())));
        flow->resetGameState();
        show("A");
        ASSERT_EQ(flow->sceneName(), "A");
        TEAction* talk = flow->scene()->zones()[0]->actions()[0].get();
        ASSERT_TRUE(talk->hasValidDialog());

        factory->runner->triggerAction(talk, "---", nullptr, nullptr);
        frame();
        game_test::DialoguePlayerDouble* player = factory->dialog.get();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player->playing);
        EXPECT_EQ(player->lastAction, talk);
        EXPECT_EQ(player->renderCharacter, c.character);
        EXPECT_EQ(player->renderBlur, c.blur);
        EXPECT_TRUE(player->startFirstSound);
        EXPECT_EQ(engine->userInteraction(), 0) << "the dialogue player holds input itself";
        frame();
        EXPECT_EQ(flow->variableValueString("talked"), "0") << "nothing applies while the lines play";

        player->finish();
        EXPECT_EQ(flow->variableValueString("talked"), "1");
        for (int i = 0; i < 300 && flow->sceneChangeRunning(); ++i) frame();
        EXPECT_EQ(flow->sceneName(), std::string(c.variable).find("GOTO") != std::string::npos ? "B" : "A");
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}


// Real scene changes with the real screens.
class RunnerSceneChange : public runner_test::FlowRunnerRig<> {
protected:
    // Changes to `name`, counting its loads and the frames the change takes.
    int change(const std::string& name, int* loads) {
        testing::internal::CaptureStderr();
        now([&] { flow->loadScene(name); });
        int frames = 0;
        for (; frames < 600 && (flow->sceneChangeRunning() || engine->userInteraction() != 0); ++frames) run(1);
        const std::string log = testing::internal::GetCapturedStderr();
        *loads = 0;
        for (size_t at = log.find("scene change: " + name + "\n"); at != std::string::npos;
             at = log.find("scene change: " + name + "\n", at + 1))
            ++*loads;
        cutLog = log;
        return frames;
    }
    std::string cutLog;
};

// A "_LOAD" action whose condition its own variables never change: cut at
// 100, one action a frame with input locked throughout, then the scene shows.
TEST_F(RunnerSceneChange, ASelfRepeatingLoadScriptIsCutAtAHundred) {
    runner_test::Scene b;
    b.zones = {runner_test::script("_LOAD", {{"Again", std::nullopt, "again=1"}}),
               runner_test::script("_SHOW", {{"Shown", "shown=0", "shown=1"}})};
    writeScene("B", b);
    int loads = 0;
    change("B", &loads);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(flow->variableValueString("shown"), "1");
    EXPECT_NE(cutLog.find("a chain of 100 actions (_LOAD) in B was cut"), std::string::npos) << cutLog;
    // Locked from the start of the change to its end, the 100 actions
    // included: the lock passes between the change and the runner within a call.
    std::vector<std::string> locks;
    for (const std::string& t : timeline)
        if (t.find(" lock ") != std::string::npos) locks.push_back(t.substr(t.find(' ') + 1));
    EXPECT_EQ(locks, (std::vector<std::string>{"lock -1", "lock 0"})) << testing::PrintToString(timeline);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_FALSE(flow->sceneChangeRunning());
}

// The same in frames: the change's own steps around exactly 100 frames of
// "_LOAD" actions, the lock at -1 in each of them.
TEST_F(RunnerSceneChange, TheCutLoadScriptRunsOneActionAFrame) {
    runner_test::Scene b;
    b.zones = {runner_test::script("_LOAD", {{"Again", std::nullopt, "again=1"}})};
    writeScene("B", b);
    int plain = 0, loads = 0;
    writeScene("C", runner_test::Scene{});
    writeScene("D", runner_test::Scene{});
    change("C", &plain);
    const int without = change("D", &plain);
    const int with = change("B", &loads);
    EXPECT_EQ(with - without, 99) << "100 actions, the first in the frame the script starts";
}

// An "_AUTO" ping-pong set off by the player's choice in a scene reached by
// a real change: cut at 100, input locked until then, then the player may act
// again.
TEST_F(RunnerSceneChange, AnAutoPingPongIsCutAtAHundredWithInputLocked) {
    ASSERT_TRUE(interface_test::copyDemoInterface(bundle));
    flow->allocGame();
    flow->resetGameState();
    runner_test::Scene b;
    b.camera.size = {960, 320};
    runner_test::Zone desk;
    desk.ident = "Desk";
    desk.actions = {{"Use", std::nullopt, "side=a"}};
    b.zones = {desk, runner_test::script("_AUTO", {{"ToB", "side=a", "side=b"}, {"ToA", "side=b", "side=a"}})};
    int loads = 0;
    writeScene("B", b);
    change("B", &loads);
    now([&] { up(down(140, 140)); });
    for (int i = 0; i < 30 && !(runner()->popupChoiceLocation(1) && flow->gameUserInteraction()); ++i) run(1);
    const std::optional<CGPoint> choice = runner()->popupChoiceLocation(1);
    ASSERT_TRUE(choice);
    restartTimeline();
    testing::internal::CaptureStderr();
    now([&] { up(down(choice->x, choice->y)); });
    int locked = 0;
    for (int i = 0; i < 110; ++i) {
        run(1);
        locked += engine->userInteraction() != 0;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(locked, 98) << testing::PrintToString(timeline);
    EXPECT_NE(log.find("a chain of 100 actions (_AUTO) in B was cut"), std::string::npos) << log;
    EXPECT_TRUE(flow->gameUserInteraction());
}

// Whatever "_LOAD" hands over to, the scene is loaded and shown once, its
// "_SHOW" runs once, and input is open at the end.
TEST_F(RunnerSceneChange, ALoadScriptThatHandsOverShowsTheSceneOnce) {
    const struct {
        const char* commands;
        const char* handedTo;
    } cases[] = {
        {"ITEM=Key,DIALOG=Question", "menu.pickedUpItem:Key"},
        {"DIALOG=Question", "choice.loadDialog:Question"},
        {"GOTO=Nowhere", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        flow->resetGameState();
        runner_test::Scene b;
        b.zones = {runner_test::script("_LOAD", {{"Go", "went=0", std::string("went=1,") + c.commands}}),
                   runner_test::script("_SHOW", {{"Shown", std::nullopt, "shown=1"}})};
        writeScene("B", b);
        restartTimeline();
        int loads = 0;
        change("B", &loads);
        run(30);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(flow->sceneName(), "B");
        EXPECT_EQ(flow->variableValueString("went"), "1");
        EXPECT_EQ(flow->variableValueString("shown"), "1");
        if (*c.handedTo) {
            EXPECT_TRUE(has(c.handedTo)) << testing::PrintToString(timeline);
        }
        EXPECT_FALSE(has("choice.loadDialog:Question") && std::string(c.commands).rfind("ITEM", 0) == 0)
            << "only the first command";
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_FALSE(flow->sceneChangeRunning());
    }
}

// A "_SHOW" action waiting on a camera move when another change unloads its
// scene: the lock comes back and the next scene shows normally.
TEST_F(RunnerSceneChange, AnUnloadDuringACameraWaitLeavesTheLockAtZero) {
    runner_test::Scene b;
    b.camera.size = {960, 320};
    b.zones = {runner_test::script("_SHOW", {{"Look", "looked=0", "looked=1", {}, "OFFSET=700"}})};
    writeScene("B", b);
    writeScene("C", runner_test::Scene{});
    now([&] { flow->loadScene("B"); });
    for (int i = 0; i < 300 && !runner()->holdsInputLock(); ++i) run(1);
    ASSERT_TRUE(runner()->holdsInputLock()) << "the camera move of _SHOW";
    ASSERT_EQ(engine->userInteraction(), -1);
    int loads = 0;
    change("C", &loads);
    run(90);
    EXPECT_EQ(flow->sceneName(), "C");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(flow->variableValueString("looked"), "0") << "the action never ended";
    EXPECT_FALSE(runner()->holdsInputLock());
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_FALSE(flow->sceneChangeRunning());
}

}  // namespace
