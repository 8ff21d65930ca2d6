// The black fade layer and the full-screen texture on the stepped clock:
// when completions run, what a call without one keeps, completions that
// arrive while another is stored, and how both layers are drawn.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FlowPictureRig.h"
#include "platform/GLRecorder.h"
#include "tests/support/GlContext.h"

using namespace picture_test;
using glass_test::GlassRig;
using glass_test::Mask;

namespace {

using Log = std::vector<std::string>;

// Builds an expected log entry in the form the probe writes, the selector's name and the frame it
// ran in, so at("first", 12) is "first@12". Comparing whole logs therefore checks the order of
// completions and their frames at once.
std::string at(const char* name, unsigned frame) { return std::string(name) + "@" + std::to_string(frame); }

const SEL kFirst = selector(&Probe::first);
const SEL kSecond = selector(&Probe::second);
const SEL kThird = selector(&Probe::third);

// An engine drawing into a recorder; frames of 1/60 s.
class FadeTest : public testing::Test {
protected:
    GameEngine_Menu& menu() { return rig.menu(); }
    unsigned now() const { return GameEngine::frameNumber(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) rig.frame();
    }
    // Frames until the log grows (at most `limit`); the frame it grew in.
    unsigned untilLogged(int limit = 200) {
        // Running out of frames is not reported here: the current frame comes back either way.
        // Callers compare the log with an entry for that frame, so a completion that never ran
        // shows up as an empty log.
        const size_t before = log.size();
        for (int i = 0; i < limit && log.size() == before; ++i) rig.frame();
        return now();
    }

