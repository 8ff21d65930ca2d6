#pragma once
// What the magnifying glass needs from the scene model above the engine: the
// mask read from the "GlassMask" node archive and a node anchor that places
// the lens. The program installs the scene model's implementation; without
// one there is no mask and no lens anchor, and so no lens.

#include <cstddef>
#include <cstdint>

#include "platform/Geometry.h"
#include "platform/Object.h"

class Texture2D;

// The 12-byte vertex without colour: position as 16-bit integers (z and a
// pad word included), texture coordinates as 16-bit integers, 1024 = 1.0.
struct tagGLboVT {
    int16_t x, y, z, pad;
    int16_t u, v;
};
static_assert(sizeof(tagGLboVT) == 12 && offsetof(tagGLboVT, u) == 8);

// The lens's placement in the drawing space: a node anchor of the lens's size.
class MagGlassLens : public Object {
public:
    virtual CGPoint position() const = 0;
    virtual void setPosition(CGPoint position) = 0;
    // Multiplies the anchor's transform onto the GL model-view matrix, pushed first.
    virtual void push() const = 0;
    virtual void pop() const = 0;
};

class MagGlassAssets {
public:
    virtual ~MagGlassAssets() = default;
    // The mask texture of the "GlassMask" archive; null when it has none.
    virtual Ref<Texture2D> loadMaskTexture() = 0;
    virtual Ref<MagGlassLens> makeLens(CGSize size, CGPoint anchor, CGPoint position) = 0;

    // The process's implementation (not owned); null uninstalls.
    static void install(MagGlassAssets* assets);
    static MagGlassAssets* installed();
};
