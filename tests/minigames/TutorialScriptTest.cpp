// The tutorial script in its room with the real flow controller: the runner,
// the glass flag and the menu are recording doubles, the scene and its zoom
// are real. Every explanation the script hands to the runner is written
// down by the key its condition names; the test ends each one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "engine/GameEngine.h"
#include "minigames/MiniScriptTutorial.h"
#include "platform/Settings.h"
#include "scene/TEAction.h"
#include "scene/TEScene.h"
#include "tests/support/TempDir.h"

namespace {

using runner_test::Action;
using runner_test::Scene;
using runner_test::Zone;

const std::vector<std::string> kKeys = {
    "_WELCOME",        "_ZOOM_IN",         "_ZOOM_OUT",           "_ZOOM_END",          "_MOVE_START",
    "_MOVE_ZOOM_IN",   "_MOVE",            "_MOVE_END",           "_FINGER_START",      "_FINGER_MAGGLASS",
    "_FINGER_MULTITOUCH", "_FINGER_MULTITOUCH_ZOOM", "_FINGER_POPUP1", "_FINGER_POPUP1_END", "_FINGER_POPUP2",
    "_MENU_SLIDER",    "_INVENTORY_LIST",  "_INVENTORY_ITEM3D",   "_INVENTORY_COMBINE", "_INVENTORY_USEWITH",
    "_DIALOG_CHOICES", "_END_TUTORIAL",
};

// The script with the menu's opening recorded: it opens while `menuOpens`.
class RecordedScript : public MiniScriptTutorial {
public:
    bool openMenu() override {
        ++openRequests;
        return menuOpens;
    }
    static inline bool menuOpens = true;
    static inline int openRequests = 0;
};

class TutorialFactory : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<MiniScript> makeMiniScript(std::string_view className) override {
        if (className != "MiniScriptTutorial") return DoubleFactory::makeMiniScript(className);
        auto made = makeRef<RecordedScript>();
        tutorial = Weak<RecordedScript>(made.get());
        return made;
    }
    Weak<RecordedScript> tutorial;
};

// A "_TUTORIAL" zone with one action per key (without the keys left out),
// an action of another zone before it, and a second "_TUTORIAL" zone whose
// action for "_WELCOME" must never be taken (the first zone's comes first).
Scene tutorialRoom(const std::vector<std::string>& leftOut = {}) {
    Scene s;
    s.camera.size = {960, 600};
    s.camera.scale = {0.55f, 0.55f};
    std::vector<Action> actions;
    actions.push_back(Action{"Other", std::string("_ZOOM_IN_NOT")});
    for (const std::string& key : kKeys)
        if (std::find(leftOut.begin(), leftOut.end(), key) == leftOut.end())
            actions.push_back(Action{"A" + key, key});
    s.zones.push_back(runner_test::script("_TUTORIAL", actions));
    if (leftOut.empty()) s.zones.push_back(runner_test::script("_TUTORIAL", {Action{"Second", std::string("_WELCOME")}}));
    return s;
}

class TutorialRig : public runner_test::FlowRunnerRig<TutorialFactory> {
public:
    TutorialRig() {
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().documentsPath = documents.file("Documents");
        std::filesystem::create_directories(documents.file("Documents"));
        RecordedScript::menuOpens = true;
        RecordedScript::openRequests = 0;
    }
    ~TutorialRig() override {
        // Zones and their scene hold each other until the scene is unloaded.
        for (Ref<TEScene>& scene : popupScenes) scene->unload();
        platformSettings().documentsPath = savedDocuments_;
    }

    void enter(const Scene& room = tutorialRoom()) {
        flow->setVariable("ItemGoldCard", 1);
        flow->setVariable("ItemWalletWithCard", 0);
        show("Room0908Tutorial", room);
        ASSERT_NE(script(), nullptr);
    }
    RecordedScript* script() const { return factory->tutorial.get(); }
    game_test::FingerDouble* finger() const { return factory->finger.get(); }
    int lock() const { return engine->userInteraction(); }
    uint32_t step() const { return script() ? script()->state() : 99; }

