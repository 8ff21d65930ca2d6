// The magnifying glass: its one-time set-up at launch, the capture pass
// around the touched point, the lens draw, and the picture on the offscreen
// context in both landscape orientations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MagGlassRig.h"
#include "platform/GLRecorder.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

using namespace glass_test;

namespace {

// ---- Set-up

TEST(MagGlassSetUp, RunsOnceAtLaunchWithItsLogLineAndASecondCallChangesNothing) {
    // The recorder is declared before the rig, so it is destroyed after it and is still in place
    // while the rig's destructor lets go of the engine and the renderer.
    GLRecorder gl;
    GlassRig rig(false, Mask::Disc, nullptr);
    GameEngine& e = *rig.engine;
    EXPECT_EQ(e.magGlassTexture(), nullptr) << "nothing before the launch";

    testing::internal::CaptureStderr();
    e.applicationDidFinishLaunching();
    const std::string log = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this is a starts-with test and the
    // rest of the line stays free. The count below then demands exactly one line break in
    // everything the launch wrote to stderr.
    EXPECT_EQ(log.rfind("load GlassMask = ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    Texture2D* mask = e.magGlassMaskTexture();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->pixelFormat(), Texture2D::kFormatA8);
    EXPECT_EQ(mask->pixelsWide(), 128u);
    EXPECT_NE(mask->name(), 0u);
    Texture2D* capture = e.magGlassTexture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->pixelsWide(), 128u);
    EXPECT_EQ(capture->pixelsHigh(), 128u);
    EXPECT_NE(capture->nameA(), 0u) << "a render target with its own framebuffer";
    ASSERT_NE(e.magGlassAnchor(), nullptr);
    // With no finger shown yet the anchor rests at the middle of the 480 x 320 drawing space.
    EXPECT_EQ(e.magGlassAnchor()->position(), (CGPoint{240, 160}));
    auto* lens = dynamic_cast<TEAnchorLens*>(e.magGlassAnchor());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->anchor()->size(), (CGSize{128, 128}));
    EXPECT_EQ(lens->anchor()->anchor(), (CGPoint{0.5f, 0.5f}));

    // Two triangles over 128 x 128, the capture's 128 pixels of its texture.
    const tagGLboVT* v = e.magGlassVertexBuffer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 32, 0u);
    // 72 bytes for six vertices make 12 bytes each, the same stride the lens test expects in
    // glVertexPointer and glTexCoordPointer.
    EXPECT_EQ(e.magGlassVertexBufferSize(), 72u);
    ASSERT_EQ(e.magGlassVertexCount(), 6u);
    // Each row is x, y, u, v. The triangles share the diagonal from (128, 0) to (0, 128), and the
    // texture coordinates run to 1024 where the positions run to 128, so one pixel is 8 units. z
    // has no column and is compared with 0 below.
    const int16_t want[6][4] = {{0, 0, 0, 0},        {128, 0, 1024, 0},     {0, 128, 0, 1024},
                                {0, 128, 0, 1024},   {128, 0, 1024, 0},     {128, 128, 1024, 1024}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::vector<int>{v[i].x, v[i].y, v[i].z, v[i].u, v[i].v}),
                  (std::vector<int>{want[i][0], want[i][1], 0, want[i][2], want[i][3]}));
    }

    // Clearing the recorder makes the total count the second call alone. The pointers taken above
    // are compared again afterwards, so a set-up that made equal but new objects would fail too.
    gl.clear();
    testing::internal::CaptureStderr();
    e.initRenderWithMagGlass();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gl.total(), 0) << gl.text();
    EXPECT_EQ(e.magGlassMaskTexture(), mask);
    EXPECT_EQ(e.magGlassTexture(), capture);
    EXPECT_EQ(e.magGlassVertexBuffer(), v);

    // Unloading drops the textures, the anchor and the vertices but not the mark that the set-up
    // has run: the call after it leaves the capture null. The raw pointers saved above are not
    // used from here on.
    e.unloadMagGlass();
    EXPECT_EQ(e.magGlassMaskTexture(), nullptr);
    EXPECT_EQ(e.magGlassTexture(), nullptr);
    EXPECT_EQ(e.magGlassAnchor(), nullptr);
    EXPECT_EQ(e.magGlassVertexBuffer(), nullptr);
    EXPECT_EQ(e.magGlassVertexBufferSize(), 0u);
    EXPECT_EQ(e.magGlassVertexCount(), 0u);
    e.initRenderWithMagGlass();
    EXPECT_EQ(e.magGlassTexture(), nullptr) << "the set-up runs once";
}

