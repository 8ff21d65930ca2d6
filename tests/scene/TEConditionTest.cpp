/*
 * Checks how a condition's text, comma-separated "KEY=value" pieces, is read as a test on
 * variables, as a list of assignments and as a source of commands. A test hands its texts to
 * decodeScene or decodeSceneless, which yield TECondition objects, and then calls evaluate, apply
 * or action on them. The variables live in a RecordingVariables store that conditions find without
 * being handed it, so its lifetime within a test decides what they see. The store also logs
 * writes, which shows both what apply does and that evaluate changes nothing.
 */
#include <gtest/gtest.h>

#include "ConditionFixtures.h"

using namespace condition_test;
using Writes = std::vector<std::pair<std::string, std::string>>;

namespace {

// Null covers both a scene that failed to decode and an index past the end, so a caller can assert
// on the result before using it.
Ref<TECondition> conditionOf(const LoadedScene& scene, size_t i = 0) {
    return scene && i < scene->conditions.size() ? scene->conditions[i] : nullptr;
}

struct EvaluateCase {
    // nullopt stands for a nil content, a different input from the empty string, though both
    // evaluate to false.
    std::optional<std::string> content;
    std::map<std::string, std::string> values;
    bool expected;
};

}  // namespace

TEST(TEConditionTest, EvaluateComparesValueStringsExactly) {
    // Every piece that is not a command must hold. In "SCENE=Hall,TIME=0" SCENE matches the stored
    // text and the unset TIME reads "0", so the result is true. "A=1,A=2" can never hold, since
    // one stored value would have to equal both texts.
    const std::vector<EvaluateCase> cases = {
        {"A=0", {}, true},  // unset reads "0"
        {"A=1", {}, false},
        {"A=1", {{"A", "1"}}, true},
        {"A=0", {{"A", "1"}}, false},
        {"A=1", {{"A", "01"}}, false},  // same integer, other text
        {"A=1", {{"A", " 1"}}, false},
        {"a=1", {{"A", "1"}}, false},  // variable names keep their case
        {"A=", {{"A", ""}}, true},
        {"A=1,B=2", {{"A", "1"}, {"B", "2"}}, true},
        {"A=1,B=2", {{"A", "1"}, {"B", "3"}}, false},
        {"A=1,A=2", {{"A", "1"}}, false},
        {"USE=Key", {{"USE", "Key"}}, true},  // not commands: compared like variables
        {"ZOOM=2", {}, false},
        {"SCENE=Hall,TIME=0", {{"SCENE", "Hall"}}, true},
        // Command pieces are skipped, in any case.
        {"GOTO=Hall", {}, true},
        {"goto=Hall,A=1", {}, false},
        {"goto=Hall,A=1", {{"A", "1"}}, true},
        {"Item=Key,A=0", {}, true},
        // Malformed pieces make the whole condition false, commands included.
        {std::nullopt, {}, false},
        {"", {}, false},
        {"A=0,", {}, false},
        {",A=0", {}, false},
        {"A=0,,B=0", {}, false},
        {"A=0=1", {}, false},
        {"A", {}, false},
        {"GOTO", {}, false},
        {"GOTO=Hall=Cellar", {}, false},
        {"A=0,GOTO", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.value_or("(nil)"));
        // A fresh store for each case keeps the variables of one row from deciding the next.
        RecordingVariables store;
        store.values = c.values;
        auto scene = decodeScene({c.content});
        ASSERT_TRUE(conditionOf(scene));
        EXPECT_EQ(conditionOf(scene)->evaluate(), c.expected);
        EXPECT_TRUE(store.writes.empty());
    }
}

// The same two condition objects are asked before and after a write, so an answer remembered from
// the first call would fail here.
TEST(TEConditionTest, EvaluateFollowsTheStore) {
    RecordingVariables store;
    auto scene = decodeScene({"A=0", "A=1"});
    ASSERT_EQ(scene->conditions.size(), 2u);
    EXPECT_TRUE(scene->conditions[0]->evaluate());
    EXPECT_FALSE(scene->conditions[1]->evaluate());
    // The value goes in as an integer and must come out as exactly "1", because evaluate compares
    // text.
    store.setVariable("A", 1);
    EXPECT_FALSE(scene->conditions[0]->evaluate());
    EXPECT_TRUE(scene->conditions[1]->evaluate());
}

