/*
 * Holds one triangle list and draws it in a single call, provided its data passed a check.
 * Decoding and setData both end in validate, which sets the drawable flag that renderAlpha relies
 * on; unloadResources clears the flag with the data. renderAlpha picks blending and colour from
 * the texture's format, the opaque flag and the alpha, or draws a plain black shape when there is
 * no texture.
 */
#include "scene/TEMeshSplit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/GameEngine.h"
#include "render/Renderer.h"
#include "scene/MeshDraw.h"

TEMeshSplit::~TEMeshSplit() { unload(); }

bool TEMeshSplit::initWithCoder(KeyedUnarchiver& coder) {
    opaque_ = coder.decodeBool("MeshSplitOpaque");
    texture_ = coder.decodeObjectOfClass<Texture2D>("MeshSplitTexture");
    bufferData_ = coder.decodeData("MeshSplitBufferData");
    indicesData_ = coder.decodeData("MeshSplitIndicesData");
    primitiveCount_ = coder.decodeInt("MeshSplitPrimitiveCount");
    validate();
    return true;
}

void TEMeshSplit::unload() {
    unloadResources();
    // unloadResources leaves the flag alone, so it is reset here.
    opaque_ = false;
}

void TEMeshSplit::unloadResources() {
    bufferData_ = Data();
    indicesData_ = Data();
    texture_.reset();
    primitiveCount_ = 0;
    drawable_ = false;
}

void TEMeshSplit::setData(Data bufferData, Data indicesData, int primitiveCount) {
    bufferData_ = std::move(bufferData);
    indicesData_ = std::move(indicesData);
    primitiveCount_ = primitiveCount;
    validate();
}

// Must run after each change of indices or count: glDrawElements does no bounds checks on client
// memory. With 64 vertex bytes there are 4 vertices, so an index of 4 makes the split undrawable.
void TEMeshSplit::validate() {
    drawable_ = false;
    if (primitiveCount_ <= 0 || static_cast<size_t>(primitiveCount_) > indicesData_.length() / 2) return;
    const size_t vertices = vertexCount();
    const uint8_t* p = indicesData_.bytes();
    for (int i = 0; i < primitiveCount_; ++i) {
        uint16_t index;
        // Copied bytewise because the data block need not be aligned for 16-bit reads.
        std::memcpy(&index, p + 2 * static_cast<size_t>(i), sizeof index);
        if (index >= vertices) return;
    }
    drawable_ = true;
}

void TEMeshSplit::setDepth(float depth) {
    if (bufferData_.isNull()) return;
    std::vector<uint8_t> bytes = bufferData_.toVector();
    const int16_t z = shortCoordinate(depth);
    // z sits at byte 4 of each 16-byte vertex, so this writes at 4, 20, 36 and so on; the bound
    // stops it before a cut-off last vertex. The size is unchanged, so the index check stays
    // valid.
    for (size_t at = offsetof(tagGLVertex, z); at + sizeof z <= bytes.size(); at += kVertexSize)
        std::memcpy(bytes.data() + at, &z, sizeof z);
    bufferData_ = Data(std::move(bytes));
}

void TEMeshSplit::renderAlpha(int alpha, GLenum textureFilterMode) const {
    Renderer* renderer = Renderer::shared();
    if (!renderer || !drawable_) return;
    const GLint filter = static_cast<GLint>(GameEngine::lowFPS() ? textureFilterMode : GL_LINEAR);
    const auto a = static_cast<GLubyte>(std::clamp(alpha, 0, 255));
    const uint8_t* vertices = bufferData_.bytes();

    if (!texture_) {
        // A black shape.
        renderer->enableBlendNormal();
        renderer->enableTexture(false);
        renderer->enableClientStateVertexArray(true, false, false, false);
        gl::Color4ub(0, 0, 0, a);
        gl::VertexPointer(3, GL_SHORT, kVertexSize, vertices);
        gl::DrawElements(GL_TRIANGLES, primitiveCount_, GL_UNSIGNED_SHORT, indicesData_.bytes());
        // The current colour is GL state and would otherwise tint later draws.
        gl::Color4ub(255, 255, 255, 255);
        return;
    }

    const int format = texture_->pixelFormat();
    const bool full = a == 255;
    MeshDraw draw;
    draw.texture = texture_.get();
    // The opaque flag counts only at alpha 255: at 254 the split is blended. An A8 texture is
    // blended even when flagged opaque.
    draw.opaquePath = full && format != Texture2D::kFormatA8 &&
                      (opaque_ || format == Texture2D::kFormatRGB565 || format == Texture2D::kFormatPVRTC);
    draw.modulate = !full;
    draw.filter = filter;
    draw.vertices = vertices;
    // Format 4 is drawn premultiplied.
    const GLubyte premultiplied[] = {a, a, a, a}, plain[] = {255, 255, 255, a};
    // At alpha 128 a premultiplied texture gets 128 in all four channels, another format 255, 255,
    // 255, 128.
    if (!full) draw.colour = format == Texture2D::kFormatRGB565A8 ? premultiplied : plain;
    draw.count = primitiveCount_;
    draw.indices = indicesData_.bytes();
    drawMeshElements(*renderer, draw);
}
