#pragma once
// Scene archives built in memory: objects of any archived class with their
// fields written in order (a field left out is a missing key), and a class
// registry whose scene records count how many of them are alive.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/KeyedArchive.h"
#include "render/Texture2D.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TECharacter.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TESound.h"
#include "scene/TEZone.h"

namespace scene_test {

// An object to archive under `className`. References to other fixture objects
// are plain pointers: the builder owns them all, so back references in the
// fixture make no cycles of their own.
class Archived : public Coding {
public:
    using Objects = std::vector<const Object*>;
    using Value = std::variant<std::string, float, int, bool, const Object*, Objects>;

    explicit Archived(std::string className) : className_(std::move(className)) {}

    Archived& set(std::string key, Value value) {
        fields_.emplace_back(std::move(key), std::move(value));
        return *this;
    }

    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    const char* archiveClassName() const override { return className_.c_str(); }
    void encodeWithCoder(KeyedArchiver& c) const override {
        for (const auto& [key, value] : fields_) {
            if (auto* s = std::get_if<std::string>(&value)) c.encodeString(*s, key);
            else if (auto* f = std::get_if<float>(&value)) c.encodeFloat(*f, key);
            else if (auto* i = std::get_if<int>(&value)) c.encodeInt(*i, key);
            else if (auto* b = std::get_if<bool>(&value)) c.encodeBool(*b, key);
            else if (auto* o = std::get_if<const Object*>(&value)) c.encodeObject(*o, key);
            else c.encodeArrayOfObjects(std::get<Objects>(value), key);
        }
    }

private:
    std::string className_;
    std::vector<std::pair<std::string, Value>> fields_;
};

class ArchiveBuilder {
public:
    Archived& make(std::string className) {
        pool_.push_back(makeRef<Archived>(std::move(className)));
        return *pool_.back();
    }
    const Object* string(std::string s) {
        strings_.push_back(makeRef<StringObject>(std::move(s)));
        return strings_.back().get();
    }
    static Data archive(const Object& root) { return *KeyedArchiver::archivedDataWithRootObject(&root); }

private:
    std::vector<Ref<Archived>> pool_;
    std::vector<Ref<StringObject>> strings_;
};

struct Live {
    static inline int count = 0;
};

// A scene-model class that counts its live objects.
template <class T>
class Counted : public T {
public:
    Counted() { ++Live::count; }
    ~Counted() override { --Live::count; }
};

inline const ClassRegistry& countingRegistry() {
    static const ClassRegistry r = [] {
        ClassRegistry r;
        registerSceneArchiveClasses(r);
        r.registerClass<Counted<TEScene>>("TEScene");
        r.registerClass<Counted<TEZone>>("TEZone");
        r.registerClass<Counted<TEPoint>>("TEPoint");
        r.registerClass<Counted<TEAction>>("TEAction");
        r.registerClass<Counted<TEDialogLine>>("TEDialogLine");
        r.registerClass<Counted<TECharacter>>("TECharacter");
        r.registerClass<Counted<TESound>>("TESound");
        r.registerClass<Counted<TEExitHotspot>>("TEExitHotspot");
        r.registerClass<Counted<TECondition>>("TECondition");
        r.registerClass<Counted<TERenderNode>>("TERenderNode");
        // The real drawing node: the scene's effects treat every mesh layer as one.
        r.registerClass<Counted<TERenderMesh>>("TERenderMesh");
        r.registerClass<Counted<TEMesh>>("TEMesh");
        r.registerClass<Counted<Texture2D>>("Texture2D");
        return r;
    }();
    return r;
}

inline Ref<Object> decode(const Data& archive) {
    return KeyedUnarchiver::unarchiveObjectWithData(archive, countingRegistry());
}

}  // namespace scene_test
