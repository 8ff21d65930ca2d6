// The frame's stacking by render mode, read back from Mesa: every layer
// paints a band that starts a little further right than the one below it,
// so each step of the staircase shows the layer that must lie on top there.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FlowPictureRig.h"
#include "tests/support/GlContext.h"

using namespace picture_test;

namespace {

// Renders whole frames through a rig of test doubles and checks both the pixels along one row and
// the order of the logged render calls. Each layer paints to the right edge of the screen, so a
// later start leaves a strip of the layer below visible, and one sample per strip gives the
// stacking order. SetUp() builds the scene, lens and layers in mode 1. The first test then walks
// through the modes in a fixed order, because what modes 3 and 4 show depends on what was on
// screen when they were set.
constexpr Colour kGrey{128, 128, 128}, kMagenta{255, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255}, kYellow{255, 255, 0}, kCyan{0, 255, 255}, kOrange{255, 128, 0}, kPurple{128, 0, 255},
    kDarkGreen{0, 128, 0}, kOlive{128, 128, 0}, kWhite{255, 255, 255}, kNavy{0, 0, 128}, kBlack{0, 0, 0},
    kSky{0, 128, 255};
// The grey scene under the fully blurred copy and its veil (50 + 132 x 205 / 255).
constexpr Colour kVeiledGrey{156, 156, 156};

// The band the layers paint, and the row the staircase is read along.
constexpr int kBandBottom = 100, kBandTop = 200, kRow = 150;

// CGRect takes an origin and a size, so the width 480 - from puts the right edge at 480 for every
// layer: band(40) covers x 40 to 480 and y 100 to 200.
CGRect band(int from) {
    return {{static_cast<float>(from), static_cast<float>(kBandBottom)},
            {static_cast<float>(480 - from), static_cast<float>(kBandTop - kBandBottom)}};
}

Ref<Texture2D> solidOf(Colour c) {
    return glass_test::solid(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b));
}

struct Step {
    int x;
    Colour colour;
    const char* layer;
};

void expectStairs(const std::vector<uint8_t>& frame, const std::vector<Step>& steps) {
    // A frame of the wrong size ends this helper before any pixel is looked up; the calling test
    // carries on.
    ASSERT_EQ(frame.size(), 320u * 480 * 4);
    for (const Step& s : steps) {
        const Colour got = colourAt(frame, s.x, kRow);
        EXPECT_TRUE(near565(got, s.colour)) << s.layer << " at x " << s.x << ": " << got << ", want " << s.colour;
    }
}

// Keeps the log's order. The search text also matches "menu.renderAbove", so both of the menu's
// passes are listed.
std::vector<std::string> renderCalls(const game_test::CallLog& log) {
    std::vector<std::string> out;
    for (const std::string& c : log)
        if (c.find(".render") != std::string::npos) out.push_back(c);
    return out;
}

