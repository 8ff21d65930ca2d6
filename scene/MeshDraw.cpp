#include "scene/MeshDraw.h"

#include <cstddef>

#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/TEMeshSplit.h"

void drawMeshElements(Renderer& renderer, const MeshDraw& d) {
    const int format = d.texture ? d.texture->pixelFormat() : 0;
    bool secondStage = false;
    GLint envMode = GL_REPLACE;
    if (d.opaquePath) {
        renderer.disableBlend();
    } else {
        // Format 4 holds premultiplied colour.
        if (format == Texture2D::kFormatRGB565A8)
            renderer.enableBlendNormalPremultipliedAlpha();
        else
            renderer.enableBlendNormal();
        secondStage = format == Texture2D::kFormatRGB565A8 || format == Texture2D::kFormatPVRTCA8;
        envMode = d.modulate ? GL_MODULATE : GL_REPLACE;
    }
    renderer.enableTexture(true);
    renderer.bindTexture(d.texture ? d.texture->name() : 0, d.filter, d.filter, envMode);
    renderer.enableClientStateVertexArray(true, false, d.colourArray, true);
    if (d.colour) gl::Color4ub(d.colour[0], d.colour[1], d.colour[2], d.colour[3]);
    constexpr GLsizei stride = sizeof(tagGLboVCT);
    const uint8_t* texCoords = d.vertices + offsetof(tagGLboVCT, texCoord);
    gl::VertexPointer(3, GL_SHORT, stride, d.vertices);
    if (d.colourArray) gl::ColorPointer(4, GL_UNSIGNED_BYTE, stride, d.vertices + offsetof(tagGLboVCT, color));
    gl::TexCoordPointer(2, GL_SHORT, stride, texCoords);
    if (secondStage) {
        renderer.bindTextureStage1(d.texture->nameA(), d.filter, d.filter, envMode);
        gl::TexCoordPointer(2, GL_SHORT, stride, texCoords);
    }
    gl::DrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_SHORT, d.indices);
    if (secondStage) renderer.disableTextureStage1();
    if (d.colour) gl::Color4ub(255, 255, 255, 255);
}