    // The key of the explanation handed over last (none: "").
    std::string handed() const {
        TEAction* a = finger() ? finger()->lastAction : nullptr;
        return a && a->condition() && a->condition()->content() ? *a->condition()->content() : "";
    }
    // Frames until the runner is handed an explanation; its key, written down.
    std::string nextKey(int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            if (finger()->completion.isSet()) {
                // As the runner's dialogue would, the explanation keeps the player busy.
                factory->dialog->playing = true;
                played.push_back(handed());
                handedAt.push_back(frameNumber);
                return played.back();
            }
            run(1);
        }
        return "";
    }
    // The explanation handed over ends; frames until the next, when one comes.
    void finish() {
        now([&] {
            factory->dialog->playing = false;
            finger()->complete();
        });
    }
    // Plays explanations through until none follows within `limit` frames.
    void playThrough(int limit = 30) {
        while (!nextKey(limit).empty()) finish();
    }
    void zoomEvent(bool in) { now([&] { in ? flow->sceneMiniScript()->sceneDidZoomIn() : flow->sceneMiniScript()->sceneDidZoomOut(); }); }
    void pan(float dx, float dy, int steps, bool glass = false) {
        auto t = makeRef<Touch>(CGPoint{100, 100}, 0.0);
        for (int i = 1; i <= steps; ++i) {
            t->moveTo({100 + dx * static_cast<float>(i), 100 + dy * static_cast<float>(i)}, 0.0);
            if (glass)
                script()->fingerDidMove(t.get());
            else
                script()->sceneDidMove(t.get());
        }
        take();
    }
    Ref<TEAction> popupAction(const std::string& variable) {
        Scene s;
        s.zones.push_back(runner_test::script("Z", {Action{"P", std::nullopt, variable}}));
        writeScene("PopupActions", s);
        Ref<TEScene> scene = TEScene::sceneNamed("PopupActions");
        popupScenes.push_back(scene);
        return scene->zones().front()->actions().front();
    }
    void popup(const std::string& variable) {
        Ref<TEAction> a = popupAction(variable);
        now([&] { script()->fingerPopupDidTriggerAction(a.get()); });
    }
    bool slotZeroSaved() const { return std::filesystem::exists(documents.file("Documents/gameState0")); }

    // Walks from the start to the given step, explanations played through.
    void walkTo(uint32_t target);

    TempDir documents;
    std::vector<std::string> played;
    std::vector<int> handedAt;
    std::vector<Ref<TEScene>> popupScenes;

private:
    std::string savedDocuments_;
};

void TutorialRig::walkTo(uint32_t target) {
    playThrough(60);
    if (step() >= target) return;
    zoomEvent(true);  // 1 -> 2
    playThrough();
    if (step() >= target) return;
    zoomEvent(false);  // 2 -> 4, the scene zoomed in by the script
    playThrough();
    if (step() >= target) return;
    pan(70, 70, 2);  // 2 * 9800 = 19600
    playThrough();
    if (step() >= target) return;
    pan(40, 40, 2, true);  // 2 * 3200 = 6400
    playThrough();
    if (step() >= target) return;
    now([&] { finger()->glass = true; });
    zoomEvent(false);
    now([&] { finger()->glass = false; });
    playThrough();
    if (step() >= target) return;
    popup("tutorialpopup=1");
    playThrough();
    if (step() >= target) return;
    popup("TutorialPopup=2");
    playThrough();
    if (step() >= target) return;
    now([&] { script()->menuInventoryListDidAppear(); });
    playThrough();
    if (step() >= target) return;
    now([&] { script()->menuInventoryItem3dDidAppear(); });
    playThrough();
    if (step() >= target) return;
    now([&] { script()->menuInventoryListDidAppear(); });
    playThrough();
    if (step() >= target) return;
    now([&] { script()->menuInventoryListDidAppear(); });
    playThrough();
    if (step() >= target) return;
    popup("tutorialpopup=3");
    playThrough();
    if (step() >= target) return;
    popup("tutorialpopup=5");
    playThrough();
}

