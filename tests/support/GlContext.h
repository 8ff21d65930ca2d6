#pragma once
// One offscreen ES 1.1 context for the whole test program, made current on
// first use and shut down at exit.

#include "platform/EglOffscreen.h"

inline EglOffscreen* glTestContext() {
    static std::unique_ptr<EglOffscreen> context = EglOffscreen::create();
    if (context) context->makeCurrent();
    return context.get();
}

// Clears the GL error flags left by an earlier test.
inline void drainGlErrors() {
    for (int i = 0; i < 16 && gl::GetError() != GL_NO_ERROR; ++i) {
    }
}
