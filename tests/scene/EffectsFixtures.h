#pragma once
// Scenes with effect layers built in memory: a camera, rain and dust layers
// of chosen splits, and flashlight archives written into a bundle folder with
// any of their five pictures left out.

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "MeshFixtures.h"
#include "engine/Utility.h"
#include "platform/Settings.h"
#include "scene/SceneEffects.h"
#include "scene/TEScene.h"

namespace effects_test {

using mesh_test::Record;
using mesh_test::record;

struct Rgba8 {
    uint8_t r, g, b, a;
};

// A picture of w x h pixels, rows from the top, as RGBA or (format 5) alpha.
struct Picture {
    unsigned w = 0, h = 0;
    int format = Texture2D::kFormatRGBA8888;
    std::vector<uint8_t> bytes;

    static Picture rgba(unsigned w, unsigned h, const std::function<Rgba8(unsigned x, unsigned y)>& paint);
    static Picture alpha(unsigned w, unsigned h, const std::function<uint8_t(unsigned x, unsigned y)>& paint);
};

inline Picture Picture::rgba(unsigned w, unsigned h, const std::function<Rgba8(unsigned, unsigned)>& paint) {
    Picture p{w, h, Texture2D::kFormatRGBA8888, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            Rgba8 c = paint(x, y);
            uint8_t* o = &p.bytes[(size_t{y} * w + x) * 4];
            o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
        }
    return p;
}

inline Picture Picture::alpha(unsigned w, unsigned h, const std::function<uint8_t(unsigned, unsigned)>& paint) {
    Picture p{w, h, Texture2D::kFormatA8, std::vector<uint8_t>(size_t{w} * h)};
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) p.bytes[size_t{y} * w + x] = paint(x, y);
    return p;
}

inline Picture solid(unsigned w, unsigned h, Rgba8 c) {
    return Picture::rgba(w, h, [c](unsigned, unsigned) { return c; });
}

// The texture record of a picture, its bytes deflated.
inline Ref<Record> textureRecord(const Picture& p) {
    auto r = record("Texture2D");
    r->ints["TextureFormat"] = p.format;
    const char* data = p.format == Texture2D::kFormatA8 ? "TextureBufferAlphaData" : "TextureBufferColorData";
    r->datas[data] = Utility::gzipDeflate(Data(p.bytes.data(), p.bytes.size()));
    r->ints[std::string(data) + "Size"] = static_cast<int64_t>(p.bytes.size());
    r->ints["TextureSizeWidth"] = p.w;
    r->ints["TextureSizeHeight"] = p.h;
    return r;
}

inline Ref<Record> splitRecord(const Ref<Record>& texture, const std::vector<tagGLboVCT>& vertices,
                               const std::vector<uint16_t>& indices) {
    auto r = record("TEMeshSplit");
    if (texture) r->objects["MeshSplitTexture"] = texture;
    r->datas["MeshSplitBufferData"] = mesh_test::vertexData(vertices);
    r->datas["MeshSplitIndicesData"] = mesh_test::indexData(indices);
    r->ints["MeshSplitPrimitiveCount"] = static_cast<int64_t>(indices.size());
    return r;
}

// A quad over the rectangle with the whole texture on it.
inline Ref<Record> quadSplitRecord(const Ref<Record>& texture, int x0 = 0, int y0 = 0, int x1 = 480, int y1 = 320) {
    return splitRecord(texture, mesh_test::quad(x0, y0, x1, y1), mesh_test::quadIndices(1));
}

inline Ref<Record> frameRecord(const Ref<Record>& split1, const Ref<Record>& split2 = {}) {
    auto r = record("TEMesh");
    if (split1) r->objects["MeshMeshSplit1"] = split1;
    if (split2) r->objects["MeshMeshSplit2"] = split2;
    return r;
}

inline Ref<Record> anchorRecord(float w, float h, float x = 0, float y = 0) {
    auto r = record("TEAnchor");
    r->ints["AnchorDepth"] = 1;
    r->floats = {{"AnchorDepthRatio", 1}, {"AnchorSizeW", w},     {"AnchorSizeH", h},
                 {"AnchorAnchorX", 0},    {"AnchorAnchorY", 0},   {"AnchorScaleX", 1},
                 {"AnchorScaleY", 1},     {"AnchorPositionX", x}, {"AnchorPositionY", y},
                 {"AnchorRotation", 0},   {"AnchorAutoRotation", 0}};
    return r;
}

