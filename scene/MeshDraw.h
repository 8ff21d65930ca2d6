#pragma once
// The textured draw shared by mesh splits and the mesh batcher: blending and
// texture environment by pixel format, the alpha texture of formats 4 and 7
// on the second unit, one glDrawElements over 16-byte vertices.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/GL.h"

class Renderer;
class Texture2D;

struct MeshDraw {
    const Texture2D* texture = nullptr;  // none: format 0, GL name 0
    // Blending off (no second unit) instead of the format's blending.
    bool opaquePath = false;
    // GL_MODULATE instead of GL_REPLACE on the blended path.
    bool modulate = false;
    GLint filter = GL_LINEAR;
    const uint8_t* vertices = nullptr;
    bool colourArray = false;
    // Current colour for the draw, set back to white after it; none leaves it.
    const GLubyte* colour = nullptr;
    GLsizei count = 0;
    const void* indices = nullptr;
};

void drawMeshElements(Renderer& renderer, const MeshDraw& draw);

// A float taken to a 16-bit vertex coordinate: toward zero, saturated at the
// ends (a wrapped value would throw the vertex across the screen), NaN as 0.
inline int16_t shortCoordinate(float v) {
    if (!(v == v)) return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}
