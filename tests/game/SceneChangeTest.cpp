// The scene change on the fixed-step clock: the hooks, scripts, fades and the
// input lock of one change, frame by frame; changes that supersede others.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "tests/game/GameDoubles.h"

using namespace scene_test;
using game_test::CallLog;

namespace {

// The action runner as the flow controller relies on it: the action's
// variables apply a frame later; a GOTO changes scene and a DIALOG opens a
// screen, both dropping the completion; otherwise the same script zone runs
// on.
class RunnerFinger : public game_test::FingerDouble {
public:
    using FingerDouble::FingerDouble;
    void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL sel) override {
        log_->push_back("run:" + loop + ":" + action->ident());
        pending_ = Ref<TEAction>(action);
        loop_ = loop;
        completion_ = {Weak<Object>(target), sel};
        GameEngine::instance()->performTarget(this, selector(&RunnerFinger::carryOut), 0);
    }
    void carryOut() {
        Ref<TEAction> action = std::move(pending_);
        GameEngine_Menu* flow = GameEngine_Menu::instance();
        Callback completion = completion_;
        completion_.clear();
        if (TECondition* v = action->variable()) {
            const auto go = v->actionGoto();
            const bool dialog = v->actionDialog().has_value();
            v->apply();
            if (flow->scene()) flow->scene()->refreshFromVariables();
            if (go) {
                flow->loadScene(*go);
                return;
            }
            if (dialog) return;
        }
        TEScene* scene = flow->scene();
        TEZone* zone = !scene ? nullptr : loop_ == "_LOAD" ? scene->zoneScriptLoad()
                                      : loop_ == "_SHOW" ? scene->zoneScriptShow()
                                                         : nullptr;
        flow->triggerZoneAllAction(zone, loop_, completion.target.get(), completion.selector);
    }

private:
    Ref<TEAction> pending_;
    std::string loop_;
    Callback completion_;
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
// script that runs once and a "_SHOW" script.
SceneSpec sceneWithDoor(const std::string& self, const std::string& other) {
    SceneSpec spec;
    ZoneSpec door{"Door", rect(100, 100, 50, 50)};
    door.actions = {{"Open", std::nullopt, "GOTO=" + other}};
    ZoneSpec load{"_LOAD", {}};
    load.script = true;
    load.actions = {{"Once", self + "Visited=1,actioncount=0,loaded" + self + "=0", "loaded" + self + "=1"}};
    ZoneSpec show{"_SHOW", {}};
    show.script = true;
    show.actions = {{"Greet", "shown" + self + "=0", "shown" + self + "=1"}};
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
    write("A", sceneWithDoor("A", "B"));
    write("B", sceneWithDoor("B", "A"));
    now([&] { flow->loadScene("A"); });
    run(120);
    ASSERT_NE(flow->scene(), nullptr);
    ASSERT_FALSE(flow->sceneChangeRunning());
    timeline.clear();
    frameNumber = 0;

    now([&] { flow->loadScene("B"); });
    run(120);
    for (const auto& t : timeline) std::printf("%s\n", t.c_str());
    EXPECT_EQ(flow->sceneName(), "B");
    EXPECT_EQ(flow->previousSceneName(), "A");
    EXPECT_EQ(flow->variableValueString("loadedB"), "1");
    EXPECT_EQ(flow->variableValueString("shownB"), "1");
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_FALSE(flow->needRenderFadeView());
}

}  // namespace
