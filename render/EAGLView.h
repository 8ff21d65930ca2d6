#pragma once
// The OpenGL surface view: an ES 1 context from the backend and a portrait
// framebuffer with a colour renderbuffer and an optional depth buffer, made
// once at construction and again only through reallocBuffers.

#include "engine/GameEngine.h"
#include "platform/Backend.h"
#include "platform/GL.h"

class EAGLView;

// Told after every surface creation.
class EAGLViewDelegate {
public:
    virtual ~EAGLViewDelegate() = default;
    virtual void didResizeEAGLSurfaceForView(EAGLView* view) = 0;
};

class EAGLView : public GLSurfaceView {
public:
    // Null when the context or the surface cannot be made. `format`:
    // GL_RGB565_OES, anything else means RGBA8; `depthFormat` 0: no depth buffer.
    static Ref<EAGLView> initWithFrame(CGRect frame, GLenum format, GLenum depthFormat, bool preserveBackbuffer);
    ~EAGLView() override;

    // Makes the context current and binds the framebuffer and the colour renderbuffer.
    void apply() override;
    void swapBuffers() override;
    void releaseBuffers() override;
    void reallocBuffers() override;
    // The surface does not follow layout changes.
    void layoutIfNeeded() override {}
    void clearToBlack() override;
    void flush() override;

    void setCurrentContext();
    bool isCurrentContext() const;

    GLuint framebuffer() const override { return framebuffer_; }
    GLuint renderbuffer() const { return renderbuffer_; }
    GLuint depthBuffer() const { return depthBuffer_; }
    CGSize surfaceSize() const override { return size_; }
    GLContext* context() const { return context_.get(); }
    GLenum pixelFormat() const { return format_; }
    GLenum depthFormat() const { return depthFormat_; }
    // The drawable properties of the backing layer.
    bool retainedBacking() const { return retainedBacking_; }
    bool colorFormatRGB565() const { return format_ == GL_RGB565_OES; }

    EAGLViewDelegate* delegate() const { return delegate_; }
    void setDelegate(EAGLViewDelegate* d) { delegate_ = d; }

private:
    explicit EAGLView(CGRect frame) : GLSurfaceView(frame) {}
    bool createSurface();
    void destroySurface();

    GLenum format_ = GL_RGB565_OES;
    GLenum depthFormat_ = 0;
    bool retainedBacking_ = false;
    Ref<GLContext> context_;
    GLuint framebuffer_ = 0, renderbuffer_ = 0, depthBuffer_ = 0;
    CGSize size_{};
    bool hasBeenCurrent_ = false;
    EAGLViewDelegate* delegate_ = nullptr;
};