    GLRecorder gl;
    // Members are built in this order and destroyed in reverse: the recorder is there before the
    // rig and outlives it, and the log exists before the probe is given it.
    GlassRig rig{false, Mask::NoFile, nullptr};
    Log log;
    Ref<Probe> probe = makeRef<Probe>(log);
};

TEST_F(FadeTest, EachFadeCompletesTwoFramesAfterItsEndValueAndOnlyTheFadeFromBlackLowersTheLayer) {
    const unsigned start = now();
    // With a duration of 0 the frames run as follows: start + 1 applies the end value, start + 2
    // changes nothing, start + 3 runs the completion.
    menu().startFadeIn(probe.get(), kFirst, 0);
    EXPECT_TRUE(menu().needRenderFadeView());
    EXPECT_EQ(menu().fadeTiming().value.x, 0);
    frames(1);
    EXPECT_EQ(menu().fadeTiming().value.x, 1) << "a duration of 0 ends in the first frame";
    frames(1);
    EXPECT_TRUE(log.empty());
    frames(1);
    EXPECT_EQ(log, (Log{at("first", start + 3)}));
    frames(5);
    EXPECT_EQ(log.size(), 1u) << "once";
    EXPECT_TRUE(menu().needRenderFadeView()) << "black stays up";

    log.clear();
    const unsigned back = now();
    menu().startFadeOut(probe.get(), kSecond, 0);
    // The fade from black begins at full opacity in the call itself, before a frame has run, so
    // the layer does not flicker.
    EXPECT_EQ(menu().fadeTiming().value.x, 1);
    frames(1);
    EXPECT_EQ(menu().fadeTiming().value.x, 0);
    frames(1);
    EXPECT_TRUE(menu().needRenderFadeView()) << "up until the completion";
    frames(1);
    EXPECT_EQ(log, (Log{at("second", back + 3)}));
    EXPECT_FALSE(menu().needRenderFadeView());
}

TEST_F(FadeTest, ALongerFadeMovesLinearlyAndCompletesTwoFramesAfterReachingItsEnd) {
    // The order matters. The fade to black leaves the layer up, and the fade from black needs it
    // up: with the layer down it would complete in the next frame without moving.
    for (bool toBlack : {true, false}) {
        SCOPED_TRACE(toBlack ? "to black" : "from black");
        log.clear();
        if (toBlack)
            menu().startFadeIn(probe.get(), kFirst, 0.25f);
        else
            menu().startFadeOut(probe.get(), kFirst, 0.25f);
        const float end = toBlack ? 1.0f : 0.0f;
        float previous = menu().fadeTiming().value.x;
        std::optional<unsigned> reached;
        int steps = 0;
        // The log is tested before steps is raised, so when a completion ends the loop, steps is
        // exactly the number of frames run and now() - steps is the frame the fade was started in.
        while (log.empty() && steps++ < 100) {
            rig.frame();
            const float v = menu().fadeTiming().value.x;
            EXPECT_TRUE(toBlack ? v >= previous : v <= previous) << v << " after " << previous;
            previous = v;
            // An exact comparison is intended: the fade has to land on 1 or 0 itself, not merely
            // close to it.
            if (!reached && v == end) reached = now();
        }
        ASSERT_TRUE(reached);
        // 0.25 s at 60 frames a second is 15 frames. The tolerance of one allows for the frame in
        // which the clock takes its first step.
        EXPECT_NEAR(static_cast<double>(*reached - (now() - static_cast<unsigned>(steps))), 15, 1)
            << "a quarter second of 1/60 s frames";
        EXPECT_EQ(log, (Log{at("first", *reached + 2)}));
    }
}

TEST_F(FadeTest, AFadeWithoutACompletionFiresTheOneStoredBefore) {
    menu().startFadeIn(probe.get(), kFirst, 0.1f);
    frames(2);
    // Both calls restart the fade, but a completion needs a target and a selector, so neither
    // stores one. The pair stored by the first call stays and runs when the last fade ends;
    // kSecond must never appear in the log.
    menu().startFadeIn(nullptr, kSecond, 0);       // no target
    menu().startFadeIn(probe.get(), nullptr, 0);   // no selector
    const unsigned end = untilLogged();
    // A few more frames show that the completion is not run a second time by one of the replaced
    // fades.
    frames(5);
    EXPECT_EQ(log, (Log{at("first", end)}));
}

TEST_F(FadeTest, ASecondCompletionWhileTheFirstWaitsRunsRightAfterItAtTheNewFadesEnd) {
    menu().startFadeIn(probe.get(), kFirst, 0.1f);
    // Two frames into a fade of six, so the first completion is still stored when the second
    // arrives.
    frames(2);
    menu().startFadeIn(probe.get(), kSecond, 0.1f);
    EXPECT_EQ(menu().fadeTiming().value.x, 0) << "the fade starts over";
    const unsigned end = untilLogged();
    frames(5);
    // Both entries carry the same frame: the first completion is neither run early by the restart
    // nor lost, and the order of the calls is kept.
    EXPECT_EQ(log, (Log{at("first", end), at("second", end)}));
}

TEST_F(FadeTest, AFadeToBlackDuringAFadeFromBlackRestartsAtZeroAndKeepsBothCompletions) {
    // Brings the layer up to full black without a completion. Three frames finish a fade of
    // duration 0, so after four nothing is pending.
    menu().startFadeIn(nullptr, nullptr, 0);
    frames(4);
    menu().startFadeOut(probe.get(), kFirst, 0.2f);
    // 0.2 s is 12 frames, so after four of them about a third of the way down is done and the
    // value is near 0.7. The restart below is then a visible jump to 0.
    frames(4);
    const float dimmed = menu().fadeTiming().value.x;
    EXPECT_GT(dimmed, 0.5f);
    EXPECT_LT(dimmed, 1.0f);
    menu().startFadeIn(probe.get(), kSecond, 0.1f);
    EXPECT_EQ(menu().fadeTiming().value.x, 0) << "clear at once, then darkening again";
    EXPECT_TRUE(menu().needRenderFadeView());
    const unsigned end = untilLogged();
    frames(5);
    EXPECT_EQ(log, (Log{at("first", end), at("second", end)}));
    EXPECT_TRUE(menu().needRenderFadeView()) << "the fade that ended was the one to black";
    EXPECT_EQ(menu().fadeTiming().value.x, 1);
}

TEST_F(FadeTest, AFadeStartedWhileTheLastOnesEndIsDueTakesThatEndOver) {
    menu().startFadeIn(nullptr, nullptr, 0);
    frames(4);
    menu().startFadeOut(probe.get(), kFirst, 0);
    // A fade of duration 0 completes in its third frame; stopping after two puts the next call
    // between the end value and the completion.
    frames(2);  // the end value is applied and the end is due next frame
    ASSERT_TRUE(log.empty());
    menu().startFadeIn(probe.get(), kSecond, 0);
    bool wentDown = false;
    const unsigned start = now();
    while (log.empty() && now() - start < 20) {
        rig.frame();
        // Looked at after each frame, because a layer that was lowered and raised again would pass
        // a single check at the end.
        wentDown = wentDown || !menu().needRenderFadeView();
    }
    EXPECT_FALSE(wentDown) << "the stale end would lower the layer under the new fade";
    // The first completion would have been due at start + 1. It moves to the new fade's end at
    // start + 3 and runs there ahead of the second.
    EXPECT_EQ(log, (Log{at("first", start + 3), at("second", start + 3)}));
}

TEST_F(FadeTest, AFadeFromBlackWithTheLayerDownCompletesNextFrameAndRaisesNothing) {
    const unsigned start = now();
    // The duration is left to its default, which has no effect here: no fade starts, and the
    // completion is put off to the next frame instead of running inside the call.
    menu().startFadeOut(probe.get(), kFirst);
    EXPECT_FALSE(menu().needRenderFadeView());
    EXPECT_FALSE(menu().fadeTiming().animating);
    frames(1);
    EXPECT_EQ(log, (Log{at("first", start + 1)}));
    frames(3);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(menu().needRenderFadeView());
    // Drops the calls made by the frames above, so that the total counts renderFadeView() alone.
    gl.clear();
    menu().renderFadeView();
    EXPECT_EQ(gl.total(), 0) << "the layer draws nothing while it is down";
}

TEST_F(FadeTest, ACompletionMayStartTheNextFadeWithItsOwnCompletion) {
    // The next fade is started from inside the running completion, so the menu must be able to
    // store a new target and selector at that moment without losing them or running them at once.
    probe->then = [](Probe& p) { GameEngine_Menu::instance()->startFadeOut(&p, selector(&Probe::second), 0); };
    const unsigned start = now();
    menu().startFadeIn(probe.get(), selector(&Probe::chained), 0);
    // The first fade completes at start + 3. The second reaches its end value in that same frame,
    // so its completion comes two frames later at start + 5, not at start + 6.
    frames(8);
    // The next fade takes its first step in the frame its starter ran in.
    EXPECT_EQ(log, (Log{at("chained", start + 3), at("second", start + 5)}));
    EXPECT_FALSE(menu().needRenderFadeView());
}

TEST_F(FadeTest, ACompletionWhoseTargetHasGoneIsSkipped) {
    {
        // The end of the block drops the test's reference before a frame has run. If the menu kept
        // the target alive, "first" would be logged as well.
        auto gone = makeRef<Probe>(log);
        menu().startFadeIn(gone.get(), kFirst, 0);
    }
    // Stored behind the completion whose target has gone, so this also checks that skipping one
    // does not stop those after it.
    menu().startFadeIn(probe.get(), kThird, 0);
    frames(5);
    EXPECT_EQ(log.size(), 1u);
    // Searching back from position 0 can match only at the start, so this is a test for the
    // prefix; the frame number is left open.
    EXPECT_EQ(log.front().rfind("third@", 0), 0u);
}

TEST_F(FadeTest, TheLayerIsABlackRectangleOfSixteenBitVerticesWithTheFadesOpacity) {
    menu().startFadeIn(nullptr, nullptr, 0.5f);
    // Ten of 30 frames give an opacity of about a third. The bounds below make sure that the layer
    // is partly transparent, so a fixed opacity of 0 or 255 could not pass.
    frames(10);
    const float v = menu().fadeTiming().value.x;
    ASSERT_GT(v, 0.2f);
    ASSERT_LT(v, 0.5f);
    menu().renderFadeView();  // puts the renderer's copies in the layer's state
    gl.clear();
    menu().renderFadeView();
    // The cast cuts off the fraction, so 0.3 gives 76 from 76.5. The expected text has to round
    // the same way as the drawing code.
    const std::string a = std::to_string(static_cast<int>(v * 255));
    // The second draw finds its state already set, so what remains is the colour, the vertices and
    // the draw. The last call puts white back, or later modulated drawing would come out tinted.
    EXPECT_EQ(gl.calls(), (std::vector<std::string>{"glColor4ub(0, 0, 0, " + a + ")",
                                                    "glVertexPointer(2, GL_SHORT, 0, ptr)",
                                                    "glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)",
                                                    "glColor4ub(255, 255, 255, 255)"}))
        << gl.text();
    // The second draw made no calls for this state, so it is read from the renderer's own copies.
    EXPECT_TRUE(rig.renderer->blendEnabled);
    EXPECT_EQ(rig.renderer->blendSrcFactor, static_cast<GLenum>(GL_ONE));
    EXPECT_FALSE(rig.renderer->textureEnabled);
    EXPECT_TRUE(rig.renderer->vertexArrayEnabled);
    EXPECT_FALSE(rig.renderer->texCoordArrayEnabled);
    EXPECT_FALSE(rig.renderer->colorArrayEnabled);
}

// ---- The full-screen texture

TEST_F(FadeTest, SettingTheFullScreenTextureChoosesItsKindAndNilClearsIt) {
    Ref<Texture2D> picture = glass_test::solid(10, 20, 30);
    // With no texture set there is nothing to fade, and the call must not leave one behind.
    menu().fullScreenTextureFadeDuration(1.0f, nullptr, nullptr);
    EXPECT_EQ(menu().fullScreenTexture(), nullptr);

    menu().setFullScreenTexture(picture.get());
    EXPECT_EQ(menu().fullScreenTexture(), picture.get());
    EXPECT_TRUE(menu().fullScreenTextureBlended());
    EXPECT_FALSE(menu().fullScreenTextureTiming().animating);
    EXPECT_EQ(menu().fullScreenTextureTiming().value.x, 1);

    menu().fullScreenTextureFadeDuration(1.0f, probe.get(), kFirst);
    // Three frames into a fade of 60, so it is still running with its completion stored when the
    // texture is replaced.
    frames(3);
    menu().setFullScreenLogoTexture(picture.get());
    EXPECT_FALSE(menu().fullScreenTextureBlended());
    EXPECT_FALSE(menu().fullScreenTextureTiming().animating) << "a new texture stops the fade";
    EXPECT_EQ(menu().fullScreenTextureTiming().value.x, 1);

    menu().setFullScreenTexture(nullptr);
    EXPECT_EQ(menu().fullScreenTexture(), nullptr);
    EXPECT_FALSE(menu().fullScreenTextureBlended());
    EXPECT_EQ(menu().fullScreenTextureTiming().value.x, 1);
    // The stopped fade would have ended after about 62 frames, so 100 are enough for a completion
    // that was wrongly kept to show.
    frames(100);
    EXPECT_TRUE(log.empty()) << "the stopped fade's completion is dropped";
    gl.clear();
    menu().renderFullScreenTexture();
    EXPECT_EQ(gl.total(), 0);
}

TEST_F(FadeTest, TheFullScreenFadeRisesToOpaqueAndCompletesByTheTimingRuleOrNextFrameWithoutATexture) {
    const unsigned start = now();
    menu().fullScreenTextureFadeDuration(0.2f, probe.get(), kFirst);
    frames(1);
    EXPECT_EQ(log, (Log{at("first", start + 1)})) << "no texture: the next frame";

    log.clear();
    Ref<Texture2D> picture = glass_test::solid(10, 20, 30);
    menu().setFullScreenTexture(picture.get());
    menu().fullScreenTextureFadeDuration(0.2f, probe.get(), kSecond);
    // The fade puts the opacity that setting the texture left at 1 back to 0 in the call itself,
    // so the picture is not shown opaque for a frame.
    EXPECT_EQ(menu().fullScreenTextureTiming().value.x, 0);
    std::optional<unsigned> reached;
    float previous = 0;
    for (int i = 0; i < 40 && log.empty(); ++i) {
        rig.frame();
        const float v = menu().fullScreenTextureTiming().value.x;
        EXPECT_GE(v, previous);
        previous = v;
        if (!reached && v == 1) reached = now();
    }
    ASSERT_TRUE(reached);
    // The start was taken one frame before this fade began: 1 + 12 frames of 1/60 s make 13.
    EXPECT_NEAR(static_cast<double>(*reached - start), 13, 1) << "0.2 s after the first frame";
    EXPECT_EQ(log, (Log{at("second", *reached + 2)}));
}

TEST_F(FadeTest, TheLogoIsDrawnOpaqueAndTheBlendedPictureModulatedByItsOpacity) {
    Ref<Texture2D> picture = glass_test::solid(10, 20, 30);
    const std::string name = std::to_string(picture->name());
    // Each case lists the complete sequence of calls, so an extra, missing or reordered one fails.
    // The opacity of 127 in the blended list is a placeholder that the loop overwrites with the
    // value reached.
    struct Case {
        bool blended;
        std::vector<std::string> calls;
    } cases[] = {
        {false,
         {"glBindTexture(GL_TEXTURE_2D, " + name + ")",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)", "glVertexPointer(2, GL_SHORT, 0, ptr)",
          "glTexCoordPointer(2, GL_SHORT, 0, ptr)", "glDisable(GL_BLEND)", "glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)"}},
        {true,
         {"glBindTexture(GL_TEXTURE_2D, " + name + ")",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
          "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)", "glVertexPointer(2, GL_SHORT, 0, ptr)",
          "glTexCoordPointer(2, GL_SHORT, 0, ptr)", "glEnable(GL_BLEND)", "glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)",
          "glColor4ub(127, 127, 127, 127)", "glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)", "glColor4ub(255, 255, 255, 255)"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.blended ? "blended" : "logo");
        if (c.blended) {
            menu().setFullScreenTexture(picture.get());
            menu().fullScreenTextureFadeDuration(1.0f, nullptr, nullptr);
            // Half of a fade of 60 frames, giving an opacity near 0.5.
            frames(30);
            const float v = menu().fullScreenTextureTiming().value.x;
            ASSERT_GT(v, 0.4f);
            ASSERT_LT(v, 0.6f);
            const std::string a = std::to_string(static_cast<int>(v * 255));
            // Entry 8 is the glColor4ub before the draw. The blend takes premultiplied colours, so
            // the opacity scales red, green and blue as well as alpha: 0.5 gives 127 in all four.
            c.calls[8] = "glColor4ub(" + a + ", " + a + ", " + a + ", " + a + ")";
        } else {
            menu().setFullScreenLogoTexture(picture.get());
        }
        // Textures and client arrays on as the frame leaves them, the blend as the other kind does.
        rig.renderer->enableTexture(true);
        rig.renderer->enableClientStateVertexArray(true, false, false, true);
        // Binding name 0 makes the picture's own bind a change, so that bind and its parameters
        // reach the recorder.
        rig.renderer->bindTexture(0, GL_NEAREST, GL_NEAREST, GL_MODULATE);
        if (c.blended) {
            // Leaves blending off with different factors remembered, so the blended picture has to
            // issue both glEnable and glBlendFunc. The logo starts with blending on and has to
            // turn it off.
            rig.renderer->enableBlendNormal();
            rig.renderer->disableBlend();
        } else {
            rig.renderer->enableBlendNormalPremultipliedAlpha();
        }
        gl.clear();
        menu().renderFullScreenTexture();
        EXPECT_EQ(gl.calls(), c.calls) << gl.text();
    }
}

// ---- On Mesa

class FadePicture : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        // The framebuffer is upright, 320 x 480, while the tests lay out and read the picture as
        // 480 x 320. A fatal failure in SetUp keeps the test body from running, so the tests may
        // use fb without checking it.
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        drainGlErrors();
    }
    std::optional<OffscreenFramebuffer> fb;
};

