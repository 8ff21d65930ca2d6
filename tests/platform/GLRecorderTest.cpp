#include "platform/GLRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/EglOffscreen.h"
#include "tests/support/GlContext.h"

namespace {

TEST(GLRecorderTest, LogsEveryCallWithItsArgumentsInOrder) {
    GLRecorder rec;
    GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLint crop[4] = {0, 480, 320, -480};
    GLuint names[2] = {0, 0};
    short vertices[12] = {};

    gl::Enable(GL_TEXTURE_2D);
    gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::BlendFunc(GL_ZERO, GL_SRC_ALPHA);
    gl::GenTextures(2, names);
    gl::BindTexture(GL_TEXTURE_2D, names[1]);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
    gl::AlphaFunc(GL_GREATER, 0.01f);
    gl::DepthRangef(1, -1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::Clear(0);
    gl::DepthMask(GL_FALSE);
    gl::Color4ub(255, 203, 41, 255);
    gl::VertexPointer(3, GL_SHORT, 12, vertices);
    gl::TexCoordPointer(2, GL_SHORT, 12, reinterpret_cast<const void*>(uintptr_t{8}));
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, 16, nullptr);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    gl::LoadMatrixf(identity);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    gl::Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    gl::Enable(0x1234);
    gl::DeleteTextures(2, names);
    gl::DrawTexiOES(1, 2, 0, 320, 480);
    gl::Flush();

    const std::vector<std::string> expected = {
        "glEnable(GL_TEXTURE_2D)",
        "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)",
        "glBlendFunc(GL_ZERO, GL_SRC_ALPHA)",
        "glGenTextures(2, [1, 2])",
        "glBindTexture(GL_TEXTURE_2D, 2)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)",
        "glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, [0, 480, 320, -480])",
        "glAlphaFunc(GL_GREATER, 0.01)",
        "glDepthRangef(1, -1)",
        "glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)",
        "glClear(0x0)",
        "glDepthMask(GL_FALSE)",
        "glColor4ub(255, 203, 41, 255)",
        "glVertexPointer(3, GL_SHORT, 12, ptr)",
        "glTexCoordPointer(2, GL_SHORT, 12, 8)",
        "glColorPointer(4, GL_UNSIGNED_BYTE, 16, NULL)",
        "glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)",
        "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, NULL)",
        "glLoadMatrixf([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])",
        "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, NULL)",
        "glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST)",
        "glEnable(0x1234)",
        "glDeleteTextures(2, [1, 2])",
        "glDrawTexiOES(1, 2, 0, 320, 480)",
        "glFlush()",
    };
    EXPECT_EQ(rec.calls(), expected);
    EXPECT_EQ(rec.total(), static_cast<int>(expected.size()));

    EXPECT_EQ(rec.count(GLEntry::Enable), 2);
    EXPECT_EQ(rec.count("glBlendFunc"), 2);
    EXPECT_EQ(rec.count("glClear"), 2);
    EXPECT_EQ(rec.count(GLEntry::DrawTexiOES), 1);
    EXPECT_EQ(rec.count(GLEntry::Disable), 0);
    EXPECT_EQ(rec.count("glNoSuchCall"), 0);

    rec.clear();
    EXPECT_EQ(rec.total(), 0);
    EXPECT_EQ(rec.count(GLEntry::Enable), 0);
    gl::Disable(GL_BLEND);
    EXPECT_EQ(rec.text(), "glDisable(GL_BLEND)");
}

TEST(GLRecorderTest, AnswersQueriesFromWhatWasSetThroughIt) {
    GLRecorder rec;

    // Names count up per kind of object.
    GLuint textures[3], framebuffer = 0, renderbuffers[2], buffer = 0;
    gl::GenTextures(3, textures);
    gl::GenFramebuffersOES(1, &framebuffer);
    gl::GenRenderbuffersOES(2, renderbuffers);
    gl::GenBuffers(1, &buffer);
    gl::GenTextures(1, &textures[0]);
    EXPECT_EQ(textures[0], 4u);
    EXPECT_EQ(textures[1], 2u);
    EXPECT_EQ(framebuffer, 1u);
    EXPECT_EQ(renderbuffers[1], 2u);
    EXPECT_EQ(buffer, 1u);

    GLint v[4] = {-1, -1, -1, -1};
    gl::GetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{0, 0, 320, 480})) << "portrait surface";
    gl::Viewport(10, 20, 128, 64);
    gl::GetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{10, 20, 128, 64}));

    // Bindings, per texture unit where GL keeps them per unit.
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, 7);
    gl::BindTexture(GL_TEXTURE_2D, 5);
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, 6);
    gl::Enable(GL_TEXTURE_2D);
    gl::GetIntegerv(GL_TEXTURE_BINDING_2D, v);
    EXPECT_EQ(v[0], 6);
    EXPECT_TRUE(gl::IsEnabled(GL_TEXTURE_2D));
    gl::ActiveTexture(GL_TEXTURE0);
    gl::GetIntegerv(GL_TEXTURE_BINDING_2D, v);
    EXPECT_EQ(v[0], 5);
    EXPECT_FALSE(gl::IsEnabled(GL_TEXTURE_2D));
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, v);
    EXPECT_EQ(v[0], 7);

    // Deleting a bound object unbinds it, as GL does.
    GLuint five = 5, seven = 7;
    gl::DeleteTextures(1, &five);
    gl::DeleteFramebuffersOES(1, &seven);
    gl::GetIntegerv(GL_TEXTURE_BINDING_2D, v);
    EXPECT_EQ(v[0], 0);
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, v);
    EXPECT_EQ(v[0], 0);

    // Errors: none by default, a queued one once, bad input flagged.
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    rec.setError(GL_OUT_OF_MEMORY);
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl::ActiveTexture(GL_TEXTURE0 + 5);
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    gl::GetIntegerv(GL_ACTIVE_TEXTURE, v);
    EXPECT_EQ(v[0], GL_TEXTURE0);
    gl::GetIntegerv(0x9999, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));

    EXPECT_EQ(gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    rec.setFramebufferStatus(GL_FRAMEBUFFER_UNSUPPORTED_OES);
    EXPECT_EQ(gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED_OES));

    GLfloat m[16];
    gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    EXPECT_STREQ(reinterpret_cast<const char*>(gl::GetString(GL_VERSION)), "OpenGL ES-CM 1.1 recorder");
    EXPECT_TRUE(gl::hasExtension("GL_OES_draw_texture"));
    EXPECT_FALSE(gl::hasExtension("GL_OES_draw"));
}