using TutorialScriptTest = TutorialRig;

// The gates of every step, as the table of the script's data says.
TEST(TutorialGates, EachStepOpensWhatItHasTaught) {
    struct Row {
        uint32_t step;
        const char* gates;  // zoom move glass popup slider buttons close drag 3d usewith exit
    };
    const Row rows[] = {
        {0, "00000000100"},  {1, "10000000100"},  {2, "10000000100"},  {3, "10000000100"},
        {4, "11000000100"},  {5, "00100000100"},  {6, "11100000100"},  {7, "11110000100"},
        {8, "11110000100"},  {9, "11111000100"},  {10, "11111000100"}, {11, "11111000100"},
        {12, "11111001000"}, {13, "11111001010"}, {14, "11111111110"}, {15, "11111111111"},
    };
    for (const Row& row : rows) {
        // Steps are reached only by playing; the gates read the step alone,
        // so a script walked to it is not needed here: a subclass sets it.
        struct AtStep : MiniScriptTutorial {
            explicit AtStep(uint32_t s) { force(s); }
            void force(uint32_t s) {
                // Only the public steps move the state; take the shortest one there.
                switch (s) {
                    case 0: break;
                    case 1: tutorialZoomIn(); break;
                    case 3: tutorialMoveZoomIn(); break;
                    case 4: tutorialMove(); break;
                    case 5: tutorialFingerMagGlass(); break;
                    case 6: tutorialFingerMultitouchZoom(); break;
                    case 7: tutorialFingerPopup1(); break;
                    case 8: tutorialFingerPopup2(); break;
                    case 9: tutorialMenuSlider(); break;
                    case 13: tutorialUseWithOpenMenu(false); break;
                    case 14: tutorialFingerPopupTrigger3aDelayed(); break;
                    case 15: tutorialFingerPopupTrigger5Delayed(); break;
                    case 2: tutorialZoomIn(); sceneDidZoomIn(); break;
                    case 10: tutorialMenuSlider(); menuInventoryListDidAppear(); break;
                    case 11: tutorialMenuSlider(); menuInventoryListDidAppear(); menuInventoryItem3dDidAppear(); break;
                    case 12:
                        tutorialMenuSlider();
                        menuInventoryListDidAppear();
                        menuInventoryItem3dDidAppear();
                        menuInventoryListDidAppear();
                        break;
                }
            }
        };
        auto s = makeRef<AtStep>(row.step);
        ASSERT_EQ(s->state(), row.step);
        const bool got[] = {s->sceneZoomEnabled(),  s->sceneMoveEnabled(),   s->fingerMagGlassEnabled(),
                            s->fingerPopupEnabled(), s->menuSliderEnabled(),  s->menuButtonsEnabled(),
                            s->menuCloseEnabled(),   s->menuItemDragEnabled(), s->menuItem3dEnabled(),
                            s->menuUseWithEnabled(), s->exitHotspotEnabled()};
        std::string text;
        for (bool g : got) text += g ? '1' : '0';
        EXPECT_EQ(text, row.gates) << "step " << row.step;
        EXPECT_FALSE(s->saveEnabled()) << "step " << row.step;
    }
}

