#include "platform/GL.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/EglOffscreen.h"
#include "tests/support/GlContext.h"

namespace {

std::set<std::string> asked;

// A loader that knows everything except glDrawTexiOES.
void* loaderWithoutDrawTexture(const char* name) {
    asked.insert(name);
    if (std::string(name) == "glDrawTexiOES") return nullptr;
    return EglOffscreen::procAddress(name);
}

TEST(GLDispatchTest, OesEntryPointsComeFromTheInstalledLoaderOnly) {
    ASSERT_NE(glTestContext(), nullptr);
    auto fb = OffscreenFramebuffer::create(16, 16);
    ASSERT_TRUE(fb);
    gl::Viewport(0, 0, 16, 16);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);

    asked.clear();
    gl::setProcLoader(loaderWithoutDrawTexture);
    EXPECT_EQ(asked.size(), 14u);
    EXPECT_TRUE(asked.count("glGenFramebuffersOES"));
    EXPECT_TRUE(asked.count("glGenerateMipmapOES"));
    EXPECT_FALSE(asked.count("glEnable")) << "core entry points are bound from the library";

    EXPECT_FALSE(gl::available(GLEntry::DrawTexiOES));
    EXPECT_TRUE(gl::available(GLEntry::DrawTexfOES));
    EXPECT_TRUE(gl::available(GLEntry::Enable));
    // The missing one is a harmless no-op.
    gl::Color4f(1, 1, 1, 1);
    gl::DrawTexiOES(0, 0, 0, 16, 16);
    auto pixels = fb->readPixels();
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255);

    gl::setProcLoader(nullptr);  // back to eglGetProcAddress
    EXPECT_TRUE(gl::available(GLEntry::DrawTexiOES));
    EXPECT_FALSE(gl::available(GLEntry::Count));
}

TEST(GLDispatchTest, NamesOfEntryPointsAndEnums) {
    struct Case {
        GLEntry entry;
        const char* name;
    };
    for (Case c : {Case{GLEntry::ActiveTexture, "glActiveTexture"}, Case{GLEntry::Viewport, "glViewport"},
                   Case{GLEntry::BindFramebufferOES, "glBindFramebufferOES"},
                   Case{GLEntry::RenderbufferStorageOES, "glRenderbufferStorageOES"}})
        EXPECT_EQ(gl::entryName(c.entry), c.name);
    EXPECT_EQ(gl::entryName(GLEntry::Count), "");

    EXPECT_EQ(gl::enumName(GL_TEXTURE_2D), "GL_TEXTURE_2D");
    EXPECT_EQ(gl::enumName(GL_RGB565_OES), "GL_RGB565_OES");
    EXPECT_EQ(gl::enumName(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), "GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG");
    EXPECT_EQ(gl::enumName(0x4000), "GL_LIGHT0") << "GL_COLOR_BUFFER_BIT is printed from glClear's mask";
    EXPECT_EQ(gl::enumName(0x1234), "");
}

}  // namespace
