// The exit-hotspot overlay through the real touch routing, finger cursor and
// runner: the three-finger tap and its gates, the zoom-out and its lock, the
// icons (which exits, where, how they pulse), pressing and taking an exit,
// and the scene unloads and cameras that must not leave input locked.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "FingerRig.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TEScene.h"

using runner_test::Action;
using runner_test::Exit;
using runner_test::Zone;

namespace {

// A script whose overlay gate the test sets.
class ExitGateScript : public finger_test::GateScript {
public:
    using GateScript::GateScript;
    bool exitHotspotEnabled() override { return exits; }
    bool exits = true;
};

constexpr CGPoint kOut{240, 160};     // the door's icon, at scale 1
constexpr CGPoint kBack{400, 60};     // reached through "_AUTO"
constexpr float kRadius = 1.5f * 42.5f;  // the press area at scale 1

class ExitOverlay : public finger_test::FingerRig {
protected:
    static Zone linked(std::string ident, std::string exit, std::vector<Action> actions, float x, float y) {
        Zone z = zone(std::move(ident), std::move(actions), x, y, 30, 30);
        z.linkedExit = std::move(exit);
        return z;
    }
    // "Hall", 960 x 320 (no zoom, no direct interaction): a door out, a
    // window that leads out only once open, an arch whose "_AUTO" follow-up
    // leads out, and a hatch whose exit has no hotspot. The zones lie away
    // from the icons.
    runner_test::Scene hall() const {
        runner_test::Scene s;
        s.camera.size = {960, 320};
        s.exits = {{"Yard", {kOut.x / 960, kOut.y / 320}},
                   {"Roof", {60.0f / 960, 270.0f / 320}},
                   {"Back", {kBack.x / 960, kBack.y / 320}, 180}};
        s.zones = {linked("Door", "Yard", {{"Open", std::nullopt, "GOTO=Yard"}}, 600, 20),
                   linked("Window", "Roof", {{"Climb", "open=1", "GOTO=Roof"}}, 640, 20),
                   linked("Arch", "Back", {{"Walk", std::nullopt, "walked=1"}}, 680, 20),
                   linked("Hatch", "Cellar", {{"Down", std::nullopt, "GOTO=Cellar"}}, 720, 20),
                   zone("Desk", {{"Look", std::nullopt, "looked=1"}}, 80, 80, 50, 50),
                   runner_test::script("_AUTO", {{"Through", "walked=1", "walked=0,GOTO=Back"}})};
        return s;
    }
    void showScene(const std::string& name, const runner_test::Scene& s) {
        writeScene(name, s);
        flow->loadScene(name);
        for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
        ASSERT_EQ(flow->sceneName(), name);
        restartTimeline();
    }
    void showHall() {
        runner_test::Scene yard;
        yard.camera.size = {960, 320};
        writeScene("Yard", yard);
        showScene("Hall", hall());
    }

