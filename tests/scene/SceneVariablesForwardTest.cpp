#include <gtest/gtest.h>

#include <map>

#include "scene/SceneVariables.h"
#include "scene/TEScene.h"

namespace {

// A store that keeps plain strings and notes every write.
class RecordingStore : public SceneVariables {
public:
    std::string variableValueString(const std::string& name) const override {
        auto it = values.find(name);
        return it == values.end() ? "0" : it->second;
    }
    int variableValueInteger(const std::string& name) const override {
        return std::atoi(variableValueString(name).c_str());
    }
    bool variable(const std::string& name, bool equalsBoolean) const override {
        return (variableValueInteger(name) != 0) == equalsBoolean;
    }
    void setVariable(const std::string& name, const std::string& value) override {
        writes.push_back(name + "=" + value);
        values[name] = value;
    }
    void setVariable(const std::string& name, int value) override {
        writes.push_back(name + "#" + std::to_string(value));
        values[name] = std::to_string(value);
    }
    void removeVariable(const std::string& name) override {
        writes.push_back("-" + name);
        values.erase(name);
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> writes;
};

struct InstalledStore {
    explicit InstalledStore(SceneVariables* s) { SceneVariables::setCurrent(s); }
    ~InstalledStore() { SceneVariables::setCurrent(nullptr); }
};

}  // namespace

TEST(SceneVariablesForward, ScenePassesEveryOperationToTheStore) {
    RecordingStore store;
    InstalledStore installed(&store);
    Ref<TEScene> scene = makeRef<TEScene>();

    scene->setVariable("Door", std::string("open"));
    scene->setVariable("Count", 3);
    scene->removeVariable("Door");
    EXPECT_EQ(store.writes, (std::vector<std::string>{"Door=open", "Count#3", "-Door"}));
    EXPECT_EQ(scene->variableValueString("Count"), "3");
    EXPECT_EQ(scene->variableValueInteger("Count"), 3);
    EXPECT_TRUE(scene->variable("Count", true));
    EXPECT_FALSE(scene->variable("Count", false));
    EXPECT_EQ(scene->variableValueString("Door"), "0");
}

TEST(SceneVariablesForward, WithoutStoreEveryVariableIsZero) {
    ASSERT_EQ(SceneVariables::current(), nullptr);
    Ref<TEScene> scene = makeRef<TEScene>();
    scene->setVariable("Count", 3);
    scene->setVariable("Door", std::string("open"));
    scene->removeVariable("Door");
    EXPECT_EQ(scene->variableValueString("Count"), "0");
    EXPECT_EQ(scene->variableValueInteger("Count"), 0);
    EXPECT_TRUE(scene->variable("Count", false));
    EXPECT_FALSE(scene->variable("Count", true));
}
