#pragma once
// Draws every registered view element as one quad cut from the interface
// atlas, all in one indexed draw. The quads are rebuilt only when a view
// changed or the engine's input counter moved between 0 and another value;
// between rebuilds the vertex buffer keeps the last picture.

#include <cstdint>
#include <memory>

#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "render/TEView.h"

class Texture2D;

// The 16-byte vertex of quad and mesh buffers. Texture coordinates are
// 16-bit with 1024 meaning 1.0 (the renderer's texture matrix divides).
struct tagGLVertex {
    int16_t x = 0, y = 0, z = 0, pad = 0;
};
struct tagGLTexCoord {
    int16_t u = 0, v = 0;
};
struct tagGLboVCT {
    tagGLVertex vertex;
    tagGLColor color;
    tagGLTexCoord texCoord;
};
static_assert(sizeof(tagGLboVCT) == 16, "quad buffers are laid out for 16-byte vertices");

// Indices of quad q (base b = 4q): b, b+1, b+2, b+2, b+1, b+3.
void fillQuadIndices(uint16_t* indices, int quads);
// Creates (once) and fills the static index buffer and the dynamic vertex
// buffer of a quad batch, leaving neither bound.
void uploadQuadBuffers(GLuint& iboid, const uint16_t* indices, size_t indexBytes, GLuint& vboid,
                       const void* vertices, size_t vertexBytes);

// Writes one quad: corners (x, y, z) moved by (px, py), texture columns from
// uLeft over uWidth and rows from vTop over vHeight (bottom corners first).
void writeQuad(tagGLboVCT* dest, const float* x, const float* y, const float* z, float px, float py, float uLeft,
               float uWidth, float vTop, float vHeight, tagGLColor color);

// Turns a corner about the origin: about z by -rotation.z degrees, then about
// y by -rotation.y, then about x by -rotation.x (a positive z turns clockwise
// on the screen).
void rotateQuadCorner(float& x, float& y, float& z, SVector rotation);
bool hasRotation(SVector rotation);

// The vertical band of a clip container across the whole screen width, from
// its raw (unscrolled) position and its frame.
CGRect clipBand(const TEView* clip);

class TileViewEngine : public Object {
public:
    static constexpr int kMaxQuads = 20;
    static constexpr int kModelBufferObjectCount = 4;  // vertices per quad
    static constexpr int kModelIndicesCount = 6;       // indices per quad
    static constexpr int kBufferSize = kMaxQuads * kModelBufferObjectCount * 16;

    // init: becomes the shared instance.
    TileViewEngine();
    // Deletes both GL buffers, releases the atlas, clears the shared pointer.
    ~TileViewEngine() override;
    static TileViewEngine* shared() { return shared_; }

    // Builds the buffers and reads the input-open state.
    void configure();
    void update() {}
    // Rebuilds when forced or when the input-open state changed.
    void refresh(bool force);
    void render();

    void setTexture(Ref<Texture2D> texture);
    Texture2D* texture() const { return texture_.get(); }

    // Writes one quad for the view into dest (4 vertices). position (-1, -1)
    // takes the view's own; frame holds the minimum corner in origin and the
    // maximum corner in size, as getFrame gives it. NO when the view yields no quad.
    bool addBufferObject(tagGLboVCT* dest, CGPoint position, CGRect frame, CGRect textureMapping,
                         const TEView* view) const;

    // ---- Read-outs
    int indicesCount() const { return indicesCount_; }
    int actualBufferSize() const { return actualBufferSize_; }
    const tagGLboVCT* buffer() const;
    const uint16_t* indicesBuffer() const;
    bool texturePVRTCA8() const { return texturePVRTCA8_; }
    bool userInteraction() const { return userInteraction_; }
    GLuint vboid() const { return vboid_; }
    GLuint iboid() const { return iboid_; }

private:
    struct Memory;
    static bool inputOpen();

    static inline TileViewEngine* shared_ = nullptr;

    Ref<Texture2D> texture_;
    bool texturePVRTCA8_ = false;
    std::unique_ptr<Memory> memory_;
    int actualBufferSize_ = 0;
    GLuint vboid_ = 0;
    GLuint iboid_ = 0;
    int indicesCount_ = 0;
    float invTextureWide_ = 0, invTextureHigh_ = 0;
    bool userInteraction_ = true;
};
