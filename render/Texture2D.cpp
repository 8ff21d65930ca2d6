#include "render/Texture2D.h"

#include <cmath>

#include "render/Renderer.h"

namespace {
bool uploadMark = false;

// What sqrt-derived sides may reach: keeps the pixel counts in range.
constexpr unsigned kMaxSide = 1u << 15;
}  // namespace

Texture2D::~Texture2D() { unload(true); }

void Texture2D::textureUploaded() { uploadMark = true; }

bool Texture2D::resetTextureUploaded() {
    bool was = uploadMark;
    uploadMark = false;
    return was;
}

unsigned Texture2D::powerOfTwo(unsigned n) {
    if (n == 1 || (n != 0 && (n & (n - 1)) == 0)) return n;
    unsigned p = 1;
    while (p < n && p < (1u << 31)) p <<= 1;
    return p;
}

// ---- Upload helpers

void Texture2D::bindForUpload(GLuint name) {
    if (Renderer* renderer = Renderer::shared()) {
        renderer->bindTexture(name, GL_NEAREST, GL_NEAREST, GL_REPLACE);
        return;
    }
    // No renderer yet (tools, tests of textures alone): the same calls directly.
    gl::BindTexture(GL_TEXTURE_2D, name);
    if (name == 0) return;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void Texture2D::endUpload() {
    textureUploaded();
    bindForUpload(0);
}

GLuint Texture2D::generateTexture() {
    GLuint name = 0;
    gl::GenTextures(1, &name);
    bindForUpload(name);
    return name;
}

void Texture2D::uploadPixels(GLenum format, GLenum type, unsigned width, unsigned height,
                             unsigned bytesPerPixel, const void* pixels, size_t byteCount) {
    size_t needed = size_t{width} * height * bytesPerPixel;
    if (byteCount < needed) pixels = nullptr;
    // Rows are tightly packed; narrow textures would otherwise be read with
    // GL's default 4-byte row alignment.
    bool packed = (size_t{width} * bytesPerPixel) % 4 != 0;
    if (packed) gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), 0, format, type, pixels);
    if (packed) gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Texture2D::setSizes(CGSize content, unsigned wide, unsigned high, int format) {
    contentSize_ = content;
    pixelsWide_ = wide;
    pixelsHigh_ = high;
    pixelFormat_ = format;
    maxS_ = wide ? content.width / static_cast<float>(wide) : 0;
    maxT_ = high ? content.height / static_cast<float>(high) : 0;
}

// ---- Creation

Ref<Texture2D> Texture2D::initWithData(const void* data, int pixelFormat, unsigned pixelsWide,
                                       unsigned pixelsHigh, CGSize contentSize) {
    GLenum format, type;
    unsigned bpp;
    switch (pixelFormat) {
    case kFormatRGBA8888: format = GL_RGBA, type = GL_UNSIGNED_BYTE, bpp = 4; break;
    case kFormatRGBA4444: format = GL_RGBA, type = GL_UNSIGNED_SHORT_4_4_4_4, bpp = 2; break;
    case kFormatRGB565: format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5, bpp = 2; break;
    case kFormatA8: format = GL_ALPHA, type = GL_UNSIGNED_BYTE, bpp = 1; break;
    case kFormatPVRTC: format = 0, type = 0, bpp = 0; break;
    default: return nullptr;  // no caller passes another format
    }
    auto texture = makeRef<Texture2D>();
    bindForUpload(0);
    texture->name_ = generateTexture();
    if (pixelFormat == kFormatPVRTC) {
        uploadPvrtc(pixelsWide, pixelsHigh, data, data ? pvrtcByteCount(pixelsWide, pixelsHigh) : 0);
    } else {
        uploadPixels(format, type, pixelsWide, pixelsHigh, bpp, data, data ? SIZE_MAX : 0);
    }
    endUpload();
    texture->setSizes(contentSize, pixelsWide, pixelsHigh, pixelFormat);
    return texture;
}

Ref<Texture2D> Texture2D::initWithBuffer(int format, GLenum glFormat, GLenum type, unsigned bytesPerPixel,
                                         const void* buffer, int bufferSize, CGSize size) {
    unsigned width = static_cast<unsigned>(size.width), height = static_cast<unsigned>(size.height);
    auto texture = makeRef<Texture2D>();
    bindForUpload(0);
    texture->name_ = generateTexture();
    uploadPixels(glFormat, type, width, height, bytesPerPixel, buffer,
                 bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0);
    endUpload();
    texture->setSizes({static_cast<float>(width), static_cast<float>(height)}, width, height, format);
    texture->maxS_ = texture->maxT_ = 1;
    return texture;
}

Ref<Texture2D> Texture2D::initWithBuffer8888(const void* buffer, int bufferSize, CGSize size) {
    return initWithBuffer(kFormatRGBA8888, GL_RGBA, GL_UNSIGNED_BYTE, 4, buffer, bufferSize, size);
}

Ref<Texture2D> Texture2D::initWithBuffer5551(const void* buffer, int bufferSize, CGSize size) {
    return initWithBuffer(kFormatRGBA5551, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, buffer, bufferSize, size);
}

Ref<Texture2D> Texture2D::initWithBufferA8(const void* buffer, int bufferSize, CGSize size) {
    return initWithBuffer(kFormatA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, buffer, bufferSize, size);
}

