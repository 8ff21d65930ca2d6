/*
 * Drives a scene's variable calls with and without a current store: with one, writes and removals
 * reach it and reads come back from it; without one, writes vanish and each read gives zero.
 */
#include <gtest/gtest.h>

#include "ConditionFixtures.h"
#include "scene/TEScene.h"

TEST(SceneVariablesForward, ScenePassesEveryOperationToTheStore) {
    condition_test::RecordingVariables store;
    Ref<TEScene> scene = makeRef<TEScene>();

    scene->setVariable("Door", std::string("open"));
    scene->setVariable("Count", 3);
    // The store keeps text, so the integer 3 arrives as "3", in call order after the door.
    EXPECT_EQ(store.writes, (std::vector<std::pair<std::string, std::string>>{{"Door", "open"}, {"Count", "3"}}));
    EXPECT_EQ(scene->variableValueString("Door"), "open");
    scene->removeVariable("Door");
    EXPECT_EQ(store.values.count("Door"), 0u);
    EXPECT_EQ(scene->variableValueString("Door"), "0");
    EXPECT_EQ(scene->variableValueString("Count"), "3");
    EXPECT_EQ(scene->variableValueInteger("Count"), 3);
    // 3 counts as true for being non-zero.
    EXPECT_TRUE(scene->variable("Count", true));
    EXPECT_FALSE(scene->variable("Count", false));
}

TEST(SceneVariablesForward, WithoutStoreEveryVariableIsZero) {
    ASSERT_EQ(SceneVariables::current(), nullptr);
    Ref<TEScene> scene = makeRef<TEScene>();
    scene->setVariable("Count", 3);
    scene->setVariable("Door", std::string("open"));
    scene->removeVariable("Door");
    EXPECT_EQ(scene->variableValueString("Count"), "0");
    EXPECT_EQ(scene->variableValueInteger("Count"), 0);
    // A missing value counts as false, so it matches false.
    EXPECT_TRUE(scene->variable("Count", false));
    EXPECT_FALSE(scene->variable("Count", true));
}
