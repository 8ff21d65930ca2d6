#pragma once
// Portrait archives written into a bundle folder of the test's own: a root
// with a body mesh and eye and mouth layers, each a one-colour square of a
// 565 texture, and body animations by name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../scene/MeshFixtures.h"
#include "../support/TempDir.h"
#include "platform/Settings.h"

namespace portrait_test {

using mesh_test::record;
using mesh_test::Record;

// Places of the layers on the interface (x0, y0, x1, y1) and their colours.
struct Layer {
    const char* name;
    int x0, y0, x1, y1;
    uint16_t colour;  // RGB 565
};
constexpr Layer kBody{"Body", 0, 0, 200, 300, 0x8410};     // grey
constexpr Layer kEye1{"Eye1", 60, 200, 100, 230, 0x001F};  // blue
constexpr Layer kEye2{"Eye2", 110, 200, 150, 230, 0x07E0}; // green
constexpr Layer kMouth1{"Mouth1", 80, 100, 120, 120, 0xF800};  // red
constexpr Layer kMouth2{"Mouth2", 80, 40, 120, 60, 0xFFE0};    // yellow

inline Ref<Record> solidTexture(uint16_t colour) {
    auto t = record("Texture2D");
    t->ints = {{"TextureFormat", 3}, {"TextureBufferColorDataSize", 32}, {"TextureSizeWidth", 4},
               {"TextureSizeHeight", 4}};
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = static_cast<uint8_t>(colour & 0xFF);
        bytes[i + 1] = static_cast<uint8_t>(colour >> 8);
    }
    t->datas["TextureBufferColorData"] = Data(std::move(bytes));
    return t;
}

inline Ref<Record> frameOf(const Layer& l) {
    auto s = record("TEMeshSplit");
    s->bools["MeshSplitOpaque"] = true;
    s->objects["MeshSplitTexture"] = solidTexture(l.colour);
    s->datas["MeshSplitBufferData"] = mesh_test::vertexData(mesh_test::quad(l.x0, l.y0, l.x1, l.y1));
    s->datas["MeshSplitIndicesData"] = mesh_test::indexData(mesh_test::quadIndices(1));
    s->ints["MeshSplitPrimitiveCount"] = 6;
    auto m = record("TEMesh");
    m->objects["MeshMeshSplit1"] = s;
    return m;
}

// An animation showing `frames` in turn, each for `seconds`, looping.
inline Ref<Record> animOf(const std::vector<int>& frames, double seconds = 0.1) {
    auto a = record("TEMeshAnim");
    for (int f : frames) {
        auto k = record("TEMeshAnimKey");
        k->floats = {{"MeshAnimKeyDurationMin", seconds}, {"MeshAnimKeyDurationMax", -1}};
        k->ints = {{"MeshAnimKeyFrame", f}, {"MeshAnimKeyOpacity", 100}};
        a->arrays["RenderMeshAnimKeys"].push_back(k);
    }
    return a;
}

// A mesh node of `frameCount` frames of one layer and the animations given.
inline Ref<Record> layerNode(const Layer& l, int frameCount = 1,
                             const std::map<std::string, Ref<Record>>& anims = {}) {
    auto n = record("TERenderMesh");
    n->strings["RenderNodeName"] = l.name;
    for (int i = 0; i < frameCount; ++i) n->arrays["RenderMeshArrayOfMesh"].push_back(frameOf(l));
    for (const auto& [name, a] : anims) n->dicts["RenderMeshDictionaryOfMeshAnim"].push_back({name, a});
    return n;
}

inline Ref<Record> rootOf(std::vector<Ref<Record>> childs) {
    auto anchor = record("TEAnchor");
    anchor->floats = {{"AnchorSizeW", 200}, {"AnchorSizeH", 300}, {"AnchorScaleX", 1}, {"AnchorScaleY", 1},
                      {"AnchorDepthRatio", 1}};
    anchor->ints["AnchorDepth"] = 1;
    auto root = record("TERenderNode");
    root->strings["RenderNodeName"] = "Portrait";
    root->objects["RenderNodeAnchor"] = anchor;
    for (Ref<Record>& c : childs) root->arrays["RenderNodeChilds"].push_back(std::move(c));
    return root;
}

// The usual portrait: a body of three frames with the given animations, two
// eye and two mouth layers (or none).
inline Ref<Record> portrait(const std::map<std::string, Ref<Record>>& bodyAnims, bool withFace = true) {
    std::vector<Ref<Record>> childs{layerNode(kBody, 3, bodyAnims)};
    if (withFace)
        for (const Layer* l : {&kEye1, &kEye2, &kMouth1, &kMouth2}) childs.push_back(layerNode(*l));
    return rootOf(std::move(childs));
}

inline std::string containerOf(const Object* root) {
    std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(root);
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, archive ? *archive : Data{}).view());
}

// The bundle folder of one test, holding "Character<name>.dat" files.
class PortraitBundle {
public:
    PortraitBundle() {
        registerSceneArchiveClasses();
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = dir_.path();
    }
    ~PortraitBundle() { platformSettings().bundlePath = saved_; }

    void add(const std::string& name, const Ref<Record>& root) const {
        dir_.write("Character" + name + ".dat", containerOf(root.get()));
    }
    void addBytes(const std::string& name, std::string_view bytes) const {
        dir_.write("Character" + name + ".dat", bytes);
    }

private:
    TempDir dir_;
    std::string saved_;
};

}  // namespace portrait_test