// The framebuffer helper against the answering recorder: the exact calls
// that make a colour + depth framebuffer, and the renderbuffer sizes it left.
TEST(GLRecorderTest, FramebufferHelperIssuesTheExpectedCalls) {
    GLRecorder rec;
    {
        auto fb = OffscreenFramebuffer::create(320, 480);
        ASSERT_TRUE(fb);
        EXPECT_EQ(fb->framebuffer(), 1u);
        EXPECT_EQ(fb->depthRenderbuffer(), 2u);
        GLint width = 0, height = 0, format = 0;
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &format);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(format, GL_DEPTH_COMPONENT16_OES);
    }
    const std::vector<std::string> expected = {
        "glGenFramebuffersOES(1, [1])",
        "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 1)",
        "glGenRenderbuffersOES(1, [1])",
        "glBindRenderbufferOES(GL_RENDERBUFFER_OES, 1)",
        "glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGB565_OES, 320, 480)",
        "glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 1)",
        "glGenRenderbuffersOES(1, [2])",
        "glBindRenderbufferOES(GL_RENDERBUFFER_OES, 2)",
        "glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 320, 480)",
        "glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 2)",
        "glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES)",
        "glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, out)",
        "glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, out)",
        "glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, out)",
        "glDeleteRenderbuffersOES(1, [2])",
        "glDeleteRenderbuffersOES(1, [1])",
        "glDeleteFramebuffersOES(1, [1])",
    };
    EXPECT_EQ(rec.calls(), expected);

    // An incomplete framebuffer gives nothing and leaves no names behind.
    rec.clear();
    rec.setFramebufferStatus(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES);
    EXPECT_FALSE(OffscreenFramebuffer::create(64, 64, GL_RGB565_OES, 0));
    EXPECT_EQ(rec.count(GLEntry::GenRenderbuffersOES), 1);
    EXPECT_EQ(rec.count(GLEntry::DeleteRenderbuffersOES), 1);
    EXPECT_EQ(rec.count(GLEntry::DeleteFramebuffersOES), 1);

    rec.clear();
    EXPECT_FALSE(OffscreenFramebuffer::create(0, 480));
    EXPECT_EQ(rec.total(), 0);
}