Ref<Texture2D> Texture2D::initWithBuffer5658(const void* color, int colorSize, const void* alpha,
                                             int alphaSize, CGSize size) {
    unsigned width = static_cast<unsigned>(size.width), height = static_cast<unsigned>(size.height);
    auto texture = makeRef<Texture2D>();
    bindForUpload(0);
    texture->name_ = generateTexture();
    uploadPixels(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, width, height, 2, color,
                 colorSize > 0 ? static_cast<size_t>(colorSize) : 0);
    if (alphaSize > 0) {
        texture->nameA_ = generateTexture();
        uploadPixels(GL_ALPHA, GL_UNSIGNED_BYTE, width, height, 1, alpha, static_cast<size_t>(alphaSize));
    }
    endUpload();
    texture->setSizes({static_cast<float>(width), static_cast<float>(height)}, width, height,
                      alphaSize > 0 ? kFormatRGB565A8 : kFormatRGB565);
    texture->maxS_ = texture->maxT_ = 1;
    return texture;
}

Ref<Texture2D> Texture2D::initWithBuffer5658(const void* color, int colorSize, const void* alpha,
                                             int alphaSize) {
    double side = std::trunc(std::sqrt(std::max(colorSize, 0) / 2.0));
    float s = static_cast<float>(std::min(side, double{kMaxSide}));
    return initWithBuffer5658(color, colorSize, alpha, alphaSize, {s, s});
}

Ref<Texture2D> Texture2D::initWithBufferPVRTCA(const void* color, int colorSize, const void* alpha,
                                               int alphaSize) {
    unsigned side = static_cast<unsigned>(std::min(std::trunc(std::sqrt(2.0 * std::max(colorSize, 0))),
                                                   double{kMaxSide}));
    auto texture = makeRef<Texture2D>();
    bindForUpload(0);
    texture->name_ = generateTexture();
    uploadPvrtc(side, side, color, colorSize > 0 ? static_cast<size_t>(colorSize) : 0);
    if (alphaSize != 0) {
        texture->nameA_ = generateTexture();
        uploadPixels(GL_ALPHA, GL_UNSIGNED_BYTE, side, side, 1, alpha,
                     alphaSize > 0 ? static_cast<size_t>(alphaSize) : 0);
    }
    endUpload();
    float s = static_cast<float>(side);
    texture->setSizes({s, s}, side, side, alphaSize != 0 ? kFormatPVRTCA8 : kFormatPVRTC);
    texture->maxS_ = texture->maxT_ = 1;
    return texture;
}

Ref<Texture2D> Texture2D::framebufferTexture(CGSize size, bool withFramebuffer) {
    unsigned width = powerOfTwo(static_cast<unsigned>(std::max(size.width, 0.0f)));
    unsigned height = powerOfTwo(static_cast<unsigned>(std::max(size.height, 0.0f)));
    auto texture = makeRef<Texture2D>();
    GLint previous = 0;
    if (withFramebuffer) {
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
        gl::GenFramebuffersOES(1, &texture->nameA_);
        texture->nameAIsFramebuffer_ = true;
    }
    bindForUpload(0);
    texture->name_ = generateTexture();
    uploadPixels(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, width, height, 2, nullptr, 0);
    if (withFramebuffer) {
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, texture->nameA_);
        gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                                    texture->name_, 0);
        // Checked as the driver wants it; an incomplete target just draws nothing.
        (void)gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    }
    endUpload();
    if (withFramebuffer) gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
    texture->setSizes(size, width, height, kFormatRGB565);
    return texture;
}

Ref<Texture2D> Texture2D::initWithFramebufferTexture(CGSize size) { return framebufferTexture(size, true); }

Ref<Texture2D> Texture2D::initWithFramebufferTextureMipMap(CGSize size) {
    return framebufferTexture(size, false);
}

// ---- Release and reload

bool Texture2D::canBeUnloaded() const { return !digest_.isNull() && (name_ != 0 || nameA_ != 0); }

void Texture2D::unload(bool force) {
    if (!force && digest_.isNull()) return;
    if (name_) {
        Renderer::deleteTexture(name_);
        name_ = 0;
    }
    if (nameA_) {
        // This texture made nameA, so it knows which kind of GL object it is.
        if (nameAIsFramebuffer_)
            gl::DeleteFramebuffersOES(1, &nameA_);
        else
            Renderer::deleteTexture(nameA_);
        nameA_ = 0;
        nameAIsFramebuffer_ = false;
    }
}

bool Texture2D::copyTexture(Texture2D* other) {
    if (!other || other == this) return false;
    if (name_ != 0 || nameA_ != 0) return false;
    if (other->name_ == 0 && other->nameA_ == 0) return false;
    if (!(contentSize_ == other->contentSize_) || pixelFormat_ != other->pixelFormat_ ||
        pixelsWide_ != other->pixelsWide_ || pixelsHigh_ != other->pixelsHigh_ || maxS_ != other->maxS_ ||
        maxT_ != other->maxT_)
        return false;
    if (digest_.isNull() || other->digest_.isNull() || !(digest_ == other->digest_)) return false;
    name_ = other->name_;
    nameA_ = other->nameA_;
    nameAIsFramebuffer_ = other->nameAIsFramebuffer_;
    other->hasBeenCopied();
    return true;
}

void Texture2D::hasBeenCopied() {
    name_ = 0;
    nameA_ = 0;
    nameAIsFramebuffer_ = false;
}
