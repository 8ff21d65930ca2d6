// The frozen pictures of render modes 2 to 4 and their blur, the black fade
// layer and the full-screen texture.
#include <algorithm>
#include <cstring>

#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"
#include "render/Renderer.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"

namespace {

// The mip texture's side; the reduced picture fills its lower-left corner.
constexpr int kMipSide = 64;

// A picture whose eighth fits the mip texture.
bool mipFits(int width, int height) {
    return width >= 8 && height >= 8 && width / 8 <= kMipSide && height / 8 <= kMipSide;
}

// A colour byte from a strength: truncated, and held inside 0 ... 255 (the
// strengths are 0 ... 1, so only a broken value is clamped).
GLubyte colourByte(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return static_cast<GLubyte>(static_cast<int>(value));
}

// The snapshot's size in surface pixels: the landscape drawing space stood upright.
int snapWidth() { return static_cast<int>(GameEngine::screenHeight()); }
int snapHeight() { return static_cast<int>(GameEngine::screenWidth()); }

void bindViewFramebuffer() {
    GameEngine* engine = GameEngine::instance();
    GLSurfaceView* view = engine ? engine->glView() : nullptr;
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, view ? view->framebuffer() : 0);
}

// A texture drawn in window pixels from its crop rectangle, ignoring the matrices.
void drawTextureCrop(int cropWidth, int cropHeight, int width, int height) {
    const GLint crop[4] = {0, 0, cropWidth, cropHeight};
    gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
    gl::DrawTexiOES(0, 0, 0, width, height);
}

// One untextured rectangle over the whole drawing space in the current
// colour and blending, from 16-bit vertices.
void drawScreenRectangle(Renderer& renderer) {
    const auto w = static_cast<GLshort>(GameEngine::screenWidth());
    const auto h = static_cast<GLshort>(GameEngine::screenHeight());
    const GLshort vertices[] = {0, 0, w, 0, 0, h, w, h};
    renderer.enableTexture(false);
    renderer.enableClientStateVertexArray(true, false, false, false);
    gl::VertexPointer(2, GL_SHORT, 0, vertices);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The 5-bit red, 6-bit green and 5-bit blue fields spread apart in 32 bits,
// so that four pixels add up without one field running into the next.
inline uint32_t spread565(uint16_t p) { return (p & 0xF81Fu) | (uint32_t{p & 0x07E0u} << 16); }

inline uint16_t average565(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    const uint32_t sum = spread565(a) + spread565(b) + spread565(c) + spread565(d);
    const uint32_t q = (sum >> 2) & 0x07E0F81Fu;
    return static_cast<uint16_t>((q & 0xF81Fu) | (q >> 16));
}

}  // namespace

// ---- Snapshots

void GameEngine_Menu::takeSnapShot_scene() {
    if (!beginSnapShot()) return;
    bindViewFramebuffer();
}

void GameEngine_Menu::takeSnapShot_scene_interface() {
    if (!beginSnapShot()) return;
    // The mip keeps the scene alone; the picture gets it at full strength.
    renderSnapShotMipMap(1.0f);
    if (interfaceMeshBatchBelow_) interfaceMeshBatchBelow_->render();
    bindViewFramebuffer();
}

void GameEngine_Menu::takeSnapShot_scene_interfacecontent() {
    if (!beginSnapShot()) return;
    renderSnapShotMipMap(1.0f);
    if (interfaceMeshBatchBelow_) interfaceMeshBatchBelow_->render();
    if (interfaceMenu_) interfaceMenu_->render();
    if (interfaceFinger_) interfaceFinger_->render();
    if (interfaceMeshBatchAbove_) interfaceMeshBatchAbove_->render();
    if (interfaceMenu_) interfaceMenu_->renderAbove();
    if (Renderer* renderer = Renderer::shared()) {
        if (TileViewEngine* views = renderer->tileViewEngine()) views->render();
        if (TileStringEngine* strings = renderer->tileStringEngine()) strings->render();
    }
    // The blurred copy of this mode shows the whole composite.
    snapShot_generateMipMap();
    bindViewFramebuffer();
}

