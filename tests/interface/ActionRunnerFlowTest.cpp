// The action runner with the real flow controller: script zones run action by
// action a frame apart until none qualifies; scene changes and movies go to
// the flow controller; screens that are not built yet end the chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../scene/SceneFixtures.h"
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
    // Scene "A" shown, with a door (100, 100 to 180, 180) whose one action
    // carries `commands`, and the plain scene `other`.
    void showDoorTo(const std::string& other, const std::string& commands) {
        SceneSpec a;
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

// A tap on a door runs its first action; a drag, a second finger or a tap
// while input is held does not.
TEST_F(ActionRunnerFlow, ATapOnTheSceneRunsTheZonesFirstAction) {
    showDoorTo("B", "GOTO=B");

    Ref<Touch> t = down(140, 140);
    move(t, 170, 140);
    up(t, 170, 140);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(flow->sceneName(), "A") << "a drag is no tap";

    Ref<Touch> first = down(140, 140);
    Ref<Touch> second = down(300, 100);
    up(first, 140, 140);
    up(second, 300, 100);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(flow->sceneName(), "A") << "two fingers are no tap";

    engine->setUserInteraction(-1);
    Ref<Touch> held = down(140, 140);
    up(held, 142, 141);
    engine->setUserInteraction(0);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(flow->sceneName(), "A") << "no tap while input is held";

    Ref<Touch> tap = down(140, 140);
    up(tap, 143, 142);
    for (int i = 0; i < 300 && (flow->sceneName() != "B" || flow->sceneChangeRunning()); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "B");
    EXPECT_EQ(flow->previousSceneName(), "A");
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The game in progress is saved as it was when the player chose, before the
// action runs (and not at all while saving is off).
TEST_F(ActionRunnerFlow, ATapSavesTheGameBeforeItsActionRuns) {
    TempDir documents;
    const std::string savedDocuments = platformSettings().documentsPath;
    platformSettings().documentsPath = documents.file("Documents");
    showDoorTo("B", "opened=1,GOTO=B");

    flow->setSaveDisabled(true);
    up(down(140, 140));
    EXPECT_FALSE(flow->gameStateExists()) << "saving is off";
    for (int i = 0; i < 300 && (flow->sceneName() != "B" || flow->sceneChangeRunning()); ++i) frame();
    show("A");
    flow->removeVariable("opened");

    flow->setSaveDisabled(false);
    up(down(140, 140));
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

}  // namespace
