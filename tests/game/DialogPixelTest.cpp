// What the dialogue player draws behind and over the scene, read back from
// the offscreen context: the gradient band at both heights, the upright band,
// a portrait with and without its eyes under the blur band; and the calls
// each band sends.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DialogFixtures.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

using namespace dialog_test;

namespace {

// Starts a dialogue in a DialogRig, runs it for some frames, then renders the player by itself and
// judges the result. The fixture's tests draw over a white framebuffer and read grey levels at
// interface coordinates, 480 wide and 320 high, so any darkening shows as a drop from 255. The two
// tests without the fixture let the rig draw into a GL recorder and compare the calls. The rig
// keeps using the framebuffer it is given, so the framebuffer is created first and released last.
class DialogPixelTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        drainGlErrors();
        rig.emplace(&*framebuffer);
    }
    void TearDown() override {
        rig.reset();
        framebuffer.reset();
    }

    // The player's layer alone over white.
    std::vector<uint8_t> draw() {
        // render() is called here outside the engine's own frame, so the target, viewport and
        // projection have to be set up by hand before it.
        framebuffer->bind();
        rig->renderer->viewportRestore();
        gl::ClearColor(1, 1, 1, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        rig->renderer->loadOrthoProjection();
        rig->player().render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }

    std::optional<OffscreenFramebuffer> framebuffer;
    std::optional<DialogRig> rig;
};

// Grey levels of a band of alpha 240 at its dark edge fading to 0, over white.
constexpr int kDarkEdge = 255 - 240;

// The tolerance applies to red against the wanted level only. Green and blue must equal red
// exactly, so a slight colour cast fails even when the brightness fits.
void expectGrey(const std::vector<uint8_t>& f, int x, int y, int want, int tolerance, const char* where) {
    const Rgba p = pixelAtInterface(f, x, y);
    EXPECT_NEAR(p.r, want, tolerance) << where << " at (" << x << ", " << y << ")";
    EXPECT_EQ(p.r, p.g) << where;
    EXPECT_EQ(p.g, p.b) << where;
}

TEST_F(DialogPixelTest, TheGradientBandCoversThreeTenthsOrSixTenthsWithTheMenuOpen) {
    for (bool menuOpen : {false, true}) {
        SCOPED_TRACE(menuOpen ? "menu open" : "menu closed");
        // Google Test has already run SetUp once, so each pass drops that rig and builds a new
        // one. Otherwise the second menu state would meet the dialogue of the first still running.
        TearDown();
        SetUp();
        rig->pullDown().isClosed = !menuOpen;
        rig->start("Talk", false, false);
        // 20 frames are a third of a second, long enough for the band to reach full strength.
        // Measured earlier it would be paler than the levels below.
        rig->frames(20);
        ASSERT_FLOAT_EQ(rig->player().gradientBlack().value.x, 1);
        std::vector<uint8_t> f = draw();
        // The screen is 320 high: 320 * 0.6 = 192 rows with the menu open and 320 * 0.3 = 96 with
        // it closed.
        const int top = menuOpen ? 192 : 96;
        for (int x : {0, 240, 479}) {
            expectGrey(f, x, 0, kDarkEdge, 3, "bottom edge");
            expectGrey(f, x, top / 2, 255 - 120, 4, "half way");
            // One row below the top the fade still has an alpha of at most 240 / 96 = 2.5, which
            // the tolerance of 4 absorbs. Ten rows above the band nothing may be touched, hence
            // tolerance 0.
            expectGrey(f, x, top - 1, 255, 4, "top edge");
            expectGrey(f, x, top + 10, 255, 0, "above");
        }
    }
}

TEST_F(DialogPixelTest, UprightTheBandCoversTheRightFortyPercent) {
    // Switched on before the start, because the player fixes its layout when the dialogue starts.
    // The band then takes 480 * 0.4 = 192 columns, from x 288 to the right edge, with its middle
    // at 384.
    rig->phone().switchedOn = true;
    rig->start("Talk", false, false);
    rig->frames(20);
    std::vector<uint8_t> f = draw();
    for (int y : {0, 160, 319}) {
        expectGrey(f, 479, y, kDarkEdge, 3, "right edge");
        expectGrey(f, 384, y, 255 - 120, 4, "half way");
        expectGrey(f, 289, y, 255, 4, "left edge");
        expectGrey(f, 280, y, 255, 0, "left of it");
    }
}

TEST_F(DialogPixelTest, APortraitShowsItsEyesOnceInAndTheBlurBandLiesOverIt) {
    using namespace portrait_test;
    rig->start("Talk");
    ASSERT_TRUE(rig->runUntilInputOpen());
    // Input opens as the text begins to reveal. One more frame passes before the portrait is
    // checked for talking, the pose in which both eye and mouth are drawn.
    rig->frame();
    ASSERT_TRUE(rig->player().currentCharacter()->talking());
    std::vector<uint8_t> f = draw();
    const Rgba eye = pixelAtInterface(f, 80, 215), mouth = pixelAtInterface(f, 100, 110);
    EXPECT_GT(eye.b, 240);
    EXPECT_LT(eye.r, 10);
    EXPECT_GT(mouth.r, 240);
    EXPECT_LT(mouth.b, 10);
    // Both points are on the body, one high above the band and one at its dark edge. Black of
    // alpha 240 leaves 15 / 255 of the body's 132, which is about 7.
    const Rgba body = pixelAtInterface(f, 30, 250), banded = pixelAtInterface(f, 30, 0);
    EXPECT_NEAR(body.r, 132, 4);
    EXPECT_NEAR(banded.r, 132 * (255 - 240) / 255, 3) << "the blur band's dark edge";
    expectGrey(f, 300, 0, kDarkEdge, 3, "the band beside the portrait");
    expectGrey(f, 300, 200, 255, 0, "nothing above the band");
}