bool GameEngine_Menu::beginSnapShot() {
    Renderer* renderer = Renderer::shared();
    if (!renderer || !textureSnapshot_ || !textureSnapshot_->nameA()) return false;
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, textureSnapshot_->nameA());
    renderer->loadOrthoProjection();
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, false);
    // The scene draws its puzzle too.
    if (scene_) scene_->render();
    snapShot_generateMipMap();
    return true;
}

void GameEngine_Menu::snapShot_generateMipMap() {
    // Without a scratch block there is nowhere to read into: the picture
    // stays sharp (renderSnapShotMipMap draws nothing then).
    if (!pixelsMemory_ || !pixels_ || !pixels2_ || !pixels3_ || !pixelsRgba_) return;
    const int w = snapWidth(), h = snapHeight();
    if (!mipFits(w, h) || !textureSnapshot_ || !readBackFits(*textureSnapshot_)) return;

    // ES 1.1 promises only RGBA bytes for a read-back: the 565 picture is made here.
    gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixelsRgba_);
    snapShot_generateMipMapPixels(pixelsRgba_, w, h, pixels_, pixels2_, pixels3_);

    Renderer* renderer = Renderer::shared();
    if (!renderer || !textureSnapshotMipMap_ || !textureSnapshotMipMap_->name()) return;
    renderer->bindTexture(textureSnapshotMipMap_->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kMipSide, kMipSide, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels3_);
    Texture2D::textureUploaded();
}

void GameEngine_Menu::snapShot_generateMipMapPixels(const uint8_t* rgba, int width, int height, uint16_t* pixels,
                                                    uint16_t* pixels2, uint16_t* pixels3) {
    if (!mipFits(width, height)) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) pixels[i] = rgb565FromRgba(rgba + i * 4);

    const int w2 = width / 2, h2 = height / 2;
    uint16_t* second = pixels2 + static_cast<size_t>(w2) * static_cast<size_t>(h2);
    snapShot_generateMipMapSrc(pixels, width, height, width, pixels2, w2, 2, true);
    snapShot_generateMipMapSrc(pixels2, w2, h2, w2, second, w2, 2, true);
    // The texels outside the picture are sampled at its edge by the linear
    // stretch: they hold black, not whatever the block held.
    std::memset(pixels3, 0, size_t{kMipSide} * kMipSide * 2);
    snapShot_generateMipMapSrc(second, w2 / 2, h2 / 2, w2, pixels3, kMipSide, 2, false);
}

void GameEngine_Menu::snapShot_generateMipMapSrc(const uint16_t* src, int width, int height, int pitch,
                                                 uint16_t* dst, int dstPitch, int stride, bool blur) {
    // The buffers hold 16-bit pixels; any other pixel size is not ours to halve.
    if (!src || !dst || stride != 2 || height < 2 || width < 2) return;
    const int outW = width / 2, outH = height / 2;
    for (int y = 0; y < outH; ++y) {
        const uint16_t* row0 = src + static_cast<ptrdiff_t>(2 * y) * pitch;
        const uint16_t* row1 = row0 + pitch;
        uint16_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        // The outer ring of the output keeps the top-left source pixel.
        if (!blur || y == 0 || y == outH - 1) {
            for (int x = 0; x < outW; ++x) out[x] = row0[2 * x];
            continue;
        }
        out[0] = row0[0];
        for (int x = 1; x < outW - 1; ++x)
            out[x] = average565(row0[2 * x], row0[2 * x + 1], row1[2 * x], row1[2 * x + 1]);
        if (outW > 1) out[outW - 1] = row0[2 * (outW - 1)];
    }
}

bool GameEngine_Menu::readBackFits(const Texture2D& target) const {
    // A surface grown since the block was sized, or larger than the target
    // it is drawn into, is not read.
    const int w = snapWidth(), h = snapHeight();
    return w > 0 && h > 0 && static_cast<size_t>(w) * static_cast<size_t>(h) <= pixelsCapacity_ &&
           static_cast<unsigned>(w) <= target.pixelsWide() && static_cast<unsigned>(h) <= target.pixelsHigh();
}

// ---- Drawing the frozen picture

