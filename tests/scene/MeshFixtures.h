#pragma once
// Mesh content for the tests: archive records with any key left out, quad
// vertex and index blocks, textures of a chosen pixel format without GL
// storage, and an engine on a stepped clock drawing into a GL recorder.

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/SceneArchive.h"
#include "scene/SceneVariables.h"
#include "scene/TECondition.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshAnim.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

namespace mesh_test {

// An archive record of any class: only the keys given are written.
struct Record : Coding {
    explicit Record(std::string cls) : className(std::move(cls)) {}
    std::string className;
    std::map<std::string, double> floats;
    std::map<std::string, int64_t> ints;
    std::map<std::string, bool> bools;
    std::map<std::string, Data> datas;
    std::map<std::string, std::string> strings;
    std::map<std::string, Ref<Object>> objects;
    std::map<std::string, std::vector<Ref<Object>>> arrays;
    std::map<std::string, std::vector<std::pair<std::string, Ref<Object>>>> dicts;

    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        for (const auto& [k, v] : floats) c.encodeDouble(v, k);
        for (const auto& [k, v] : ints) c.encodeInt64(v, k);
        for (const auto& [k, v] : bools) c.encodeBool(v, k);
        for (const auto& [k, v] : datas) c.encodeData(v, k);
        for (const auto& [k, v] : strings) c.encodeString(v, k);
        for (const auto& [k, v] : objects) c.encodeObject(v.get(), k);
        for (const auto& [k, v] : arrays) {
            std::vector<const Object*> raw;
            for (const auto& o : v) raw.push_back(o.get());
            c.encodeArrayOfObjects(raw, k);
        }
        for (const auto& [k, v] : dicts) {
            std::vector<std::pair<std::string, const Object*>> raw;
            for (const auto& [name, o] : v) raw.emplace_back(name, o.get());
            c.encodeDictionary(raw, k);
        }
    }
    const char* archiveClassName() const override { return className.c_str(); }
};

inline Ref<Record> record(std::string cls) { return makeRef<Record>(std::move(cls)); }

// Where a condition's scene back reference points in these archives.
struct SceneStandIn : Coding {
    bool initWithCoder(KeyedUnarchiver&) override { return true; }
    const char* archiveClassName() const override { return "SceneStandIn"; }
};

inline ClassRegistry& meshRegistry() {
    static ClassRegistry registry = [] {
        ClassRegistry r;
        registerSceneArchiveClasses(r);
        r.registerClass<SceneStandIn>("SceneStandIn");
        return r;
    }();
    return registry;
}

template <class T>
Ref<T> decode(const Object* root) {
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(root);
    if (!archive) return {};
    return refCast<T>(KeyedUnarchiver::unarchiveObjectWithData(*archive, meshRegistry()));
}

// ---- Vertex and index blocks

inline tagGLboVCT vertex(int x, int y, tagGLColor colour = {255, 255, 255, 255}, int u = 0, int v = 0) {
    return {{static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 0}, colour,
            {static_cast<int16_t>(u), static_cast<int16_t>(v)}};
}

inline Data vertexData(const std::vector<tagGLboVCT>& vertices) {
    return Data(vertices.data(), vertices.size() * sizeof(tagGLboVCT));
}

inline Data indexData(const std::vector<uint16_t>& indices) {
    return Data(indices.data(), indices.size() * sizeof(uint16_t));
}

// The quad (x0, y0)-(x1, y1) with the whole texture on it.
inline std::vector<tagGLboVCT> quad(int x0, int y0, int x1, int y1, tagGLColor colour = {255, 255, 255, 255}) {
    return {vertex(x0, y0, colour, 0, 1024), vertex(x1, y0, colour, 1024, 1024), vertex(x0, y1, colour, 0, 0),
            vertex(x1, y1, colour, 1024, 0)};
}

// Quads 0 ... n-1 in the batch pattern 0 1 2, 2 1 3.
inline std::vector<uint16_t> quadIndices(unsigned quads) {
    std::vector<uint16_t> out;
    for (unsigned q = 0; q < quads; ++q)
        for (unsigned i : {0u, 1u, 2u, 2u, 1u, 3u}) out.push_back(static_cast<uint16_t>(4 * q + i));
    return out;
}

inline Ref<TEMeshSplit> split(Texture2D* texture, std::vector<tagGLboVCT> vertices, std::vector<uint16_t> indices,
                              std::optional<int> count = std::nullopt) {
    auto s = makeRef<TEMeshSplit>();
    int n = count.value_or(static_cast<int>(indices.size()));
    s->setData(vertexData(vertices), indexData(indices), n);
    s->setTexture(Ref<Texture2D>(texture));
    return s;
}

inline Ref<TEMeshSplit> quadSplit(Texture2D* texture, int x0 = 0, int y0 = 0, int x1 = 10, int y1 = 10) {
    return split(texture, quad(x0, y0, x1, y1), quadIndices(1));
}

