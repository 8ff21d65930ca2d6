/*
 * Gathers quads from mesh nodes into one vertex block and draws them in a single call. Each round
 * runs reset, then the add methods, then render. addNode walks a subtree and accumulates anchor
 * transforms, addMesh settles the frame's alpha, and addMeshSplit copies the vertices and bakes in
 * position and colour. The index block is written once in the constructor and shared by each
 * round, so a split's own indices count only by their length. The first textured split sets the
 * texture that later ones must match.
 */
#include "scene/TEMeshBatch.h"

#include <algorithm>
#include <cstring>

#include "render/Renderer.h"
#include "scene/MeshDraw.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"

namespace {

constexpr size_t kQuadVertexBytes = 4 * sizeof(tagGLboVCT);

// Allocates one alignment step too much and rounds the address up, so 4100 becomes 4128 for an
// alignment of 32. The mask needs a power of two. `raw` owns the memory and must outlive the
// returned pointer.
template <class T>
T* alignedIn(std::unique_ptr<uint8_t[]>& raw, size_t bytes) {
    raw = std::make_unique<uint8_t[]>(bytes + TEMeshBatch::kBlockAlignment);
    auto at = reinterpret_cast<uintptr_t>(raw.get());
    at = (at + TEMeshBatch::kBlockAlignment - 1) & ~uintptr_t{TEMeshBatch::kBlockAlignment - 1};
    return reinterpret_cast<T*>(at);
}

}  // namespace

TEMeshBatch::TEMeshBatch() {
    bufferData_ = alignedIn<tagGLboVCT>(bufferAllocation_, kMaxVertexCount * sizeof(tagGLboVCT));
    indicesData_ = alignedIn<uint16_t>(indicesAllocation_, kMaxIndexCount * sizeof(uint16_t));
    // Quad 1 gets 4 5 6, 6 5 7. The last quad ends at vertex 399, well within 16 bits.
    for (unsigned q = 0; q < kMaxQuadCount; ++q) {
        const auto v = static_cast<uint16_t>(4 * q);
        uint16_t* i = indicesData_ + 6 * q;
        i[0] = v;
        i[1] = static_cast<uint16_t>(v + 1);
        i[2] = static_cast<uint16_t>(v + 2);
        i[3] = static_cast<uint16_t>(v + 2);
        i[4] = static_cast<uint16_t>(v + 1);
        i[5] = static_cast<uint16_t>(v + 3);
    }
}

TEMeshBatch::~TEMeshBatch() = default;

// The filter mode and the index pattern survive; old vertex bytes stay too, but the zero sizes
// keep them from being drawn.
void TEMeshBatch::reset() {
    texture_.reset();
    colorBuffer_ = false;
    bufferDataSize_ = 0;
    indicesDataSize_ = 0;
    primitiveCount_ = 0;
}

void TEMeshBatch::setTextureFilterMode(GLenum mode) {
    if (mode == GL_NEAREST || mode == GL_LINEAR) textureFilterMode_ = mode;
}

// ---------------------------------------------------------------- filling

void TEMeshBatch::addNode(const TERenderNode* node) { walk(node, nullptr, CGAffineTransform::identity()); }

void TEMeshBatch::addNode(const TERenderNode* node, const CGAffineTransform& transform) {
    walk(node, nullptr, transform);
}

void TEMeshBatch::addNode(const TERenderNode* node, std::string_view name) {
    walk(node, &name, CGAffineTransform::identity());
}

void TEMeshBatch::addNode(const TERenderNode* node, std::string_view name, const CGAffineTransform& transform) {
    walk(node, &name, transform);
}

void TEMeshBatch::walk(const TERenderNode* node, const std::string_view* name, CGAffineTransform transform) {
    if (!node) return;
    // The node's own transform applies first, then its parent's. `transform` is a copy, so the
    // change reaches the children but not the siblings.
    if (const TEAnchor* anchor = node->anchor()) transform = CGAffineTransformConcat(anchor->affineTransform(), transform);
    if (node->isMesh() && (!name || node->name() == *name))
        addMesh(static_cast<const TERenderMesh*>(node), transform);
    // Children are visited even when this node's name does not match, so a named node is found at
    // any depth.
    for (const Ref<TERenderNode>& child : node->childs()) walk(child.get(), name, transform);
}

