// Portraits drawn on the offscreen context: what shows at the eyes and the
// mouth at full and nearly full opacity, talking or not, and with an archive
// that has no face layers.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "PortraitFixtures.h"
#include "game/TEDialogCharacter.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

using namespace portrait_test;

namespace {

// Writes portrait archives into a temporary bundle, loads each as a character, renders one frame
// to an offscreen framebuffer and compares single pixels with the expected colours. The bundle
// member redirects the bundle path before SetUp() runs, and SetUp() needs the framebuffer in place
// before it starts the renderer. draw() shows whatever state setAlphaFloat(), setTalking() and
// update() have left, so a test makes those calls first. Sample points are given in interface
// coordinates, which pixelAtInterface() maps to the framebuffer.
class PortraitPixelTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        // Clears errors left by earlier GL work, so the check in draw() does not report them.
        drainGlErrors();
        renderer.emplace();
        renderer->setHost(&host);
        renderer->initView();
        renderer->viewportRestore();
    }
    void TearDown() override {
        renderer.reset();
        framebuffer.reset();
    }
    std::vector<uint8_t> draw(TEDialogCharacter& p) {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        p.render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }
    static Rgba at(const std::vector<uint8_t>& f, const Layer& l) {
        // The centre keeps clear of the layer's edges: for kEye1 it is (80, 215).
        return pixelAtInterface(f, (l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2);
    }

    FakeHost host;
    std::optional<OffscreenFramebuffer> framebuffer;
    std::optional<Renderer> renderer;
    PortraitBundle bundle;
};

void expectColour(Rgba got, Rgba want, const char* where) {
    // A margin of 4 absorbs rounding, while a blue eye would still miss the faded grey by more
    // than 120 in each channel.
    EXPECT_NEAR(got.r, want.r, 4) << where;
    EXPECT_NEAR(got.g, want.g, 4) << where;
    EXPECT_NEAR(got.b, want.b, 4) << where;
}

TEST_F(PortraitPixelTest, FaceLayersShowByOpacityAndTalking) {
    bundle.add("Face", portrait({{"Body1", animOf({0})}}));
    bundle.add("Faceless", portrait({{"Body1", animOf({0})}}, false));
    const Rgba grey{132, 130, 132, 255}, blue{0, 0, 255, 255}, red{255, 0, 0, 255};
    const Rgba faded{131, 129, 131, 255};  // grey at 0.99 over black
    struct Case {
        const char* label;
        const char* portrait;
        float opacity;
        bool talking;
        Rgba eye1, mouth1;
    };
    // Opacity 0.99 is enough to hide the eye and the mouth, even while talking: both points then
    // read as body.
    const Case cases[] = {
        {"eyes open", "Face", 1, false, blue, grey},
        {"talking", "Face", 1, true, blue, red},
        {"fading while talking", "Face", 0.99f, true, faded, faded},
        {"no face layers", "Faceless", 1, true, grey, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName(c.portrait, true);
        ASSERT_TRUE(p->rootNode());
        p->setAlphaFloat(c.opacity);
        p->setTalking(c.talking);
        p->update();
        std::vector<uint8_t> f = draw(*p);
        expectColour(at(f, kEye1), c.eye1, "eye 1");
        expectColour(at(f, kMouth1), c.mouth1, "mouth 1");
        // The second eye and mouth never show; the body is under everything.
        const Rgba body = c.opacity == 1 ? grey : faded;
        expectColour(at(f, kEye2), body, "eye 2");
        expectColour(at(f, kMouth2), body, "mouth 2");
        expectColour(pixelAtInterface(f, 20, 20), body, "body");
        // The body ends at x 200, so the clear colour shows here.
        expectColour(pixelAtInterface(f, 300, 150), {0, 0, 0, 255}, "beside");
    }
}

}  // namespace