class RenderComposition : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(fb);
        drainGlErrors();
        // The rig gets a pointer to the framebuffer, so fb is declared before rig and outlives it.
        rig.emplace(&*fb);
        // Swallows what the lens setup prints. The capture has to be ended below, since googletest
        // allows only one stderr capture at a time.
        testing::internal::CaptureStderr();
        rig->engine->initRenderWithMagGlass();  // a square lens: no mask in this bundle
        testing::internal::GetCapturedStderr();

        // A grey scene; the patch under the finger is what the lens shows.
        grey = solidOf(kGrey);
        magenta = solidOf(kMagenta);
        // Rectangles here are corner pairs, unlike those of band(). The magenta patch is centred
        // on (100, 250), the point given to showGlass(), and lies above the sampled row, so
        // magenta on that row can only come from the lens.
        rig->menu().setScene(sceneOf({{grey.get(), {0, 0, 480, 320}}, {magenta.get(), {20, 180, 180, 320}}}));
        rig->menu().setRenderMode(1);
        rig->showGlass({100, 250});  // the lens spans x 236 ... 364, y 86 ... 214

        game_test::DoubleFactory& f = *rig->factory;
        red = solidOf(kRed);
        cyan = solidOf(kCyan);
        navy = solidOf(kNavy);
        // The starts follow the expected stacking: lower batch 20, choice 40, menu 60, finger 252,
        // upper batch 268, then steps of 16 up to the alert at 348. The lens starts at 236, which
        // leaves x 236 to 252 for it to show between menu and finger.
        f.finger->feed.below = meshNode(red.get(), {20, kBandBottom, 480, kBandTop});
        f.finger->feed.above = meshNode(cyan.get(), {268, kBandBottom, 480, kBandTop});
        f.choice->paint.set(band(40), 0, 255, 0);
        f.menu->paint.set(band(60), 0, 0, 255);
        f.finger->paint.set(band(252), 255, 255, 0);
        f.menu->paintAbove.set(band(284), 255, 128, 0);
        f.cellphone->paint.set(band(300), 128, 0, 255);
        f.dialog->paint.set(band(316), 0, 128, 0);
        f.gameOver->paint.set(band(332), 128, 128, 0);
        f.alert->paint.set(band(348), 255, 255, 255);
    }

    const std::vector<uint8_t>& frame() {
        // Emptying the log first limits renderCalls() to this frame. The returned reference is to
        // pixels held by the rig's view, so finish with one frame before asking for the next.
        rig->calls.clear();
        rig->frame();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return rig->view->presented;
    }

    std::optional<OffscreenFramebuffer> fb;
    std::optional<PictureRig> rig;
    // These references keep the textures alive during the test, as the scene and mesh nodes are
    // handed raw pointers.
    Ref<Texture2D> grey, magenta, red, cyan, navy;
};

// Modes 1 to 3 draw every interface layer over the picture in this order.
const std::vector<std::string> kInterfaceRenders = {"choice.render",    "menu.render",      "finger.render",
                                                    "menu.renderAbove", "cellphone.render", "dialog.render",
                                                    "gameOver.render",  "alert.render"};
// Mode 4 leaves out the choice, the menu's main pass and the finger, but still calls the menu's
// upper pass.
const std::vector<std::string> kTopRenders = {"menu.renderAbove", "cellphone.render", "dialog.render",
                                              "gameOver.render", "alert.render"};

// Samples sit 8 units into each strip of 16: the finger starts at 252 and is read at 260. The last
// one, at 420, lies beyond the lens, which ends at 364.
const std::vector<Step> kUpperStairs = {{260, kYellow, "finger"},    {276, kCyan, "upper batch"},
                                        {292, kOrange, "menu above"}, {308, kPurple, "cellphone"},
                                        {324, kDarkGreen, "dialogue"}, {340, kOlive, "game over"},
                                        {356, kWhite, "alert"},        {420, kWhite, "alert on top"}};

std::vector<Step> withUpper(std::vector<Step> lower) {
    lower.insert(lower.end(), kUpperStairs.begin(), kUpperStairs.end());
    return lower;
}

