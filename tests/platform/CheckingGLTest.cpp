// The fuzz targets' checking GL table: it reads what the driver would read
// from client memory, and stops on what no driver could read at all.

#include <gtest/gtest.h>

#include <vector>

#include "fuzz/CheckingGL.h"
#include "platform/GLRecorder.h"

namespace {

TEST(CheckingGL, ReadsEveryVertexTheIndicesNameAndTheIndicesThemselves) {
    GLRecorder recorder;
    CheckingGL check;
    std::vector<float> vertices(24, 0.0f);  // six 2-float vertices, or three of 24 bytes
    std::vector<uint8_t> colors(4 * 6, 255);
    const GLushort indices[] = {5, 2, 3};
    gl::EnableClientState(GL_VERTEX_ARRAY);
    gl::VertexPointer(2, GL_FLOAT, 0, vertices.data());
    gl::EnableClientState(GL_COLOR_ARRAY);
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
    gl::DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
    // Indices (6 bytes), then vertices 2 to 5 of both arrays: 4 x 8 + 4 x 4.
    EXPECT_EQ(check.bytesRead(), 6u + 32u + 16u);
    EXPECT_EQ(check.drawsChecked(), 1);
    EXPECT_EQ(recorder.count("glDrawElements"), 1) << "the call goes on to the table below";

    // A disabled array is not read; an interleaved stride is.
    gl::DisableClientState(GL_COLOR_ARRAY);
    gl::VertexPointer(2, GL_FLOAT, 24, vertices.data());
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 3);
    EXPECT_EQ(check.bytesRead(), 54u + 2 * 24 + 8);

    // Texture rows padded to the unpack alignment: 3 rows of 5 RGB pixels.
    std::vector<uint8_t> pixels(16 * 2 + 15);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 5, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(check.bytesRead(), 110u + pixels.size());
}

// An enabled array without a pointer.
void drawWithoutPointer() {
    GLRecorder recorder;
    CheckingGL check;
    gl::EnableClientState(GL_VERTEX_ARRAY);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
}

// An index naming a vertex past the end of the bound vertex buffer.
void drawPastTheBuffer() {
    GLRecorder recorder;
    CheckingGL check;
    GLuint buffer = 0;
    gl::GenBuffers(1, &buffer);
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    const float quad[8] = {};
    gl::BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl::EnableClientState(GL_VERTEX_ARRAY);
    gl::VertexPointer(2, GL_FLOAT, 0, nullptr);
    const GLubyte indices[] = {0, 1, 4};
    gl::DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);
}

TEST(CheckingGLDeathTest, StopsOnWhatNoDriverCouldRead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(drawWithoutPointer(), "an enabled client array has no pointer");
    EXPECT_DEATH(drawPastTheBuffer(), "past its buffer's end");
}

#if defined(__SANITIZE_ADDRESS__)
// One byte short of 4 x 4 RGBA pixels.
void uploadFromAShortBuffer() {
    GLRecorder recorder;
    CheckingGL check;
    std::vector<uint8_t> pixels(4 * 4 * 4 - 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

TEST(CheckingGLDeathTest, AnUploadFromATooShortBufferIsAnOverflow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(uploadFromAShortBuffer(), "heap-buffer-overflow");
}
#endif

}  // namespace