inline Ref<Record> meshNodeRecord(std::string name, std::vector<Ref<Object>> frames, Ref<Record> anchor = {}) {
    auto r = record("TERenderMesh");
    r->strings["RenderNodeName"] = std::move(name);
    if (anchor) r->objects["RenderNodeAnchor"] = anchor;
    r->arrays["RenderMeshArrayOfMesh"] = std::move(frames);
    return r;
}

inline Ref<Record> nodeRecord(std::string name, std::vector<Ref<Object>> childs, Ref<Record> anchor = {}) {
    auto r = record("TERenderNode");
    r->strings["RenderNodeName"] = std::move(name);
    if (anchor) r->objects["RenderNodeAnchor"] = anchor;
    r->arrays["RenderNodeChilds"] = std::move(childs);
    return r;
}

// A scene of size w x h whose root holds `layers`.
inline Ref<TEScene> sceneWith(float w, float h, std::vector<Ref<Object>> layers) {
    auto scene = record("TEScene");
    scene->objects["SceneRootNode"] = nodeRecord("Root", std::move(layers), anchorRecord(w, h));
    Ref<TEScene> decoded = mesh_test::decode<TEScene>(scene.get());
    if (decoded && decoded->rootNode()) decoded->rootNode()->start();
    return decoded;
}

inline Data gameData(const Object& root) {
    return Utility::writeGameData(Utility::kGameDataIdentifier, *KeyedArchiver::archivedDataWithRootObject(&root));
}

// ---- Flashlight archives

inline const char* const kTorchParts[] = {"Part1Dark", "Part1Light", "Part2Dark", "Part2Light", "Mask"};

struct TorchPictures {
    Picture part1Dark, part1Light, part2Dark, part2Light, mask;
    const Picture& operator[](size_t i) const {
        const Picture* all[] = {&part1Dark, &part1Light, &part2Dark, &part2Light, &mask};
        return *all[i];
    }
};

// Plain pictures of the given pixel sizes (the coordinates depend on sizes only).
inline TorchPictures smallPictures(unsigned part1Width = 1024, unsigned part2Width = 512, unsigned maskSide = 256) {
    auto plain = [](unsigned w, unsigned h) { return Picture::alpha(w, h, [](unsigned, unsigned) { return 255; }); };
    return {plain(part1Width, 1024), plain(part1Width, 1024), plain(part2Width, 1024), plain(part2Width, 1024),
            plain(maskSide, maskSide)};
}

struct TorchArchiveOptions {
    std::set<std::string> missingChild;    // left out of the archive
    std::set<std::string> missingTexture;  // present, but split 1 has no texture
};

// The archive "<scene>FlashLight" of the five pictures.
inline Data torchArchive(const TorchPictures& pictures, const TorchArchiveOptions& options = {}) {
    std::vector<Ref<Object>> childs;
    for (size_t i = 0; i < 5; ++i) {
        const std::string name = kTorchParts[i];
        if (options.missingChild.count(name)) continue;
        Ref<Record> texture = options.missingTexture.count(name) ? Ref<Record>() : textureRecord(pictures[i]);
        childs.push_back(meshNodeRecord(name, {frameRecord(quadSplitRecord(texture, 0, 0, 16, 16))}));
    }
    return gameData(*nodeRecord("FlashLight", std::move(childs)));
}

// A bundle folder for the test's lifetime.
class Bundle {
public:
    Bundle() {
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = dir_.path();
    }
    ~Bundle() { platformSettings().bundlePath = saved_; }
    void write(const std::string& name, const Data& bytes) const { dir_.write(name, bytes.view()); }

private:
    TempDir dir_;
    std::string saved_;
};

// A 480 x 320 landscape point as the portrait GL view reports it (landscape right).
inline CGPoint viewPoint(CGPoint screen) { return {screen.y, screen.x}; }

}  // namespace effects_test