TEST(GLRecorderTest, DestroyingTheRecorderPutsThePreviousTableBack) {
    const GLDispatch* before = &gl::dispatch();
    {
        GLRecorder rec;
        EXPECT_NE(&gl::dispatch(), before);
        gl::Enable(GL_BLEND);
        EXPECT_EQ(rec.total(), 1);
    }
    EXPECT_EQ(&gl::dispatch(), before);

    // A later recorder starts empty and with fresh names.
    GLRecorder again;
    GLuint name = 0;
    gl::GenTextures(1, &name);
    EXPECT_EQ(name, 1u);
    EXPECT_EQ(again.calls(), (std::vector<std::string>{"glGenTextures(1, [1])"}));
}

TEST(GLRecorderTest, ForwardingReachesTheDriverAndStillRecords) {
    ASSERT_NE(glTestContext(), nullptr);
    drainGlErrors();
    GLRecorder rec(GLRecorder::Mode::Forward);
    GLuint name = 0;
    gl::GenTextures(1, &name);
    ASSERT_NE(name, 0u);
    gl::BindTexture(GL_TEXTURE_2D, name);
    GLint bound = 0;
    gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(name));
    std::string version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    EXPECT_EQ(version.find("recorder"), std::string::npos) << version;
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::DeleteTextures(1, &name);

    const std::string n = std::to_string(name);
    const std::vector<std::string> expected = {
        "glGenTextures(1, [" + n + "])", "glBindTexture(GL_TEXTURE_2D, " + n + ")",
        "glGetIntegerv(GL_TEXTURE_BINDING_2D, out)", "glGetString(GL_VERSION)",
        "glBindTexture(GL_TEXTURE_2D, 0)", "glDeleteTextures(1, [" + n + "])"};
    EXPECT_EQ(rec.calls(), expected);
}

}  // namespace

namespace {

// The same calls counted with and without their lines: only the lines differ.
TEST(GLRecorderTest, CountingAloneKeepsTheCountsAndTheAnswersWithoutLines) {
    auto play = [] {
        GLuint names[3] = {0, 0, 0};
        gl::GenTextures(3, names);
        gl::BindTexture(GL_TEXTURE_2D, names[2]);
        gl::Enable(GL_BLEND);
        gl::Enable(GL_TEXTURE_2D);
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        GLint bound = 0;
        gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        return bound;
    };
    GLRecorder::Record records[] = {GLRecorder::Record::Lines, GLRecorder::Record::Counts};
    std::vector<int> totals, enables, bound;
    for (GLRecorder::Record record : records) {
        GLRecorder rec(GLRecorder::Mode::Answer, record);
        bound.push_back(play());
        totals.push_back(rec.total());
        enables.push_back(rec.count(GLEntry::Enable));
        EXPECT_EQ(rec.countsOnly(), record == GLRecorder::Record::Counts);
        if (record == GLRecorder::Record::Counts) {
            EXPECT_TRUE(rec.calls().empty());
            EXPECT_EQ(rec.text(), "");
            EXPECT_EQ(rec.count("glDrawArrays"), 1);
            rec.clear();
            EXPECT_EQ(rec.total(), 0);
            EXPECT_EQ(rec.count(GLEntry::Enable), 0);
        }
    }
    EXPECT_EQ(totals, (std::vector<int>{6, 6}));
    EXPECT_EQ(enables, (std::vector<int>{2, 2}));
    EXPECT_EQ(bound, (std::vector<int>{3, 3})) << "the answers do not hang on the lines";
}

}  // namespace
