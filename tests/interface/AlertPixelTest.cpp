// The alert as drawn on the offscreen context over a white screen: the
// dimming at its full strength and half way, the box half grown about its
// centre, and the Yes highlight under a resting finger.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/GameEngine.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "tests/interface/AlertFixtures.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"

using namespace alert_test;

namespace {

constexpr int kFullDimming = 255 - 160;  // white under black of alpha 160

class AlertPixelTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DemoBundle::compiled()) GTEST_SKIP() << "the demo content is not compiled";
        SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
        framebuffer = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
        ASSERT_TRUE(framebuffer);
        drainGlErrors();
        Clock::setSource(&clock);
        RunLoop::main().reset();
        engine = std::make_unique<GameEngine>();
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        Texture2D::resetTextureUploaded();
        event = makeRef<Event>();
        tree = DemoBundle::interfaceTree();
        ASSERT_TRUE(tree);
        alert = makeRef<InterfaceAlertView>(tree.get());
    }
    void TearDown() override {
        alert.reset();
        tree.reset();
        engine.reset();
        renderer.reset();
        framebuffer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
    }

    void frame() {
        clock.advance(1.0 / 60);
        engine->update();
        alert->update();
    }
    bool framesUntil(bool (*done)(const InterfaceAlertView&), int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            frame();
            if (done(*alert)) return true;
        }
        return false;
    }
    // The alert alone over white, read back bottom-up.
    std::vector<uint8_t> draw() {
        framebuffer->bind();
        renderer->viewportRestore();
        gl::ClearColor(1, 1, 1, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        alert->render();
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer->readPixels();
    }
    // A finger resting at a drawing-space point (landscape right: the
    // portrait location is (y, x)).
    Ref<Touch> down(CGPoint p) {
        auto t = makeRef<Touch>(CGPoint{p.y, p.x}, clock.now(), 1);
        event->setAllTouches({t});
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, CGPoint p) {
        t->moveTo(CGPoint{p.y, p.x}, clock.now());
        event->setAllTouches({t});
        engine->touchesMoved({t}, event.get());
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock.now());
        event->setAllTouches({});
        engine->touchesEnded({t}, event.get());
    }
    void show(int type) { alert->showWithType(type, "Leave the game for the soundtrack?", nullptr, nullptr, nullptr, nullptr); }

    static void expectGrey(const std::vector<uint8_t>& f, int x, int y, int want, int tolerance) {
        const Rgba p = pixelAtInterface(f, x, y);
        EXPECT_NEAR(p.r, want, tolerance) << "at (" << x << ", " << y << ")";
        EXPECT_EQ(p.r, p.g) << "at (" << x << ", " << y << ")";
        EXPECT_EQ(p.g, p.b) << "at (" << x << ", " << y << ")";
    }
    static int distance(Rgba a, Rgba b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

    DemoBundle bundle;
    ManualClock clock{500.0};
    std::optional<OffscreenFramebuffer> framebuffer;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<Event> event;
    Ref<TERenderNode> tree;
    Ref<InterfaceAlertView> alert;
};

// Black at alpha 160 x the dimming value over the whole screen: at full
// dimming white becomes grey 95 everywhere off the box, half way 175.
TEST_F(AlertPixelTest, TheDimmingQuadDarkensTheWholeScreen) {
    show(0);
    for (int i = 0; i < 30; ++i) frame();
    ASSERT_NEAR(alert->dimming(), 0.5f, 0.05f);
    const int half = static_cast<int>(255 - 160 * alert->dimming());
    std::vector<uint8_t> f = draw();
    for (auto [x, y] : {std::pair{0, 0}, {479, 319}, {20, 300}, {460, 20}}) expectGrey(f, x, y, half, 2);

    ASSERT_TRUE(framesUntil([](const InterfaceAlertView& a) { return a.answering(); }));
    ASSERT_EQ(alert->dimming(), 1);
    f = draw();
    for (auto [x, y] : {std::pair{0, 0}, {479, 319}, {20, 300}, {460, 20}, {100, 160}, {380, 160}})
        expectGrey(f, x, y, kFullDimming, 1);
}

// Half grown, the box covers only its scaled extent about its centre
// (234, 170): inside that the frame is drawn, just outside it and in the
// corners of the full-size box the dimmed screen shows.
TEST_F(AlertPixelTest, TheBoxGrowsAboutItsCentre) {
    show(1);
    ASSERT_TRUE(framesUntil([](const InterfaceAlertView& a) {
        const float s = a.nodeRoot()->anchor()->scale().x;
        return s > 0.4f && s < 0.7f;
    }));
    const float s = alert->nodeRoot()->anchor()->scale().x;
    const std::vector<uint8_t> f = draw();
    const Rgba background = pixelAtInterface(f, 20, 20);
    // The frame's full extent, raised with the box: x 130 to 338, y 85 to 245.
    const float left = 234 + (130 - 234) * s, right = 234 + (338 - 234) * s;
    const float bottom = 170 + (85 - 170) * s;
    SCOPED_TRACE("scale " + std::to_string(s));
    for (auto [x, y] : {std::pair{left + 6, 165.0f}, {right - 6, 165.0f}, {234.0f, bottom + 4}})
        EXPECT_GT(distance(pixelAtInterface(f, int(x), int(y)), background), 60) << "inside at " << x << ", " << y;
    for (auto [x, y] : {std::pair{left - 3, 165.0f}, {right + 3, 165.0f}, {234.0f, bottom - 3}, {134.0f, 90.0f},
                        {334.0f, 240.0f}})
        EXPECT_EQ(distance(pixelAtInterface(f, int(x), int(y)), background), 0) << "outside at " << x << ", " << y;
}

// A finger resting on Yes lights its button, and only that one; lifted
// elsewhere the light goes.
TEST_F(AlertPixelTest, TheYesButtonLightsUnderARestingFinger) {
    show(1);
    ASSERT_TRUE(framesUntil([](const InterfaceAlertView& a) { return a.answering(); }));
    const CGPoint yes = *alert->buttonCentre(InterfaceAlertView::Button::Yes);
    const CGPoint no = *alert->buttonCentre(InterfaceAlertView::Button::No);
    frame();
    const std::vector<uint8_t> unlit = draw();

    Ref<Touch> finger = down(yes);
    frame();
    const std::vector<uint8_t> lit = draw();
    // Left of the tick in the button's middle.
    const Rgba before = pixelAtInterface(unlit, int(yes.x) - 18, int(yes.y));
    const Rgba after = pixelAtInterface(lit, int(yes.x) - 18, int(yes.y));
    EXPECT_GT(before.g, before.r + 40) << "the green Yes face";
    EXPECT_GT(after.r, before.r + 50) << "the yellow light over it";
    // The light's rim, just inside the button's left edge.
    const Rgba rim = pixelAtInterface(lit, 265, int(yes.y));
    EXPECT_GT(rim.r, 240);
    EXPECT_GT(rim.g, 190);
    EXPECT_LT(rim.b, 60);
    EXPECT_EQ(distance(pixelAtInterface(lit, int(no.x), int(no.y)), pixelAtInterface(unlit, int(no.x), int(no.y))), 0)
        << "No stays unlit";

    move(finger, {20, 20});
    up(finger);
    frame();
    const std::vector<uint8_t> again = draw();
    EXPECT_EQ(distance(pixelAtInterface(again, int(yes.x) - 18, int(yes.y)), before), 0);
}

}  // namespace
