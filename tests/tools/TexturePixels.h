#pragma once
// The pixels of a compiled texture record, decoded by hand from the archive.

#include <array>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ContentFixtures.h"

using Rgb = std::array<int, 3>;

// A compiled texture's pixels, decoded from its record (rows from the top).
struct TexturePixels {
    int64_t format = 0;
    unsigned wide = 0, high = 0;
    Data color, alpha;

    // The colour at (x, y); 565 channels are widened by bit replication.
    Rgb at(unsigned x, unsigned y) const {
        size_t i = size_t(y) * wide + x;
        if (format == 1) return {color.bytes()[i * 4], color.bytes()[i * 4 + 1], color.bytes()[i * 4 + 2]};
        if (format == 5) return {255, 255, 255};
        unsigned c = color.bytes()[i * 2] | (color.bytes()[i * 2 + 1] << 8);
        unsigned r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        return {int((r << 3) | (r >> 2)), int((g << 2) | (g >> 4)), int((b << 3) | (b >> 2))};
    }
    int alphaAt(unsigned x, unsigned y) const {
        if (format == 1) return color.bytes()[(size_t(y) * wide + x) * 4 + 3];
        return alpha.isNull() ? 255 : alpha.bytes()[size_t(y) * wide + x];
    }
};

inline Data storedBuffer(const ArchiveGraph& g, const PlistValue& texture, const char* key, const char* sizeKey) {
    const PlistValue& v = g.field(texture, key);
    if (!v.isData()) return {};
    Data stored = v.dataValue();
    auto size = static_cast<uint32_t>(g.field(texture, sizeKey).integerValue());
    return stored.length() == size ? stored : Utility::gzipInflate(stored, size);
}

inline TexturePixels pixels(const ArchiveGraph& g, const PlistValue& texture) {
    TexturePixels p;
    p.format = g.field(texture, "TextureFormat").integerValue();
    p.wide = static_cast<unsigned>(g.field(texture, "TextureSizeWidth").integerValue());
    p.high = static_cast<unsigned>(g.field(texture, "TextureSizeHeight").integerValue());
    p.color = storedBuffer(g, texture, "TextureBufferColorData", "TextureBufferColorDataSize");
    p.alpha = storedBuffer(g, texture, "TextureBufferAlphaData", "TextureBufferAlphaDataSize");
    return p;
}

// The split-1 texture of the first frame of the root's direct child `name`
// (the scene's root node for a scene archive).
inline const PlistValue* layerTexture(const ArchiveGraph& g, const std::string& name) {
    const PlistValue* root = &g.root();
    if (g.className(*root) == "TEScene") root = &g.field(*root, "SceneRootNode");
    for (const PlistValue* child : g.elements(*root, "RenderNodeChilds")) {
        if (g.field(*child, "RenderNodeName").stringValue() != name) continue;
        auto frames = g.elements(*child, "RenderMeshArrayOfMesh");
        if (frames.empty()) return nullptr;
        return &g.field(g.field(*frames[0], "MeshMeshSplit1"), "MeshSplitTexture");
    }
    return nullptr;
}

// Within one step of 565 quantisation.
inline ::testing::AssertionResult near(const Rgb& got, const Rgb& want) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[size_t(k)] - want[size_t(k)]) > 8)
            return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not ("
                                                 << want[0] << ", " << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}
