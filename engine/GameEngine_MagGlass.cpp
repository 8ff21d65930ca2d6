// The magnifying glass: each frame the cursor asks for it, the scene is drawn
// into a small capture around the touched point, and the flow controller's
// frame then draws that capture as a round lens near the finger.
#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/GameEngine.h"
#include "platform/Clock.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace {
MagGlassAssets* gMagGlassAssets = nullptr;

constexpr float kCaptureSide = 128;
// The capture centre stays this far inside the screen's edges.
constexpr float kCaptureInset = 34;
constexpr unsigned kLensVertexCount = 6;
constexpr std::align_val_t kLensBufferAlignment{32};
}  // namespace

void MagGlassAssets::install(MagGlassAssets* assets) { gMagGlassAssets = assets; }
MagGlassAssets* MagGlassAssets::installed() { return gMagGlassAssets; }

void GameEngine::AlignedFree::operator()(tagGLboVT* p) const { ::operator delete[](p, kLensBufferAlignment); }

void GameEngine::initRenderWithMagGlass() {
    if (!magGlassSetUpPending_) return;
    magGlassSetUpPending_ = false;

    const double start = Clock::absoluteTime();
    MagGlassAssets* assets = MagGlassAssets::installed();
    magGlassMaskTexture_ = assets ? assets->loadMaskTexture() : nullptr;
    std::fprintf(stderr, "%s = %f\n", "load GlassMask", (Clock::absoluteTime() - start) * 1000.0);

    if (renderer_) magGlassTexture_ = renderer_->createTextureFramebuffer({kCaptureSide, kCaptureSide});
    if (assets)
        magGlassAnchor_ = assets->makeLens({kCaptureSide, kCaptureSide}, {0.5f, 0.5f},
                                           {screenWidth() / 2, screenHeight() / 2});

    // Two triangles over the lens; the texture coordinates reach the
    // capture's 128 pixels of its power-of-two texture.
    const float pw = magGlassTexture_ && magGlassTexture_->pixelsWide() ? magGlassTexture_->pixelsWide() : kCaptureSide;
    const float ph = magGlassTexture_ && magGlassTexture_->pixelsHigh() ? magGlassTexture_->pixelsHigh() : kCaptureSide;
    const auto u = static_cast<int16_t>(kCaptureSide / pw * 1024), v = static_cast<int16_t>(kCaptureSide / ph * 1024);
    const auto side = static_cast<int16_t>(kCaptureSide);
    magGlassVertexBufferSize_ = kLensVertexCount * sizeof(tagGLboVT);
    magGlassVertexBuffer_.reset(
        static_cast<tagGLboVT*>(::operator new[](magGlassVertexBufferSize_, kLensBufferAlignment)));
    const tagGLboVT lens[kLensVertexCount] = {
        {0, 0, 0, 0, 0, 0},    {side, 0, 0, 0, u, 0},    {0, side, 0, 0, 0, v},
        {0, side, 0, 0, 0, v}, {side, 0, 0, 0, u, 0}, {side, side, 0, 0, u, v},
    };
    std::copy(std::begin(lens), std::end(lens), magGlassVertexBuffer_.get());
    magGlassVertexCount_ = kLensVertexCount;
}

void GameEngine::renderWithMagGlass() {
    FlowController* menu = gameEngineMenu_.get();
    MagnifyingGlassCursor* finger = menu ? menu->interfaceFinger() : nullptr;
    Texture2D* capture = magGlassTexture_.get();
    if (menu && finger && capture && capture->nameA() && renderer_) {
        GLint previous = 0;
        if (!glView_) gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, capture->nameA());
        // Near an edge part of the capture lies beyond the screen, where the
        // scene draws nothing: it shows black, not an earlier frame's capture.
        gl::Clear(GL_COLOR_BUFFER_BIT);

        const float w = screenWidth(), h = screenHeight();
        CGPoint c = finger->renderMagGlassTouchLocation();
        if (isOrientationLandscapeLeft()) c = {w - c.x, h - c.y};
        c.x = std::max(kCaptureInset, std::min(c.x, w - kCaptureInset));
        c.y = std::max(kCaptureInset, std::min(c.y, h - kCaptureInset));

        // The whole scene at full size, shifted so that the lens centre lands
        // on the middle of the capture (in the portrait surface's axes).
        const int pw = static_cast<int>(capture->pixelsWide()), ph = static_cast<int>(capture->pixelsHigh());
        const CGSize surface = glView_ ? glView_->surfaceSize() : CGSize{h, w};
        gl::Viewport(static_cast<GLint>(static_cast<float>(ph / 2) - c.y),
                     static_cast<GLint>(static_cast<float>(ph) - w + (c.x - static_cast<float>(pw / 2))),
                     static_cast<GLsizei>(surface.width), static_cast<GLsizei>(surface.height));
        renderer_->loadOrthoProjection();
        renderer_->enableAlphaTest(false);
        renderer_->enableDepthTest(false, false);
        menu->renderScene();

        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, glView_ ? glView_->framebuffer() : static_cast<GLuint>(previous));
        renderer_->viewportRestore();
    }
    if (menu) menu->render();
}

void GameEngine::renderMagGlassMesh() {
    FlowController* menu = gameEngineMenu_.get();
    MagnifyingGlassCursor* finger = menu ? menu->interfaceFinger() : nullptr;
    Texture2D* capture = magGlassTexture_.get();
    if (!finger || !capture || !magGlassAnchor_ || !magGlassVertexBuffer_ || !renderer_) return;

    magGlassAnchor_->setPosition(finger->renderMagGlassLocation());
    magGlassAnchor_->push();
    renderer_->enableBlendNormal();
    renderer_->enableTexture(true);
    renderer_->bindTexture(capture->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
    renderer_->enableClientStateVertexArray(true, false, false, true);

    // The capture lies in portrait axes: turned into the lens's landscape ones.
    gl::MatrixMode(GL_TEXTURE);
    gl::PushMatrix();
    gl::Rotatef(isOrientationLandscapeLeft() ? 90.0f : -90.0f, 0, 0, 1);

    const tagGLboVT* vertices = magGlassVertexBuffer_.get();
    constexpr GLsizei stride = sizeof(tagGLboVT);
    gl::VertexPointer(3, GL_SHORT, stride, &vertices->x);
    gl::TexCoordPointer(2, GL_SHORT, stride, &vertices->u);
    // Without a mask the lens is still drawn, square.
    Texture2D* mask = magGlassMaskTexture_.get();
    const bool masked = mask && mask->name() != 0;
    if (masked) {
        renderer_->bindTextureStage1(mask->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
        gl::TexCoordPointer(2, GL_SHORT, stride, &vertices->u);
    }
    gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(magGlassVertexCount_));
    if (masked) renderer_->disableTextureStage1();

    gl::PopMatrix();
    gl::MatrixMode(GL_MODELVIEW);
    magGlassAnchor_->pop();
}

void GameEngine::unloadMagGlass() {
    magGlassMaskTexture_.reset();
    magGlassTexture_.reset();
    magGlassAnchor_.reset();
    magGlassVertexBuffer_.reset();
    magGlassVertexBufferSize_ = 0;
    magGlassVertexCount_ = 0;
    magGlassSetUpPending_ = false;
}
