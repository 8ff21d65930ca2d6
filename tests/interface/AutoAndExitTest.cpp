// Which "_AUTO" action takes the place of, or follows, an action; and which
// zone actions lead out through an exit hotspot, directly or through the
// "_AUTO" actions they would set off. Lookups leave every variable as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunnerRig.h"
#include "scene/TEExitHotspot.h"

using namespace runner_test;

namespace {

class AutoAndExit : public FlowRunnerRig<RunnerOnlyFactory> {
protected:
    std::string chosen(TEAction* a) {
        TEAction* auto_ = runner()->actionWillTriggerAutoAction(a);
        return auto_ ? auto_->ident() : "-";
    }
};

TEST_F(AutoAndExit, TheAutoActionThatQualifies) {
    Scene s;
    Zone desk;
    desk.ident = "Desk";
    desk.actions = {{"Stay", std::nullopt, "k=1"}, {"Leave", std::nullopt, "GOTO=Hall"}};
    s.zones = {desk,
               script("_LOAD", {{"Load", std::nullopt, "x=1"}}),
               script("_AUTO", {
                                   {"Two", "GOTO=2,k=1"},              // never
                                   {"Word", "GOTO=door,k=1,mode=word"},  // not a number: 0
                                   {"Zero", "GOTO=0,k=1,mode=zero"},
                                   {"Door", "GOTO=1,k=1,mode=door,actioncount=7"},
                                   {"NoCount", "GOTO=1,mode=nocount"},
                                   {"Plain", "mode=plain"},
                               })};
    show("A", s);
    TEAction* stay = action("Desk");
    TEAction* leave = action("Desk", 1);
    const struct {
        const char* mode;
        TEAction* a;
        const char* expected;
    } cases[] = {
        {"word", nullptr, "Word"},   {"word", stay, "Word"},    {"word", leave, "-"},
        {"zero", stay, "Zero"},      {"zero", leave, "-"},
        {"door", stay, "-"},         {"door", leave, "Door"},   // "actioncount" is taken as met only on the way out
        {"nocount", stay, "NoCount"}, {"nocount", leave, "-"},  // a way out needs an "actioncount"
        {"plain", leave, "Plain"},   {"none", leave, "-"},
    };
    flow->setVariable("k", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " after " << (c.a ? c.a->ident() : "nothing"));
        flow->setVariable("mode", c.mode);
        EXPECT_EQ(chosen(c.a), c.expected);
    }
    // The door's trial changes nothing, not even an "actioncount" that was unset.
    flow->setVariable("mode", "door");
    flow->removeVariable("actioncount");
    const GameVariablesSnapshot before = flow->allVariables();
    EXPECT_EQ(chosen(leave), "Door");
    EXPECT_EQ(flow->allVariables().variables, before.variables);
    flow->setVariable("k", 0);
    EXPECT_EQ(chosen(leave), "-") << "the rest of the condition still counts";

    // Only after nothing, a plain zone or the "_AUTO" zone itself.
    flow->setVariable("k", 1);
    flow->setVariable("mode", "plain");
    EXPECT_EQ(chosen(action("_LOAD")), "-");
    EXPECT_EQ(chosen(action("_AUTO", 5)), "Plain");
    EXPECT_TRUE(InterfaceFinger::canTriggerAutoAction(nullptr));
    EXPECT_FALSE(InterfaceFinger::canTriggerAutoAction(action("_LOAD")));

    // A scene without an "_AUTO" zone has none.
    Scene plain;
    plain.zones = {desk};
    show("B", plain);
    EXPECT_EQ(chosen(action("Desk")), "-");
}