TEST_F(RenderComposition, EachModeStacksItsLayersAndModeFourShowsTheInterfaceItFroze) {
    {
        SCOPED_TRACE("mode 1: the live scene under everything, the lens between menu and cursor");
        const std::vector<uint8_t>& f = frame();
        expectStairs(f, withUpper({{10, kGrey, "scene"},
                                   {30, kRed, "lower batch"},
                                   {50, kGreen, "choice"},
                                   {150, kBlue, "menu"},
                                   {244, kMagenta, "lens"}}));
        EXPECT_TRUE(near565(colourAt(f, 100, 250), kMagenta)) << "the scene outside the band";
        EXPECT_EQ(renderCalls(rig->calls), kInterfaceRenders);
    }
    {
        SCOPED_TRACE("mode 2: the frozen scene in its place, nothing blurring");
        rig->menu().setRenderMode(2);
        const std::vector<uint8_t>& f = frame();
        expectStairs(f, withUpper({{10, kGrey, "snapshot"},
                                   {30, kRed, "lower batch"},
                                   {50, kGreen, "choice"},
                                   {150, kBlue, "menu"},
                                   {244, kMagenta, "lens"}}));
        EXPECT_EQ(renderCalls(rig->calls), kInterfaceRenders);
    }
    {
        SCOPED_TRACE("mode 3: the blurred scene with the lower batch baked in, no live lower batch");
        rig->menu().setRenderMode(3);
        // The batch turns navy only after mode 3 is set. Red at x 30 therefore proves that the
        // batch was captured by setRenderMode() and that no live one is drawn over it.
        rig->factory->finger->feed.below = meshNode(navy.get(), {20, kBandBottom, 480, kBandTop});
        const std::vector<uint8_t>& f = frame();
        expectStairs(f, withUpper({{10, kVeiledGrey, "blurred snapshot"},
                                   {30, kRed, "the lower batch as it was frozen"},
                                   {50, kGreen, "choice"},
                                   {150, kBlue, "menu"},
                                   {244, kMagenta, "lens"}}));
        EXPECT_EQ(renderCalls(rig->calls), kInterfaceRenders);
    }
    {
        SCOPED_TRACE("mode 4: scene and interface frozen, only the top layers live");
        // The mode is set while the navy batch, menu, finger and upper batch are still in place,
        // so the snapshot holds them. Clearing them first would leave nothing to freeze.
        rig->menu().setRenderMode(4);
        // What the snapshot froze must stay when the screens change.
        game_test::DoubleFactory& d = *rig->factory;
        // With these sources emptied, blue, yellow, cyan and orange in the next frame can only
        // come from the snapshot. The choice keeps its paint, so navy instead of green at x 50
        // shows that it is not drawn.
        d.finger->paint.rect.reset();
        d.menu->paint.rect.reset();
        d.menu->paintAbove.rect.reset();
        d.finger->feed.below = nullptr;
        d.finger->feed.above = nullptr;
        const std::vector<uint8_t>& f = frame();
        // Navy at x 30 replaces the red baked in by mode 3, because the batch as it stood when
        // mode 4 was set is frozen over the blurred scene. At x 244 the menu's blue shows that the
        // lens is left out.
        expectStairs(f, {{10, kVeiledGrey, "blurred scene"},
                         {30, kNavy, "frozen lower batch"},
                         {50, kNavy, "frozen lower batch: the choice is not drawn"},
                         {150, kBlue, "frozen menu"},
                         {244, kBlue, "frozen menu: no lens"},
                         {260, kYellow, "frozen finger"},
                         {276, kCyan, "frozen upper batch"},
                         {292, kOrange, "frozen menu above"},
                         {308, kPurple, "cellphone"},
                         {324, kDarkGreen, "dialogue"},
                         {340, kOlive, "game over"},
                         {356, kWhite, "alert"}});
        EXPECT_EQ(renderCalls(rig->calls), kTopRenders);
    }
    {
        SCOPED_TRACE("mode 0: a cleared screen");
        rig->menu().setRenderMode(0);
        const std::vector<uint8_t>& f = frame();
        // Black is compared exactly, with no 565 margin, as nothing but the clear should reach
        // these pixels.
        for (int x : {10, 30, 150, 244, 300, 420}) EXPECT_EQ(colourAt(f, x, kRow), kBlack) << x;
        EXPECT_EQ(colourAt(f, 100, 250), kBlack);
        EXPECT_TRUE(renderCalls(rig->calls).empty());
    }
}

TEST_F(RenderComposition, TheFullScreenTextureLiesOverEveryLayerAndTheBlackLayerOverIt) {
    Ref<Texture2D> sky = solidOf(kSky);
    rig->menu().setFullScreenTexture(sky.get());
    // Mode 0 is included because the texture must show even when no layer is rendered.
    for (int mode : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(mode);
        rig->menu().setRenderMode(mode);
        const std::vector<uint8_t>& f = frame();
        for (int x : {10, 30, 244, 260, 356, 420}) EXPECT_TRUE(near565(colourAt(f, x, kRow), kSky)) << x;
    }
    // The loop ended in mode 0, so mode 1 is set again to put the black layer over a full stack,
    // with the sky texture still set.
    rig->menu().setRenderMode(1);
    rig->menu().startFadeIn(nullptr, nullptr, 0);
    const std::vector<uint8_t>& f = frame();
    // One frame after the fade starts, the black must be fully opaque: any trace of the sky would
    // fail this exact comparison.
    for (int x : {10, 30, 244, 260, 356, 420}) EXPECT_EQ(colourAt(f, x, kRow), kBlack) << x;
    EXPECT_EQ(colourAt(f, 100, 250), kBlack);
}

}  // namespace
