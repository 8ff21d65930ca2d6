// The scene's effects drawn on the offscreen context: rain that moves only in
// the live scene, dust drifting under a mask that stays, and the flashlight's
// dark band with the lit band showing through its mask round the centre.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "EffectsFixtures.h"
#include "engine/GameEngine.h"
#include "platform/EglOffscreen.h"
#include "platform/Touch.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

using namespace effects_test;

namespace {

// Draws with a real GL context and reads the pixels back. Tests fill scene, prepare fx and then
// compare the results of draw.
class EffectsPixels : public testing::Test {
protected:
    void SetUp() override {
        // Without a context the tests are skipped, unless the environment demands GL, when they
        // fail. Both macros leave SetUp early and TearDown still runs, so it has to cope with an
        // empty scene, renderer and framebuffer.
        if (!glTestContext()) {
            if (glRequired()) FAIL() << "no offscreen GL context";
            GTEST_SKIP() << "no offscreen GL context";
        }
        // The framebuffer is upright, 320 by 480, while scene positions are 480 by 320 lying down.
        // pixelAtInterface takes the latter.
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        // Errors left by earlier GL work would otherwise be reported by the check in draw.
        drainGlErrors();
        renderer.emplace();
        renderer->setHost(&host);
        renderer->initView();
        renderer->viewportRestore();
    }
    void TearDown() override {
        // Takes things down in reverse: scene and effects let go of their GL objects while the
        // renderer and framebuffer still exist.
        if (scene) scene->unload();
        fx.unload();
        scene.reset();
        renderer.reset();
        framebuffer.reset();
    }
    // Each frame starts from opaque black, so a pixel that no effect touched reads as 0, 0, 0. The
    // dust test depends on that for its masked half.
    std::vector<uint8_t> draw() {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        fx.render(*scene);
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }

    // Declared before the renderer, which is handed its address, so that it outlives the renderer.
    FakeHost host;
    std::optional<OffscreenFramebuffer> framebuffer;
    std::optional<Renderer> renderer;
    Ref<TEScene> scene;
    TESceneEffects fx;
};

::testing::AssertionResult near(Rgba got, Rgba8 want) {
    // Blending and filtering may round, so each channel may be off by 2 of 255. Alpha is not
    // compared.
    auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << "), want (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b)
                                         << ")";
}

// Opaque white in the left half of every 16 columns, clear in the right.
Picture stripes(Rgba8 colour = {255, 255, 255, 255}) {
    return Picture::rgba(16, 16, [colour](unsigned x, unsigned) { return x < 8 ? colour : Rgba8{0, 0, 0, 0}; });
}

TEST_F(EffectsPixels, RainMovesBetweenFramesOnlyInTheLiveScene) {
    Ref<Record> texture = textureRecord(stripes());
    scene = sceneWith(480, 320, {meshNodeRecord("FullScreenRain",
                                                {frameRecord(quadSplitRecord(texture), quadSplitRecord(texture))})});
    fx.resetLayers(*scene);
    // With a time step of 0 the rain would stand still in the live scene as well, and the last
    // check could not tell the modes apart.
    ASSERT_GT(GameEngine::deltaTime(), 0);
    const std::vector<uint8_t> first = draw();
    int lit = 0;
    // Counts bright columns along one row. Some but not all must be lit, so a blank frame and a
    // solid white one both fail.
    for (int x = 0; x < 480; ++x) lit += pixelAtInterface(first, x, 100).r > 128;
    EXPECT_GT(lit, 100) << "the stripes show";
    EXPECT_LT(lit, 380);

    // Mode 2 is stepped three times and the frame must match byte for byte; a single step in mode
    // 1 has to change it.
    for (int i = 0; i < 3; ++i) fx.update(*scene, 2);
    EXPECT_EQ(draw(), first) << "a snapshot's rain stands still";
    fx.update(*scene, 1);
    EXPECT_NE(draw(), first) << "the live scene's rain falls";
}

TEST_F(EffectsPixels, DustDriftsUnderAMaskThatStays) {
    // A red and green checkerboard with cells of 2 by 2 texels, so a small drift already swaps
    // colours at the cell borders.
    Ref<Record> pattern = textureRecord(Picture::rgba(16, 16, [](unsigned x, unsigned y) {
        return (x / 2 + y / 2) % 2 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 255, 0, 255};
    }));
    Ref<Record> mask = textureRecord(stripes());
    // The mask over the whole quad: the left half shows the dust, the right half nothing.
    const auto quad = mesh_test::quad(0, 0, 480, 320);
    scene = sceneWith(480, 320, {meshNodeRecord("FullScreenDust",
                                                {frameRecord(splitRecord(pattern, quad, mesh_test::quadIndices(1)),
                                                             splitRecord(mask, quad, mesh_test::quadIndices(1)))},
                                                anchorRecord(480, 320))});
    fx.resetLayers(*scene);
    const std::vector<uint8_t> before = draw();
    fx.updateDust(0.5f);  // 15 of 1024: a quarter of a pattern cell
    const std::vector<uint8_t> after = draw();

