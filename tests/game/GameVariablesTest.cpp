/*
 * These tests fix the rules by which the menu engine keeps game state: named variables held as
 * text with an integer reading, an inventory order that follows from the variables, characters
 * met, and data blocks by key. Nothing is kept until resetGameState has run, so the fixture calls
 * it before each of its tests, while the tests outside the fixture control that call themselves.
 * Within a test the state accumulates, so the order of the writes matters to the expected values.
 * The last test covers how a menu becomes and stops being the store that scenes reach through
 * SceneVariables::current().
 */
#include <gtest/gtest.h>

#include <climits>

#include "../scene/ConditionFixtures.h"
#include "game/GameEngine_Menu.h"

using Names = std::vector<std::string>;

namespace {

// GoogleTest builds a new fixture object for each test, so every test has its own menu and no
// variables carry over.
class GameVariablesTest : public ::testing::Test {
protected:
    // Without this reset the menu ignores writes, and the tests below would read only zeros and
    // empty lists.
    void SetUp() override { menu->resetGameState(); }
    Ref<GameEngine_Menu> menu = makeRef<GameEngine_Menu>();
};

}  // namespace

// Uses TEST rather than the fixture because the fixture's SetUp would already have reset the menu.
TEST(GameVariablesBeforeResetTest, ReadsGiveZeroAndWritesDoNothing) {
    auto menu = makeRef<GameEngine_Menu>();
    menu->setVariable("A", "5");
    menu->setVariable("ItemKey", 1);
    menu->dialogWithCharacter("Bob");
    menu->setMiscData(Data::fromString("grid"), "Sudoku");
    // Restoring a snapshot counts as a write too, so B and ItemB must not appear either.
    GameVariablesSnapshot snapshot;
    snapshot.variables["B"] = "1";
    snapshot.inventoryItemOrder = {"ItemB"};
    menu->restorVariablesFrom(snapshot);
    menu->removeVariable("A");

    EXPECT_EQ(menu->variableValueString("A"), "0");
    EXPECT_EQ(menu->variableValueString("B"), "0");
    EXPECT_EQ(menu->variableValueInteger("ItemKey"), 0);
    EXPECT_TRUE(menu->variable("A", false));
    EXPECT_TRUE(menu->allVariables().variables.empty());
    EXPECT_TRUE(menu->inventoryItemOrderArray().empty());
    EXPECT_TRUE(menu->characterInfoOrderArray().empty());
    EXPECT_TRUE(menu->miscDataForKey("Sudoku").isNull());

    // The same object accepts writes after the reset, which shows that the zeros above came from
    // the missing reset and not from the names or values.
    menu->resetGameState();
    menu->setVariable("A", "5");
    EXPECT_EQ(menu->variableValueString("A"), "5");
}

TEST_F(GameVariablesTest, StoredTextAndItsIntegerValue) {
    struct Case {
        std::string stored;
        int integer;
    };
    // The integer is read from the front of the text: leading white space is skipped, one sign is
    // allowed, and digits count up to the first other character. So "\t\n 42x" gives 42, while " -
    // 1" gives 0 because a space follows the sign. Values beyond the int range stop at INT_MAX or
    // INT_MIN.
    const std::vector<Case> cases = {
        {"", 0},          {"0", 0},         {"1", 1},          {"-1", -1},         {"01", 1},
        {" 1", 1},        {"\t\n 42x", 42}, {"+7", 7},         {"abc", 0},         {"-", 0},
        {" - 1", 0},      {"1.9", 1},       {"1 2", 1},        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},            {"-2147483648", INT_MIN},              {"-2147483649", INT_MIN},
        {"99999999999999999999", INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.stored + "\"");
        menu->setVariable("V", c.stored);
        // The text comes back unchanged, so "01" is not rewritten as "1" although both read as 1.
        EXPECT_EQ(menu->variableValueString("V"), c.stored);
        EXPECT_EQ(menu->variableValueInteger("V"), c.integer);
        // The flag is compared with "integer is not zero", so -1 counts as true and "abc" as
        // false.
        EXPECT_EQ(menu->variable("V", true), c.integer != 0);
        EXPECT_EQ(menu->variable("V", false), c.integer == 0);
    }
    menu->setVariable("N", -1);
    EXPECT_EQ(menu->variableValueString("N"), "-1");
    menu->setVariable("N", 0);
    EXPECT_EQ(menu->variableValueString("N"), "0");
}