void GameEngine_Menu::renderSnapShot() {
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    if (textureSnapshot_ && textureSnapshot_->name()) {
        renderer->disableBlend();
        renderer->enableTexture(true);
        renderer->bindTexture(textureSnapshot_->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
        drawTextureCrop(snapWidth(), snapHeight(), snapWidth(), snapHeight());
    }
    // Mode 3's picture was blurred at full strength when it was taken.
    if (renderMode_ == 2 || renderMode_ == 4) renderSnapShotMipMap(snapShotBlurAmount());
    if (isMainMenu_ && sceneMiniGame_) sceneMiniGame_->render();
}

float GameEngine_Menu::snapShotBlurAmount() const {
    if (renderMode_ != 2 && renderMode_ != 4) return 0;
    const float full = renderMode_ == 2 && interfaceMenu_ ? interfaceMenu_->sceneFullBlur() : 0.0f;
    float screens = interfaceFinger_ && interfaceFinger_->needSceneBlur() ? 1.0f : 0.0f;
    if (dialogEngine_) screens = std::max(screens, dialogEngine_->sceneBlur());
    if (interfaceDialog_) screens = std::max(screens, interfaceDialog_->sceneBlur());
    if (interfaceCellphone_) screens = std::max(screens, interfaceCellphone_->sceneBlur());
    if (interfaceGameOver_) screens = std::max(screens, interfaceGameOver_->sceneBlur());
    if (interfaceMenu_) screens = std::max(screens, interfaceMenu_->sceneBlur());
    screens *= 0.75f;
    // The bound object's own blur counts as it is.
    if (sceneMiniGame_) screens = std::max(screens, sceneMiniGame_->sceneBlur());
    return std::max(full, screens);
}

void GameEngine_Menu::renderSnapShotMipMap(float amount) {
    Renderer* renderer = Renderer::shared();
    // No scratch block, no mip: only the sharp picture shows.
    if (!renderer || !pixelsMemory_ || !textureSnapshotMipMap_ || !textureSnapshotMipMap_->name()) return;
    renderer->enableBlendNormalPremultipliedAlpha();
    renderer->enableTexture(true);
    renderer->bindTexture(textureSnapshotMipMap_->name(), GL_LINEAR, GL_LINEAR, GL_MODULATE);
    // The linear stretch of the 8-times reduced picture is the blur.
    const GLubyte c = colourByte(amount * 200);
    gl::Color4ub(c, c, c, c);
    // Mesa's texture draw reads the colour last taken by a draw call, not the
    // one just set: an empty draw hands it over.
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 0);
    drawTextureCrop(snapWidth() / 8, snapHeight() / 8, snapWidth(), snapHeight());
    gl::Color4ub(255, 255, 255, 255);

    // A light veil over it.
    const GLubyte d = colourByte(amount * 200 * 0.25f);
    gl::Color4ub(d, d, d, d);
    drawScreenRectangle(*renderer);
    gl::Color4ub(255, 255, 255, 255);
}

// ---- The black fade layer

void GameEngine_Menu::startFade(Object* target, SEL selector, float duration, bool toBlack) {
    if (target && selector) fadeDidStopInvocation_.push_back(Callback{Weak<Object>(target), selector});
    // An end already due belongs to the fade this one replaces: the stored
    // completions now wait for this fade's end.
    if (GameEngine* engine = GameEngine::instance()) {
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&GameEngine_Menu::fadeInDidStop));
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&GameEngine_Menu::fadeOutDidStop));
    }
    if (toBlack) {
        needRenderFadeView_ = true;
        fadeTiming_.start(1, 0, duration, {0, 0, 0}, {1, 0, 0}, this, ::selector(&GameEngine_Menu::fadeInDidStop));
        return;
    }
    if (!needRenderFadeView_) {
        // Nothing is black: the fade is over at once and ends next frame.
        fadeTiming_ = KtTiming{};
        if (GameEngine* engine = GameEngine::instance())
            engine->performTarget(this, ::selector(&GameEngine_Menu::fadeOutDidStop), 0);
        return;
    }
    fadeTiming_.start(1, 0, duration, {1, 0, 0}, {0, 0, 0}, this, ::selector(&GameEngine_Menu::fadeOutDidStop));
}

void GameEngine_Menu::startFadeIn(Object* target, SEL selector, float duration) {
    startFade(target, selector, duration, true);
}

void GameEngine_Menu::startFadeOut(Object* target, SEL selector, float duration) {
    startFade(target, selector, duration, false);
}

