#include "platform/EglOffscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace {

bool hasWord(const char* list, std::string_view word) {
    if (!list) return false;
    std::string_view all(list);
    for (size_t pos = 0; pos < all.size();) {
        size_t end = all.find(' ', pos);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(pos, end - pos) == word) return true;
        pos = end + 1;
    }
    return false;
}

// EGL hands out one display per platform; contexts share it, so it is
// terminated only when the last context goes.
std::mutex displayLock;
int displayUsers = 0;

EGLDisplay platformDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Older loaders: Mesa reads the platform from the environment.
EGLDisplay environmentDisplay() {
    const char* old = std::getenv("EGL_PLATFORM");
    std::string saved = old ? old : "";
    setenv("EGL_PLATFORM", "surfaceless", 1);
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (old)
        setenv("EGL_PLATFORM", saved.c_str(), 1);
    else
        unsetenv("EGL_PLATFORM");
    return display;
}

// An initialised surfaceless display, counted as one more user.
EGLDisplay acquireDisplay() {
    std::lock_guard lock(displayLock);
    for (EGLDisplay (*get)() : {platformDisplay, environmentDisplay}) {
        EGLDisplay display = get();
        EGLint major = 0, minor = 0;
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) {
            ++displayUsers;
            return display;
        }
    }
    return EGL_NO_DISPLAY;
}

void releaseDisplay(EGLDisplay display) {
    std::lock_guard lock(displayLock);
    if (--displayUsers == 0) {
        eglTerminate(display);
        eglReleaseThread();
    }
}

}  // namespace

std::unique_ptr<EglOffscreen> EglOffscreen::create() {
    EGLDisplay display = acquireDisplay();
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (!hasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
        !eglBindAPI(EGL_OPENGL_ES_API)) {
        releaseDisplay(display);
        return nullptr;
    }
    // The surfaceless platform has no window configs; ask for none.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        releaseDisplay(display);
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        releaseDisplay(display);
        return nullptr;
    }
    std::unique_ptr<EglOffscreen> offscreen(new EglOffscreen);
    offscreen->display_ = display;
    offscreen->context_ = context;
    if (!offscreen->makeCurrent()) return nullptr;
    // Fetch the OES entry points with this context current.
    gl::setProcLoader(&EglOffscreen::procAddress);
    return offscreen;
}

EglOffscreen::~EglOffscreen() {
    if (isCurrent()) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    releaseDisplay(display_);
}

bool EglOffscreen::makeCurrent() {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool EglOffscreen::isCurrent() const { return eglGetCurrentContext() == context_ && context_ != nullptr; }

void* EglOffscreen::procAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

std::optional<OffscreenFramebuffer> OffscreenFramebuffer::create(GLsizei width, GLsizei height, GLenum colourFormat,
                                                                  GLenum depthFormat) {
    if (width <= 0 || height <= 0) return std::nullopt;
    OffscreenFramebuffer fb;
    fb.width_ = width;
    fb.height_ = height;
    gl::GenFramebuffersOES(1, &fb.framebuffer_);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, fb.framebuffer_);
    gl::GenRenderbuffersOES(1, &fb.colour_);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, fb.colour_);
    gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, colourFormat, width, height);
    gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, fb.colour_);
    if (depthFormat != 0) {
        gl::GenRenderbuffersOES(1, &fb.depth_);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, fb.depth_);
        gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, depthFormat, width, height);
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, fb.depth_);
    }
    if (gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) return std::nullopt;
    return fb;
}

OffscreenFramebuffer::~OffscreenFramebuffer() { release(); }

OffscreenFramebuffer::OffscreenFramebuffer(OffscreenFramebuffer&& other) noexcept { *this = std::move(other); }

OffscreenFramebuffer& OffscreenFramebuffer::operator=(OffscreenFramebuffer&& other) noexcept {
    if (this != &other) {
        release();
        framebuffer_ = std::exchange(other.framebuffer_, 0);
        colour_ = std::exchange(other.colour_, 0);
        depth_ = std::exchange(other.depth_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

void OffscreenFramebuffer::release() {
    if (depth_) gl::DeleteRenderbuffersOES(1, &depth_);
    if (colour_) gl::DeleteRenderbuffersOES(1, &colour_);
    if (framebuffer_) gl::DeleteFramebuffersOES(1, &framebuffer_);
    framebuffer_ = colour_ = depth_ = 0;
}

void OffscreenFramebuffer::bind() const { gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_); }

std::vector<uint8_t> OffscreenFramebuffer::readPixels(Rows order) const {
    auto rowBytes = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height_));
    if (pixels.empty()) return pixels;
    bind();
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (order == Rows::TopDown) {
        std::vector<uint8_t> row(rowBytes);
        for (size_t top = 0, bottom = static_cast<size_t>(height_) - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), &pixels[top * rowBytes], rowBytes);
            std::memcpy(&pixels[top * rowBytes], &pixels[bottom * rowBytes], rowBytes);
            std::memcpy(&pixels[bottom * rowBytes], row.data(), rowBytes);
        }
    }
    return pixels;
}