TEST(TEConditionTest, ApplyStoresVariablePiecesInOrder) {
    // Unlike evaluate, apply drops a malformed piece and carries on with the rest. In the second
    // row X gets the empty string, "Y=a=b" has two equal signs and is dropped, Item and goto are
    // commands whatever their case, and USE is no command and so is written.
    const std::vector<std::pair<std::string, Writes>> cases = {
        {"A=1,GOTO=Hall,B,A=2", {{"A", "1"}, {"A", "2"}}},
        {"X=,Y=a=b,Item=Key,USE=Key,goto=x", {{"X", ""}, {"USE", "Key"}}},
        {"", {}},
        {"MUSIC=CURRENT#50", {}},
    };
    for (const auto& [content, writes] : cases) {
        SCOPED_TRACE(content);
        RecordingVariables store;
        // C is named by none of the texts, so it must keep its value through every apply.
        store.values = {{"C", "7"}};
        auto scene = decodeScene({content});
        ASSERT_TRUE(conditionOf(scene));
        conditionOf(scene)->apply();
        EXPECT_EQ(store.writes, writes);
        EXPECT_EQ(store.values["C"], "7");
    }
    RecordingVariables store;
    auto scene = decodeScene({"A=1,GOTO=Hall,B,A=2"});
    conditionOf(scene)->apply();
    // Both writes to A were made, and the later piece wins.
    EXPECT_EQ(store.variableValueString("A"), "2");
    EXPECT_EQ(store.values.count("GOTO"), 0u);
    EXPECT_EQ(store.values.count("B"), 0u);
    // A nil content applies nothing.
    auto nil = decodeScene({std::nullopt});
    conditionOf(nil)->apply();
    // Still the two writes of the condition applied before, so the nil one added none.
    EXPECT_EQ(store.writes.size(), 2u);
}

TEST(TEConditionTest, WithoutItsSceneNoVariableIsSeen) {
    RecordingVariables store;
    store.values = {{"A", "1"}};
    struct Case {
        std::string content;
        bool expected;
    };
    // A condition without a scene does not even read "0" for an unset variable, which is why "A=0"
    // and "B=0" fail as well. Texts made only of commands hold, because evaluate has nothing left
    // to compare.
    for (const Case& c : std::vector<Case>{{"A=1", false}, {"A=0", false}, {"B=0,GOTO=Hall", false},
                                           {"GOTO=Hall", true}, {"GOTO=Hall,WAIT=2", true}}) {
        SCOPED_TRACE(c.content);
        Ref<TECondition> condition = decodeSceneless(c.content);
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->scene(), nullptr);
        EXPECT_EQ(condition->evaluate(), c.expected);
        condition->apply();
    }
    EXPECT_TRUE(store.writes.empty());
    // Commands are still read.
    EXPECT_EQ(decodeSceneless("A=1,GOTO=Hall")->actionGoto(), "Hall");
}

TEST(TEConditionTest, WithoutAStoreVariablesReadZeroAndWritesAreLost) {
    // The test means something only while no store is installed, so one left over from an earlier
    // test stops it here.
    ASSERT_EQ(SceneVariables::current(), nullptr);
    auto scene = decodeScene({"A=0,B=0", "A=1", "A=1,B=2"});
    EXPECT_TRUE(scene->conditions[0]->evaluate());
    EXPECT_FALSE(scene->conditions[1]->evaluate());
    scene->conditions[2]->apply();
    // This store arrives after the apply. Had the write of A=1 been kept for later, the condition
    // "A=0" would now be false.
    RecordingVariables store;
    EXPECT_TRUE(scene->conditions[0]->evaluate());
}

TEST(TEConditionTest, ActionFindsTheFirstWellFormedPieceIgnoringCase) {
    // For GOTO the first piece has no equal sign and the second has two, so "Goto=Hall" is the
    // first that counts, ahead of Cellar.
    auto scene = decodeScene({"GOTO,goto=a=b,Goto=Hall,GOTO=Cellar,A=1,Wait=", std::nullopt, ""});
    ASSERT_EQ(scene->conditions.size(), 3u);
    const TECondition& c = *scene->conditions[0];
    EXPECT_EQ(c.action("goto"), "Hall");
    EXPECT_EQ(c.action("GOTO"), "Hall");
    EXPECT_EQ(c.actionGoto(), "Hall");
    // The lookup ignores case for variable pieces too, whereas evaluate treats "a" and "A" as
    // different variables.
    EXPECT_EQ(c.action("a"), "1");
    EXPECT_EQ(c.actionWait(), "");  // an empty value is a value
    EXPECT_EQ(c.action("B"), std::nullopt);
    // Keys are not trimmed, so a trailing space makes another key.
    EXPECT_EQ(c.action("GOTO "), std::nullopt);
    EXPECT_EQ(scene->conditions[1]->action("GOTO"), std::nullopt);
    EXPECT_EQ(scene->conditions[2]->action(""), std::nullopt);
}

