#include "render/EAGLView.h"

#include <cmath>
#include <cstdio>

#include "platform/Application.h"

Ref<EAGLView> EAGLView::initWithFrame(CGRect frame, GLenum format, GLenum depthFormat, bool preserveBackbuffer) {
    Ref<EAGLView> view(new EAGLView(frame));
    view->retainedBacking_ = preserveBackbuffer;
    view->format_ = format;
    view->depthFormat_ = depthFormat;
    Application* app = Application::shared();
    if (app) view->context_ = app->backend().createContext();
    if (!view->context_ || !view->createSurface()) return nullptr;
    return view;
}

EAGLView::~EAGLView() {
    if (context_) destroySurface();
    context_.reset();
}

bool EAGLView::createSurface() {
    if (!context_->makeCurrent()) return false;
    const CGSize bounds = this->bounds().size;
    const auto width = static_cast<GLsizei>(std::lround(bounds.width));
    const auto height = static_cast<GLsizei>(std::lround(bounds.height));
    GLint oldRenderbuffer = 0, oldFramebuffer = 0;
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &oldRenderbuffer);
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFramebuffer);

    gl::GenRenderbuffersOES(1, &renderbuffer_);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
    if (!context_->renderbufferStorage(width, height, format_ == GL_RGB565_OES)) {
        gl::DeleteRenderbuffersOES(1, &renderbuffer_);
        renderbuffer_ = 0;
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(oldRenderbuffer));
        return false;
    }
    gl::GenFramebuffersOES(1, &framebuffer_);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer_);
    if (depthFormat_ != 0) {
        gl::GenRenderbuffersOES(1, &depthBuffer_);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, depthBuffer_);
        gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, depthFormat_, width, height);
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                       depthBuffer_);
    }
    size_ = {static_cast<float>(width), static_cast<float>(height)};
    if (!hasBeenCurrent_) {
        gl::Viewport(0, 0, width, height);
        gl::Scissor(0, 0, width, height);
        hasBeenCurrent_ = true;
    } else {
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFramebuffer));
    }
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(oldRenderbuffer));
    if (delegate_) delegate_->didResizeEAGLSurfaceForView(this);
    return true;
}

void EAGLView::destroySurface() {
    GLContext* old = GLContext::current();
    if (old != context_.get()) context_->makeCurrent();
    if (depthFormat_ != 0 && depthBuffer_ != 0) {
        gl::DeleteRenderbuffersOES(1, &depthBuffer_);
        depthBuffer_ = 0;
    }
    if (renderbuffer_) gl::DeleteRenderbuffersOES(1, &renderbuffer_);
    renderbuffer_ = 0;
    if (framebuffer_) gl::DeleteFramebuffersOES(1, &framebuffer_);
    framebuffer_ = 0;
    if (old && old != context_.get()) old->makeCurrent();
}

void EAGLView::releaseBuffers() { destroySurface(); }

void EAGLView::reallocBuffers() {
    destroySurface();
    createSurface();
    apply();
}

void EAGLView::setCurrentContext() {
    if (isCurrentContext()) return;
    if (!context_ || !context_->makeCurrent()) {
        std::printf("Failed to set current context %p in %s\n", static_cast<void*>(context_.get()), __func__);
        std::fflush(stdout);
    }
}

bool EAGLView::isCurrentContext() const { return context_ && context_->isCurrent(); }

void EAGLView::apply() {
    setCurrentContext();
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
}

void EAGLView::swapBuffers() {
    if (context_) context_->presentRenderbuffer(renderbuffer_);
}

void EAGLView::clearToBlack() {
    // Black whatever clear colour the frame left behind.
    GLfloat saved[4] = {0, 0, 0, 0};
    gl::GetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::ClearColor(saved[0], saved[1], saved[2], saved[3]);
}

void EAGLView::flush() { gl::Flush(); }
