// The action runner step by step, frame by frame, with the real flow
// controller and the real screens: who holds input in each phase, who plays
// the first line's sound, when the dialogue comes, what each command hands
// over to, and what comes back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RunnerRig.h"
#include "engine/Utility.h"
#include "platform/Settings.h"
#include "platform/Url.h"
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
                            "84 menu.pickedUpItem:Key",
                            "85 lock 0",
                        }))
        << testing::PrintToString(timeline);
    EXPECT_EQ(flow->variableValueString("used"), "1");
    EXPECT_EQ(flow->variableValueString("ItemKey"), "1");
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(runner()->triggerActionTemp(), nullptr);
    EXPECT_FALSE(runner()->holdsInputLock());
}

}  // namespace
