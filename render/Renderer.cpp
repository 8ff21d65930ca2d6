#include "render/Renderer.h"

#include <cmath>

#include "render/Texture2D.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"

Renderer::Renderer() { shared_ = this; }

Renderer::~Renderer() {
    if (shared_ == this) shared_ = nullptr;
}

CGSize Renderer::screenSize() const { return host_ ? host_->screenSize() : CGSize{480, 320}; }

CGSize Renderer::surfaceSize() const { return host_ ? host_->surfaceSize() : CGSize{320, 480}; }

bool Renderer::landscapeLeft() const { return host_ && host_->isOrientationLandscapeLeft(); }

// ---- Lifecycle

void Renderer::configure() {
    tileViewEngine_ = makeRef<TileViewEngine>();
    tileStringEngine_ = makeRef<TileStringEngine>();
    tileViewEngine_->configure();
    tileStringEngine_->configure();
}

void Renderer::initView() {
    gl::ClearColor(0, 0, 0, 1);
    gl::Disable(GL_DITHER);
    gl::ShadeModel(GL_FLAT);
    gl::DepthFunc(GL_LEQUAL);
    // Reversed: near maps to 1, far to -1.
    gl::DepthRangef(1, -1);
    gl::ClearDepthf(1);
    gl::Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    gl::Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);

    scissorTestEnabled = false;
    scissorRestore();
    gl::Disable(GL_SCISSOR_TEST);

    cullFaceEnabled = false;
    gl::Disable(GL_CULL_FACE);

    alphaTestEnabled = false;
    gl::Disable(GL_ALPHA_TEST);
    gl::AlphaFunc(GL_GREATER, 0.01f);

    depthTestEnabled = false;
    gl::Disable(GL_DEPTH_TEST);

    depthMaskEnabled = false;
    gl::DepthMask(GL_FALSE);

    gl::Disable(GL_LIGHTING);

    blendEnabled = false;
    gl::Disable(GL_BLEND);
    blendSrcFactor = GL_SRC_ALPHA;
    blendDstFactor = GL_ONE_MINUS_SRC_ALPHA;
    gl::BlendFunc(blendSrcFactor, blendDstFactor);

    textureEnabled = false;
    gl::Disable(GL_TEXTURE_2D);
    bindedTexture = 0;
    gl::BindTexture(GL_TEXTURE_2D, 0);
    textureMinFilter = GL_NEAREST;
    textureMagFilter = GL_NEAREST;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, textureMinFilter);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, textureMagFilter);
    textureEnvMode = GL_MODULATE;
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, textureEnvMode);

    vertexArrayEnabled = normalArrayEnabled = colorArrayEnabled = texCoordArrayEnabled = false;
    gl::DisableClientState(GL_VERTEX_ARRAY);
    gl::DisableClientState(GL_NORMAL_ARRAY);
    gl::DisableClientState(GL_COLOR_ARRAY);
    gl::DisableClientState(GL_TEXTURE_COORD_ARRAY);

    // Texture coordinates are 16-bit integers with 1024 meaning 1.0, on both units.
    const float unit = 1.0f / 1024;
    gl::MatrixMode(GL_TEXTURE);
    gl::ActiveTexture(GL_TEXTURE1);
    gl::LoadIdentity();
    gl::Scalef(unit, unit, unit);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::LoadIdentity();
    gl::Scalef(unit, unit, unit);

    // Interface points (x right, y up, in W x H) onto the portrait surface.
    CGSize screen = screenSize();
    float w = screen.width, h = screen.height;
    SMatrix ortho;
    ortho[0] = 2 / h;
    ortho[5] = 2 / w;
    ortho[10] = -0.001f;
    ortho[12] = -1;
    ortho[13] = -1;
    ortho[14] = 0;
    ortho[15] = 1;
    interfaceProjectionMatrix_ = ortho * SMatrix::rotationZ(-M_PI / 2);
    interfaceModelMatrix_ = SMatrix::identity();
    interfaceModelMatrix_[12] = -w;
}

// ---- Per frame

void Renderer::update() {
    if (!host_ || !(host_->deltaTime() > 0)) return;
    host_->updateGame();
    if (tileViewEngine_) tileViewEngine_->update();
    if (tileStringEngine_) tileStringEngine_->update();
}

void Renderer::refresh() {
    bool views = host_ && host_->needRefreshViews();
    bool strings = host_ && host_->needRefreshStrings();
    if (tileViewEngine_) tileViewEngine_->refresh(views);
    if (tileStringEngine_) tileStringEngine_->refresh(strings);
}

// ---- Cached state

namespace {

void setCapability(bool& copy, bool enable, GLenum cap) {
    if (copy == enable) return;
    copy = enable;
    if (enable)
        gl::Enable(cap);
    else
        gl::Disable(cap);
}

void setClientState(bool& copy, bool enable, GLenum array) {
    if (copy == enable) return;
    copy = enable;
    if (enable)
        gl::EnableClientState(array);
    else
        gl::DisableClientState(array);
}

}  // namespace

void Renderer::enableTexture(bool enable) { setCapability(textureEnabled, enable, GL_TEXTURE_2D); }