inline Ref<TEMesh> frame(Ref<TEMeshSplit> first, Ref<TEMeshSplit> second = {}) {
    auto m = makeRef<TEMesh>();
    m->setMeshSplit1(std::move(first));
    m->setMeshSplit2(std::move(second));
    return m;
}

// A texture that reports a pixel format and GL names but owns no GL storage.
class FakeTexture : public Texture2D {
public:
    FakeTexture(int format, GLuint colourName, GLuint alphaName = 0) {
        pixelFormat_ = format;
        name_ = colourName;
        nameA_ = alphaName;
    }
    ~FakeTexture() override { hasBeenCopied(); }
};

inline Ref<Texture2D> fakeTexture(int format, GLuint colourName = 7, GLuint alphaName = 8) {
    return Ref<Texture2D>(new FakeTexture(format, colourName, alphaName));
}

// ---- Animations built in code

inline Ref<TEMeshAnimKey> key(unsigned frameIndex, float duration = 0.1f, unsigned opacity = 100,
                              CGPoint offset = {}, bool glide = false) {
    auto k = makeRef<TEMeshAnimKey>();
    k->setFrame(frameIndex);
    k->setDuration(duration, -1);
    k->setOpacity(opacity);
    k->setOffset(offset);
    k->setInterpolation(glide);
    return k;
}

inline Ref<TEMeshAnim> anim(std::vector<Ref<TEMeshAnimKey>> keys, bool pingPong = false) {
    auto a = makeRef<TEMeshAnim>();
    a->setKeys(std::move(keys));
    a->setReverse(pingPong);
    return a;
}

// A condition as a scene archive holds it (with its scene back reference).
inline Ref<TECondition> condition(std::string content) {
    auto r = record("TECondition");
    r->objects["ConditionScene"] = record("SceneStandIn");
    r->strings["ConditionContent"] = std::move(content);
    return decode<TECondition>(r.get());
}

// A game-variable store installed for the test's lifetime.
class Variables : public SceneVariables {
public:
    Variables() { SceneVariables::setCurrent(this); }
    ~Variables() override { SceneVariables::setCurrent(nullptr); }
    std::string variableValueString(const std::string& name) const override {
        auto it = values.find(name);
        return it != values.end() ? it->second : "0";
    }
    int variableValueInteger(const std::string& name) const override {
        return std::atoi(variableValueString(name).c_str());
    }
    bool variable(const std::string& name, bool equalsBoolean) const override {
        return (variableValueInteger(name) != 0) == equalsBoolean;
    }
    void setVariable(const std::string& name, const std::string& value) override { values[name] = value; }
    void setVariable(const std::string& name, int value) override { values[name] = std::to_string(value); }
    void removeVariable(const std::string& name) override { values.erase(name); }
    std::map<std::string, std::string> values;
};

// A mesh node of `frames` one-quad frames, each a split on `texture`.
inline Ref<TERenderMesh> meshNode(Texture2D* texture, size_t frames) {
    auto m = makeRef<TERenderMesh>();
    std::vector<Ref<TEMesh>> list;
    for (size_t i = 0; i < frames; ++i) list.push_back(frame(quadSplit(texture)));
    m->setArrayOfMesh(std::move(list));
    return m;
}

// ---- Engine on a stepped clock

// A callback target that counts its calls and the frame of the last one.
class Counter : public Object {
public:
    void hit() {
        ++calls;
        frame = GameEngine::frameNumber();
    }
    void other() { ++otherCalls; }
    int calls = 0, otherCalls = 0;
    unsigned frame = 0;
};

class EngineClock {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit EngineClock(const char* machine = "iPhone3,1") {
        Clock::setSource(&clock);
        savedMachine_ = platformSettings().machineName;
        platformSettings().machineName = machine;
        Utility::OS_resetForTesting();
        engine = std::make_unique<GameEngine>();
        engine->setRenderer(renderer.get());
        // The string texture's upload at set-up would make the first frames long.
        Texture2D::resetTextureUploaded();
        gl.clear();
    }
    ~EngineClock() {
        engine.reset();
        Clock::setSource(nullptr);
        platformSettings().machineName = savedMachine_;
        Utility::OS_resetForTesting();
    }

    // One frame: the engine's step (delayed calls run here), then the tree's.
    void frame(TERenderNode* tree = nullptr, double wall = kFrame) {
        clock.advance(wall);
        engine->update();
        if (tree) tree->update();
    }
    void frames(int n, TERenderNode* tree = nullptr, double wall = kFrame) {
        for (int i = 0; i < n; ++i) frame(tree, wall);
    }

    GLRecorder gl;
    ManualClock clock{1000.0};
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer = makeRef<Renderer>();

private:
    std::string savedMachine_;
};

}  // namespace mesh_test