TEST_F(TutorialScriptTest, ThePopupKeyIsReadWithoutCaseAndABadNumberReadsZero) {
    struct Row {
        const char* variable;  // none: an action without variables
        std::optional<int> value;
    };
    const Row rows[] = {
        {nullptr, std::nullopt},       {"Other=1", std::nullopt},  {"tutorialpopup=3", 3},
        {"TUTORIALPOPUP=5", 5},        {"a=1,TutorialPopup=2", 2}, {"tutorialpopup=x", 0},
        {"tutorialpopup=", 0},         {"tutorialpopup=99999999999999", 0},
    };
    for (const Row& row : rows) {
        Scene s;
        s.zones.push_back(runner_test::script(
            "Z", {Action{"P", std::nullopt, row.variable ? std::optional<std::string>(row.variable) : std::nullopt}}));
        writeScene("PopupActions", s);
        Ref<TEScene> scene = TEScene::sceneNamed("PopupActions");
        ASSERT_TRUE(scene);
        TEAction* action = scene->zones().front()->actions().front().get();
        EXPECT_EQ(MiniScriptTutorial::popupValue(action), row.value) << (row.variable ? row.variable : "(none)");
        scene->unload();
    }
    EXPECT_EQ(MiniScriptTutorial::popupValue(nullptr), std::nullopt);
}

TEST_F(TutorialScriptTest, TheWholeWalkPlaysTheKeysInOrderWithTheirFollowUpsAndTheLockBalanced) {
    enter();
    // The items emptied but for the wallet with its card.
    EXPECT_EQ(flow->variableValueInteger("ItemGoldCard"), 0);
    EXPECT_EQ(flow->variableValueInteger("ItemWalletWithCard"), 1);
    // The welcome waits 0.5 s under a lock.
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(nextKey(), "_WELCOME");
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(step(), 0u);
    EXPECT_GE(handedAt.back(), 29);
    EXPECT_LE(handedAt.back(), 31);
    EXPECT_EQ(finger()->lastLoop, "---");
    // The first zone's action, not the second zone's nor the other action.
    EXPECT_EQ(finger()->lastAction->ident(), "A_WELCOME");

    // A follow-up 0.2 s after the explanation, under a lock.
    finish();
    EXPECT_EQ(lock(), -1);
    const int ended = frameNumber;
    EXPECT_EQ(nextKey(), "_ZOOM_IN");
    EXPECT_GE(handedAt.back() - ended, 11);
    EXPECT_LE(handedAt.back() - ended, 13);
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(step(), 1u);

    // Zooming out in step 1 does nothing.
    finish();
    zoomEvent(false);
    EXPECT_EQ(nextKey(20), "");
    EXPECT_EQ(step(), 1u);

    struct Move {
        std::function<void(TutorialRig&)> act;
        uint32_t step;
        std::vector<std::string> keys;
    };
    auto popupOf = [](const char* v) { return [v](TutorialRig& r) { r.popup(v); }; };
    const std::vector<Move> walk = {
        {[](TutorialRig& r) { r.zoomEvent(true); }, 2, {"_ZOOM_OUT"}},
        {[](TutorialRig& r) { r.zoomEvent(false); }, 4, {"_ZOOM_END", "_MOVE_START", "_MOVE"}},
        {[](TutorialRig& r) { r.zoomEvent(false); }, 3, {"_MOVE_ZOOM_IN"}},
        {[](TutorialRig& r) { r.zoomEvent(true); }, 4, {"_MOVE"}},
        {[](TutorialRig& r) { r.pan(70, 70, 2); }, 5, {"_MOVE_END", "_FINGER_START", "_FINGER_MAGGLASS"}},
        {[](TutorialRig& r) { r.pan(40, 40, 2, true); }, 6, {"_FINGER_MULTITOUCH", "_FINGER_MULTITOUCH_ZOOM"}},
        {[](TutorialRig& r) {
             r.now([&] { r.finger()->glass = true; });
             r.zoomEvent(false);
             r.now([&] { r.finger()->glass = false; });
         },
         7, {"_FINGER_POPUP1"}},
        {popupOf("tutorialpopup=2"), 7, {}},
        {popupOf("tutorialpopup=1"), 8, {"_FINGER_POPUP1_END", "_FINGER_POPUP2"}},
        {popupOf("tutorialpopup=2"), 9, {"_MENU_SLIDER"}},
        {[](TutorialRig& r) { r.now([&] { r.script()->menuInventoryItem3dDidAppear(); }); }, 9, {}},
        {[](TutorialRig& r) { r.now([&] { r.script()->menuInventoryListDidAppear(); }); }, 10, {"_INVENTORY_LIST"}},
        {[](TutorialRig& r) { r.now([&] { r.script()->menuInventoryItem3dDidAppear(); }); }, 11,
         {"_INVENTORY_ITEM3D"}},
        {[](TutorialRig& r) { r.now([&] { r.script()->menuInventoryListDidAppear(); }); }, 12,
         {"_INVENTORY_COMBINE"}},
        {[](TutorialRig& r) { r.now([&] { r.script()->menuInventoryListDidAppear(); }); }, 13,
         {"_INVENTORY_USEWITH"}},
        {popupOf("other=1"), 13, {}},
        {popupOf("tutorialpopup=3"), 14, {"_DIALOG_CHOICES"}},
        {popupOf("tutorialpopup=3"), 14, {}},
        {popupOf("tutorialpopup=5"), 15, {"_END_TUTORIAL"}},
    };
    for (size_t i = 0; i < walk.size(); ++i) {
        const Move& m = walk[i];
        // The player busy between moves: no idle replay comes in between.
        now([&] { factory->dialog->playing = true; });
        run(1);
        now([&] { factory->dialog->playing = false; });
        played.clear();
        m.act(*this);
        playThrough(40);
        EXPECT_EQ(played, m.keys) << "move " << i;
        EXPECT_EQ(step(), m.step) << "move " << i;
        // Between explanations the script holds nothing.
        EXPECT_EQ(lock(), 0) << "move " << i;
        EXPECT_EQ(script()->lockUnits(), 0) << "move " << i;
        EXPECT_FALSE(flow->saveGameState()) << "move " << i;
        EXPECT_FALSE(slotZeroSaved()) << "move " << i;
    }
    // The script zoomed the scene in when teaching to pan.
    EXPECT_TRUE(flow->scene()->zoom());
}

