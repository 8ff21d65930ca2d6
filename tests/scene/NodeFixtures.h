#pragma once
// Node and anchor records written the way the content compiler writes them,
// with any key left out, and a decoder over the node classes.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TERenderNode.h"

namespace node_test {

// Keys written only when set; a key left unset is missing from the archive.
struct AnchorRecord : Coding {
    const Object* reference = nullptr;
    std::optional<int64_t> depth;
    std::map<std::string, float> floats;  // "AnchorSizeW" -> 480 ...

    // Every float key of a plain anchor: size, pivot, scale 1, position, no turn.
    static Ref<AnchorRecord> full(float w, float h, float x = 0, float y = 0) {
        auto r = makeRef<AnchorRecord>();
        r->depth = 1;
        r->floats = {{"AnchorDepthRatio", 1},  {"AnchorSizeW", w},     {"AnchorSizeH", h},
                     {"AnchorAnchorX", 0},     {"AnchorAnchorY", 0},   {"AnchorScaleX", 1},
                     {"AnchorScaleY", 1},      {"AnchorPositionX", x}, {"AnchorPositionY", y},
                     {"AnchorRotation", 0},    {"AnchorAutoRotation", 0}};
        return r;
    }

    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        if (reference) c.encodeObject(reference, "AnchorReferenceAnchor");
        if (depth) c.encodeInt64(*depth, "AnchorDepth");
        for (const auto& [key, value] : floats) c.encodeFloat(value, key);
    }
    const char* archiveClassName() const override { return "TEAnchor"; }
};

struct NodeRecord : Coding {
    std::optional<std::string> name;
    const Object* anchor = nullptr;
    std::optional<std::vector<const Object*>> childs;
    const char* className = "TERenderNode";

    static Ref<NodeRecord> named(std::string n, std::vector<const Object*> childs = {}) {
        auto r = makeRef<NodeRecord>();
        r->name = std::move(n);
        r->childs = std::move(childs);
        return r;
    }

    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        if (name) c.encodeString(*name, "RenderNodeName");
        if (anchor) c.encodeObject(anchor, "RenderNodeAnchor");
        if (childs) c.encodeArrayOfObjects(*childs, "RenderNodeChilds");
    }
    const char* archiveClassName() const override { return className; }
};

inline ClassRegistry& nodeRegistry() {
    static ClassRegistry registry = [] {
        ClassRegistry r;
        registerNodeArchiveClasses(r);
        return r;
    }();
    return registry;
}

inline Data archiveOf(const Object* root) {
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(root);
    return archive ? *archive : Data{};
}

template <class T = TERenderNode>
Ref<T> decode(const Object* root, const ClassRegistry& registry = nodeRegistry()) {
    return refCast<T>(KeyedUnarchiver::unarchiveObjectWithData(archiveOf(root), registry));
}

}  // namespace node_test