// An 8 x 8 texture, blue but for red 2 x 2 texels at its start (so that the
// linear filter reads pure colours at texel borders).
Ref<Texture2D> cornerMarked() {
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t texel = i / 4;
        // Texels 0, 1, 8 and 9 are red. A sample at 1/8 falls on the border between texels 0 and
        // 1, both red, and one at 7/8 between 6 and 7, both blue.
        const bool red = texel % 8 < 2 && texel / 8 < 2;
        pixels[i] = red ? 255 : 0;
        pixels[i + 1] = 0;
        pixels[i + 2] = red ? 0 : 255;
        pixels[i + 3] = 255;
    }
    return Texture2D::initWithBuffer8888(pixels.data(), static_cast<int>(pixels.size()), {8, 8});
}

TEST_F(FadePicture, TheLogoAndTheBlendedPictureLieTurnedByTheirCornerTables) {
    const Colour red{255, 0, 0}, blue{0, 0, 255};
    // Near the drawing-space corners (0, 0), (W, 0), (0, H), (W, H), where
    // the texture coordinates are 1/8 or 7/8.
    const std::pair<int, int> corners[] = {{60, 40}, {420, 40}, {60, 280}, {420, 280}};
    // redCorner is an index into corners: the logo shows its red texels near (60, 40), the blended
    // picture near (420, 40). The two kinds are turned differently, so one table cannot serve
    // both.
    struct Case {
        bool blended;
        int redCorner;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blended ? "blended" : "logo");
        PictureRig rig(&*fb);
        // The scene is grey so that a pixel of it showing through matches neither red nor blue.
        Ref<Texture2D> grey = glass_test::solid(128, 128, 128);
        rig.menu().setScene(sceneOf({{grey.get(), {0, 0, 480, 320}}}));
        rig.menu().setRenderMode(1);
        Ref<Texture2D> marked = cornerMarked();
        if (c.blended)
            rig.menu().setFullScreenTexture(marked.get());
        else
            rig.menu().setFullScreenLogoTexture(marked.get());
        rig.frame();
        const std::vector<uint8_t>& f = rig.view->presented;
        for (int i = 0; i < 4; ++i) {
            const Colour got = colourAt(f, corners[i].first, corners[i].second);
            EXPECT_TRUE(near565(got, i == c.redCorner ? red : blue)) << "corner " << i << " " << got;
        }
        EXPECT_TRUE(near565(colourAt(f, 240, 160), blue)) << "covering the scene";
    }
}

