// The demo office with the flow controller and the action runner: its remark
// on arrival plays on the first visit of a game only.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TEZone.h"
#include "tests/game/GameDoubles.h"

using namespace scene_test;

namespace {

class WithRunner : public game_test::DoubleFactory {
public:
    using DoubleFactory::DoubleFactory;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override { return makeRef<InterfaceFinger>(root); }
};

class DemoOffice : public SceneRig {
protected:
    DemoOffice() {
        registerSceneArchiveClasses();
        // SceneRig puts its own folder back when it goes.
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        factory = std::make_shared<WithRunner>(calls);
        flow = makeRef<GameEngine_Menu>(factory);
        engine->setGameEngineMenu(flow);
        flow->allocGame();
        flow->resetGameState();
    }
    ~DemoOffice() override { engine->setGameEngineMenu(nullptr); }

    // Shows the scene; each dialogue that starts is ended a few frames later,
    // as a player's tap would. Answers the actions whose dialogues played.
    std::vector<std::string> visit(const std::string& name) {
        std::vector<std::string> played;
        flow->loadScene(name);
        for (int i = 0; i < 600 && (flow->sceneChangeRunning() || factory->dialog->playing); ++i) {
            frame();
            if (game_test::DialoguePlayerDouble* d = factory->dialog.get(); d && d->playing) {
                played.push_back(d->lastAction ? d->lastAction->ident() : "?");
                frame();
                d->finish();
            }
        }
        EXPECT_EQ(flow->sceneName(), name);
        EXPECT_FALSE(flow->sceneChangeRunning());
        EXPECT_EQ(engine->userInteraction(), 0);
        return played;
    }

    game_test::CallLog calls;
    std::shared_ptr<WithRunner> factory;
    Ref<GameEngine_Menu> flow;
};

TEST_F(DemoOffice, TheRemarkOnArrivalPlaysOnTheFirstVisitOnly) {
    using Played = std::vector<std::string>;
    EXPECT_EQ(visit("Room0907Day"), Played{"First"});
    EXPECT_EQ(flow->variableValueString("officeremarked"), "1");
    EXPECT_EQ(flow->variableValueString("Room0907DayVisited"), "1");
    EXPECT_EQ(visit("Hallway"), Played{});
    EXPECT_EQ(visit("Room0907Day"), Played{}) << "back from the hallway";
    // A new game meets the room afresh.
    flow->resetGameState();
    EXPECT_EQ(visit("Room0907Day"), Played{"First"});
}

}  // namespace
