#pragma once
// Collects the current frames of many mesh nodes cut from one texture atlas
// into one vertex block, transforming their vertices on the CPU with the
// nodes' concatenated anchor transforms, and draws them with one
// glDrawElements. At most 100 quads (4 vertices and 6 indices each, laid out
// as 0 1 2, 2 1 3) of a single texture; filled anew every frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/GL.h"
#include "platform/Object.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshSplit.h"

class TERenderMesh;
class TERenderNode;

class TEMeshBatch : public Object {
public:
    static constexpr unsigned kMaxQuadCount = 100;
    static constexpr unsigned kMaxVertexCount = 4 * kMaxQuadCount;
    static constexpr unsigned kMaxIndexCount = 6 * kMaxQuadCount;
    static constexpr size_t kBlockAlignment = 32;

    TEMeshBatch();
    ~TEMeshBatch() override;

    static unsigned maxQuadCount() { return kMaxQuadCount; }

    // Empties the queue; the blocks stay.
    void reset();
    bool isEmpty() const { return indicesDataSize_ == 0; }
    bool isFull() const { return primitiveCount_ == kMaxIndexCount; }
    GLenum textureFilterMode() const { return textureFilterMode_; }
    // GL_NEAREST or GL_LINEAR; anything else is ignored.
    void setTextureFilterMode(GLenum mode);

    // The node's whole subtree, each node placed by its anchor within `transform`.
    void addNode(const TERenderNode* node);
    void addNode(const TERenderNode* node, const CGAffineTransform& transform);
    // The same walk, adding only the mesh nodes named `name`.
    void addNode(const TERenderNode* node, std::string_view name);
    void addNode(const TERenderNode* node, std::string_view name, const CGAffineTransform& transform);
    // The current frame's two splits at the node's alpha x the frame's alpha.
    void addMesh(const TERenderMesh* mesh, const CGAffineTransform& transform);
    // One split; a split of another texture than the batch's, one that would
    // not fit, or one with more vertices than its quads need is dropped.
    void addMeshSplit(const TEMeshSplit* split, int alpha, const CGAffineTransform* transform);

    void render() const;

    // ---- Accessors
    Texture2D* texture() const { return texture_.get(); }
    bool colorBuffer() const { return colorBuffer_; }
    unsigned bufferDataSize() const { return bufferDataSize_; }
    unsigned indicesDataSize() const { return indicesDataSize_; }
    unsigned primitiveCount() const { return primitiveCount_; }
    const tagGLboVCT* bufferData() const { return bufferData_; }
    const uint16_t* indicesData() const { return indicesData_; }

private:
    void walk(const TERenderNode* node, const std::string_view* name, CGAffineTransform transform);

    // Held only for the frame it was taken in, so that a split unloaded
    // between filling and drawing cannot leave it dangling.
    Ref<Texture2D> texture_;
    GLenum textureFilterMode_ = GL_LINEAR;
    bool colorBuffer_ = false;
    unsigned bufferDataSize_ = 0;
    tagGLboVCT* bufferData_ = nullptr;
    unsigned indicesDataSize_ = 0;
    uint16_t* indicesData_ = nullptr;
    unsigned primitiveCount_ = 0;
    // The raw allocations behind the aligned blocks.
    std::unique_ptr<uint8_t[]> bufferAllocation_;
    std::unique_ptr<uint8_t[]> indicesAllocation_;
};