void Renderer::enableAlphaTest(bool enable) { setCapability(alphaTestEnabled, enable, GL_ALPHA_TEST); }

void Renderer::enableCullFace(bool enable) { setCapability(cullFaceEnabled, enable, GL_CULL_FACE); }

void Renderer::enableScissorTest(bool enable) { setCapability(scissorTestEnabled, enable, GL_SCISSOR_TEST); }

void Renderer::enableDepthTest(bool test, bool mask) {
    setCapability(depthTestEnabled, test, GL_DEPTH_TEST);
    enableDepthMask(mask);
}

void Renderer::enableDepthMask(bool mask) {
    if (depthMaskEnabled == mask) return;
    depthMaskEnabled = mask;
    gl::DepthMask(mask ? GL_TRUE : GL_FALSE);
}

void Renderer::enableBlend(bool enable, GLenum srcFactor, GLenum dstFactor) {
    setCapability(blendEnabled, enable, GL_BLEND);
    if (srcFactor != blendSrcFactor || dstFactor != blendDstFactor) {
        blendSrcFactor = srcFactor;
        blendDstFactor = dstFactor;
        gl::BlendFunc(srcFactor, dstFactor);
    }
}

void Renderer::enableClientStateVertexArray(bool vertex, bool normal, bool color, bool texCoord) {
    setClientState(vertexArrayEnabled, vertex, GL_VERTEX_ARRAY);
    setClientState(normalArrayEnabled, normal, GL_NORMAL_ARRAY);
    setClientState(colorArrayEnabled, color, GL_COLOR_ARRAY);
    setClientState(texCoordArrayEnabled, texCoord, GL_TEXTURE_COORD_ARRAY);
}

void Renderer::bindTexture(GLuint name, GLint minFilter, GLint magFilter, GLint envMode) {
    if (name != bindedTexture) {
        bindedTexture = name;
        gl::BindTexture(GL_TEXTURE_2D, name);
    }
    if (name == 0) return;
    textureMinFilter = minFilter;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    textureMagFilter = magFilter;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    textureEnvMode = envMode;
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
}

void Renderer::deleteTexture(GLuint name) {
    if (!name) return;
    if (shared_ && shared_->bindedTexture == name) shared_->bindedTexture = 0;
    gl::DeleteTextures(1, &name);
}

// ---- Blend presets

void Renderer::enableBlendNormal() { enableBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }

void Renderer::enableBlendNormalPremultipliedAlpha() { enableBlend(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }

void Renderer::disableBlend() { setCapability(blendEnabled, false, GL_BLEND); }

// ---- Second texture unit

void Renderer::bindTextureStage1(GLuint name, GLint minFilter, GLint magFilter, GLint envMode) {
    gl::ActiveTexture(GL_TEXTURE1);
    gl::Enable(GL_TEXTURE_2D);
    gl::BindTexture(GL_TEXTURE_2D, name);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    gl::ClientActiveTexture(GL_TEXTURE1);
    gl::EnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void Renderer::disableTextureStage1() {
    gl::Disable(GL_TEXTURE_2D);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::ClientActiveTexture(GL_TEXTURE0);
}

bool Renderer::textureAlphaSplit(const Texture2D* texture) {
    if (!texture) return false;
    int format = texture->pixelFormat();
    return format == Texture2D::kFormatRGB565A8 || format == Texture2D::kFormatPVRTCA8;
}

// ---- Projections and boxes

void Renderer::loadOrthoProjection() {
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadMatrixf(interfaceProjectionMatrix_.data());
    glUpdateProjectionMatrixFromCurrentOrientation_2d();
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadMatrixf(interfaceModelMatrix_.data());
}

void Renderer::glUpdateProjectionMatrixFromCurrentOrientation_2d() {
    if (!landscapeLeft()) return;
    CGSize screen = screenSize();
    SMatrix turn = SMatrix::translation(-screen.width, screen.height, 0) * SMatrix::rotationZ(M_PI);
    gl::MultMatrixf(turn.data());
}

void Renderer::glUpdateProjectionMatrixFromCurrentOrientation_3d() {
    if (!landscapeLeft()) return;
    gl::MultMatrixf(SMatrix::rotationZ(M_PI).data());
}

void Renderer::orientBox(int& x, int& y, int width, int height) const {
    if (!landscapeLeft()) return;
    CGSize screen = screenSize();
    x = static_cast<int>(screen.height - static_cast<float>(x + width));
    y = static_cast<int>(screen.width - static_cast<float>(y + height));
}

void Renderer::scissor(int x, int y, int width, int height) {
    orientBox(x, y, width, height);
    gl::Scissor(x, y, width, height);
}

void Renderer::viewport(int x, int y, int width, int height) {
    orientBox(x, y, width, height);
    gl::Viewport(x, y, width, height);
}

void Renderer::scissorRestore() {
    CGSize surface = surfaceSize();
    gl::Scissor(0, 0, static_cast<GLsizei>(surface.width), static_cast<GLsizei>(surface.height));
}

void Renderer::viewportRestore() {
    CGSize surface = surfaceSize();
    gl::Viewport(0, 0, static_cast<GLsizei>(surface.width), static_cast<GLsizei>(surface.height));
}
