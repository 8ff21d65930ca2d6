#include "render/MovieLayer.h"

#include <algorithm>
#include <iterator>

#include "platform/MoviePlayer.h"
#include "render/Renderer.h"

namespace {
unsigned powerOfTwo(unsigned n) {
    unsigned p = 1;
    while (p < n) p <<= 1;
    return p;
}

void drawQuad(const GLfloat* vertices) {
    gl::VertexPointer(2, GL_FLOAT, 0, vertices);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
}  // namespace

MovieLayer::~MovieLayer() { unload(); }

void MovieLayer::unload() {
    Renderer::deleteTexture(texture_);
    texture_ = 0;
    textureWidth_ = textureHeight_ = 0;
    uploadedPlayer_ = nullptr;
    uploadedSerial_ = 0;
}

void MovieLayer::upload(Renderer& renderer, const MoviePlayer& player) {
    const uint8_t* pixels = player.videoFramePixels();
    const int w = static_cast<int>(player.naturalSize().width), h = static_cast<int>(player.naturalSize().height);
    if (!pixels || w <= 0 || h <= 0) return;
    if (&player == uploadedPlayer_ && player.videoFrameSerial() == uploadedSerial_ && texture_) return;
    const unsigned tw = powerOfTwo(static_cast<unsigned>(w)), th = powerOfTwo(static_cast<unsigned>(h));
    if (!texture_) gl::GenTextures(1, &texture_);
    if (!texture_) return;
    renderer.bindTexture(texture_, GL_LINEAR, GL_LINEAR, GL_REPLACE);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (tw != textureWidth_ || th != textureHeight_) {
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, nullptr);
        textureWidth_ = tw;
        textureHeight_ = th;
    }
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    frameWidth_ = w;
    frameHeight_ = h;
    uploadedPlayer_ = &player;
    uploadedSerial_ = player.videoFrameSerial();
    ++uploads_;
}

void MovieLayer::draw(Renderer& renderer, const MoviePlayer& player, CGSize screen, CGRect frame) {
    renderer.viewportRestore();
    renderer.scissorRestore();
    renderer.enableScissorTest(false);
    renderer.enableDepthTest(false, false);
    renderer.enableAlphaTest(false);
    renderer.enableCullFace(false);
    renderer.disableBlend();
    renderer.loadOrthoProjection();
    renderer.enableClientStateVertexArray(true, false, false, false);

    // The player's background.
    renderer.enableTexture(false);
    gl::Color4f(0, 0, 0, 1);
    // Display rectangles count y down from the top; the interface counts up.
    auto quad = [&screen](CGRect r, GLfloat* out) {
        const float x0 = r.origin.x, x1 = r.origin.x + r.size.width;
        const float y1 = screen.height - r.origin.y, y0 = y1 - r.size.height;
        const GLfloat v[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        std::copy(std::begin(v), std::end(v), out);
    };
    GLfloat background[8];
    quad(frame, background);
    drawQuad(background);
    gl::Color4f(1, 1, 1, 1);

    upload(renderer, player);
    if (texture_ && uploadedPlayer_ == &player) {
        CGRect r = player.displayRect(frame.size);
        r.origin.x += frame.origin.x;
        r.origin.y += frame.origin.y;
        GLfloat vertices[8];
        quad(r, vertices);
        const auto s = static_cast<GLshort>(frameWidth_ * 1024 / static_cast<int>(textureWidth_));
        const auto t = static_cast<GLshort>(frameHeight_ * 1024 / static_cast<int>(textureHeight_));
        // Rows come top first: the first row (t = 0) goes to the top edge.
        const GLshort coords[] = {0, t, s, t, 0, 0, s, 0};
        renderer.enableTexture(true);
        renderer.bindTexture(texture_, GL_LINEAR, GL_LINEAR, GL_REPLACE);
        renderer.enableClientStateVertexArray(true, false, false, true);
        gl::TexCoordPointer(2, GL_SHORT, 0, coords);
        drawQuad(vertices);
    }
}
