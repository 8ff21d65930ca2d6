// The demo's face of the repaired slot machine, where the wire game leads:
// the lever is hit where it is drawn and pays out only for the money.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scene/SceneFixtures.h"
#include "game/GameEngine_Menu.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TEZone.h"
#include "tests/game/GameDoubles.h"

using namespace scene_test;

namespace {

class SlotMachineFace : public SceneRig {
protected:
    SlotMachineFace() {
        registerSceneArchiveClasses();
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
        factory = std::make_shared<game_test::DoubleFactory>(calls);
        flow = makeRef<GameEngine_Menu>(factory);
        engine->setGameEngineMenu(flow);
        flow->allocGame();
        flow->resetGameState();
    }
    ~SlotMachineFace() override { engine->setGameEngineMenu(nullptr); }

    game_test::CallLog calls;
    std::shared_ptr<game_test::DoubleFactory> factory;
    Ref<GameEngine_Menu> flow;
};

TEST_F(SlotMachineFace, TheLeverIsWhereItIsDrawnAndPaysForTheMoney) {
    flow->loadScene("SlotMachineFace");
    for (int i = 0; i < 600 && flow->sceneChangeRunning(); ++i) frame();
    ASSERT_EQ(flow->sceneName(), "SlotMachineFace");
    TEScene* scene = flow->scene();
    ASSERT_TRUE(scene);
    scene->update();
    struct Case {
        CGPoint at;  // screen points, y up
        const char* zone;
    } cases[] = {{{406, 320 - 200}, "Lever"}, {{406, 320 - 262}, "Lever"}, {{460, 320 - 300}, "Back"}};
    for (const Case& c : cases) {
        TEZone* hit = scene->zoneUnderLocation(c.at);
        ASSERT_TRUE(hit) << c.zone;
        EXPECT_EQ(hit->ident(), c.zone);
    }
    TEZone* lever = scene->zoneUnderLocation({406, 120});
    ASSERT_TRUE(lever);
    std::vector<std::string> idents;
    for (const auto& a : lever->actions()) idents.push_back(a->ident());
    // The payout, when its condition holds, comes before the refusal.
    EXPECT_EQ(idents, (std::vector<std::string>{"Play", "NoMoney"}));
    EXPECT_TRUE(lever->actions()[0]->condition());
    EXPECT_FALSE(lever->actions()[1]->condition());
}

}  // namespace