// The runner's command is the first present by its order, not by the text's.
TEST(TEConditionTest, TheRunnersCommandIsTheFirstByItsOwnOrder) {
    struct Case {
        const char* content;
        const char* key;  // none: no command the runner carries out
        const char* value;
    };
    // In the first row ITEM wins although DIALOG is written first, and in the second MOVIE goes
    // ahead of GOTO. The key comes back in upper case even where the text has "gameover". MUSIC
    // and NOBLUR are commands to specialKey, yet the runner gets nothing from them.
    const Case cases[] = {
        {"DIALOG=Question,ITEM=Key", "ITEM", "Key"},
        {"GOTO=Hall,MOVIE=Intro", "MOVIE", "Intro"},
        {"itunes=12,gameover=JAIL", "GAMEOVER", "JAIL"},
        {"WAIT=2,GOTO=Hall", "WAIT", "2"},
        {"CELLPHONEMESSAGE=Note,ITEM=Key", "CELLPHONEMESSAGE", "Note"},
        {"a=1,MUSIC=Theme,NOBLUR=1", nullptr, nullptr},
    };
    std::vector<std::optional<std::string>> contents;
    for (const Case& c : cases) contents.emplace_back(c.content);
    auto scene = decodeScene(contents);
    // Rows and conditions are paired by index below, so the counts have to agree first.
    ASSERT_EQ(scene->conditions.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].content);
        const std::optional<TECondition::Command> command = scene->conditions[i]->runnerCommand();
        if (!cases[i].key) {
            EXPECT_FALSE(command.has_value());
            continue;
        }
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->key, cases[i].key);
        EXPECT_EQ(command->value, cases[i].value);
    }
}

