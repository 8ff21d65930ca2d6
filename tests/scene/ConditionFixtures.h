#pragma once
// Conditions built in memory: a writer for condition records, a stand-in
// scene that holds conditions with back references to itself, and a variable
// store that writes down what it is asked to store.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/KeyedArchive.h"
#include "scene/SceneArchive.h"
#include "scene/SceneVariables.h"
#include "scene/TECondition.h"

namespace condition_test {

// Writes a condition record as scene archives hold it; a key left out is not written.
class ConditionRecord : public Coding {
public:
    std::optional<std::string> content;
    const Object* scene = nullptr;

    void encodeWithCoder(KeyedArchiver& c) const override {
        if (scene) c.encodeObject(scene, "ConditionScene");
        if (content) c.encodeString(*content, "ConditionContent");
    }
    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    const char* archiveClassName() const override { return "TECondition"; }
};

// A scene with its conditions; decoded conditions point back at it.
class StandInScene : public Coding {
public:
    static inline int live = 0;
    StandInScene() { ++live; }
    ~StandInScene() override {
        unload();
        --live;
    }

    std::vector<Ref<TECondition>> conditions;
    std::vector<const Object*> records;  // for writing

    bool initWithCoder(KeyedUnarchiver& c) override {
        conditions = c.decodeArray<TECondition>("Conditions");
        return true;
    }
    void encodeWithCoder(KeyedArchiver& c) const override { c.encodeArrayOfObjects(records, "Conditions"); }
    const char* archiveClassName() const override { return "StandInScene"; }
    void unload() override {
        auto held = std::move(conditions);
        conditions.clear();
        for (auto& condition : held) condition->unload();
    }
};

inline const ClassRegistry& registry() {
    static const ClassRegistry r = [] {
        ClassRegistry r;
        registerConditionArchiveClass(r);
        r.registerClass<StandInScene>("StandInScene");
        return r;
    }();
    return r;
}

// A decoded scene, taken apart when the test lets go of it.
class LoadedScene {
public:
    explicit LoadedScene(Ref<StandInScene> scene) : scene_(std::move(scene)) {}
    LoadedScene(LoadedScene&&) = default;
    ~LoadedScene() {
        if (scene_) scene_->unload();
    }
    StandInScene* get() const { return scene_.get(); }
    StandInScene* operator->() const { return scene_.get(); }
    explicit operator bool() const { return bool(scene_); }

private:
    Ref<StandInScene> scene_;
};

// A scene holding one condition per content (nil for a left-out key), decoded.
inline LoadedScene decodeScene(const std::vector<std::optional<std::string>>& contents) {
    auto scene = makeRef<StandInScene>();
    std::vector<Ref<ConditionRecord>> records;
    for (const auto& content : contents) {
        auto record = makeRef<ConditionRecord>();
        record->content = content;
        record->scene = scene.get();
        records.push_back(record);
        scene->records.push_back(record.get());
    }
    std::optional<Data> bytes = KeyedArchiver::archivedDataWithRootObject(scene.get());
    scene->records.clear();
    if (!bytes) return LoadedScene(nullptr);
    return LoadedScene(refCast<StandInScene>(KeyedUnarchiver::unarchiveObjectWithData(*bytes, registry())));
}

// One condition without a scene reference.
inline Ref<TECondition> decodeSceneless(const std::optional<std::string>& content) {
    auto record = makeRef<ConditionRecord>();
    record->content = content;
    std::optional<Data> bytes = KeyedArchiver::archivedDataWithRootObject(record.get());
    if (!bytes) return nullptr;
    return refCast<TECondition>(KeyedUnarchiver::unarchiveObjectWithData(*bytes, registry()));
}

// Installs itself as the game's store while it lives.
class RecordingVariables : public SceneVariables {
public:
    RecordingVariables() : previous_(SceneVariables::current()) { SceneVariables::setCurrent(this); }
    ~RecordingVariables() override { SceneVariables::setCurrent(previous_); }

    std::map<std::string, std::string> values;
    std::vector<std::pair<std::string, std::string>> writes;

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
        writes.emplace_back(name, value);
        if (!name.empty()) values[name] = value;
    }
    void setVariable(const std::string& name, int value) override { setVariable(name, std::to_string(value)); }
    void removeVariable(const std::string& name) override { values.erase(name); }

private:
    SceneVariables* previous_;
};

}  // namespace condition_test