TEST_F(FadePicture, ABlendedPictureAtOpacityZeroLeavesTheSceneAndTheBlackLayerCoversEverything) {
    PictureRig rig(&*fb);
    Ref<Texture2D> grey = glass_test::solid(128, 128, 128);
    rig.menu().setScene(sceneOf({{grey.get(), {0, 0, 480, 320}}}));
    rig.menu().setRenderMode(1);
    Ref<Texture2D> marked = cornerMarked();
    rig.menu().setFullScreenTexture(marked.get());
    // Over 100 s a single frame raises the opacity by at most 1/6000, and 255/6000 is cut to 0, so
    // the picture is drawn but adds nothing.
    rig.menu().fullScreenTextureFadeDuration(100.0f, nullptr, nullptr);
    rig.frame();
    EXPECT_EQ(colourAt(rig.view->presented, 240, 160), (Colour{128, 128, 128}));
    // This point lies where the blended picture has its red texels and the centre where it is
    // blue, so either colour leaking into the grey would be noticed.
    EXPECT_EQ(colourAt(rig.view->presented, 460, 15), (Colour{128, 128, 128}));

    // The logo over everything, and the black layer over the logo.
    rig.menu().setFullScreenLogoTexture(marked.get());
    // A duration of 0 reaches full black in its first frame, so the one frame below is enough.
    rig.menu().startFadeIn(nullptr, nullptr, 0);
    rig.frame();
    // Two opposite corners and the centre; the first lies on the logo's red texels and the others
    // on blue, so black has to cover both colours.
    for (auto [x, y] : {std::pair{20, 15}, {460, 305}, {240, 160}})
        EXPECT_EQ(colourAt(rig.view->presented, x, y), (Colour{0, 0, 0})) << x << ", " << y;
}

}  // namespace
