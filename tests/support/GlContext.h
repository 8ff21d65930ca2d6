#pragma once
// One offscreen ES 1.1 context for the whole test program, made current on
// first use and shut down at exit.

#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/EglOffscreen.h"

// Mesa's driver leaks a little when it is unloaded (at eglTerminate), which
// LeakSanitizer would report for every test program that draws. Loading it
// first with RTLD_NODELETE keeps it mapped to the end, so real leaks still
// show. Done only by programs that make a context.
inline void keepGlDriverResident() {
    static const bool done = [] {
        void* egl = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
        std::string folders;
        if (const char* custom = std::getenv("LIBGL_DRIVERS_PATH")) folders = std::string(custom) + ":";
        char origin[4096] = "";
        if (egl && dlinfo(egl, RTLD_DI_ORIGIN, origin) == 0) folders += std::string(origin) + "/dri:";
        folders += "/usr/lib/x86_64-linux-gnu/dri:/usr/lib/dri";
        for (size_t pos = 0; pos <= folders.size();) {
            size_t end = folders.find(':', pos);
            if (end == std::string::npos) end = folders.size();
            std::string path = folders.substr(pos, end - pos) + "/swrast_dri.so";
            if (end > pos && dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) break;
            pos = end + 1;
        }
        return true;
    }();
    (void)done;
}

inline EglOffscreen* glTestContext() {
    static std::unique_ptr<EglOffscreen> context = [] {
        // llvmpipe's worker threads still exiting when LeakSanitizer stops the
        // world at exit crash its tracer now and then; draw on this thread.
        setenv("LP_NUM_THREADS", "0", 0);
        keepGlDriverResident();
        return EglOffscreen::create();
    }();
    if (context) context->makeCurrent();
    return context.get();
}

// Clears the GL error flags left by an earlier test.
inline void drainGlErrors() {
    for (int i = 0; i < 16 && gl::GetError() != GL_NO_ERROR; ++i) {
    }
}

// The test command sets ADVENTURE_REQUIRE_GL=1: there a test that needs GL
// fails without it instead of skipping, so that CI cannot pass without the
// pictures. A developer's machine may still skip.
inline bool glRequired() {
    const char* v = std::getenv("ADVENTURE_REQUIRE_GL");
    return v && *v && std::string(v) != "0";
}

#define SKIP_WITHOUT_GL(available, why)                                              \
    do {                                                                             \
        if (!(available)) {                                                          \
            if (glRequired()) {                                                      \
                FAIL() << why << " (ADVENTURE_REQUIRE_GL is set: GL is required)";   \
            } else {                                                                 \
                GTEST_SKIP() << why;                                                 \
            }                                                                        \
        }                                                                            \
    } while (0)