TEST(TEConditionTest, EachShortcutReadsItsKey) {
    using Shortcut = std::optional<std::string> (TECondition::*)() const;
    // USE has a shortcut although it is no command, and TOUCH is a command without a shortcut in
    // this table, so it is read through action further down.
    const std::vector<std::pair<std::string, Shortcut>> shortcuts = {
        {"MUSIC", &TECondition::actionMusic},
        {"MOVIE", &TECondition::actionMovie},
        {"ITEM", &TECondition::actionItem},
        {"GOTO", &TECondition::actionGoto},
        {"GAMEOVER", &TECondition::actionGameOver},
        {"DIALOG", &TECondition::actionDialog},
        {"DIALOGWAIT", &TECondition::actionDialogWait},
        {"WAIT", &TECondition::actionWait},
        {"EXITDIALOG", &TECondition::actionExitDialog},
        {"RANDOMDIALOG", &TECondition::actionRandomDialog},
        {"NOCHARACTER", &TECondition::actionNoCharacter},
        {"NOBLUR", &TECondition::actionNoBlur},
        {"CROWBAR", &TECondition::actionCrowbar},
        {"CELLPHONEMESSAGE", &TECondition::actionCellphoneMessage},
        {"CUSTOM", &TECondition::actionCustom},
        {"ITUNES", &TECondition::actioniTunes},
        {"USE", &TECondition::conditionUse},
    };
    // Every key in lower case with a value of its own; the shortcuts ask in upper case.
    std::string content;
    // Builds "music=vMUSIC,movie=vMOVIE" and so on. As each value names its key, a shortcut that
    // reads the wrong one shows which. DIALOGWAIT stands before WAIT, so matching only the end of
    // a key would give "vDIALOGWAIT" for WAIT.
    for (const auto& [key, shortcut] : shortcuts) {
        std::string lower;
        // tolower is undefined for negative values, which a plain char can hold, hence the cast.
        for (char ch : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        content += (content.empty() ? "" : ",") + lower + "=v" + key;
    }
    auto scene = decodeScene({content, "TOUCH=Door"});
    const TECondition& c = *scene->conditions[0];
    for (const auto& [key, shortcut] : shortcuts) EXPECT_EQ((c.*shortcut)(), "v" + key) << key;
    EXPECT_EQ(scene->conditions[1]->action("touch"), "Door");
    EXPECT_EQ(scene->conditions[1]->actionItem(), std::nullopt);
}

TEST(TEConditionTest, SpecialKeyKnowsTheSeventeenCommands) {
    const std::vector<std::string> commands = {
        "MUSIC",      "MOVIE",   "ITEM",             "GOTO",   "GAMEOVER", "DIALOG",
        "DIALOGWAIT", "WAIT",    "EXITDIALOG",       "RANDOMDIALOG",       "NOCHARACTER",
        "NOBLUR",     "CROWBAR", "CELLPHONEMESSAGE", "CUSTOM", "ITUNES",   "TOUCH"};
    for (const std::string& key : commands) {
        std::string lower, mixed = key;
        for (char ch : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Gives spellings such as "mUSIC", neither all upper nor all lower case.
        mixed[0] = lower[0];
        EXPECT_TRUE(TECondition::specialKey(key)) << key;
        EXPECT_TRUE(TECondition::specialKey(lower)) << lower;
        EXPECT_TRUE(TECondition::specialKey(mixed)) << mixed;
    }
    // Only a whole key counts: "GOT" and "GOTOS" lie one letter either side of GOTO. USE, SCENE
    // and TIME are refused here, which is why evaluate compares them like variables.
    for (const char* key : {"USE", "SCENE", "TIME", "actioncount", "tutorialpopup", "ZOOM", "OFFSET", "",
                            "GOTO ", " GOTO", "GOT", "GOTOS", "ItemKey", "ITUNE", "ITEMS"})
        EXPECT_FALSE(TECondition::specialKey(key)) << key;
}

TEST(TEConditionTest, DecodingReadsMissingKeysAsNil) {
    auto scene = decodeScene({"A=1", std::nullopt});
    ASSERT_EQ(scene->conditions.size(), 2u);
    EXPECT_EQ(scene->conditions[0]->scene(), scene.get());
    EXPECT_EQ(scene->conditions[0]->content(), "A=1");
    EXPECT_EQ(scene->conditions[1]->content(), std::nullopt);
    Ref<TECondition> sceneless = decodeSceneless(std::nullopt);
    ASSERT_TRUE(sceneless);
    EXPECT_EQ(sceneless->scene(), nullptr);
    EXPECT_EQ(sceneless->content(), std::nullopt);

    // A value that is no record where the scene belongs counts as no scene.
    RecordingVariables store;
    // Held by a local Ref because the record is given only the bare pointer, which must stay valid
    // until archiving is done.
    auto notAScene = makeRef<StringObject>("Hall");
    auto record = makeRef<ConditionRecord>();
    record->content = "A=0";
    record->scene = notAScene.get();
    std::optional<Data> bytes = KeyedArchiver::archivedDataWithRootObject(record.get());
    ASSERT_TRUE(bytes);
    Ref<TECondition> stray = refCast<TECondition>(KeyedUnarchiver::unarchiveObjectWithData(*bytes, registry()));
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->scene(), nullptr);
    // With a scene the unset A would read "0" and this would be true, so false confirms that the
    // string was not taken for one.
    EXPECT_FALSE(stray->evaluate());
}

TEST(TEConditionTest, UnloadReleasesTheSceneOnce) {
    // The count is shared by all tests, so a scene leaked earlier would spoil the numbers below.
    ASSERT_EQ(StandInScene::live, 0);
    {
        auto scene = decodeScene({"A=1", "B=2"});
        ASSERT_EQ(StandInScene::live, 1);
        // A Ref of its own keeps this condition alive apart from the scene's list.
        Ref<TECondition> kept = conditionOf(scene, 1);
        kept->unload();
        EXPECT_EQ(kept->scene(), nullptr);
        // The second call finds no scene left to release and must not give up a reference twice.
        kept->unload();
        EXPECT_EQ(kept->content(), "B=2");  // the text stays readable
        // The other condition still holds the scene in a cycle; the scene's unload breaks it.
        scene->unload();
        EXPECT_EQ(conditionOf(scene), nullptr);
    }
    EXPECT_EQ(StandInScene::live, 0);
}
