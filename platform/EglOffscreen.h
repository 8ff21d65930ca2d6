#pragma once
// An OpenGL ES 1.1 context without a window or surface (Mesa's surfaceless
// EGL platform), for tests and the headless backend. Drawing goes into a
// framebuffer object (OffscreenFramebuffer).

#include "platform/GL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class EglOffscreen {
public:
    // A current ES 1 context, or nullptr when EGL cannot give one (no
    // surfaceless platform, no ES 1 config, no surfaceless contexts).
    static std::unique_ptr<EglOffscreen> create();
    ~EglOffscreen();
    EglOffscreen(const EglOffscreen&) = delete;
    EglOffscreen& operator=(const EglOffscreen&) = delete;

    bool makeCurrent();
    bool isCurrent() const;

    // eglGetProcAddress, the OES loader of this backend.
    static void* procAddress(const char* name);

private:
    EglOffscreen() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// A framebuffer object with a colour renderbuffer and an optional depth
// renderbuffer, made on the current context; it deletes its names when
// destroyed, so destroy it while that context is still current.
class OffscreenFramebuffer {
public:
    enum class Rows { BottomUp, TopDown };

    // Leaves the new framebuffer bound. Nothing when the size is not positive
    // or the framebuffer is not complete. depthFormat 0: no depth buffer.
    static std::optional<OffscreenFramebuffer> create(GLsizei width, GLsizei height,
                                                      GLenum colourFormat = GL_RGB565_OES,
                                                      GLenum depthFormat = GL_DEPTH_COMPONENT16_OES);
    ~OffscreenFramebuffer();
    OffscreenFramebuffer(OffscreenFramebuffer&& other) noexcept;
    OffscreenFramebuffer& operator=(OffscreenFramebuffer&& other) noexcept;
    OffscreenFramebuffer(const OffscreenFramebuffer&) = delete;
    OffscreenFramebuffer& operator=(const OffscreenFramebuffer&) = delete;

    void bind() const;
    GLuint framebuffer() const { return framebuffer_; }
    GLuint colourRenderbuffer() const { return colour_; }
    GLuint depthRenderbuffer() const { return depth_; }
    GLsizei width() const { return width_; }
    GLsizei height() const { return height_; }

    // Binds the framebuffer and reads all of it as RGBA8, 4 bytes per pixel.
    // BottomUp keeps GL's order (the first row is the bottom of the picture,
    // the row glReadPixels names y = 0); TopDown flips it, as image files want.
    std::vector<uint8_t> readPixels(Rows order = Rows::BottomUp) const;

private:
    OffscreenFramebuffer() = default;
    void release();
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
    GLsizei width_ = 0, height_ = 0;
};