TEST_F(TutorialScriptTest, PanningCountsSquaredStepsSoSlowDragsNeedMoreTravel) {
    enter();
    walkTo(4);
    ASSERT_EQ(step(), 4u);
    pan(10, 0, 10);  // 100 points in 10-point steps
    EXPECT_FLOAT_EQ(script()->distance(), 1000);
    EXPECT_EQ(nextKey(20), "");
    pan(0, 10, 186);  // 1000 + 186 * 100 = 19600
    EXPECT_FLOAT_EQ(script()->distance(), 19600);
    EXPECT_EQ(nextKey(), "_MOVE_END");
    // Further moves while it plays count nothing more and start nothing.
    pan(50, 0, 3);
    EXPECT_FLOAT_EQ(script()->distance(), 19600);
    EXPECT_EQ(step(), 4u);
    // Moves outside step 4 are not counted.
    finish();
    playThrough();
    ASSERT_EQ(step(), 5u);
    pan(30, 0, 1);
    EXPECT_FLOAT_EQ(script()->distance(), 0);
    pan(30, 0, 1, true);
    EXPECT_FLOAT_EQ(script()->distance(), 900);
}

TEST_F(TutorialScriptTest, StepSixZoomedOutWithoutTheGlassZoomsBackInAndExplainsAgain) {
    enter();
    walkTo(6);
    ASSERT_EQ(step(), 6u);
    // The scene as the player left it: zoomed out.
    now([&] { flow->scene()->zoom(false, {240, 160}, false); });
    for (int i = 0; i < 120 && flow->zooming(); ++i) run(1);
    ASSERT_FALSE(flow->scene()->zoom());
    played.clear();
    zoomEvent(false);
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(script()->lockUnits(), 1);
    // 0.5 s later the scene zooms in by itself, the lock held throughout.
    run(25);
    EXPECT_FALSE(flow->zooming());
    run(10);
    EXPECT_TRUE(flow->zooming());
    EXPECT_EQ(lock(), -1);
    int zoomEnd = -1;
    for (int i = 0; i < 200; ++i) {
        run(1);
        if (!flow->zooming()) {
            zoomEnd = frameNumber;
            break;
        }
    }
    ASSERT_GT(zoomEnd, 0);
    EXPECT_TRUE(flow->scene()->zoom());
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(nextKey(), "_FINGER_MULTITOUCH_ZOOM");
    // The scene reports the end of its zoom a few frames after the camera stops.
    EXPECT_GE(handedAt.back() - zoomEnd, 29);
    EXPECT_LE(handedAt.back() - zoomEnd, 40);
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(step(), 6u);
}