void TEMeshBatch::addMesh(const TERenderMesh* mesh, const CGAffineTransform& transform) {
    const TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
    if (!frame) return;
    const int a = frame->drawAlpha(mesh->alphaFloat());
    if (a == 0) return;
    // One translucent frame switches the whole batch to the colour array until the next reset.
    if (a < 255) colorBuffer_ = true;
    // A null transform lets addMeshSplit keep the copied positions as they are, without rounding
    // them again.
    const CGAffineTransform* t = transform == CGAffineTransform::identity() ? nullptr : &transform;
    addMeshSplit(frame->meshSplit1(), a, t);
    addMeshSplit(frame->meshSplit2(), a, t);
}

void TEMeshBatch::addMeshSplit(const TEMeshSplit* split, int alpha, const CGAffineTransform* transform) {
    if (!split) return;
    if (!texture_)
        texture_ = Ref<Texture2D>(split->texture());
    else if (texture_.get() != split->texture())
        return;

    const size_t nv = split->bufferData().length(), ni = split->indicesData().length();
    const size_t indices = ni / 2;
    // primitiveCount_ counts indices, not triangles: at 594 a split of 6 still fits, one of 12 is
    // dropped whole.
    if (ni < 2 || primitiveCount_ + indices > kMaxIndexCount) return;
    // The shared quad pattern draws exactly 4 vertices per 6 indices. Fewer
    // would draw vertices left from an earlier frame; more, or a part vertex,
    // would shift every later split off the pattern (and could run past the block).
    if (indices % 6 != 0 || nv != indices / 6 * kQuadVertexBytes) return;
    if (bufferDataSize_ + nv > kMaxVertexCount * sizeof(tagGLboVCT)) return;

    const auto a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    // RGB565A8 is drawn premultiplied, so its colour channels must fade with the alpha; for other
    // formats they stay at 255 and only the alpha byte changes.
    const uint8_t v = colorBuffer_ && texture_ && texture_->pixelFormat() == Texture2D::kFormatRGB565A8 ? a : 255;
    auto* out = reinterpret_cast<uint8_t*>(bufferData_) + bufferDataSize_;
    if (nv) std::memcpy(out, split->bufferData().bytes(), nv);
    const tagGLColor colour{v, v, v, a};
    tagGLboVCT* first = reinterpret_cast<tagGLboVCT*>(out);
    const size_t whole = nv / sizeof(tagGLboVCT);
    if (!transform) {
        // At full alpha the colour bytes that came with the split are kept.
        if (a < 255)
            for (size_t i = 0; i < whole; ++i) first[i].color = colour;
    } else {
        const CGAffineTransform& t = *transform;
        for (size_t i = 0; i < whole; ++i) {
            tagGLboVCT& vertex = first[i];
            // Both old coordinates are read first, because the new y also depends on the old x.
            const float x = vertex.vertex.x, y = vertex.vertex.y;
            vertex.vertex.x = shortCoordinate(t.a * x + t.c * y + t.tx);
            vertex.vertex.y = shortCoordinate(t.b * x + t.d * y + t.ty);
            vertex.color = colour;
        }
    }
    bufferDataSize_ += static_cast<unsigned>(nv);
    indicesDataSize_ += static_cast<unsigned>(ni);
    primitiveCount_ += static_cast<unsigned>(indices);
}

// ---------------------------------------------------------------- drawing

void TEMeshBatch::render() const {
    Renderer* renderer = Renderer::shared();
    if (!renderer || indicesDataSize_ == 0) return;
    const int format = texture_ ? texture_->pixelFormat() : 0;
    MeshDraw draw;
    draw.texture = texture_.get();
    // The opaque path needs a texture format without alpha and a batch in which no frame was
    // translucent.
    draw.opaquePath = !colorBuffer_ && (format == Texture2D::kFormatRGB565 || format == Texture2D::kFormatPVRTC);
    draw.modulate = colorBuffer_;
    draw.filter = static_cast<GLint>(textureFilterMode_);
    draw.vertices = reinterpret_cast<const uint8_t*>(bufferData_);
    draw.colourArray = colorBuffer_;
    draw.count = static_cast<GLsizei>(primitiveCount_);
    draw.indices = indicesData_;
    drawMeshElements(*renderer, draw);
}
