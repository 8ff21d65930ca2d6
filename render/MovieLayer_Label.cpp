// The subtitle label's picture over the movie.

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/MovieLayer.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

MovieLabel::~MovieLabel() { unload(); }

void MovieLabel::unload() {
    Renderer::deleteTexture(texture_);
    texture_ = 0;
    textureWidth_ = textureHeight_ = 0;
    inkX_ = inkY_ = inkWidth_ = inkHeight_ = 0;
    uploadedSerial_ = 0;
}

bool MovieLabel::upload(Renderer& renderer) {
    const uint64_t serial = lookSerial();
    if (texture_ && serial == uploadedSerial_) return inkWidth_ > 0;
    const LabelBitmap picture = rasterize();
    if (!texture_) {
        gl::GenTextures(1, &texture_);
        if (!texture_) return false;
        renderer.bindTexture(texture_, GL_LINEAR, GL_LINEAR, GL_MODULATE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    uploadedSerial_ = serial;
    inkX_ = inkY_ = inkWidth_ = inkHeight_ = 0;

    // The box of the pixels with ink, one clear pixel around it where the
    // picture has room, so that filtering fades out at the edges.
    int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = &picture.rgba[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 4];
        for (int x = 0; x < picture.width; ++x) {
            if (!row[x * 4 + 3]) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return false;
    x0 = std::max(x0 - 1, 0), y0 = std::max(y0 - 1, 0);
    x1 = std::min(x1 + 1, picture.width - 1), y1 = std::min(y1 + 1, picture.height - 1);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;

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
    // The part goes to the texture's corner with a clear column and row after
    // it (where they fit), covering what an earlier, larger part left there.
    const int uw = std::min(w + 1, static_cast<int>(tw)), uh = std::min(h + 1, static_cast<int>(th));
    std::vector<uint8_t> part(static_cast<size_t>(uw) * static_cast<size_t>(uh) * 4, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&part[static_cast<size_t>(y) * static_cast<size_t>(uw) * 4],
                    &picture.rgba[(static_cast<size_t>(y0 + y) * static_cast<size_t>(picture.width) +
                                   static_cast<size_t>(x0)) * 4],
                    static_cast<size_t>(w) * 4);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, uw, uh, GL_RGBA, GL_UNSIGNED_BYTE, part.data());
    inkX_ = x0, inkY_ = y0, inkWidth_ = w, inkHeight_ = h;
    ++uploads_;
    return true;
}

void MovieLabel::drawOverMovie(Renderer& renderer, CGSize) {
    const float alpha = presentationAlpha();
    if (isHidden() || !(alpha > 0)) return;
    if (!upload(renderer)) return;

    // Corners of the part with ink, in the label's points about its centre,
    // through the transform, in the window's portrait points (y down). The
    // interface runs along the portrait window's height: interface x is
    // window y, interface y window x.
    const AffineTransform t = transform();
    const CGPoint c = center();
    const float halfW = bounds().size.width / 2, halfH = bounds().size.height / 2;
    const float left = static_cast<float>(inkX_), right = static_cast<float>(inkX_ + inkWidth_);
    const float top = static_cast<float>(inkY_), bottom = static_cast<float>(inkY_ + inkHeight_);
    const float corners[4][2] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
    GLfloat vertices[8];
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[i][0] - halfW, ly = corners[i][1] - halfH;
        vertices[i * 2] = c.y + t.b * lx + t.d * ly + t.ty;
        vertices[i * 2 + 1] = c.x + t.a * lx + t.c * ly + t.tx;
    }
    // Texture units of 1/1024; the part's first row is its top edge.
    const GLfloat s = static_cast<GLfloat>(inkWidth_) * 1024.0f / static_cast<GLfloat>(textureWidth_);
    const GLfloat tt = static_cast<GLfloat>(inkHeight_) * 1024.0f / static_cast<GLfloat>(textureHeight_);
    const GLfloat coords[] = {0, tt, s, tt, 0, 0, s, 0};

    renderer.loadOrthoProjection();
    renderer.enableTexture(true);
    renderer.bindTexture(texture_, GL_LINEAR, GL_LINEAR, GL_MODULATE);
    renderer.enableBlendNormalPremultipliedAlpha();
    renderer.enableClientStateVertexArray(true, false, false, true);
    gl::Color4f(alpha, alpha, alpha, alpha);
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::TexCoordPointer(2, GL_FLOAT, 0, coords);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::Color4f(1, 1, 1, 1);
}
