// The windowed backend on SDL's offscreen video driver (no display needed):
// the window's size, and the presented picture turned to landscape and scaled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/Motion.h"
#include "platform/sdl/SdlBackend.h"
#include "tests/support/GlContext.h"

namespace {
uint32_t windowPixel(int x, int yFromTop, int height) {
    uint8_t p[4] = {0, 0, 0, 0};
    gl::ReadPixels(x, height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
}  // namespace

TEST(ApplicationWindow, PresentsTheLandscapePictureScaledIntoTheWindow) {
    keepGlDriverResident();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlOptions options;
    options.scale = 2;
    std::string error;
    std::unique_ptr<SdlBackend> backend = SdlBackend::create(options, &error);
    if (!backend) GTEST_SKIP() << error;
    Ref<GLContext> game = backend->createContext();
    ASSERT_TRUE(game) << "no ES 1 context";

    GLuint renderbuffer = 0, framebuffer = 0;
    gl::GenRenderbuffersOES(1, &renderbuffer);
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    ASSERT_TRUE(game->renderbufferStorage(320, 480, true));
    gl::GenFramebuffersOES(1, &framebuffer);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    // Red at the drawing space's bottom-left 40 x 20 points (landscape right).
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(0, 440, 20, 40);
    gl::ClearColor(1, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    gl::Disable(GL_SCISSOR_TEST);

    ASSERT_TRUE(game->presentRenderbuffer(renderbuffer));
    EXPECT_EQ(backend->presentCount(), 1);
    EXPECT_TRUE(game->isCurrent());
    GLint bound = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);

    // Read the window back through a plain context on it.
    Ref<GLContext> reader = backend->createContext();
    ASSERT_TRUE(reader);
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    const int h = 640;
    EXPECT_EQ(windowPixel(10, 630, h), 0xff0000u);   // bottom-left of a 960 x 640 window
    EXPECT_EQ(windowPixel(78, 600, h), 0xff0000u);   // (39, 300) scaled by 2
    EXPECT_EQ(windowPixel(84, 630, h), 0u);
    EXPECT_EQ(windowPixel(950, 10, h), 0u);
    reader.reset();
    game->makeCurrent();
    gl::DeleteFramebuffersOES(1, &framebuffer);
    gl::DeleteRenderbuffersOES(1, &renderbuffer);
    game.reset();
    backend.reset();
    unsetenv("SDL_VIDEODRIVER");
}

// Vibrations go to the machine's rumble while a window is open, and back to
// the log line without one (or after the window closes).
TEST(ApplicationWindow, VibrationGoesToARumbleWhereTheMachineHasOne) {
    keepGlDriverResident();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(Vibration::sink(), nullptr);
    std::string error;
    std::unique_ptr<SdlBackend> backend = SdlBackend::create(SdlOptions{}, &error);
    if (!backend) GTEST_SKIP() << error;
    EXPECT_EQ(Vibration::sink() != nullptr, backend->hasVibration());
    if (!backend->hasVibration()) {
        testing::internal::CaptureStderr();
        Vibration::vibrate();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vibration: bzzz\n");
    }
    backend.reset();
    EXPECT_EQ(Vibration::sink(), nullptr);
}
