#pragma once
// Small coding classes for keyed-archive tests: a node tree with a shared
// texture and parent back references, counted so that a test can tell that
// every object it decoded is gone again.

#include <string>
#include <vector>

#include "platform/KeyedArchive.h"

namespace archive_test {

struct Live {
    static inline int count = 0;
};

class TestTexture : public Coding {
public:
    TestTexture() { ++Live::count; }
    ~TestTexture() override { --Live::count; }

    std::string name;
    Data pixels;
    int32_t wide = 0;

    bool initWithCoder(KeyedUnarchiver& c) override {
        name = c.decodeString("TextureName");
        pixels = c.decodeData("TextureData");
        wide = c.decodeInt("TextureWide");
        return true;
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(name, "TextureName");
        c.encodeData(pixels, "TextureData");
        c.encodeInt(wide, "TextureWide");
    }
    const char* archiveClassName() const override { return "TestTexture"; }
};

class TestNode : public Coding {
public:
    TestNode() { ++Live::count; }
    ~TestNode() override { --Live::count; }

    std::string name;
    float alpha = 0.5f;  // defaults that a missing key overwrites
    int32_t flags = 7;
    bool visible = true;
    double time = 1.0;
    Ref<TestTexture> texture;
    Ref<TestNode> parent;
    std::vector<Ref<TestNode>> children;
    Ref<Object> extra;
    // Set while this node's own fields are read.
    bool decoding = false;
    // Whether the parent was still being decoded when this node met it.
    bool parentWasUnfinished = false;

    bool initWithCoder(KeyedUnarchiver& c) override {
        decoding = true;
        name = c.decodeString("NodeName");
        alpha = c.decodeFloat("NodeAlpha");
        flags = c.decodeInt("NodeFlags");
        visible = c.decodeBool("NodeVisible");
        time = c.decodeDouble("NodeTime");
        texture = c.decodeObjectOfClass<TestTexture>("NodeTexture");
        parent = c.decodeObjectOfClass<TestNode>("NodeParent");
        parentWasUnfinished = parent && parent->decoding;
        children = c.decodeArray<TestNode>("NodeChildren");
        extra = c.decodeObject("NodeExtra");
        decoding = false;
        return true;
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(name, "NodeName");
        c.encodeFloat(alpha, "NodeAlpha");
        c.encodeInt(flags, "NodeFlags");
        c.encodeBool(visible, "NodeVisible");
        c.encodeDouble(time, "NodeTime");
        c.encodeObject(texture.get(), "NodeTexture");
        c.encodeObject(parent.get(), "NodeParent");
        c.encodeArray(children, "NodeChildren");
        c.encodeObject(extra.get(), "NodeExtra");
    }
    const char* archiveClassName() const override { return "TestNode"; }

    // Breaks the back references, the whole tree down.
    void unload() override {
        parent.reset();
        texture.reset();
        extra.reset();
        auto kids = std::move(children);
        children.clear();
        for (auto& k : kids) k->unload();
    }
};

class TestMesh : public TestNode {
public:
    const char* archiveClassName() const override { return "TestMesh"; }
    std::vector<std::string> archiveClassHierarchy() const override {
        return {"TestMesh", "TestNode", "NSObject"};
    }
};

// Refuses to decode.
class TestRefuser : public Coding {
public:
    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    const char* archiveClassName() const override { return "TestRefuser"; }
};

// Reads its fields like a node, then refuses.
class TestRefusingNode : public TestNode {
public:
    bool initWithCoder(KeyedUnarchiver& c) override {
        TestNode::initWithCoder(c);
        return false;
    }
    const char* archiveClassName() const override { return "TestRefusingNode"; }
};

inline const ClassRegistry& registry() {
    static const ClassRegistry r = [] {
        ClassRegistry r;
        r.registerClass<TestNode>("TestNode");
        r.registerClass<TestMesh>("TestMesh");
        r.registerClass<TestTexture>("TestTexture");
        r.registerClass<TestRefuser>("TestRefuser");
        r.registerClass<TestRefusingNode>("TestRefusingNode");
        return r;
    }();
    return r;
}

inline Ref<TestNode> makeNode(std::string name) {
    auto n = makeRef<TestNode>();
    n->name = std::move(name);
    return n;
}

}  // namespace archive_test