    // n fingers put down one after the other (each its own event), held
    // `hold` seconds of frames, then lifted one after the other.
    void tap(int n, double hold = 0) {
        std::vector<Ref<Touch>> fingers;
        for (int i = 0; i < n; ++i) fingers.push_back(down(300.0f + 20 * i, 250));
        for (double t = 0; t < hold; t += kFrame) step();
        for (const Ref<Touch>& f : fingers) up(f);
    }
    bool shown() const { return finger()->exitHotspotOverlayShown(); }
    std::optional<CGPoint> icon(const std::string& name) const { return finger()->exitHotspotIconLocation(name); }
    TEScene* scene() const { return flow->scene(); }
};

// Three fingers down and up within 0.2 s show the overlay (the lifts before
// the last one keep the tap going); a fourth finger, too few, or a last
// lift after 0.2 s show nothing. A second tap hides it again.
TEST_F(ExitOverlay, ThreeFingersWithinTheWindowShowAndHideIt) {
    showHall();
    const struct {
        const char* what;
        int fingers;
        double hold;
        bool shows;
    } cases[] = {
        {"three fingers at once", 3, 0, true},
        {"three fingers for 0.1 s", 3, 0.1, true},
        {"the last lift after 0.2 s", 3, 0.25, false},
        {"a fourth finger", 4, 0, false},
        {"two fingers", 2, 0, false},
        {"one finger", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        finger()->exitHotspotHide();
        step(30);
        tap(c.fingers, c.hold);
        EXPECT_EQ(shown(), c.shows);
        step();
        EXPECT_EQ(shown(), c.shows);
        EXPECT_EQ(engine->userInteraction(), 0);
    }

    // Fingers still down keep it hidden until the last one lifts.
    finger()->exitHotspotHide();
    step(30);
    Ref<Touch> a = down(300, 250), b = down(320, 250), c = down(340, 250);
    up(a);
    up(b);
    EXPECT_FALSE(shown());
    up(c);
    EXPECT_TRUE(shown());
    step(30);
    tap(3);
    EXPECT_FALSE(shown()) << "the second tap hides it";
    EXPECT_EQ(finger()->exitHotspotIconLocation("Yard"), std::nullopt);
}

// The overlay shows only with no glass, no direct interaction, the game
// taking input and the script's gate open; a shown overlay always hides.
TEST_F(ExitOverlay, TheGatesKeepItHiddenButNeverKeepItShown) {
    showHall();
    {
        SCOPED_TRACE("the glass is shown");
        Ref<Touch> held = down(100, 100);
        ASSERT_GE(stepUntilGlass(), 0);
        Ref<Touch> b = down(300, 250), c = down(320, 250);
        up(b);
        up(c);
        up(held);
        EXPECT_TRUE(finger()->renderMagGlass());
        EXPECT_FALSE(shown());
        finger()->hideMagGlass();
    }
    {
        SCOPED_TRACE("the menu is open");
        factory->menu->isClosed = false;
        step(30);
        tap(3);
        EXPECT_FALSE(shown());
        factory->menu->isClosed = true;
        step(30);
        tap(3);
        ASSERT_TRUE(shown());
        factory->menu->isClosed = false;
        step(30);
        tap(3);
        EXPECT_FALSE(shown()) << "a shown overlay hides whatever the gates say";
        factory->menu->isClosed = true;
    }
    {
        SCOPED_TRACE("the script's gate");
        Ref<ExitGateScript> script = makeRef<ExitGateScript>(calls);
        flow->setSceneMiniScript(script);
        script->exits = false;
        step(30);
        tap(3);
        EXPECT_FALSE(shown());
        finger()->exitHotspotShow();
        EXPECT_FALSE(shown()) << "not even when asked directly";
        script->exits = true;
        step(30);
        tap(3);
        EXPECT_TRUE(shown());
        finger()->exitHotspotHide();
        flow->setSceneMiniScript(nullptr);
    }
    {
        SCOPED_TRACE("a scene with direct interaction");
        runner_test::Scene closeUp;
        closeUp.exits = {{"Yard"}};
        closeUp.zones = {linked("Door", "Yard", {{"Open", std::nullopt, "GOTO=Yard"}}, 10, 10)};
        showScene("CloseUp", closeUp);
        ASSERT_TRUE(scene()->directInteraction());
        step(30);
        tap(3);
        EXPECT_FALSE(shown());
    }
    EXPECT_EQ(engine->userInteraction(), 0);
}

// Icons stand over the exits that can be taken now: at once, or through
// the "_AUTO" actions a zone action sets off; a false condition or a zone
// whose exit has no hotspot gives none. A scene without any hides again.
TEST_F(ExitOverlay, IconsOnlyForExitsTakeableNow) {
    showHall();
    tap(3);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(finger()->exitHotspotReady()) << "no zoom in a scene as high as the screen";
    EXPECT_EQ(icon("Yard"), kOut);
    EXPECT_EQ(icon("Back"), kBack);
    EXPECT_EQ(icon("Roof"), std::nullopt) << "the window is shut";
    EXPECT_EQ(icon("Cellar"), std::nullopt);
    step();
    TEMeshBatch* below = flow->interfaceMeshBatchBelow();
    ASSERT_TRUE(below);
    EXPECT_EQ(below->primitiveCount(), 2u * 3 * 6) << "frame, arrow and glass of two icons";

    finger()->exitHotspotHide();
    flow->setVariable("open", 1);
    finger()->exitHotspotShow();
    EXPECT_TRUE(icon("Roof"));

    // Nothing leads out: it shows, finds nothing and hides, input open.
    finger()->exitHotspotHide();
    runner_test::Scene closed = hall();
    closed.zones = {linked("Door", "Yard", {{"Open", "key=1", "GOTO=Yard"}}, 600, 20)};
    showScene("Closed", closed);
    finger()->exitHotspotShow();
    EXPECT_FALSE(shown());
    EXPECT_EQ(engine->userInteraction(), 0);
}

// The arrows pulse between 0.9 and 1.1 on a clock that runs once per icon
// drawn: with two icons the second one's pulse is twice as far on.
TEST_F(ExitOverlay, ThePulseRunsOncePerIcon) {
    auto arrowScale = [](const TEMeshBatch* batch, size_t quad) {
        const tagGLboVCT* v = batch->bufferData() + 4 * quad;
        float x0 = v[0].vertex.x, x1 = x0;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min<float>(x0, v[i].vertex.x);
            x1 = std::max<float>(x1, v[i].vertex.x);
        }
        return (x1 - x0) / 64;  // the arrow's art is 64 points square
    };
    for (int icons : {1, 2}) {
        SCOPED_TRACE(icons);
        runner_test::Scene s = hall();
        if (icons == 1) s.zones.erase(s.zones.begin() + 2);  // no arch
        runner_test::Scene yard;
        writeScene("Yard", yard);
        showScene(icons == 1 ? "One" : "Two", s);
        tap(3);

        ASSERT_TRUE(finger()->exitHotspotReady());
        double clock = 0;
        for (int i = 0; i < 30; ++i) {
            step();
            clock += GameEngine::deltaTime();
        }
        const TEMeshBatch* below = flow->interfaceMeshBatchBelow();
        ASSERT_EQ(below->primitiveCount(), static_cast<unsigned>(icons) * 3 * 6);
        const double last = clock * icons;  // the last icon's clock
        const float want = static_cast<float>(0.9 + 0.1 * (std::sin(4 * last) + 1));
        EXPECT_NEAR(arrowScale(below, 3 * (icons - 1) + 1), want, 0.03f);
        finger()->exitHotspotHide();
    }
}

// The zoom-out holds input until it ends; then the icons are ready. Hiding
// leaves the scene zoomed out.
TEST_F(ExitOverlay, TheZoomOutHoldsInputUntilTheIconsAreReady) {
    runner_test::Scene s = hall();
    s.camera = scene_test::zoomedOutCamera();
    s.exits = {{"Yard", {0.5f, 0.5f}}};
    runner_test::Scene yard;
    writeScene("Yard", yard);
    showScene("Wide", s);
    ASSERT_FALSE(scene()->noZoom());
    scene()->zoom(true, {240, 160}, false);
    step(40);
    ASSERT_TRUE(scene()->zoom());

    tap(3);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(finger()->exitHotspotReady());
    EXPECT_EQ(engine->userInteraction(), -1);
    EXPECT_EQ(icon("Yard"), std::nullopt) << "not while zooming";
    int frames = 0;
    while (!finger()->exitHotspotReady() && frames < 60) {
        step();
        ++frames;
    }
    EXPECT_TRUE(finger()->exitHotspotReady());
    EXPECT_GE(frames, 15) << "the zoom and its callback take 0.3 s";
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_FALSE(scene()->zoom());
    const CGPoint centre = CGPointApplyAffineTransform(flow->scene()->exitHotspots()[0]->positionInScene(),
                                                       scene()->anchor()->affineTransform());
    EXPECT_EQ(icon("Yard"), (CGPoint{std::round(centre.x), std::round(centre.y)}));
    tap(3);
    EXPECT_FALSE(shown());
    step(30);
    EXPECT_FALSE(scene()->zoom()) << "hiding does not zoom back in";
}

// A press is taken within 1.5 radii and kept within 3; panning is refused
// only while an icon is pressed; lifting on the icon hides the overlay,
// saves and takes the exit; lifting elsewhere drops the press.
TEST_F(ExitOverlay, PressingAnIconAndTakingItsExit) {
    showHall();
    tap(3);
    ASSERT_TRUE(finger()->exitHotspotReady());
    step(30);
    EXPECT_TRUE(finger()->sceneMoveEnabled());

    // Held still, so that the icon stays where it is.
    scene()->setNoMove(true);
    Ref<Touch> t = down(kOut.x + kRadius - 2, kOut.y);
    EXPECT_FALSE(finger()->sceneMoveEnabled()) << "pressed";
    const struct {
        float dx;
        bool pressed;
    } path[] = {{kRadius + 20, true}, {2 * kRadius - 4, true}, {2 * kRadius + 8, false}, {kRadius + 20, false},
                {0, true}, {2 * kRadius - 4, true}, {3 * kRadius, false}};
    for (const auto& p : path) {
        SCOPED_TRACE(p.dx);
        step();
        move(t, kOut.x + p.dx, kOut.y);
        EXPECT_EQ(!finger()->sceneMoveEnabled(), p.pressed);
    }
    up(t);
    EXPECT_TRUE(shown()) << "lifted beside the icon";
    scene()->setNoMove(false);

    // The finger pans the scene only once it has left the icon.
    const CGPoint camera = scene()->anchor()->position();
    t = down(kOut.x, kOut.y);
    step();
    move(t, kOut.x - kRadius, kOut.y);
    EXPECT_EQ(scene()->anchor()->position().x, camera.x) << "no panning while pressed";
    step();
    move(t, kOut.x - 3 * kRadius, kOut.y);
    EXPECT_TRUE(finger()->sceneMoveEnabled());
    step();
    EXPECT_LT(scene()->anchor()->position().x, camera.x) << "the scene pans once the press is gone";
    up(t);
    EXPECT_TRUE(finger()->sceneMoveEnabled());
    scene()->anchor()->setPosition(camera);

    step(30);
    TempDir documents;
    const std::string savedDocuments = platformSettings().documentsPath;
    platformSettings().documentsPath = documents.file("Documents");
    const std::optional<CGPoint> at = icon("Yard");
    ASSERT_TRUE(at);
    up(down(at->x + 5, at->y - 5));
    EXPECT_FALSE(shown());
    EXPECT_TRUE(flow->gameStateExists()) << "saved as the exit is taken";
    for (int i = 0; i < 300 && (flow->sceneName() != "Yard" || flow->sceneChangeRunning()); ++i) step();
    EXPECT_EQ(flow->sceneName(), "Yard");
    EXPECT_EQ(engine->userInteraction(), 0);
    platformSettings().documentsPath = savedDocuments;
}

// An overlay hidden while it zooms out gives its lock back at once, and the
// zoom's late end changes nothing; a scene change in the middle of it, the
// same. A camera that cannot be inverted presses nothing.
TEST_F(ExitOverlay, HidesAndUnloadsDuringTheZoomLeaveInputOpen) {
    runner_test::Scene s = hall();
    s.camera = scene_test::zoomedOutCamera();
    s.exits = {{"Yard", {0.5f, 0.5f}}};
    runner_test::Scene yard;
    writeScene("Yard", yard);
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "the scene unloads" : "the menu hides it");
        showScene("Wide", s);
        scene()->zoom(true, {240, 160}, false);
        step(40);
        tap(3);
        ASSERT_EQ(engine->userInteraction(), -1);
        if (unload) {
            flow->loadScene("Yard");
            for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) step();
            EXPECT_EQ(flow->sceneName(), "Yard");
        } else {
            finger()->exitHotspotHide();
            EXPECT_EQ(engine->userInteraction(), 0) << "at once";
        }
        step(60);
        EXPECT_FALSE(shown());
        EXPECT_FALSE(finger()->exitHotspotReady()) << "the late zoom end does nothing";
        EXPECT_EQ(engine->userInteraction(), 0);
    }

    showHall();
    tap(3);
    ASSERT_TRUE(finger()->exitHotspotReady());
    // Flat: every point of the scene lands on y 0, the arch's icon (at y
    // 60) among them, which a point mapped through the flat camera as if it
    // could be inverted would press.
    scene()->anchor()->setPosition({0, 0});
    scene()->anchor()->setScale({1, 0});
    step(30);
    Ref<Touch> t = down(kBack.x, 5);
    EXPECT_TRUE(finger()->sceneMoveEnabled()) << "nothing pressed";
    up(t);
    EXPECT_TRUE(shown());
    EXPECT_EQ(flow->sceneName(), "Hall");
}

}  // namespace
