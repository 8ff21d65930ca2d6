// The renderer sends a state only when its copy says it changed, so every copy
// must match what the driver really holds. Checked on the offscreen context
// after each path that touches texture state: textures drawn and unloaded,
// strings drawn, a movie shown and unloaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TileBatchRig.h"
#include "platform/MoviePlayer.h"
#include "render/MovieLayer.h"
#include "tests/platform/MovieTestFiles.h"

namespace {

GLint integer(GLenum pname) {
    GLint v = -1;
    gl::GetIntegerv(pname, &v);
    return v;
}
bool enabled(GLenum cap) { return gl::IsEnabled(cap) == GL_TRUE; }

void expectCopiesMatchTheDriver(const Renderer& r, const std::string& after) {
    SCOPED_TRACE("after " + after);
    ASSERT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0) << "the copies are of unit 0";
    ASSERT_EQ(integer(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(r.scissorTestEnabled, enabled(GL_SCISSOR_TEST));
    EXPECT_EQ(r.cullFaceEnabled, enabled(GL_CULL_FACE));
    EXPECT_EQ(r.alphaTestEnabled, enabled(GL_ALPHA_TEST));
    EXPECT_EQ(r.depthTestEnabled, enabled(GL_DEPTH_TEST));
    EXPECT_EQ(r.depthMaskEnabled, integer(GL_DEPTH_WRITEMASK) != 0);
    EXPECT_EQ(r.blendEnabled, enabled(GL_BLEND));
    EXPECT_EQ(static_cast<GLint>(r.blendSrcFactor), integer(GL_BLEND_SRC));
    EXPECT_EQ(static_cast<GLint>(r.blendDstFactor), integer(GL_BLEND_DST));
    EXPECT_EQ(r.textureEnabled, enabled(GL_TEXTURE_2D));
    EXPECT_EQ(static_cast<GLint>(r.bindedTexture), integer(GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(r.vertexArrayEnabled, enabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(r.normalArrayEnabled, enabled(GL_NORMAL_ARRAY));
    EXPECT_EQ(r.colorArrayEnabled, enabled(GL_COLOR_ARRAY));
    EXPECT_EQ(r.texCoordArrayEnabled, enabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

Ref<Texture2D> plainTexture(uint8_t grey) {
    std::vector<uint8_t> pixels(16 * 16 * 4, grey);
    return Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {16, 16});
}

void drawTexture(Renderer& r, const Texture2D& t) {
    r.enableTexture(true);
    r.bindTexture(t.name(), GL_LINEAR, GL_LINEAR, GL_MODULATE);
    r.enableClientStateVertexArray(true, false, false, true);
    const GLfloat v[] = {0, 0, 16, 0, 0, 16, 16, 16};
    const GLshort uv[] = {0, 0, 1024, 0, 0, 1024, 1024, 1024};
    gl::VertexPointer(2, GL_FLOAT, 0, v);
    gl::TexCoordPointer(2, GL_SHORT, 0, uv);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

class RendererDriverState : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(rig_.ready(), "no offscreen GL context");
        rig_.renderer->initView();
        drainGlErrors();
    }
    Renderer& renderer() { return *rig_.renderer; }

    PixelRig rig_;
};

TEST_F(RendererDriverState, TexturesDrawnUnloadedAndMadeAgain) {
    expectCopiesMatchTheDriver(renderer(), "set-up");
    Ref<Texture2D> a = plainTexture(200), b = plainTexture(100);
    expectCopiesMatchTheDriver(renderer(), "two uploads");
    drawTexture(renderer(), *a);
    expectCopiesMatchTheDriver(renderer(), "drawing the first");
    a->unload(true);  // the bound texture goes
    expectCopiesMatchTheDriver(renderer(), "unloading the bound texture");
    Ref<Texture2D> c = plainTexture(50);  // may reuse the freed name
    drawTexture(renderer(), *c);
    expectCopiesMatchTheDriver(renderer(), "a new texture after it");
    drawTexture(renderer(), *b);
    c.reset();  // destruction unloads too
    b->unload(true);
    expectCopiesMatchTheDriver(renderer(), "releasing both");
}

TEST_F(RendererDriverState, StringsUploadedAndDrawn) {
    TEString* s = rig_.strings().allocString(1, "", 14, 200, 1);
    ASSERT_NE(s, nullptr);
    s->setString("Hello");
    s->setPosition({100, 100});
    rig_.frame();
    expectCopiesMatchTheDriver(renderer(), "the string frame");
    rig_.draw();
    expectCopiesMatchTheDriver(renderer(), "drawing the strings");
    s->setString("Changed");
    rig_.frame();
    rig_.draw();
    expectCopiesMatchTheDriver(renderer(), "a changed string");
}

TEST_F(RendererDriverState, AMovieShownAndUnloaded) {
    if (MovieTestFiles::get().silent.empty()) GTEST_SKIP() << "no ffmpeg encoder";
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().silent);
    player->prepareToPlay();
    player->play();
    player->update(0);
    player->update(0.05);
    MovieLayer layer;
    layer.draw(renderer(), *player, CGSizeMake(480, 320));
    ASSERT_NE(layer.texture(), 0u);
    expectCopiesMatchTheDriver(renderer(), "drawing the movie");
    layer.unload();
    expectCopiesMatchTheDriver(renderer(), "unloading the movie");
    Ref<Texture2D> next = plainTexture(10);
    drawTexture(renderer(), *next);
    expectCopiesMatchTheDriver(renderer(), "a texture after the movie");
}

}  // namespace
