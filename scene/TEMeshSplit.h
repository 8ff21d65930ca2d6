#pragma once
// One textured triangle list of a mesh frame: a ready-made vertex block
// (16-byte vertices: x, y, z, pad as 16-bit integers, colour bytes, 16-bit
// texture coordinates with 1024 = 1.0), its 16-bit indices and its texture,
// drawn with one glDrawElements. How it blends depends on the texture's pixel
// format, the opaque flag and the alpha.

#include <cstddef>
#include <cstdint>

#include "platform/Data.h"
#include "platform/GL.h"
#include "platform/KeyedArchive.h"
#include "render/Texture2D.h"
#include "render/TileViewEngine.h"

// The vertex layout of mesh and quad buffers is the view batcher's.
static_assert(sizeof(tagGLboVCT) == 16 && offsetof(tagGLboVCT, color) == 8 && offsetof(tagGLboVCT, texCoord) == 12);

class TEMeshSplit : public Coding {
public:
    static constexpr size_t kVertexSize = sizeof(tagGLboVCT);

    TEMeshSplit() = default;
    ~TEMeshSplit() override;

    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEMeshSplit"; }
    // Releases the texture and the data; a second call does nothing.
    void unload() override;

    // Draws with alpha 0 ... 255; the filter counts only on the slowest devices.
    void renderAlpha(int alpha, GLenum textureFilterMode) const;

    // Replaces the vertices by a copy whose z is `depth` truncated to 16 bits.
    void setDepth(float depth);
    void setTexture(Ref<Texture2D> texture) { texture_ = std::move(texture); }
    // Releases vertices, indices and texture; the split then draws nothing.
    void unloadResources();

    bool opaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    Texture2D* texture() const { return texture_.get(); }
    const Data& bufferData() const { return bufferData_; }
    const Data& indicesData() const { return indicesData_; }
    int primitiveCount() const { return primitiveCount_; }
    // For content built in code (puzzles, tests); checked like archived data.
    void setData(Data bufferData, Data indicesData, int primitiveCount);

    // Whole vertices in the vertex block.
    size_t vertexCount() const { return bufferData_.length() / kVertexSize; }
    // The count is drawn only when the index data holds that many indices and
    // each of them names a vertex of the block; anything else draws nothing.
    bool drawable() const { return drawable_; }

private:
    void validate();

    bool opaque_ = false;
    Ref<Texture2D> texture_;
    Data bufferData_;
    Data indicesData_;
    int primitiveCount_ = 0;
    bool drawable_ = false;
};