TEST_F(TutorialScriptTest, AnyOtherPopupInStepThirteenReopensTheMenuAndItsListReplaysTheExplanation) {
    enter();
    walkTo(13);
    ASSERT_EQ(step(), 13u);
    played.clear();
    popup("tutorialpopup=4");
    EXPECT_EQ(lock(), -1);
    run(3);
    EXPECT_EQ(RecordedScript::openRequests, 1);
    EXPECT_TRUE(script()->menuAutoOpened());
    // Locked without a gap until the list has appeared.
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(nextKey(20), "");
    now([&] { script()->menuInventoryListDidAppear(); });
    EXPECT_FALSE(script()->menuAutoOpened());
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(nextKey(), "_INVENTORY_USEWITH");
    EXPECT_EQ(step(), 13u);
    // Dropping the carried item reopens it too; a second event meanwhile asks nothing more.
    finish();
    now([&] { script()->fingerUseWithDidCancel(); });
    now([&] { script()->fingerUseWithDidCancel(); });
    run(3);
    EXPECT_EQ(RecordedScript::openRequests, 2);
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(script()->lockUnits(), 1);
}

TEST_F(TutorialScriptTest, AMenuThatCannotOpenIsAskedEveryTenthOfASecondThenGivenUpAfterFiveSeconds) {
    enter();
    walkTo(13);
    ASSERT_EQ(step(), 13u);
    played.clear();
    RecordedScript::menuOpens = false;
    now([&] { script()->fingerUseWithDidCancel(); });
    run(60);  // 1 s
    EXPECT_GE(RecordedScript::openRequests, 9);
    EXPECT_LE(RecordedScript::openRequests, 12);
    EXPECT_EQ(lock(), -1);
    EXPECT_EQ(script()->lockUnits(), 1);
    EXPECT_EQ(nextKey(200), "");
    // Past the bound: the lock back and the step explained, for the player to open it.
    EXPECT_EQ(nextKey(200), "_INVENTORY_USEWITH");
    EXPECT_GE(RecordedScript::openRequests, 49);
    EXPECT_LE(RecordedScript::openRequests, 53);
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(script()->lockUnits(), 0);
    EXPECT_FALSE(script()->menuAutoOpened());
    const int asked = RecordedScript::openRequests;
    run(30);
    EXPECT_EQ(RecordedScript::openRequests, asked);
    EXPECT_EQ(step(), 13u);
}