TEST_F(GameVariablesTest, NamesAreExactAndAnEmptyNameIsNeverStored) {
    menu->setVariable("A", "1");
    menu->setVariable("", "1");
    menu->setVariable("", 1);
    for (const char* name : {"a", "A ", " A", "", "Unset"}) {
        EXPECT_EQ(menu->variableValueString(name), "0") << name;
        EXPECT_TRUE(menu->variable(name, false)) << name;
        EXPECT_FALSE(menu->variable(name, true)) << name;
    }
    // Only A is counted: the writes with an empty name left nothing, and reading unset names did
    // not create entries.
    EXPECT_EQ(menu->allVariables().variables.size(), 1u);
    menu->removeVariable("A");
    EXPECT_EQ(menu->variableValueString("A"), "0");
    EXPECT_TRUE(menu->allVariables().variables.empty());
    EXPECT_EQ(GameEngine_Menu::itemVariable("Key"), "ItemKey");
}

TEST_F(GameVariablesTest, InventoryOrderFollowsTheIntegerValueOfItems) {
    struct Step {
        std::string name;
        std::string value;
        Names order;
    };
    // The steps build on one another, so each expected order depends on all the rows before it. A
    // change from zero to non-zero appends a name, a change between non-zero integers moves it to
    // the end, and a change to zero drops it; "" reads as 0 and therefore drops ItemMap.
    const std::vector<Step> steps = {
        {"ItemKey", "0", {}},                       // not held: nothing
        {"ItemKey", "1", {"ItemKey"}},              // obtained: appended
        {"ItemMap", "1", {"ItemKey", "ItemMap"}},
        {"ItemKey", "2", {"ItemMap", "ItemKey"}},   // changed state: moved to the end
        {"ItemMap", "01", {"ItemMap", "ItemKey"}},  // same integer: stays
        {"ItemMap", "1", {"ItemMap", "ItemKey"}},
        {"ItemKey", "2", {"ItemMap", "ItemKey"}},
        {"itemCoin", "1", {"ItemMap", "ItemKey"}},  // lower case: not an item
        {"ITEMCoin", "1", {"ItemMap", "ItemKey"}},
        {"Coin", "1", {"ItemMap", "ItemKey"}},
        {"ItemCoin", "abc", {"ItemMap", "ItemKey"}},  // reads 0 like unset
        {"Item", "3", {"ItemMap", "ItemKey", "Item"}},
        {"ItemKey", "0", {"ItemMap", "Item"}},      // dropped
        {"ItemMap", "", {"Item"}},
        {"ItemKey", "0", {"Item"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name + "=" + s.value);
        menu->setVariable(s.name, s.value);
        EXPECT_EQ(menu->inventoryItemOrderArray(), s.order);
    }
}

TEST_F(GameVariablesTest, RemovingAnItemDropsItFromTheInventory) {
    menu->setVariable("ItemKey", 1);
    menu->setVariable("ItemMap", 1);
    menu->removeVariable("ItemKey");
    EXPECT_EQ(menu->inventoryItemOrderArray(), Names{"ItemMap"});
    EXPECT_EQ(menu->variableValueString("ItemKey"), "0");
    // Removal forgot the old value, so this is a change from 0 to 1 and ItemKey joins at the end
    // instead of regaining its first place.
    menu->setVariable("ItemKey", 1);
    EXPECT_EQ(menu->inventoryItemOrderArray(), (Names{"ItemMap", "ItemKey"}));
    // Removing a name that was never set, or one that differs only in case, must leave the order
    // alone.
    menu->removeVariable("ItemNeverHeld");
    menu->removeVariable("itemMap");
    EXPECT_EQ(menu->inventoryItemOrderArray(), (Names{"ItemMap", "ItemKey"}));
}

TEST_F(GameVariablesTest, StoringNoValueRemovesTheVariable) {
    menu->setVariableValueString("SCENE", std::string("Hall"));
    EXPECT_EQ(menu->variableValueString("SCENE"), "Hall");
    menu->setVariableValueString("SCENE", std::nullopt);
    EXPECT_EQ(menu->variableValueString("SCENE"), "0");
    // The map is checked directly because a read of "0" cannot tell an absent variable from a
    // stored "0".
    EXPECT_FALSE(menu->allVariables().variables.contains("SCENE"));
    // An empty text is a value.
    menu->setVariableValueString("SCENE", std::string());
    EXPECT_TRUE(menu->allVariables().variables.contains("SCENE"));
    EXPECT_EQ(menu->variableValueString("SCENE"), "");
    // Removal by nullopt has to update the inventory as well, just as removeVariable does.
    menu->setVariableValueString("ItemKey", std::string("1"));
    menu->setVariableValueString("ItemKey", std::nullopt);
    EXPECT_TRUE(menu->inventoryItemOrderArray().empty());
}

TEST_F(GameVariablesTest, RestoringASnapshotUndoesATrialApply) {
    menu->setVariable("ItemKey", 1);
    menu->setVariable("ItemMap", 1);
    menu->setVariable("ItemLamp", 1);
    menu->setVariable("Door", "open");
    const Names before = {"ItemKey", "ItemMap", "ItemLamp"};
    GameVariablesSnapshot snapshot = menu->allVariables();
    EXPECT_EQ(snapshot.inventoryItemOrder, before);

    // The trial run goes through a condition of a scene, as the finger cursor's does.
    auto scene = condition_test::decodeScene({"ItemKey=0,ItemNew=1,ItemMap=2,Door=shut,GOTO=Hall", "Door=open"});
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->conditions.size(), 2u);
    // Applied from left to right, ItemKey=0 leaves Map, Lamp; ItemNew=1 gives Map, Lamp, New;
    // ItemMap=2 moves Map to the end, giving Lamp, New, Map.
    scene->conditions[0]->apply();
    EXPECT_EQ(menu->inventoryItemOrderArray(), (Names{"ItemLamp", "ItemNew", "ItemMap"}));
    EXPECT_FALSE(scene->conditions[1]->evaluate());
    // A removal made after the snapshot must be undone too, not only changed values.
    menu->removeVariable("ItemLamp");

    menu->restorVariablesFrom(snapshot);
    EXPECT_EQ(menu->inventoryItemOrderArray(), before);
    EXPECT_EQ(menu->allVariables().variables, snapshot.variables);
    // Names first set during the trial must be gone, so a restore replaces the variables rather
    // than merging the snapshot into them.
    EXPECT_EQ(menu->variableValueString("ItemNew"), "0");
    EXPECT_EQ(menu->variableValueString("GOTO"), "0");
    EXPECT_TRUE(scene->conditions[1]->evaluate());
    // Picking up again after the restore does not list an item twice.
    menu->setVariable("ItemLamp", 2);
    EXPECT_EQ(menu->inventoryItemOrderArray(), (Names{"ItemKey", "ItemMap", "ItemLamp"}));
}