TEST(MagGlassSetUp, AnArchiveWithoutTheMaskMeshOrNoArchiveGivesNoMask) {
    // The mask can be absent in two ways: an archive whose root has no child, or no archive at
    // all. Both still write the log line, and the capture and the anchor are made regardless, so
    // the glass works on without a mask.
    for (Mask kind : {Mask::NoMesh, Mask::NoFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        GLRecorder gl;
        GlassRig rig(false, kind, nullptr);
        testing::internal::CaptureStderr();
        rig.engine->initRenderWithMagGlass();
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("load GlassMask = ", 0), 0u);
        EXPECT_EQ(rig.engine->magGlassMaskTexture(), nullptr);
        EXPECT_NE(rig.engine->magGlassTexture(), nullptr);
        EXPECT_NE(rig.engine->magGlassAnchor(), nullptr);
    }
}

// ---- The capture pass and the lens draw, as GL calls

std::vector<std::string> callsFrom(const GLRecorder& gl, const std::string& prefix) {
    std::vector<std::string> out;
    // The matches keep the order in which they were recorded, so callers can compare the result as
    // a sequence and catch swapped passes as well as surplus ones.
    for (const std::string& c : gl.calls())
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

TEST(MagGlassCapture, TheSceneIsDrawnIntoTheCaptureShiftedToTheClampedCentre) {
    // Only the viewport's origin moves; its size stays the whole portrait screen. For (100, 200)
    // the origin is 64 - 200 = -136 and 128 - 480 + 100 - 64 = -316, which puts the touched point
    // on (64, 64), the middle of the capture. The other landscape first turns the touch into (480
    // - x, 320 - y), then clamps x to 34..446 and y to 34..286.
    struct Case {
        bool left;
        CGPoint touch;
        const char* viewport;
    } cases[] = {
        // origin (64 - y, 128 - 480 + x - 64) of the centre (x, y)
        {false, {100, 200}, "glViewport(-136, -316, 320, 480)"},
        {false, {5, 300}, "glViewport(-222, -382, 320, 480)"},    // clamped to (34, 286)
        {false, {478, 2}, "glViewport(30, 30, 320, 480)"},       // clamped to (446, 34)
        {true, {100, 200}, "glViewport(-56, -36, 320, 480)"},    // mirrored to (380, 120)
        {true, {475, 318}, "glViewport(30, -382, 320, 480)"},    // (5, 2), clamped to (34, 34)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewport);
        GLRecorder gl;
        GlassRig rig(c.left, Mask::Disc, nullptr);
        rig.giveScene();
        // The set-up has to come before the capture's name is read below, since the texture is
        // null until then. Its own GL calls are dropped by the clear that follows.
        rig.engine->initRenderWithMagGlass();
        rig.showGlass(c.touch);
        const GLuint capture = rig.engine->magGlassTexture()->nameA();
        gl.clear();
        rig.engine->renderWithMagGlass();

        // Exactly two binds are allowed: the capture's framebuffer, then 5, which is what
        // PresentingView answers when it has no offscreen framebuffer.
        const std::vector<std::string> passes = callsFrom(gl, "glBindFramebufferOES");
        EXPECT_EQ(passes, (std::vector<std::string>{
                              "glBindFramebufferOES(GL_FRAMEBUFFER_OES, " + std::to_string(capture) + ")",
                              "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 5)"}));
        EXPECT_EQ(callsFrom(gl, "glViewport"),
                  (std::vector<std::string>{c.viewport, "glViewport(0, 0, 320, 480)"}));
        // The scene into the capture, then the frame: the scene again and the lens.
        const auto& calls = gl.calls();
        // The bind of framebuffer 5 splits the record in two: calls before it belong to the
        // capture pass, calls from it on to the visible frame.
        auto back = std::find(calls.begin(), calls.end(), "glBindFramebufferOES(GL_FRAMEBUFFER_OES, 5)");
        // Eleven is the number of quads giveScene makes without veils: the grey screen, the yellow
        // patch and three quads for each of the three markers. The scene draws with glDrawElements
        // and the lens with glDrawArrays, which keeps the two apart in the counts.
        EXPECT_EQ(std::count_if(calls.begin(), back, [](const std::string& s) { return s.rfind("glDrawElements", 0) == 0; }),
                  11);
        EXPECT_EQ(std::count_if(back, calls.end(), [](const std::string& s) { return s.rfind("glDrawElements", 0) == 0; }),
                  11);
        EXPECT_EQ(std::count_if(back, calls.end(), [](const std::string& s) { return s.rfind("glDrawArrays", 0) == 0; }),
                  1);
    }
}

TEST(MagGlassLens, OneDrawOfSixVerticesWithTheCaptureTurnedAndTheMaskOnStageOne) {
    struct Case {
        bool left;
        Mask mask;
    } cases[] = {{false, Mask::Disc}, {true, Mask::Disc}, {false, Mask::NoMesh}, {true, Mask::NoFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " mask " << static_cast<int>(c.mask));
        GLRecorder gl;
        GlassRig rig(c.left, c.mask, nullptr);
        rig.engine->initRenderWithMagGlass();
        rig.showGlass({100, 200}, {300, 150});
        // This is the texture's name, to be bound for reading; the capture test uses nameA, the
        // framebuffer drawn into.
        const std::string capture = std::to_string(rig.engine->magGlassTexture()->name());
        gl.clear();
        rig.engine->renderMagGlassMesh();

        // The whole list is compared, so the order counts and an extra call fails. The lens goes
        // to its own location, not to the touch: moving to (300, 150) and back by 64 makes the
        // quad cover 236..364 by 86..214. The capture holds a portrait picture, so its texture
        // matrix is turned a quarter, in opposite directions for the two landscapes.
        std::vector<std::string> want = {
            "glPushMatrix()",
            "glTranslatef(300, 150, 0)",
            "glTranslatef(-64, -64, 0)",
            "glEnable(GL_BLEND)",
            "glEnable(GL_TEXTURE_2D)",
            "glBindTexture(GL_TEXTURE_2D, " + capture + ")",
            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
            "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
            "glEnableClientState(GL_VERTEX_ARRAY)",
            "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
            "glMatrixMode(GL_TEXTURE)",
            "glPushMatrix()",
            c.left ? "glRotatef(90, 0, 0, 1)" : "glRotatef(-90, 0, 0, 1)",
            "glVertexPointer(3, GL_SHORT, 12, ptr)",
            "glTexCoordPointer(2, GL_SHORT, 12, ptr)",
        };
        // With a mask, stage one is set up beside stage zero, used for the single draw, then
        // switched off again. Stage zero must be active once more at the end, because OpenGL keeps
        // a texture matrix stack for each stage and the turn was pushed on stage zero.
        if (c.mask == Mask::Disc) {
            const std::string mask = std::to_string(rig.engine->magGlassMaskTexture()->name());
            want.insert(want.end(), {
                "glActiveTexture(GL_TEXTURE1)",
                "glEnable(GL_TEXTURE_2D)",
                "glBindTexture(GL_TEXTURE_2D, " + mask + ")",
                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
                "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
                "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
                "glClientActiveTexture(GL_TEXTURE1)",
                "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
                "glTexCoordPointer(2, GL_SHORT, 12, ptr)",
                "glDrawArrays(GL_TRIANGLES, 0, 6)",
                "glDisable(GL_TEXTURE_2D)",
                "glBindTexture(GL_TEXTURE_2D, 0)",
                "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
                "glActiveTexture(GL_TEXTURE0)",
                "glClientActiveTexture(GL_TEXTURE0)",
            });
        } else {
            want.push_back("glDrawArrays(GL_TRIANGLES, 0, 6)");
        }
        // The first pop removes the turn from the texture matrix; only after the mode is back on
        // the model view does the second pop undo the two translations.
        want.insert(want.end(), {"glPopMatrix()", "glMatrixMode(GL_MODELVIEW)", "glPopMatrix()"});
        EXPECT_EQ(gl.calls(), want) << gl.text();

        // The same frame again: the renderer's copies leave out what is set.
        gl.clear();
        rig.engine->renderMagGlassMesh();
        // The one glEnable left is GL_TEXTURE_2D on stage one, which the masked draw switches off
        // at its end. Blending and stage zero's texturing stay on between draws and are not sent
        // again.
        EXPECT_EQ(gl.count("glEnable"), c.mask == Mask::Disc ? 1 : 0) << gl.text();
        EXPECT_EQ(gl.count("glDrawArrays"), 1);
    }
}

TEST(MagGlassLens, NothingIsDrawnBeforeTheSetUp) {
    GLRecorder gl;
    GlassRig rig(false, Mask::Disc, nullptr);
    // The glass is asked for, so only the absent set-up can hold the draw back. A total of 0 also
    // rules out a stray matrix push or bind.
    rig.showGlass({100, 200});
    gl.clear();
    rig.engine->renderMagGlassMesh();
    EXPECT_EQ(gl.total(), 0) << gl.text();
}

// ---- The picture on the offscreen context

// The presented portrait frame at a drawing-space pixel of either landscape.
Rgba at(const std::vector<uint8_t>& f, int x, int y, bool left) {
    // The frame is 320 pixels wide and 480 high. The point (300, 150) is column 150, row 179 in
    // the right landscape and column 169, row 300 in the left one.
    const int fx = left ? 319 - y : y, fy = left ? x : 479 - x;
    const uint8_t* p = &f[(static_cast<size_t>(fy) * 320 + static_cast<size_t>(fx)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The scene's colours, through the 565 capture: red, green, blue, yellow, grey.
char colour(Rgba p) {
    // The bands leave gaps between them, so a blended or half-covered pixel gives '?' instead of
    // passing for a neighbour. They are wide enough for the rounding of a 565 capture, where a
    // grey of 128 comes back as about 132.
    auto hi = [](int v) { return v > 200; };
    auto lo = [](int v) { return v < 60; };
    if (hi(p.r) && lo(p.g) && lo(p.b)) return 'r';
    if (lo(p.r) && hi(p.g) && lo(p.b)) return 'g';
    if (lo(p.r) && lo(p.g) && hi(p.b)) return 'b';
    if (hi(p.r) && hi(p.g) && lo(p.b)) return 'y';
    if (p.r > 100 && p.r < 160 && p.g > 100 && p.g < 160 && p.b > 100 && p.b < 160) return '.';
    if (p.r < 40 && p.g < 40 && p.b < 40) return 'k';
    return '?';
}

class MagGlassPicture : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        // OpenGL keeps an error until it is read, so one left by earlier work would otherwise be
        // reported by the first frame's check.
        drainGlErrors();
    }
    // One frame with the glass over `touch`, as presented.
    std::vector<uint8_t> frameWithGlass(GlassRig& rig, CGPoint touch) {
        // The frame advances the clock and updates the engine, and the view reads the pixels back
        // when the frame is presented. The error check uses EXPECT because gtest's ASSERT macros
        // cannot return from a function with a result.
        rig.showGlass(touch);
        rig.frame();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return rig.view->presented;
    }
    std::optional<OffscreenFramebuffer> fb;
};

TEST_F(MagGlassPicture, TheLensShowsTheMarkerUnderTheFingerRightWayUpInBothLandscapes) {
    struct Case {
        CGPoint touch, centre;
    } cases[] = {
        {{100, 200}, {100, 200}},
        {{5, 300}, {34, 286}},  // the capture centre stays 34 points inside the edges
        {{478, 2}, {446, 34}},
    };
    const int lx = static_cast<int>(kLensLocation.x), ly = static_cast<int>(kLensLocation.y);
    for (bool left : {false, true}) {
        // One rig serves all touches of an orientation: the set-up has run once and only the
        // touched point moves. It holds a plain pointer to the fixture's framebuffer, which
        // outlives it.
        GlassRig rig(left, Mask::Disc, &*fb);
        rig.giveScene();
        testing::internal::CaptureStderr();
        rig.engine->applicationDidFinishLaunching();
        testing::internal::GetCapturedStderr();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (left ? "left " : "right ") << c.touch.x << ", " << c.touch.y);
            std::vector<uint8_t> f = frameWithGlass(rig, c.touch);
            // The size is asserted because the pixel lookups below index the buffer unchecked.
            ASSERT_EQ(f.size(), 320u * 480 * 4);
            // The lens, where the cursor puts it: red in the middle, blue to
            // its right, green above, the grey scene to its left and below.
            EXPECT_EQ(colour(at(f, lx, ly, left)), 'r');
            // The lens shows the capture at its own scale, so an offset in the lens equals the
            // offset in the scene. The blue quad spans 12 to 20 points right of the marker, and 16
            // is its middle; green lies likewise above.
            EXPECT_EQ(colour(at(f, lx + 16, ly, left)), 'b');
            EXPECT_EQ(colour(at(f, lx, ly + 16, left)), 'g');
            EXPECT_EQ(colour(at(f, lx - 10, ly, left)), '.');
            EXPECT_EQ(colour(at(f, lx, ly - 10, left)), '.');
            // Beyond the screen's edges the capture holds no scene: black.
            for (auto [dx, dy] : {std::pair{-50, 0}, {50, 0}, {0, -50}, {0, 50}}) {
                // This is the scene point that the lens shows at the offset; offsets that fall on
                // the screen are skipped. For the centre (34, 286), the one 50 to the left is x =
                // -16 and the one 50 up is y = 336, so both must be black, while (100, 200) has
                // none.
                const float sx = c.centre.x + static_cast<float>(dx), sy = c.centre.y + static_cast<float>(dy);
                if (sx >= 0 && sx < 480 && sy >= 0 && sy < 320) continue;
                EXPECT_EQ(colour(at(f, lx + dx, ly + dy, left)), 'k') << dx << ", " << dy;
            }
            // The frame around it is the scene as usual.
            for (CGPoint m : kMarkers) {
                EXPECT_EQ(colour(at(f, static_cast<int>(m.x), static_cast<int>(m.y), left)), 'r');
                EXPECT_EQ(colour(at(f, static_cast<int>(m.x) + 16, static_cast<int>(m.y), left)), 'b');
            }
        }
    }
}