TEST_F(TutorialScriptTest, IdleForSixSecondsReplaysTheStepAndEachBusyConditionResetsTheTimer) {
    enter();
    walkTo(1);
    finish();
    ASSERT_EQ(step(), 1u);
    played.clear();
    // Idle since the explanation ended, 60 frames ago.
    EXPECT_EQ(nextKey(240), "");
    EXPECT_EQ(nextKey(120), "_ZOOM_IN");
    EXPECT_FALSE(finger()->completion.isSet() && script()->hasFollowUp());
    finish();

    struct Busy {
        const char* name;
        std::function<void(TutorialRig&, bool)> set;
    };
    const std::vector<Busy> busy = {
        {"lock", [](TutorialRig& r, bool on) { r.engine->setUserInteraction(on ? -1 : 0); }},
        {"glass", [](TutorialRig& r, bool on) { r.finger()->glass = on; }},
        {"choice", [](TutorialRig& r, bool on) { r.factory->choice->isShown = on; }},
        {"dialog", [](TutorialRig& r, bool on) { r.factory->dialog->playing = on; }},
        {"alert", [](TutorialRig& r, bool on) { r.factory->alert->isActive = on; }},
        {"gameOver", [](TutorialRig& r, bool on) { r.factory->gameOver->isActive = on; }},
        {"crowbar", [](TutorialRig& r, bool on) { r.factory->crowbar->isStarted = on; }},
        {"cellphone", [](TutorialRig& r, bool on) { r.factory->cellphone->switchedOn = on; }},
    };
    for (const Busy& b : busy) {
        played.clear();
        run(240);  // 4 s idle
        ASSERT_GT(script()->timer(), 3.9f) << b.name;
        now([&] { b.set(*this, true); });
        run(1);
        EXPECT_EQ(script()->timer(), 0) << b.name;
        run(300);
        now([&] { b.set(*this, false); });
        // Six more seconds from here, not two.
        EXPECT_EQ(nextKey(300), "") << b.name;
        EXPECT_EQ(nextKey(120), "_ZOOM_IN") << b.name;
        finish();
    }
    // A touch held down.
    played.clear();
    run(240);
    Ref<Touch> t;
    now([&] { t = down(300, 300); });
    run(1);
    EXPECT_EQ(script()->timer(), 0);
    now([&] { up(t, 300, 300); });
    run(1);
    EXPECT_LT(script()->timer(), 0.1f);
}

TEST_F(TutorialScriptTest, AMissingExplanationPlaysNothingAndTheChainGoesOn) {
    enter(tutorialRoom({"_WELCOME", "_ZOOM_OUT", "_ZOOM_END", "_MOVE_START"}));
    // No welcome: the first step is explained 0.5 + 0.2 s after the show.
    EXPECT_EQ(nextKey(), "_ZOOM_IN");
    EXPECT_GE(handedAt.back(), 40);
    EXPECT_LE(handedAt.back(), 44);
    EXPECT_EQ(step(), 1u);
    finish();
    zoomEvent(true);
    EXPECT_EQ(step(), 2u);
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(nextKey(20), "");
    zoomEvent(false);
    EXPECT_EQ(nextKey(), "_MOVE");
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(lock(), 0);
}

TEST(TutorialScriptDrop, DroppedMidSequenceItCancelsItsCallsAndGivesBackItsLock) {
    struct Cut {
        const char* name;
        std::function<void(TutorialRig&)> to;
    };
    const std::vector<Cut> cuts = {
        {"welcome delay", [](TutorialRig&) {}},
        {"follow-up delay", [](TutorialRig& r) { r.nextKey(); r.finish(); }},
        {"menu reopening", [](TutorialRig& r) {
             r.walkTo(13);
             r.popup("tutorialpopup=4");
             r.run(3);
         }},
        {"step six zoom", [](TutorialRig& r) {
             r.walkTo(6);
             r.now([&] { r.flow->scene()->zoom(false, {240, 160}, false); });
             r.run(60);
             r.zoomEvent(false);
             r.run(40);
         }},
    };
    for (const Cut& c : cuts) {
        struct Standalone : TutorialRig {
            void TestBody() override {}
        } rig;
        rig.enter();
        c.to(rig);
        ASSERT_LT(rig.lock(), 0) << c.name;
        ASSERT_GT(rig.script()->lockUnits(), 0) << c.name;
        Weak<RecordedScript> gone(rig.script());
        rig.now([&] { rig.flow->setSceneMiniScript(nullptr); });
        EXPECT_EQ(gone.get(), nullptr) << c.name;
        EXPECT_EQ(rig.lock(), 0) << c.name;
        rig.run(400);
        EXPECT_EQ(rig.lock(), 0) << c.name;
    }
}

}  // namespace