    int changedLeft = 0;
    // Samples 16 rows. Columns from 230 to 249 are skipped because the mask's edge at 240 is
    // blurred by filtering. The left half gives 16 x 58 = 928 samples, of which more than 100 must
    // change. Red and green are enough to compare, as the pattern uses no blue.
    for (int y = 10; y < 320; y += 20)
        for (int x = 0; x < 480; x += 4) {
            Rgba a = pixelAtInterface(after, x, y);
            if (x >= 250) {
                ASSERT_TRUE(near(a, {0, 0, 0, 255})) << x << ", " << y << ": the mask hides this half";
            } else if (x < 230) {
                Rgba b = pixelAtInterface(before, x, y);
                changedLeft += a.r != b.r || a.g != b.g;
            }
        }
    EXPECT_GT(changedLeft, 100) << "the pattern moved under the mask";
}

// Flashlight pictures whose bands (rows 1024 - top - 320 to 1024 - top from
// the picture's top, for band tops 688, 352 and 16 of states 0, 1 and 2) have
// colours of their own; a disc of radius 100 in the middle of a 512 mask.
const Rgba8 kDark1[3] = {{40, 0, 0, 255}, {0, 40, 0, 255}, {0, 0, 40, 255}};
// Dark colours use 40 and lit ones 250. Part 1 uses one channel per state and part 2 two channels,
// so a pixel read back tells picture, part and state.
const Rgba8 kLight1[3] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}};
const Rgba8 kDark2[3] = {{40, 40, 0, 255}, {0, 40, 40, 255}, {40, 0, 40, 255}};
const Rgba8 kLight2[3] = {{250, 250, 0, 255}, {0, 250, 250, 255}, {250, 0, 250, 255}};

Picture banded(const Rgba8 (&colours)[3]) {
    return Picture::rgba(512, 1024, [&colours](unsigned, unsigned y) {
        for (int s = 0; s < 3; ++s) {
            // Gives 688, 352 and 16 for states 0, 1 and 2. State 0 thus fills rows 16 to 335,
            // state 1 rows 352 to 671 and state 2 rows 688 to 1007. The gaps between them are
            // white, so a band read from the wrong place shows up at once.
            const unsigned top = 16 + 336 * (2 - s);
            if (y >= 1024 - top - 320 && y < 1024 - top) return colours[s];
        }
        return Rgba8{255, 255, 255, 255};
    });
}

TEST_F(EffectsPixels, FlashlightShowsTheDarkBandAndTheLitOneRoundItsCentre) {
    Bundle bundle;
    mesh_test::Variables vars;
    GameEngine engine;  // reads the finger's locations
    // Selects the middle band, which is why the expected colours below use index 1.
    vars.values["vuzirercratestate"] = "1";
    TorchPictures pictures{banded(kDark1), banded(kLight1), banded(kDark2), banded(kLight2),
                           Picture::alpha(512, 512, [](unsigned x, unsigned y) {
                               const int dx = int(x) - 256, dy = int(y) - 256;
                               return uint8_t(dx * dx + dy * dy <= 100 * 100 ? 255 : 0);
                           })};
    bundle.write("CratesFlashLight.dat", torchArchive(pictures));
    scene = sceneWith(1200, 320, {meshNodeRecord("Picture", {frameRecord(quadSplitRecord({}))})});
    fx.loadTorch(*scene, "Crates", mesh_test::meshRegistry());
    ASSERT_EQ(fx.torchScene(), TESceneEffects::kTorchOff);

    std::vector<uint8_t> f = draw();
    // While the light is off, the centre and two opposite corners show the same dark band.
    for (CGPoint p : {CGPoint{240, 160}, CGPoint{5, 5}, CGPoint{475, 315}})
        EXPECT_TRUE(near(pixelAtInterface(f, int(p.x), int(p.y)), kDark1[1])) << p.x << ", " << p.y;

    vars.values["flashlightswitchedon"] = "1";
    // Setting the variable alone does not switch the light; the effects read it here.
    fx.torchRefreshFromVariables(*scene);
    f = draw();
    // The disc has a radius of 100 round (240, 160). Points 0, 60 and 80 away are lit, points 120
    // away and the corner are dark.
    struct Spot {
        int x, y;
        Rgba8 want;
    } lit[] = {{240, 160, kLight1[1]}, {300, 160, kLight1[1]}, {240, 80, kLight1[1]},
               {360, 160, kDark1[1]},  {240, 40, kDark1[1]},   {5, 5, kDark1[1]}};
    for (const Spot& s : lit) EXPECT_TRUE(near(pixelAtInterface(f, s.x, s.y), s.want)) << s.x << ", " << s.y;

    // Scrolled by 200, part 2 begins at x 408; the light dragged onto the seam.
    fx.torchMove(*scene, {-200, 0}, nullptr, true);
    auto finger = makeRef<Touch>(viewPoint({240, 160}), 0.0);
    // The drag asks for x 240 + 180 = 420, but the centre is held 65 from the edge, at 480 - 65 =
    // 415.
    finger->moveTo(viewPoint({420, 160}), 0.1);
    fx.torchMove(*scene, {180, 0}, finger.get(), true);
    ASSERT_EQ(fx.torchCenter(), (CGPoint{415, 160}));
    f = draw();
    // The first two spots are far from the light, one on each side of the seam at 408. The last
    // two lie 20 and 25 from the centre, also one on each side, so the disc must run on across
    // both parts.
    Spot seam[] = {{300, 300, kDark1[1]}, {470, 300, kDark2[1]}, {395, 160, kLight1[1]}, {440, 160, kLight2[1]}};
    for (const Spot& s : seam) EXPECT_TRUE(near(pixelAtInterface(f, s.x, s.y), s.want)) << s.x << ", " << s.y;
}

}  // namespace
