// The demo office and hallway with the flow controller and the action
// runner: the office's remark on arrival plays on the first visit of a game
// only, and each zone is hit where its picture is drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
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

// Each zone at a point of its picture (scene points, y down), the camera
// centred there; zones inside or beside others must come first where they
// overlap.
TEST_F(DemoOffice, EachZoneIsHitWhereItIsDrawn) {
    struct Case {
        const char* scene;
        const char* zone;
        CGPoint at;
    };
    const Case cases[] = {
        {"Room0907Day", "Secretary", {340, 200}}, {"Room0907Day", "Door", {870, 170}},
        {"Room0907Day", "Machine", {610, 220}},   {"Room0907Day", "Radio", {522, 158}},
        {"Room0907Day", "Desk", {450, 185}},      {"Room0907Day", "Desk", {270, 185}},
        {"Room0907Day", "Bin", {218, 262}},       {"Hallway", "Poster", {235, 290}},
        {"Hallway", "Stairs", {512, 200}},        {"Hallway", "OfficeDoor", {120, 440}},
        {"Hallway", "YardDoor", {900, 440}},      {"Hallway", "CashMachine", {360, 470}},
        {"Hallway", "SlotMachine", {650, 500}},   {"Hallway", "DigiScanner", {230, 475}},
        {"Hallway", "DigiPad", {452, 475}},       {"Hallway", "SecureDoor", {525, 450}},
        {"Hallway", "Lamp", {512, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.zone);
        if (flow->sceneName() != c.scene) visit(c.scene);
        TEScene* scene = flow->scene();
        ASSERT_TRUE(scene);
        scene->translateTo(c.at);
        scene->update();
        // Where the camera, which stops at the scene's edges, shows the point.
        TEAnchor* camera = scene->anchor();
        ASSERT_TRUE(camera);
        const CGPoint screen =
            CGPointApplyAffineTransform({c.at.x, camera->size().height - c.at.y}, camera->affineTransform());
        ASSERT_TRUE(screen.x >= 0 && screen.x < 480 && screen.y >= 0 && screen.y < 320) << screen.x << ", " << screen.y;
        TEZone* hit = scene->zoneUnderLocation(screen);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->ident(), c.zone);
    }
}

}  // namespace
