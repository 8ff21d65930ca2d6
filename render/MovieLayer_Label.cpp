// The subtitle label's picture over the movie.

#include <cmath>

#include "render/MovieLayer.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

MovieLabel::~MovieLabel() { unload(); }

void MovieLabel::unload() {
    Renderer::deleteTexture(texture_);
    texture_ = 0;
    textureWidth_ = textureHeight_ = 0;
    pictureWidth_ = pictureHeight_ = 0;
    uploadedSerial_ = 0;
}

bool MovieLabel::upload(Renderer& renderer) {
    const uint64_t serial = lookSerial();
    if (texture_ && serial == uploadedSerial_) return pictureWidth_ > 0;
    const LabelBitmap picture = rasterize();
    if (!texture_) gl::GenTextures(1, &texture_);
    if (!texture_) return false;
    uploadedSerial_ = serial;
    pictureWidth_ = picture.width;
    pictureHeight_ = picture.height;
    if (picture.width <= 0 || picture.height <= 0) return false;
    const unsigned tw = Texture2D::powerOfTwo(static_cast<unsigned>(picture.width));
    const unsigned th = Texture2D::powerOfTwo(static_cast<unsigned>(picture.height));
    renderer.bindTexture(texture_, GL_LINEAR, GL_LINEAR, GL_MODULATE);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (tw != textureWidth_ || th != textureHeight_) {
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, nullptr);
        textureWidth_ = tw;
        textureHeight_ = th;
    }
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                      picture.rgba.data());
    ++uploads_;
    return true;
}

void MovieLabel::drawOverMovie(Renderer& renderer, CGSize) {
    const float alpha = presentationAlpha();
    if (isHidden() || !(alpha > 0)) return;
    if (!upload(renderer)) return;

    // Corners of the bounds about the centre, through the transform, in the
    // window's portrait points (y down). The interface runs along the
    // portrait window's height: interface x is window y, interface y window x.
    const AffineTransform t = transform();
    const CGPoint c = center();
    const float w = bounds().size.width, h = bounds().size.height;
    const float corners[4][2] = {{0, h}, {w, h}, {0, 0}, {w, 0}};
    GLfloat vertices[8];
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[i][0] - w / 2, ly = corners[i][1] - h / 2;
        const float wx = c.x + t.a * lx + t.c * ly + t.tx;
        const float wy = c.y + t.b * lx + t.d * ly + t.ty;
        vertices[i * 2] = wy;
        vertices[i * 2 + 1] = wx;
    }
    const auto s = static_cast<GLshort>(pictureWidth_ * 1024 / static_cast<int>(textureWidth_));
    const auto tt = static_cast<GLshort>(pictureHeight_ * 1024 / static_cast<int>(textureHeight_));
    // The picture's first row is the label's top edge (y = 0).
    const GLshort coords[] = {0, tt, s, tt, 0, 0, s, 0};

    renderer.loadOrthoProjection();
    renderer.enableTexture(true);
    renderer.bindTexture(texture_, GL_LINEAR, GL_LINEAR, GL_MODULATE);
    renderer.enableBlendNormalPremultipliedAlpha();
    renderer.enableClientStateVertexArray(true, false, false, true);
    gl::Color4f(alpha, alpha, alpha, alpha);
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::TexCoordPointer(2, GL_SHORT, 0, coords);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::Color4f(1, 1, 1, 1);
}