TEST_F(GameVariablesTest, CharactersAreListedOnceInTheOrderMet) {
    // A repeated name keeps its first place, unlike an item whose value changes; the empty name is
    // skipped, and "bob" is a different character from "Bob".
    for (const char* name : {"Bob", "Ann", "Bob", "", "bob", "Ann"}) menu->dialogWithCharacter(name);
    EXPECT_EQ(menu->characterInfoOrderArray(), (Names{"Bob", "Ann", "bob"}));
}

TEST_F(GameVariablesTest, MiscDataByKey) {
    menu->setMiscData(Data::fromString("grid1"), "Sudoku");
    menu->setMiscData(Data::fromString("x"), "Other");
    EXPECT_EQ(menu->miscDataForKey("Sudoku").view(), "grid1");
    menu->setMiscData(Data::fromString("grid2"), "Sudoku");
    EXPECT_EQ(menu->miscDataForKey("Sudoku").view(), "grid2");
    // An empty block is still a stored value and differs from a null one, which is what a missing
    // key returns.
    menu->setMiscData(Data::fromString(""), "Empty");
    EXPECT_FALSE(menu->miscDataForKey("Empty").isNull());
    EXPECT_TRUE(menu->miscDataForKey("sudoku").isNull());
    menu->removeMiscDataForKey("Sudoku");
    EXPECT_TRUE(menu->miscDataForKey("Sudoku").isNull());
    menu->setMiscData(Data(), "Other");  // nothing to store: the old block goes
    EXPECT_TRUE(menu->miscDataForKey("Other").isNull());
}

TEST_F(GameVariablesTest, ResetEmptiesEveryContainer) {
    menu->setVariable("ItemKey", 1);
    menu->dialogWithCharacter("Bob");
    menu->setMiscData(Data::fromString("grid"), "Sudoku");
    menu->resetGameState();
    EXPECT_EQ(menu->variableValueString("ItemKey"), "0");
    EXPECT_TRUE(menu->allVariables().variables.empty());
    EXPECT_TRUE(menu->inventoryItemOrderArray().empty());
    EXPECT_TRUE(menu->characterInfoOrderArray().empty());
    EXPECT_TRUE(menu->miscDataForKey("Sudoku").isNull());
}

// The fixture is avoided because its menu would already be the current store, and the first
// assertion needs there to be none.
TEST(GameVariablesStoreTest, TheMenuIsTheSceneStoreWhileItLives) {
    ASSERT_EQ(SceneVariables::current(), nullptr);
    {
        auto first = makeRef<GameEngine_Menu>();
        EXPECT_EQ(SceneVariables::current(), first.get());
        first->resetGameState();
        SceneVariables::current()->setVariable("A", 3);
        EXPECT_EQ(first->variableValueString("A"), "3");
        {
            auto second = makeRef<GameEngine_Menu>();
            EXPECT_EQ(SceneVariables::current(), second.get());
            // Releasing the older menu must not clear the pointer, since it now belongs to the
            // second one.
            first.reset();
            EXPECT_EQ(SceneVariables::current(), second.get());
        }
        // The second menu ended with the inner block and the first was released earlier, so no
        // store is left.
        EXPECT_EQ(SceneVariables::current(), nullptr);
    }
}