TEST_F(MagGlassPicture, TheMaskCutsTheLensRoundAndWithoutItTheLensIsSquare) {
    const int lx = static_cast<int>(kLensLocation.x), ly = static_cast<int>(kLensLocation.y);
    for (Mask kind : {Mask::Disc, Mask::NoMesh}) {
        for (bool left : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mask " << static_cast<int>(kind) << " left " << left);
            GlassRig rig(left, kind, &*fb);
            rig.giveScene();
            rig.engine->initRenderWithMagGlass();
            std::vector<uint8_t> f = frameWithGlass(rig, {100, 200});
            // Inside the disc (radius 62) the capture; in the corners of the
            // square the yellow scene under the lens, unless nothing masks them.
            const char corner = kind == Mask::Disc ? 'y' : '.';
            // A corner at (56, 56) is about 79 from the middle: outside the disc of radius 62 but
            // inside the square, whose half side is 64. The points at 58 on the axes below lie
            // inside both, so they show the capture with and without a mask.
            for (int dx : {-56, 56})
                for (int dy : {-56, 56}) EXPECT_EQ(colour(at(f, lx + dx, ly + dy, left)), corner) << dx << ", " << dy;
            for (auto [dx, dy] : {std::pair{-58, 0}, {58, 0}, {0, -58}, {0, 58}})
                EXPECT_EQ(colour(at(f, lx + dx, ly + dy, left)), '.') << dx << ", " << dy;
            EXPECT_EQ(colour(at(f, lx + 70, ly, left)), '.') << "beside the lens, the scene";

            // A second set-up changes nothing: the same picture.
            rig.engine->initRenderWithMagGlass();
            // The whole frame is compared byte for byte, though the clock has moved on by one
            // step.
            EXPECT_EQ(frameWithGlass(rig, {100, 200}), f);
        }
    }
}

}  // namespace
