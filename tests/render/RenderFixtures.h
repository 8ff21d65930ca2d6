#pragma once
// Shared pieces of the render tests: a host standing in for the engine, and
// drawing a texture over the whole interface on the offscreen context.

#include <cstdint>
#include <vector>

#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

struct FakeHost : RendererHost {
    float step = 1.0f / 60;
    bool views = false, strings = false, left = false;
    int gameUpdates = 0;

    float deltaTime() const override { return step; }
    bool needRefreshViews() const override { return views; }
    bool needRefreshStrings() const override { return strings; }
    bool isOrientationLandscapeLeft() const override { return left; }
    CGSize screenSize() const override { return {480, 320}; }
    CGSize surfaceSize() const override { return {320, 480}; }
    void updateGame() override { ++gameUpdates; }
};

// Draws `texture` as one quad over the interface rectangle (x0, y0)-(x1, y1)
// with texture coordinates 0 ... maxS/maxT, through the renderer's 2D pass;
// formats 4 and 7 take their alpha texture on unit 1. Premultiplied colour
// (format 4 as meshes draw it) blends with the source factor one.
inline void drawTexture(Renderer& renderer, const Texture2D& texture, float x0, float y0, float x1, float y1,
                        bool premultiplied = false) {
    renderer.loadOrthoProjection();
    renderer.enableTexture(true);
    if (premultiplied) renderer.enableBlendNormalPremultipliedAlpha();
    else renderer.enableBlendNormal();
    renderer.bindTexture(texture.name(), GL_NEAREST, GL_NEAREST, GL_MODULATE);
    const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    auto s = static_cast<GLshort>(texture.maxS() * 1024), t = static_cast<GLshort>(texture.maxT() * 1024);
    // The image's first row sits at t = 0; it is drawn at the top (y1).
    const GLshort coords[] = {0, t, s, t, 0, 0, s, 0};
    renderer.enableClientStateVertexArray(true, false, false, true);
    gl::Color4f(1, 1, 1, 1);
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::TexCoordPointer(2, GL_SHORT, 0, coords);
    bool split = Renderer::textureAlphaSplit(&texture);
    if (split) {
        renderer.bindTextureStage1(texture.nameA(), GL_NEAREST, GL_NEAREST, GL_MODULATE);
        gl::TexCoordPointer(2, GL_SHORT, 0, coords);
    }
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (split) renderer.disableTextureStage1();
}

struct Rgba {
    uint8_t r, g, b, a;
};

// The read-back pixel under interface point (x, y) of the landscape-right
// device: interface x runs down the portrait surface, interface y across it.
inline Rgba pixelAtInterface(const std::vector<uint8_t>& bottomUp, int x, int y) {
    int fx = y, fy = 480 - 1 - x;
    const uint8_t* p = &bottomUp[(static_cast<size_t>(fy) * 320 + static_cast<size_t>(fx)) * 4];
    return {p[0], p[1], p[2], p[3]};
}