void GameEngine_Menu::fadeInDidStop() { runFadeCompletions(); }

void GameEngine_Menu::fadeOutDidStop() {
    needRenderFadeView_ = false;
    runFadeCompletions();
}

void GameEngine_Menu::runFadeCompletions() {
    // Taken out first: a completion may start the next fade with its own.
    std::vector<Callback> due;
    due.swap(fadeDidStopInvocation_);
    for (const Callback& completion : due) completion.perform();
    // The storage goes back unless a completion stored a new one meanwhile.
    if (fadeDidStopInvocation_.empty()) {
        due.clear();
        fadeDidStopInvocation_.swap(due);
    }
}

void GameEngine_Menu::renderFadeView() {
    Renderer* renderer = Renderer::shared();
    if (!needRenderFadeView_ || !renderer) return;
    renderer->enableBlendNormalPremultipliedAlpha();
    gl::Color4ub(0, 0, 0, colourByte(fadeTiming_.value.x * 255));
    drawScreenRectangle(*renderer);
    gl::Color4ub(255, 255, 255, 255);
}

// ---- The full-screen texture

void GameEngine_Menu::resetFullScreenTexture(Texture2D* texture, bool blended, GLint filter) {
    fullScreenTexture_ = Ref<Texture2D>(texture);
    fullScreenTextureBlended_ = blended;
    fullScreenTextureFilter_ = filter;
    fullScreenTextureTiming_ = KtTiming{};
    fullScreenTextureTiming_.from = fullScreenTextureTiming_.value = {1, 0, 0};
}

void GameEngine_Menu::setFullScreenTexture(Texture2D* texture) {
    if (texture)
        resetFullScreenTexture(texture, true, GL_LINEAR);
    else
        resetFullScreenTexture(nullptr, false, GL_NEAREST);
}

void GameEngine_Menu::setFullScreenLogoTexture(Texture2D* texture) {
    resetFullScreenTexture(texture, false, GL_NEAREST);
}

void GameEngine_Menu::fullScreenTextureFadeDuration(float duration, Object* target, SEL selector) {
    if (fullScreenTexture_) {
        fullScreenTextureTiming_.start(1, 0, duration, {0, 0, 0}, {1, 0, 0}, target, selector);
        return;
    }
    if (GameEngine* engine = GameEngine::instance(); engine && target && selector)
        engine->performTarget(target, selector, 0);
}

void GameEngine_Menu::renderFullScreenTexture() {
    Renderer* renderer = Renderer::shared();
    // A texture without GL storage draws as none.
    if (!renderer || !fullScreenTexture_ || !fullScreenTexture_->name()) return;
    renderer->enableTexture(true);
    renderer->bindTexture(fullScreenTexture_->name(), fullScreenTextureFilter_, fullScreenTextureFilter_,
                          fullScreenTextureBlended_ ? GL_MODULATE : GL_REPLACE);

    const auto w = static_cast<GLshort>(GameEngine::screenWidth());
    const auto h = static_cast<GLshort>(GameEngine::screenHeight());
    const auto s = static_cast<GLshort>(fullScreenTexture_->maxS() * 1024);
    const auto t = static_cast<GLshort>(fullScreenTexture_->maxT() * 1024);
    // Texture coordinates at the corners (0, 0), (W, 0), (0, H), (W, H); the
    // two kinds of picture lie differently in their textures.
    const GLshort vertices[] = {0, 0, w, 0, 0, h, w, h};
    const GLshort logo[] = {0, 0, 0, t, s, 0, s, t};
    const GLshort picture[] = {0, t, 0, 0, s, t, s, 0};
    renderer->enableClientStateVertexArray(true, false, false, true);
    gl::VertexPointer(2, GL_SHORT, 0, vertices);
    gl::TexCoordPointer(2, GL_SHORT, 0, fullScreenTextureBlended_ ? picture : logo);

    if (!fullScreenTextureBlended_) {
        renderer->disableBlend();
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        return;
    }
    renderer->enableBlendNormalPremultipliedAlpha();
    const GLubyte a = colourByte(fullScreenTextureTiming_.value.x * 255);
    gl::Color4ub(a, a, a, a);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::Color4ub(255, 255, 255, 255);
}