// Exit hotspots "ExitA" and "ExitB", zones linked to them (and one to a
// hotspot that does not exist), and "_AUTO" actions that lead out or go
// round in circles.
TEST_F(AutoAndExit, ExitLookupsFollowAutoActionsAndPutEverythingBack) {
    Scene s;
    s.exits = {{"ExitA", {0.2f, 0.5f}}, {"ExitB", {0.8f, 0.5f}}, {"ExitA", {0.5f, 0.9f}}};
    auto zone = [](std::string ident, std::string exit, std::vector<Action> actions) {
        Zone z;
        z.ident = std::move(ident);
        z.linkedExit = std::move(exit);
        z.actions = std::move(actions);
        return z;
    };
    s.zones = {
        zone("Door", "ExitA", {{"Locked", "key=1", "GOTO=ExitAHall"}, {"Open", std::nullopt, "GOTO=ExitAHall"}}),
        zone("Gate", "ExitB", {{"Elsewhere", std::nullopt, "GOTO=Cellar"}, {"Push", std::nullopt, "opened=1"}}),
        zone("Hatch", "ExitC", {{"Open", std::nullopt, "GOTO=ExitC"}}),
        zone("Window", "ExitB", {{"Circle", std::nullopt, "loop=a,ItemPen=1"}}),
        zone("Arch", "ExitA", {{"Through", std::nullopt, "GOTO=ExitA"}}),
        zone("Wall", "ExitB", {{"Look", std::nullopt, std::nullopt}, {"Empty", std::nullopt, ""}}),
        script("_AUTO", {{"Opened", "opened=1", "GOTO=ExitBYard"},
                         {"Ping", "loop=a", "loop=b,ItemKey=1,ItemPen=0"},
                         {"Pong", "loop=b", "loop=a,ItemKey=0,ItemPen=1,ItemCard=1"}}),
    };
    show("A", s);
    flow->setVariable("ItemCard", 1);
    flow->setVariable("ItemPen", 1);
    const GameVariablesSnapshot before = flow->allVariables();
    const std::vector<std::string> order = flow->inventoryItemOrderArray();

    auto ident = [](TEAction* a) { return a ? a->ident() : std::string("-"); };
    auto zoneNamed = [&](const std::string& name) {
        for (const Ref<TEZone>& z : flow->scene()->zones())
            if (z->ident() == name) return z.get();
        return static_cast<TEZone*>(nullptr);
    };
    const struct {
        const char* zone;
        const char* expected;
    } cases[] = {
        {"Door", "Open"},     // the first is locked
        {"Gate", "Push"},     // another scene is passed over; the push sets off "Opened"
        {"Hatch", "Open"},    // its GOTO names the linked hotspot, present or not
        {"Window", "-"},      // round in circles, never out
        {"Arch", "Through"},
        {"Wall", "-"},        // no variable, or an empty one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(ident(runner()->exitHotspotActionFromZone(zoneNamed(c.zone))), c.expected);
        EXPECT_EQ(flow->allVariables().variables, before.variables);
        EXPECT_EQ(flow->inventoryItemOrderArray(), order);
    }
    EXPECT_EQ(runner()->exitHotspotActionFromZone(nullptr), nullptr);

    // By hotspot: the first leading zone linked to it.
    const std::vector<Ref<TEExitHotspot>>& exits = flow->scene()->exitHotspots();
    EXPECT_EQ(ident(runner()->exitHotspotActionFromExitHotspot(exits[0].get())), "Open");
    EXPECT_EQ(ident(runner()->exitHotspotActionFromExitHotspot(exits[1].get())), "Push");
    EXPECT_EQ(runner()->exitHotspotActionFromExitHotspot(nullptr), nullptr);

    // Zone by zone, each hotspot of the name: Door (both ExitA), Gate
    // (ExitB), Arch (both ExitA again). Window and Wall lead nowhere, and no
    // hotspot is called ExitC.
    const std::vector<Ref<TEExitHotspot>> listed = runner()->exitHotspotArray();
    std::vector<const TEExitHotspot*> got;
    for (const Ref<TEExitHotspot>& h : listed) got.push_back(h.get());
    EXPECT_EQ(got, (std::vector<const TEExitHotspot*>{exits[0].get(), exits[2].get(), exits[1].get(), exits[0].get(),
                                                      exits[2].get()}));
    EXPECT_EQ(flow->allVariables().variables, before.variables);
    EXPECT_EQ(flow->inventoryItemOrderArray(), order);

    // Without exit hotspots the list is empty.
    Scene none;
    none.zones = {zone("Door", "ExitA", {{"Open", std::nullopt, "GOTO=ExitAHall"}})};
    show("B", none);
    EXPECT_TRUE(runner()->exitHotspotArray().empty());
}

// The follow-ups are tried at most 100 times: a way out at the 100th is
// found, one at the 101st is not.
TEST_F(AutoAndExit, TheTrialStopsAfterAHundredAutoActions) {
    for (int reachedAt : {100, 101}) {
        SCOPED_TRACE(reachedAt);
        Scene s;
        s.exits = {{"Out"}};
        Zone door;
        door.ident = "Door";
        door.linkedExit = "Out";
        door.actions = {{"Start", std::nullopt, "n=1"}};
        std::vector<Action> steps;
        // Step k (from 1) finds n=k; the last one leads out.
        for (int k = 1; k < reachedAt; ++k)
            steps.push_back({"Step" + std::to_string(k), "n=" + std::to_string(k), "n=" + std::to_string(k + 1)});
        steps.push_back({"Out", "n=" + std::to_string(reachedAt), "GOTO=OutSide"});
        s.zones = {door, script("_AUTO", steps)};
        show("A", s);
        const GameVariablesSnapshot before = flow->allVariables();
        EXPECT_EQ(runner()->exitHotspotActionFromZone(flow->scene()->zones()[0].get()) != nullptr, reachedAt == 100);
        EXPECT_EQ(flow->allVariables().variables, before.variables);
    }
}

}  // namespace
