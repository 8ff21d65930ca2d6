// The action runner step by step, frame by frame, with the real flow
// controller and the real screens: who holds input in each phase, who plays
// the first line's sound, when the dialogue comes, what each command hands
// over to, and what comes back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RunnerRig.h"
#include "engine/GameEngine_Services.h"
#include "engine/Utility.h"
#include "platform/Settings.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"

using namespace runner_test;
using Timeline = std::vector<std::string>;

namespace {

class Completion : public Object {
public:
    void done() { ++count; }
    int count = 0;
};

class ActionRunner : public FlowRunnerRig<> {
protected:
    // Scene "A": the mesh "Door" (animation "Open", three keys of 0.1 s,
    // and "Swing" under a layer), and the zone "Desk" with `actions`.
    void showDesk(std::vector<Action> actions, std::vector<Zone> more = {}, CameraSpec camera = {}) {
        Scene a;
        a.camera = camera;
        a.meshes = {Mesh{"Door", {{"Open", 3}}}, Mesh{"Layer", {}, 0.1, {Mesh{"Deep", {{"Swing", 3}}}}}};
        Zone desk;
        desk.ident = "Desk";
        desk.actions = std::move(actions);
        a.zones = {desk};
        for (Zone& z : more) a.zones.push_back(std::move(z));
        show("A", a);
    }
    void trigger(TEAction* action, Completion* target = nullptr) {
        ASSERT_NE(action, nullptr);
        now([&] {
            runner()->triggerAction(action, "---", target, target ? selector(&Completion::done) : nullptr);
        });
    }
    void finishDialogue() {
        ASSERT_TRUE(player()->playing);
        now([&] { player()->finish(); });
    }
};

// Entry animation with a sound it waits for, the dialogue, the exit
// animation, the item display: the runner holds one unit of the lock in each
// of its own phases, none while the dialogue plays, and gives it back at the
// end.
TEST_F(ActionRunner, EachPhaseHoldsTheLockOnceAndTheDialogueNone) {
    showDesk({{"Use", std::nullopt, "used=1,ITEM=Key", {{"Hello.", "Bell", "WAIT"}}, "Door#Open", "Door#Open"}});
    Ref<Completion> c = makeRef<Completion>();
    trigger(action("Desk"), c.get());
    run(70);
    EXPECT_EQ(runner()->triggerPendingCount(), 0);
    finishDialogue();
    run(30);
    EXPECT_EQ(timeline, (Timeline{
                            "0 lock -1",
                            // the sound is heard 1 s after its end (no file: 0 s long)
                            "60 dialog.startDialogFromAction",
                            "60 lock 0",
                            "70 lock -1",
                            // Key has no model: nothing to show, the chain ends at once
                            "84 menu.pickedUpItem:Key",
                            "84 lock 0",
                        }))
        << testing::PrintToString(timeline);
    EXPECT_EQ(flow->variableValueString("used"), "1");
    EXPECT_EQ(flow->variableValueString("ItemKey"), "1");
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(runner()->triggerActionTemp(), nullptr);
    EXPECT_FALSE(runner()->holdsInputLock());
}


// Who plays line 0's sound, and when the dialogue starts: the runner plays a
// NOWAIT sound itself only when the dialogue player will not (an entry
// animation, or no text); a WAIT sound holds the dialogue back until 1 s
// after its end; a LOOP starts looping; "---" is no sound at all.
TEST_F(ActionRunner, TheFirstSoundByModeEntryAnimationAndText) {
    struct Case {
        std::optional<std::string> sound;
        const char* mode;
        bool animationIn, text;
        const char* played;   // by the runner; "" none
        int dialogueAt;       // frame; -1 none
        bool startFirstSound;
    };
    const Case cases[] = {
        {"Bell", "NOWAIT", false, true, "", 0, true},
        {"Bell", "NOWAIT", true, true, "once:Bell@0.60", 14, false},
        {"Bell", "NOWAIT", false, false, "once:Bell@0.60", -1, false},
        {"Bell", "NOWAIT", true, false, "once:Bell@0.60", -1, false},
        {"Bell", "WAIT", false, true, "", 60, false},
        {"Bell", "WAIT", true, true, "", 60, false},
        {"Bell", "LOOP", false, true, "loop:Bell@0.60", 0, false},
        {"Bell", "LOOP", true, false, "loop:Bell@0.60", -1, false},
        {std::nullopt, "NOWAIT", false, true, "", 0, true},
        {std::nullopt, "NOWAIT", true, true, "", 14, false},
        {"---", "NOWAIT", false, true, "", 0, false},
        {"---", "WAIT", false, true, "", 0, false},
        {"---", "LOOP", true, false, "", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sound.value_or("(none)") << " " << c.mode << (c.animationIn ? " in" : "")
                                        << (c.text ? " text" : ""));
        Line line{c.text ? std::optional<std::string>("Hello.") : std::nullopt, c.sound, c.mode};
        showDesk({{"Use", std::nullopt, "used=1", {line},
                   c.animationIn ? std::optional<std::string>("Door#Open") : std::nullopt}});
        player()->playing = false;
        trigger(action("Desk"));
        const int at = runUntil("dialog.startDialogFromAction", 100);
        EXPECT_EQ(at, c.dialogueAt) << testing::PrintToString(timeline);
        if (at >= 0) {
            EXPECT_EQ(player()->startFirstSound, c.startFirstSound);
            finishDialogue();
        }
        run(30);
        Timeline played;
        for (const std::string& t : timeline)
            if (t.find(" once:") != std::string::npos || t.find(" loop:") != std::string::npos)
                played.push_back(t.substr(t.find(' ') + 1));
        EXPECT_EQ(played, *c.played ? Timeline{c.played} : Timeline{});
        // Input is held across frames only while the runner waits.
        const bool waits = c.animationIn || (std::string(c.mode) == "WAIT" && c.sound != "---");
        EXPECT_EQ(has("lock -1"), waits) << testing::PrintToString(timeline);
        EXPECT_EQ(flow->variableValueString("used"), "1");
        EXPECT_EQ(engine->userInteraction(), 0);
        flow->resetGameState();
    }
}

// The next draws of the game's one generator: 0 (the lowest step) or the
// highest step there is.
void seedRandomTo(bool lowest) {
    for (unsigned seed = 1;; ++seed) {
        srandom(seed);
        const unsigned v = Utility::randomUnsignedInteger();
        if (lowest ? v == 0 : v >= 254) {
            srandom(seed);
            return;
        }
    }
}

// RANDOMDIALOG is the chance, in percent, that the dialogue plays; 0 or less
// never plays, even on a draw of exactly 0. The exit and the effects always run.
TEST_F(ActionRunner, RandomDialogIsAChanceInPercent) {
    const struct {
        const char* percent;
        bool lowestDraw;
        bool plays;
    } cases[] = {
        {"0", true, false}, {"-5", true, false}, {"x", true, false}, {"50", true, true},
        {"50", false, false}, {"100", true, true}, {"100", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << (c.lowestDraw ? " draw 0" : " draw 1"));
        showDesk({{"Talk", std::nullopt, std::string("talked=1,RANDOMDIALOG=") + c.percent, {{"Hello."}}, std::nullopt,
                   "Door#Open"}});
        player()->playing = false;
        seedRandomTo(c.lowestDraw);
        trigger(action("Desk"));
        EXPECT_EQ(has("dialog.startDialogFromAction"), c.plays);
        if (c.plays) finishDialogue();
        run(30);
        EXPECT_EQ(flow->variableValueString("talked"), "1") << testing::PrintToString(timeline);
        EXPECT_EQ(engine->userInteraction(), 0);
        flow->resetGameState();
    }
}

// DIALOGWAIT holds the dialogue back, input locked; none, 0 or less starts it at once.
TEST_F(ActionRunner, DialogWaitDelaysTheDialogueInGameTime) {
    const struct {
        const char* wait;
        int at;
    } cases[] = {{"0", 0}, {"-1", 0}, {"0.5", 30}, {"0.5s", 30}, {"nan", 0}, {"1e40", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        showDesk({{"Talk", std::nullopt, std::string("DIALOGWAIT=") + c.wait, {{"Hello."}}}});
        player()->playing = false;
        trigger(action("Desk"));
        EXPECT_EQ(runUntil("dialog.startDialogFromAction", 100), c.at);
        if (c.at > 0)
            EXPECT_EQ(timeline, (Timeline{"0 lock -1", std::to_string(c.at) + " dialog.startDialogFromAction",
                                          std::to_string(c.at) + " lock 0"}));
        else
            EXPECT_EQ(timeline, (Timeline{"0 dialog.startDialogFromAction"}));
        finishDialogue();
        EXPECT_EQ(engine->userInteraction(), 0);
    }
}


// Each command: what it hands over to, whether the completion follows, and
// input open at the end. Only the first command present counts.
TEST_F(ActionRunner, CommandsHandOverAndOnlySomeComplete) {
    Scene b;
    writeScene("B", b);
    // The application page (type 1), not the album page.
    const std::string storePage = StoreLinks::url("321", 1);
    ASSERT_NE(storePage, StoreLinks::url("321", 2));
    const struct Case {
        const char* variable;
        const char* handedTo;  // timeline entry ("" none)
        bool completes;
        const char* scene;     // shown at the end ("": the main menu, the game reset)
        bool counted;          // "actioncount" + 1 (a scene shown again starts at 0)
    } cases[] = {
        {"ITEM=Key+Phone,GOTO=B", "menu.pickedUpItem:Key+Phone", true, "A", true},
        // This bundle has no phone art: the phone refuses and hands the chain back.
        {"CELLPHONEMESSAGE=Hello,ITEM=Key", "", true, "A", true},
        {"WAIT=0.5", "", true, "A", true},
        {"DIALOG=Question,ITUNES=9", "choice.loadDialog:Question", false, "A", true},
        {"GOTO=B", "", false, "B", false},
        {"GOTO=Nowhere", "", false, "A", true},
        {"MOVIE=NoSuchMovie,GOTO=B", "", false, "B", false},
        {"MOVIE=NoSuchMovie", "", false, "A", false},
        {"GAMEOVER=JAIL", "", false, "", false},
        {"ITUNES=321", "", false, "A", true},
        {"count=2", "", true, "A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        showDesk({{"Use", std::nullopt, std::string("used=1,") + c.variable}});
        const int count = flow->variableValueInteger("actioncount");
        Ref<Completion> done = makeRef<Completion>();
        testing::internal::CaptureStderr();
        trigger(action("Desk"), done.get());
        for (int i = 0; i < 200 && (flow->sceneChangeRunning() || runner()->holdsInputLock()); ++i) run(1);
        run(2);
        if (std::string(c.variable).rfind("GAMEOVER", 0) == 0) {
            // The screen takes over and waits for the player: the picture,
            // then the title, then the way back to the main menu.
            EXPECT_TRUE(gameOver()->active());
            EXPECT_EQ(gameOver()->type(), InterfaceGameOver::kJail);
            for (int i = 0; i < 2000 && gameOver()->active(); ++i) {
                now([&] { gameOver()->skip(); });
                run(1);
            }
            EXPECT_FALSE(gameOver()->active());
            for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.handedTo) {
            EXPECT_TRUE(has(c.handedTo)) << testing::PrintToString(timeline);
        }
        EXPECT_EQ(done->count, c.completes ? 1 : 0);
        EXPECT_EQ(flow->sceneName(), *c.scene ? c.scene : GameEngine_Menu::sceneMainMenu());
        if (*c.scene) {
            EXPECT_EQ(flow->variableValueString("used"), "1");
        }
        EXPECT_EQ(flow->variableValueInteger("actioncount"), c.counted ? count + 1 : 0);
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_EQ(log.find("not opened: " + storePage) != std::string::npos, std::string(c.variable) == "ITUNES=321")
            << log;
        if (std::string(c.variable).rfind("MOVIE", 0) == 0) {
            EXPECT_EQ(flow->previousSceneName(), "A");
        }
        flow->resetGameState();
    }
}

// WAIT holds input for its seconds of game time, then the completion runs.
TEST_F(ActionRunner, WaitHoldsTheChainForItsSeconds) {
    showDesk({{"Use", std::nullopt, "WAIT=0.5"}});
    Ref<Completion> done = makeRef<Completion>();
    trigger(action("Desk"), done.get());
    run(40);
    EXPECT_EQ(timeline, (Timeline{"0 lock -1", "30 lock 0"}));
    EXPECT_EQ(done->count, 1);
}

// The crowbar comes first: used (shaken), the action's effects follow (its
// commands too) once its swing is over; given up, nothing applies, nothing is
// counted and the completion is dropped. The crowbar is stopped either way.
TEST_F(ActionRunner, TheCrowbarUsedOrGivenUp) {
    for (bool used : {true, false}) {
        SCOPED_TRACE(used ? "used" : "given up");
        showDesk({{"Pry", std::nullopt, "pried=1,CROWBAR=WOOD,ITEM=Plank"}});
        const int count = flow->variableValueInteger("actioncount");
        Ref<Completion> done = makeRef<Completion>();
        trigger(action("Desk"), done.get());
        run(2);
        ASSERT_TRUE(crowbar()->started());
        now([&] { used ? crowbar()->didShake() : crowbar()->buttonBackTouchUpInside(); });
        run(4);
        if (used)
            // The shake locks input; the swing ends in the next frame and its
            // end a frame later. Plank has no model, so the menu answers at
            // once and the lock is back in that frame.
            EXPECT_EQ(timeline, (Timeline{"0 crowbar.start:WOOD", "2 once:crowbarwood@1.00", "2 lock -1",
                                          "4 crowbar.stop", "4 menu.pickedUpItem:Plank", "4 lock 0"}));
        else
            EXPECT_EQ(timeline, (Timeline{"0 crowbar.start:WOOD", "2 crowbar.stop"}));
        EXPECT_EQ(flow->variableValueString("pried"), used ? "1" : "0");
        EXPECT_EQ(flow->variableValueInteger("actioncount"), count + (used ? 1 : 0));
        EXPECT_EQ(done->count, used ? 1 : 0);
        EXPECT_FALSE(crowbar()->started());
        EXPECT_EQ(engine->userInteraction(), 0);
        flow->resetGameState();
    }
}


// Animation specs: a mesh animation of a direct child of the root, or a
// camera move; anything else goes on at once. The frame counts the wait.
TEST_F(ActionRunner, AnimationSpecsWaitForTheirMeshOrCamera) {
    CameraSpec wide;
    wide.size = {960, 320};
    const struct {
        std::optional<std::string> spec;
        int waits;                  // frames; 0: goes on at once
        std::optional<CGPoint> to;  // where the camera ends, as translateTo puts it
    } cases[] = {
        {std::nullopt, 0, {}},
        {"Door#Open", 14, {}},
        {"Door#Open#More", 14, {}},
        {"Deep#Swing", 0, {}},  // not a direct child of the root
        {"Door#Nope", 0, {}},
        {"#Open", 0, {}},
        {"Door", 0, {}},
        {"OFFSET=5", 62, CGPoint{5, 0}},  // 1 s, and the move's end comes a frame later
        {"OFFSET=600", 62, CGPoint{600, 0}},
        {"OFFSET=600:100", 62, CGPoint{600, 100}},
        {"OFFSET=x:y", 62, CGPoint{0, 0}},
        {"OFFSET=1=2", 0, {}},
        {"offset=600", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec.value_or("(none)"));
        showDesk({{"Use", std::nullopt, "used=1", {}, c.spec}}, {}, wide);
        TEAnchor* camera = flow->scene()->anchor();
        const CGPoint before = camera->position();
        trigger(action("Desk"));
        run(c.waits + 2);
        EXPECT_EQ(timeline, c.waits ? (Timeline{"0 lock -1", std::to_string(c.waits) + " lock 0"}) : Timeline{})
            << testing::PrintToString(timeline);
        EXPECT_EQ(flow->variableValueString("used"), "1");
        if (c.to) {
            const CGPoint moved = camera->position();
            flow->scene()->translateTo(*c.to);
            EXPECT_NEAR(moved.x, camera->position().x, 0.01f);
            EXPECT_NEAR(moved.y, camera->position().y, 0.01f);
            if (c.to->x > 100) {
                EXPECT_NE(moved.x, before.x);
            }
        }
        flow->resetGameState();
    }
}

// ZOOM moves the camera and zooms in; the chain goes on when both are done.
TEST_F(ActionRunner, ZoomMovesThenZoomsIn) {
    showDesk({{"Use", std::nullopt, "used=1", {}, "ZOOM=400:300"}}, {}, scene_test::zoomedOutCamera());
    ASSERT_FALSE(flow->scene()->zoom());
    trigger(action("Desk"));
    const int at = runUntil("lock 0", 200);
    EXPECT_GT(at, 60) << "the move, then the zoom";
    EXPECT_TRUE(flow->scene()->zoom());
    EXPECT_EQ(flow->variableValueString("used"), "1");
}

// Without the screens it hands over to (test doubles are not recorded), each
// hand-over counts as done in the next frame.
class RunnerAlone : public FlowRunnerRig<RunnerOnlyFactory> {};

TEST_F(RunnerAlone, AnAbsentScreenGoesOnInTheNextFrame) {
    const struct {
        const char* variable;
        bool applied, completes;
    } cases[] = {
        {"ITEM=Key", true, true},
        {"CELLPHONEMESSAGE=Hello", true, true},
        {"DIALOG=Question", true, false},
        {"CROWBAR=CAR", false, false},  // no crowbar: given up
        {"GAMEOVER=JAIL", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        Scene a;
        Zone desk;
        desk.ident = "Desk";
        desk.actions = {{"Use", std::nullopt, std::string("used=1,") + c.variable}};
        a.zones = {desk};
        show("A", a);
        ASSERT_EQ(InterfaceObjects::shared().menu.get(), nullptr);
        Ref<Completion> done = makeRef<Completion>();
        now([&] { runner()->triggerAction(action("Desk"), "---", done.get(), selector(&Completion::done)); });
        run(3);
        EXPECT_EQ(flow->variableValueString("used"), c.applied ? "1" : "0");
        EXPECT_EQ(done->count, c.completes ? 1 : 0);
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_FALSE(runner()->holdsInputLock());
        if (std::string(c.variable).rfind("ITEM", 0) == 0) {
            EXPECT_EQ(timeline, (Timeline{"0 lock -1", "1 lock 0"}));
        }
        flow->resetGameState();
    }
}


// After an action of a plain zone the "_AUTO" zone's first action that holds
// follows, one a frame, input held across the hop; a chain that never ends
// is cut after 100 actions.
TEST_F(ActionRunner, AutoActionsFollowOneAFrameUntilNoneHoldsOrTheCut) {
    showDesk({{"Use", std::nullopt, "step=1"}},
             {script("_AUTO", {{"Two", "step=1", "step=2"}, {"Three", "step=2", "step=3"},
                               {"Four", "step=3", "step=4,ping=2"}})});
    now([&] { runner()->triggerAction(action("Desk")); });
    run(5);
    EXPECT_EQ(timeline, (Timeline{"0 lock -1", "3 lock 0"}));
    EXPECT_EQ(flow->variableValueString("step"), "4");
    EXPECT_EQ(flow->variableValueString("ping"), "2");
    EXPECT_EQ(flow->variableValueInteger("actioncount"), 1) << "the _AUTO zone is a script zone";

    // Two that hold each other's conditions: cut after 100 actions, one a frame.
    showDesk({{"Use", std::nullopt, "side=a"}},
             {script("_AUTO", {{"ToB", "side=a", "side=b,hits=1"}, {"ToA", "side=b", "side=a,hits=2"}})});
    testing::internal::CaptureStderr();
    now([&] { runner()->triggerAction(action("Desk")); });
    int locked = 0;
    for (int i = 0; i < 120; ++i) {
        run(1);
        if (engine->userInteraction() != 0) ++locked;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(timeline, (Timeline{"0 lock -1", "99 lock 0"}));
    EXPECT_EQ(locked, 98);
    EXPECT_EQ(runner()->chainLength(), 0);
    EXPECT_NE(log.find("a chain of 100 actions (_AUTO) in A was cut"), std::string::npos) << log;
    EXPECT_EQ(flow->variableValueString("side"), "b") << "the player's action and 99 follow-ups";
}

// With a loop, the completion comes once the zone has nothing more that
// holds (at once when nothing followed); a new start cancels a pending hop
// and drops the earlier completion.
TEST_F(ActionRunner, ALoopCompletesOnceAndANewStartCancelsItsHop) {
    showDesk({{"Use", std::nullopt, "used=1"}},
             {script("_SHOW", {{"One", "n=0", "n=1"}, {"Two", "n=1", "n=2"}}),
              script("_AUTO", {{"Never", std::nullopt, "auto=1"}})});
    Ref<Completion> first = makeRef<Completion>(), second = makeRef<Completion>();
    TEAction* one = action("_SHOW");
    now([&] { runner()->triggerAction(one, "_SHOW", first.get(), selector(&Completion::done)); });
    EXPECT_EQ(flow->variableValueString("n"), "1");
    EXPECT_TRUE(runner()->holdsInputLock()) << "held across the hop";
    EXPECT_EQ(first->count, 0);
    run(1);
    EXPECT_EQ(flow->variableValueString("n"), "2");
    EXPECT_EQ(first->count, 1) << "nothing more holds: the completion at once";
    EXPECT_EQ(flow->variableValueString("auto"), "0") << "no _AUTO after a script zone";
    run(3);
    EXPECT_EQ(first->count, 1);

    flow->setVariable("n", 0);
    now([&] { runner()->triggerAction(one, "_SHOW", first.get(), selector(&Completion::done)); });
    // Before the hop: a puzzle's action with its own completion takes over.
    now([&] { runner()->triggerAction(action("Desk"), "---", second.get(), selector(&Completion::done)); });
    run(3);
    EXPECT_EQ(flow->variableValueString("n"), "1") << "the hop was cancelled";
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(second->count, 1);
    EXPECT_EQ(flow->variableValueString("auto"), "0") << "a loop's action has no _AUTO";
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The player's action (one-argument start): an "_AUTO" action that holds
// takes its place, unrun; the glass goes even when nothing runs.
TEST_F(ActionRunner, APlayersActionMayBeReplacedAndTheGlassAlwaysGoes) {
    CameraSpec wide;
    wide.size = {960, 320};
    showDesk({{"Use", std::nullopt, "used=1"}}, {script("_AUTO", {{"Instead", "ready=1", "ready=0,auto=1"}})}, wide);
    // A finger held on the desk raises the glass.
    Ref<Touch> held = down(140, 140);
    for (int i = 0; i < 30 && !runner()->renderMagGlass(); ++i) frame();
    ASSERT_TRUE(runner()->needRenderWithMagGlass());
    restartTimeline();
    now([&] { runner()->triggerAction(nullptr); });
    EXPECT_FALSE(runner()->needRenderWithMagGlass());
    EXPECT_EQ(runner()->getTouch(), nullptr);
    EXPECT_EQ(timeline, Timeline{});
    up(held);

    flow->setVariable("ready", 1);
    now([&] { runner()->triggerAction(action("Desk")); });
    run(2);
    EXPECT_EQ(flow->variableValueString("auto"), "1");
    EXPECT_EQ(flow->variableValueString("used"), "0") << "replaced, never run";
    now([&] { runner()->triggerAction(action("Desk")); });
    run(2);
    EXPECT_EQ(flow->variableValueString("used"), "1");
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The completion target is not kept alive: one that died hears nothing, and
// a cursor that goes takes its pending steps and its lock with it.
TEST_F(ActionRunner, NothingCompletesForATargetOrARunnerThatHasDied) {
    showDesk({{"Use", std::nullopt, "WAIT=0.2"}});
    Weak<Completion> gone;
    {
        Ref<Completion> c = makeRef<Completion>();
        gone = c;
        trigger(action("Desk"), c.get());
    }
    EXPECT_EQ(gone.get(), nullptr);
    run(20);
    EXPECT_EQ(engine->userInteraction(), 0);

    trigger(action("Desk"));
    ASSERT_EQ(engine->userInteraction(), -1);
    Ref<InterfaceFinger> lone = makeRef<InterfaceFinger>(nullptr);
    Ref<Completion> c = makeRef<Completion>();
    lone->triggerAction(action("Desk"), "---", c.get(), selector(&Completion::done));
    EXPECT_EQ(engine->userInteraction(), -2) << "each runner its own unit";
    const size_t pending = engine->pendingRequestCount();
    lone.reset();
    EXPECT_EQ(engine->pendingRequestCount(), pending - 1);
    EXPECT_EQ(engine->userInteraction(), -1);
    run(20);
    EXPECT_EQ(c->count, 0);
    EXPECT_EQ(engine->userInteraction(), 0);
}

// A chain waiting on the camera or a mesh when its scene unloads ends there:
// input comes back, the completion is dropped, and the animation's late end
// is not taken for the next chain's. So does a chain between two actions.
TEST_F(ActionRunner, AnUnloadEndsAChainWaitingOnTheCameraOrAMesh) {
    for (const char* spec : {"OFFSET=200", "Door#Open"}) {
        SCOPED_TRACE(spec);
        showDesk({{"Use", std::nullopt, "used=1", {}, spec}, {"Other", std::nullopt, "other=1", {}, "Door#Open"}});
        Ref<Completion> c = makeRef<Completion>();
        trigger(action("Desk"), c.get());
        run(5);
        now([&] { runner()->sceneWillUnload(); });
        EXPECT_EQ(engine->userInteraction(), 0);
        EXPECT_EQ(runner()->triggerActionTemp(), nullptr);
        // The scene stays here, so the first animation still ends; a new
        // chain waits on the same mesh meanwhile.
        trigger(action("Desk", 1));
        run(80);
        EXPECT_EQ(flow->variableValueString("used"), "0");
        EXPECT_EQ(flow->variableValueString("other"), "1");
        EXPECT_EQ(c->count, 0);
        EXPECT_EQ(engine->userInteraction(), 0);
        flow->resetGameState();
    }

    // Between two actions of a chain: it stops there.
    showDesk({{"Use", std::nullopt, "side=a"}},
             {script("_AUTO", {{"ToB", "side=a", "side=b"}, {"ToA", "side=b", "side=a"}})});
    now([&] { runner()->triggerAction(action("Desk")); });
    run(5);
    ASSERT_EQ(engine->userInteraction(), -1);
    now([&] { runner()->sceneWillUnload(); });
    EXPECT_EQ(engine->userInteraction(), 0);
    const std::string side = flow->variableValueString("side");
    run(5);
    EXPECT_EQ(flow->variableValueString("side"), side);
    EXPECT_EQ(engine->userInteraction(), 0);
}

}  // namespace