TEST_F(DialogPixelTest, AFadingPortraitShowsOnlyItsTranslucentBody) {
    rig->start("Guard");
    rig->frames(20);
    // The opacity is read from the portrait and not assumed. Keeping it between 0.2 and 0.8 makes
    // the mixture differ clearly from both bare white and the opaque body.
    const float a = rig->player().currentCharacter()->alphaFloat();
    ASSERT_GT(a, 0.2f);
    ASSERT_LT(a, 0.8f);
    std::vector<uint8_t> f = draw();
    // Body grey over white by the opacity, and the same where the eye would be.
    for (CGPoint at : {CGPoint{30, 250}, CGPoint{80, 215}}) {
        // At an opacity of 0.5, red would be 132 * 0.5 + 255 * 0.5 = 193.5. An eye drawn at the
        // second point would push blue well above red.
        const Rgba p = pixelAtInterface(f, static_cast<int>(at.x), static_cast<int>(at.y));
        EXPECT_NEAR(p.r, 132 * a + 255 * (1 - a), 4) << at.x;
        EXPECT_NEAR(p.g, 130 * a + 255 * (1 - a), 4) << at.x;
        EXPECT_NEAR(p.b, 132 * a + 255 * (1 - a), 4) << at.x;
    }
}

// ---- The calls of a band

// The calls of the bands among those of the portrait (whose meshes draw
// interleaved arrays by elements).
std::vector<std::string> bandCalls(const GLRecorder& gl) {
    std::vector<std::string> out;
    // rfind with position 0 is a starts-with test. The stride of 0 in the vertex prefix keeps out
    // the portrait's interleaved vertex pointers.
    for (const std::string& c : gl.calls())
        if (c.rfind("glShadeModel", 0) == 0 || c.rfind("glDrawArrays", 0) == 0 ||
            c.rfind("glVertexPointer(3, GL_SHORT, 0,", 0) == 0 || c.rfind("glColorPointer", 0) == 0)
            out.push_back(c);
    return out;
}

TEST(DialogBandCalls, EachBandIsOneStripOfShortsAndBytesBetweenSmoothAndFlat) {
    struct Case {
        const char* label;
        bool portraits, blur;
        const char* machine;
        int bands;
    };
    // Only the first row draws the gradient. The blur's band needs portraits as well as a model
    // that is fast enough, so the last two rows expect no band at all.
    const Case cases[] = {
        {"gradient", false, false, "iPhone3,1", 1},
        {"blur over the portrait", true, true, "iPhone3,1", 1},
        {"blur on a slow model", true, true, "iPhone1,2", 0},
        {"blur without portraits", false, true, "iPhone3,1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DialogRig rig(nullptr, c.machine);
        rig.start("Talk", c.portraits, c.blur);
        rig.frames(20);
        rig.gl()->clear();
        rig.player().render();
        std::vector<std::string> want;
        for (int i = 0; i < c.bands; ++i) {
            want.insert(want.end(), {"glShadeModel(GL_SMOOTH)", "glVertexPointer(3, GL_SHORT, 0, ptr)",
                                     "glColorPointer(4, GL_UNSIGNED_BYTE, 0, ptr)",
                                     "glDrawArrays(GL_TRIANGLE_STRIP, 0, 4)", "glShadeModel(GL_FLAT)"});
        }
        EXPECT_EQ(bandCalls(*rig.gl()), want) << rig.gl()->text();
        if (c.bands && !c.portraits) {
            // Premultiplied blending, no texture, vertex and colour arrays only.
            const std::vector<std::string> state = {"glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)",
                                                    "glDisable(GL_TEXTURE_2D)",
                                                    "glDisableClientState(GL_TEXTURE_COORD_ARRAY)"};
            // The recorder was emptied just before render(), so its first three calls are the
            // state changes ahead of the band.
            EXPECT_EQ(std::vector<std::string>(rig.gl()->calls().begin(), rig.gl()->calls().begin() + 3), state);
            // The next frame sends no state the cache holds already.
            rig.gl()->clear();
            rig.player().render();
            EXPECT_EQ(rig.gl()->calls(), want);
        }
    }
}

TEST(DialogBandCalls, NothingIsDrawnWithoutADialogueOrBeforeTheBandDarkens) {
    DialogRig rig;
    rig.gl()->clear();
    rig.player().render();
    EXPECT_EQ(rig.gl()->total(), 0);
    rig.start("Talk", false, false);
    // No frame has run since the start, so the strength is still 0. State calls are allowed here,
    // so only draws are counted.
    rig.player().render();
    EXPECT_EQ(rig.gl()->count("glDrawArrays"), 0) << "strength 0";
}

}  // namespace
