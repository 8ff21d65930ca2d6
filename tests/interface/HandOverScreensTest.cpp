// The screens the runner hands over to, as they stand until they are drawn:
// each does its part of the game's state at once, writes the call down and
// answers in the next frame (the choice dialogue without its picture at
// once); the game-over screen goes back to the main menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunnerRig.h"

using namespace runner_test;

namespace {

class Answer : public Object {
public:
    void done() { ++count; }
    void other() { ++others; }
    int count = 0, others = 0;
};

class HandOverScreens : public FlowRunnerRig<> {
protected:
    void SetUp() override {
        Scene a;
        show("A", a);
    }
    Ref<Answer> answer = makeRef<Answer>();
};

// Items without a model have nothing to show: held at once, answered at once.
TEST_F(HandOverScreens, PickedUpItemsWithoutModelsAreTakenAndAnsweredAtOnce) {
    flow->setVariable("ItemPen", 1);
    flow->setVariable("ItemCard", 1);
    menu()->pickedUpItem("Key+Pen++Phone", answer.get(), selector(&Answer::other));
    EXPECT_EQ(answer->others, 1);
    menu()->pickedUpItem("Key", answer.get(), selector(&Answer::done));
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(flow->inventoryItemOrderArray(), (std::vector<std::string>{"ItemPen", "ItemCard", "ItemKey", "ItemPhone"}))
        << "a held item keeps its place";
    run(2);
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(answer->others, 1);
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(menu()->calls(), (std::vector<std::string>{"pickedUpItem:Key+Pen++Phone", "pickedUpItem:Key"}));
}

TEST_F(HandOverScreens, TheCrowbarAnswersOnceShakenOrGivenUp) {
    for (bool used : {true, false}) {
        crowbar()->start("CAR", answer.get(), selector(&Answer::done));
        EXPECT_TRUE(crowbar()->started());
        EXPECT_FALSE(crowbar()->triggerAction());
        EXPECT_FALSE(flow->gameUserInteraction()) << "no gestures while it runs";
        run(1);
        EXPECT_EQ(answer->count, used ? 0 : 1);
        if (used) crowbar()->didShake();
        else crowbar()->buttonBackTouchUpInside();
        run(3);
        EXPECT_EQ(crowbar()->triggerAction(), used);
        crowbar()->stop();
        EXPECT_FALSE(crowbar()->started());
        EXPECT_FALSE(crowbar()->triggerAction());
    }
    EXPECT_EQ(answer->count, 2);
    // Stopped before its answer: none comes.
    crowbar()->start("WOOD", answer.get(), selector(&Answer::done));
    crowbar()->didShake();
    crowbar()->stop();
    EXPECT_EQ(engine->userInteraction(), 0) << "the swing's lock goes with it";
    run(3);
    EXPECT_EQ(answer->count, 2);
    EXPECT_EQ(crowbar()->calls(),
              (std::vector<std::string>{"start:CAR", "stop", "start:CAR", "stop", "start:WOOD", "stop"}));
}

// Without its art the phone stays in the pocket: an arriving message is
// answered in the next frame, a call or a plain switch-on does nothing, and
// no lock is taken.
TEST_F(HandOverScreens, WithoutItsArtThePhoneStaysInThePocket) {
    phone()->messageReceived("Meeting", answer.get(), selector(&Answer::done));
    EXPECT_EQ(answer->count, 0);
    run(1);
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(engine->userInteraction(), 0);

    phone()->callNumber("5550199");
    phone()->switchOn();
    EXPECT_EQ(engine->userInteraction(), 0);
    run(40);
    EXPECT_EQ(answer->count, 1);
    EXPECT_FALSE(phone()->isSwitchedOn());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// Without its picture scene a choice dialogue closes at once.
TEST_F(HandOverScreens, AChoiceDialogueWithoutItsPictureClosesAtOnce) {
    choice()->loadDialog("Question", answer.get(), selector(&Answer::done));
    EXPECT_EQ(answer->count, 1);
    EXPECT_FALSE(choice()->choice());
    choice()->loadDialog("Quiet", nullptr, nullptr);
    run(2);
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(*choiceCalls(), (std::vector<std::string>{"loadDialog:Question", "loadDialog:Quiet"}));
}

// A screen that goes before its answer takes it along.
TEST_F(HandOverScreens, AScreenThatGoesTakesItsAnswerAlong) {
    phone()->messageReceived("M", answer.get(), selector(&Answer::done));
    writeScene("DialogQ", Scene{});
    choice()->loadDialog("Q", answer.get(), selector(&Answer::done));
    ASSERT_TRUE(choice()->choice());
    crowbar()->start("CAR", answer.get(), selector(&Answer::done));
    flow->releaseGame();
    EXPECT_EQ(InterfaceObjects::shared().menu.get(), nullptr);
    run(3);
    EXPECT_EQ(answer->count, 0);
}

}  // namespace
