// Panel 3: one item in 3D, turned by a finger, spun by a flick, twisted and
// zoomed by two, and described by a tap for the side facing the player.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "MenuItem3dRig.h"
#include "interface/InterfaceCellphone.h"
#include "render/Renderer.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "tests/support/TrackedFingers.h"

using namespace item3d_test;

namespace {

// Runs panel 3 on five card items, each with a model in the bundle and its variable set to 1. The
// descriptions write marker variables such as "phoneback", so a test can tell by reading one which
// description a tap started. Touches pass through the tracker, turns gather until a frame is
// drawn, and a test therefore calls draw() between a drag and any look at the matrix or the facing
// side.
class MenuItem3d : public MenuRig {
protected:
    // The phone comes out only with its art.
    void givePhoneArt() {
        // With an error_code the copy does not throw, so a failed copy is reported by the
        // expectation and the test body still runs.
        std::error_code ec;
        std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceCellphone.dat"),
                                   bundle.file("InterfaceCellphone.dat"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << "the demo's phone art";
    }
    void SetUp() override {
        // The descriptions go in first because describe() releases the game, allocates it again
        // and resets its state; the item variables below are set on the new game.
        describe({{"KeyAny", "Key", "described=1"},
                  {"PhoneFront", "Phone,FRONT", "phonefront=1"},
                  {"PhoneBack", "Phone,BACK", "phoneback=1"},
                  {"PenUsed", "Pen", "ItemPen=0"},
                  {"NoteTorn", "MessageHeap", "torn=1"},
                  {"CardAway", "VuzirerCard", "GOTO=B"}});
        for (const char* item : {"Key", "Phone", "Pen", "MessageHeap", "VuzirerCard"}) {
            // The model is named after the item ("Key.dat") and the inventory variable carries the
            // prefix ("ItemKey").
            card(item);
            flow->setVariable(std::string("Item") + item, 1);
        }
    }
    // Fingers through the platform's touch tracker, as a player's arrive, at
    // drawing-space points; each touch-down takes a finger of its own.
    int down(float x, float y) {
        const int finger = nextFinger_++;
        fingers_.down(finger, {x, y});
        return finger;
    }
    void move(int finger, float x, float y) { fingers_.move(finger, {x, y}); }
    void up(int finger, float x, float y) { fingers_.up(finger, {x, y}); }
    // A one-finger drag through the points, a frame apart, lifted where it
    // last moved.
    void drag(std::vector<CGPoint> points) {
        // The first point is the touch-down, so the list must not be empty. No frame passes
        // between the last move and the lift, which leaves the last step as the newest motion: its
        // length decides whether the lift spins the item.
        const int t = down(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) {
            run(1);
            move(t, points[i].x, points[i].y);
        }
        up(t, points.back().x, points.back().y);
    }
    void tapAt(float x, float y) {
        // Down and up fall in the same frame, so the finger has neither moved nor rested.
        const int t = down(x, y);
        up(t, x, y);
    }
    // Lets the panel draw once, which gathers the turns into the orientation.
    void draw() { run(1); }
    const std::array<float, 16>& matrix() const { return m().item3dMatrix(); }

private:
    // Touches are timed by the rig's own clock, which the frames advance, so the speed of a drag
    // depends on the frames run and not on how fast the test executes.
    TrackedFingers fingers_{[this] { return clock.now(); }};
    int nextFinger_ = 0;
};

TEST_F(MenuItem3d, LoadItem3dGivesAStartedOpaqueLinearMeshOrNothing) {
    // This archive holds a valid mesh, but one level down under a plain node.
    card("Holder", Card::NotAMesh);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InterfaceMenu::loadItem3d("Ghost"), nullptr);
    EXPECT_EQ(InterfaceMenu::loadItem3d("Holder"), nullptr) << "the root must be the mesh";
    Ref<TERenderMesh> model = InterfaceMenu::loadItem3d("Key");
    // The captured text is taken back before the first ASSERT, so an early return cannot leave
    // stderr captured.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->textureFilterMode(), static_cast<GLenum>(GL_LINEAR));
    ASSERT_NE(model->currentMesh(), nullptr) << "started: its first frame shows";
    ASSERT_NE(model->currentMesh()->meshSplit1(), nullptr);
    EXPECT_TRUE(model->currentMesh()->meshSplit1()->opaque());
    // A match at position 0 also shows that the two failed loads printed nothing ahead of this
    // line.
    EXPECT_EQ(log.find("loadItem3d = "), 0u) << log;
    EXPECT_EQ(log.find("loadItem3d = ", 1), std::string::npos) << "one line, for the model loaded";
    model->unload();
}

// MessageHeap is viewed because its model is drawn with the alpha test, which a plain item such as
// the Key goes without.
TEST_F(MenuItem3d, LoadingStartsAtIdentityAndAQuarterZoom) {
    view("MessageHeap");
    EXPECT_EQ(m().item3dMatrix(), (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(m().item3dZoom(), 0.25f);
    ASSERT_NE(m().item3d(), nullptr);
    EXPECT_TRUE(m().item3dAlphaTest());
    EXPECT_EQ(static_cast<TERenderMesh*>(m().item3d())->textureFilterMode(), static_cast<GLenum>(GL_LINEAR));
    // Leaving panel 3 drops both the model and the chosen name, so the next view has to name its
    // item again.
    m().switchPanel(2, false);
    EXPECT_EQ(m().item3d(), nullptr);
    EXPECT_FALSE(m().inventoryItem3dName());
}

TEST_F(MenuItem3d, AHundredPointDragTurnsNinetyDegreesAboutX) {
    view("Key");
    // 100 points for 90 degrees is 0.9 degrees a point. The last step is just 5 points, short
    // enough for the lift not to count as a flick.
    drag({{100, 180}, {150, 180}, {195, 180}, {200, 180}});
    draw();
    const std::array<float, 16>& mm = matrix();
    // The matrix is stored by columns: a quarter turn about X has cosine 0 at 5 and 10, sine 1 at
    // 6 and -1 at 9, which carries the Y axis onto Z.
    const float expected[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mm[static_cast<size_t>(i)], expected[i], 1e-5) << i;
    EXPECT_EQ(m().item3dSpeed(), (std::array<float, 3>{0, 0, 0})) << "a slow lift does not spin";
    // Further turns are taken in the viewer's frame: a vertical drag now turns about Y.
    drag({{200, 100}, {200, 150}, {200, 195}, {200, 200}});
    draw();
    // The order of the turns shows here. With the new turn applied after the old one, the X axis
    // ends along Z (element 2) and the Y axis, which lay along Z, leaves it (element 6). Applied
    // in the model's own frame, element 2 would be 0 instead.
    EXPECT_NEAR(matrix()[6], 0, 1e-5);
    EXPECT_NEAR(std::fabs(matrix()[2]), 1, 1e-5);
}

TEST_F(MenuItem3d, AFlickSpinsAtThreeHundredDegreesPerSecondAndStopsInThreeSeconds) {
    view("Key");
    // The last step covers 20 points in one frame, enough to spin at the limit.
    drag({{100, 180}, {150, 180}, {170, 180}, {190, 180}});
    EXPECT_FLOAT_EQ(m().item3dSpeed()[0], 300);
    EXPECT_FLOAT_EQ(m().item3dSpeed()[1], 0);
    runFor(1.5);
    // The speed falls evenly by 100 degrees per second each second, so half of 300 is left after
    // 1.5 s. One frame is worth about 1.7, hence the tolerance of 2.
    EXPECT_NEAR(m().item3dSpeed()[0], 150, 2);
    // Together with the 1.5 s before, this makes 3.1 s, just past the stop.
    runFor(1.6);
    EXPECT_EQ(m().item3dSpeed()[0], 0);
    // A steep flick is clamped to 300 along each axis.
    drag({{100, 100}, {120, 100}, {140, 120}, {160, 140}});
    // The last step is 20 points on both axes, so they share the limit equally: about 212.1 each,
    // which together have the length 300.
    EXPECT_NEAR(m().item3dSpeed()[0], 300 / std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(m().item3dSpeed()[1], 300 / std::sqrt(2.0f), 1e-3);
    // Lifted after a short last step: no spin.
    drag({{100, 180}, {150, 180}, {158, 180}, {160, 180}});
    EXPECT_EQ(m().item3dSpeed()[0], 0);
}

// A finger lifted while input is locked is never heard to end: the view lets
// it go, and the next finger turns the item.
TEST_F(MenuItem3d, AFingerLiftedWhileInputIsHeldLeavesTheNextFingerTurningIt) {
    view("Key");
    TrackedFingers fingers{[this] { return clock.now(); }};
    fingers.down(0, {100, 180});
    run(2);
    // Any value other than 0 locks input. The lock is counted down and up again by one, not
    // overwritten, so that a lock held by something else would survive.
    engine->setUserInteraction(engine->userInteraction() - 1);
    fingers.up(0, {100, 180});
    // These frames pass with the finger already up and input still locked, which gives the view
    // the chance to drop it.
    run(2);
    engine->setUserInteraction(engine->userInteraction() + 1);
    run(2);
    ASSERT_EQ(engine->userInteraction(), 0);
    fingers.down(1, {100, 180});
    // Four moves of 25 points make the same 100-point drag as a quarter turn, under a new finger
    // number.
    for (const float x : {125.f, 150.f, 175.f, 200.f}) fingers.move(1, {x, 180});
    fingers.up(1, {200, 180});
    draw();
    // About a right angle about X (the tracker's tap slop may take a few points).
    EXPECT_GT(matrix()[6], 0.9f);
    EXPECT_LT(matrix()[9], -0.9f);
}

TEST_F(MenuItem3d, TheTapRules) {
    view("Key");
    struct Case {
        const char* what;
        std::vector<CGPoint> path;
        bool tap;
    };
    // The limit applies to the farthest point reached, not to where the finger ends. (194, 184)
    // lies 5.7 points from the start and still taps; the third path comes back to its start but
    // has been 8 points away.
    const Case cases[] = {
        {"still", {{190, 180}, {190, 180}}, true},
        {"within 6 points", {{190, 180}, {193, 183}, {194, 184}}, true},
        {"out 8 points and back", {{190, 180}, {198, 180}, {190, 180}, {190, 180}}, false},
        {"outside the content area", {{20, 20}, {20, 20}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker is cleared for each case, so a description from the case before cannot pass
        // for this one.
        flow->setVariable("described", 0);
        drag(c.path);
        // Half a second lets the description run to its end, after which the lock must be back at
        // 0.
        run(30);
        EXPECT_EQ(flow->variableValueInteger("described"), c.tap ? 1 : 0);
        EXPECT_EQ(lock(), 0);
    }
    // Lifting one of two fingers, or the last after a second came, is never a tap.
    flow->setVariable("described", 0);
    // Two orders of lifting are tried: first the older finger goes and the newer one is last, then
    // the other way round.
    const int a = down(190, 180);
    const int b = down(220, 180);
    up(a, 190, 180);
    up(b, 220, 180);
    const int c = down(190, 180);
    const int d = down(220, 180);
    up(d, 220, 180);
    up(c, 190, 180);
    run(30);
    EXPECT_EQ(flow->variableValueInteger("described"), 0);
}

TEST_F(MenuItem3d, PinchingZoomsByTheRatioOfDistancesWithinZeroAndOne) {
    view("Key");
    struct Case {
        const char* what;
        CGPoint a, b, bTo;
        float zoom;
    };
    // The zoom starts at 0.25 and is multiplied by the new distance over the first one: 100/50
    // gives 0.5 and 25/50 gives 0.125. 150/10 would give 3.75 and is held at 1. A first distance
    // of 0 has no ratio, so the zoom stays as it was.
    const Case cases[] = {
        {"twice the distance", {150, 180}, {200, 180}, {250, 180}, 0.5f},
        {"half the distance", {150, 180}, {200, 180}, {175, 180}, 0.125f},
        {"clamped", {150, 180}, {160, 180}, {300, 180}, 1.0f},
        {"coinciding first locations", {150, 180}, {150, 180}, {250, 180}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaving the panel and coming back loads the model afresh, which puts the zoom back to
        // 0.25 for each case.
        m().switchPanel(2, false);
        m().setInventoryItem3dName("Key");
        m().switchPanel(3, false);
        const int ta = down(c.a.x, c.a.y);
        const int tb = down(c.b.x, c.b.y);
        move(tb, c.bTo.x, c.bTo.y);
        // No frame has run since the move: the zoom changes with the touch itself, while turns
        // wait for the draw.
        EXPECT_FLOAT_EQ(m().item3dZoom(), c.zoom);
        EXPECT_TRUE(std::isfinite(m().item3dZoom()));
        up(tb, c.bTo.x, c.bTo.y);
        up(ta, c.a.x, c.a.y);
    }
}

TEST_F(MenuItem3d, TheTwistFollowsTheAngleBetweenTheFingers) {
    // The first two points give the line between the fingers at the start, the last two the line
    // now. Turning from +x to +y counts as negative, exactly opposite lines give plus pi, and a
    // pair without length gives 0.
    EXPECT_NEAR(InterfaceMenu::angleFromTouches({0, 0}, {10, 0}, {0, 0}, {0, 10}), -M_PI / 2, 1e-5);
    EXPECT_NEAR(InterfaceMenu::angleFromTouches({0, 0}, {10, 0}, {0, 0}, {0, -10}), M_PI / 2, 1e-5);
    EXPECT_EQ(InterfaceMenu::angleFromTouches({5, 5}, {5, 5}, {0, 0}, {0, 10}), 0);
    EXPECT_NEAR(InterfaceMenu::angleFromTouches({0, 0}, {10, 0}, {0, 0}, {-10, 0}), M_PI, 1e-5);
    view("Key");
    const int ta = down(150, 180);
    const int tb = down(200, 180);
    // The second finger moves a quarter circle around the first and stays 50 points away, so the
    // pinch ratio is 1 and the twist acts alone.
    move(tb, 150, 230);
    draw();
    // A quarter turn of the fingers turns the model about Z by 57.857143 x pi / 2.
    const float z = 57.857143f * static_cast<float>(M_PI) / 2;
    // z is about 90.88 degrees, not 90, so the cosine is about -0.0154. The tolerance of 1e-4 is
    // tight enough to tell the two apart.
    const float r = z * static_cast<float>(M_PI) / 180;
    EXPECT_NEAR(std::fabs(matrix()[1]), std::sin(r), 1e-4);
    EXPECT_NEAR(matrix()[0], std::cos(r), 1e-4);
    up(tb, 150, 230);
    up(ta, 150, 180);
}

TEST_F(MenuItem3d, WhichSideFacesThePlayer) {
    struct Case {
        const char* item;
        const char* identity;
        const char* halfTurn;
    };
    const Case cases[] = {
        {"VuzirerCard", "BACK", "FRONT"},
        {"Phone", "FRONT", "BACK"},
        {"PaperCode", "FRONT", "BACK"},
        {"Key", "FRONT", "BACK"},  // not in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Coming back to panel 3 starts from the identity again, so a half turn from the case
        // before is not carried over.
        m().switchPanel(2, false);
        if (m().closed()) openMenu();
        m().setInventoryItem3dName(c.item);
        m().switchPanel(3, false);
        EXPECT_EQ(m().item3dOrientation(c.item), c.identity);
        // 200 points at 0.9 degrees each make the half turn, and the 5-point last step keeps the
        // item from spinning on past it.
        drag({{50, 180}, {150, 180}, {245, 180}, {250, 180}});
        draw();
        EXPECT_EQ(m().item3dOrientation(c.item), c.halfTurn);
    }
}

TEST_F(MenuItem3d, AnItemUsedUpByItsDescriptionGoesBackToTheInventory) {
    // The Pen's description sets ItemPen to 0, so the item being viewed is no longer held once its
    // chain ends.
    view("Pen");
    tapAt(190, 180);
    run(30);
    EXPECT_EQ(flow->variableValueInteger("ItemPen"), 0);
    EXPECT_EQ(m().currentMenu(), 2u);
    EXPECT_TRUE(m().buttonEnabled());
    EXPECT_EQ(lock(), 0);
}

TEST_F(MenuItem3d, ThePhoneFromTheFrontClosesTheMenuAndSwitchesItOn) {
    givePhoneArt();
    view("Phone");
    tapAt(190, 180);
    run(120);
    EXPECT_EQ(flow->variableValueInteger("phonefront"), 1);
    EXPECT_TRUE(m().closed());
    EXPECT_TRUE(phone()->isSwitchedOn());
    // The phone counts as switched on before it reaches its final state, so the loop waits for
    // that state and for the lock. Its bound turns a phone that never gets there into a failure,
    // not a hang.
    for (int i = 0; i < 200 && (phone()->state() != InterfaceCellphone::kStateOn || lock() != 0); ++i) run(1);
    EXPECT_EQ(phone()->state(), InterfaceCellphone::kStateOn);
    EXPECT_EQ(lock(), 0);
}

TEST_F(MenuItem3d, ThePhoneFromTheBackLeavesTheMenuOpen) {
    givePhoneArt();
    view("Phone");
    drag({{50, 180}, {150, 180}, {245, 180}, {250, 180}});
    // The tap's condition names the side facing the player, so the half turn has to be in the
    // orientation before the finger comes down.
    draw();
    tapAt(190, 180);
    run(120);
    EXPECT_EQ(flow->variableValueInteger("phoneback"), 1);
    EXPECT_FALSE(m().closed());
    EXPECT_EQ(m().currentMenu(), 3u);
    EXPECT_FALSE(phone()->isSwitchedOn());
    EXPECT_TRUE(m().buttonEnabled());
}

TEST_F(MenuItem3d, TheTornMessageStartsThePuzzle) {
    view("MessageHeap");
    tapAt(190, 180);
    run(30);
    EXPECT_EQ(flow->variableValueInteger("torn"), 1);
    EXPECT_NE(m().miniGameMessage(), nullptr);
    // The buttons stay off here because the puzzle has taken over, unlike after a plain
    // description.
    EXPECT_FALSE(m().buttonEnabled());
}

TEST_F(MenuItem3d, NoDescriptionNoMissingModelAndNoLiftDuringADialogue) {
    view("Lamp");  // neither model nor description
    EXPECT_EQ(m().item3d(), nullptr);
    tapAt(190, 180);
    run(10);
    EXPECT_TRUE(m().buttonEnabled());
    EXPECT_FALSE(m().item3dDescriptionWaiting());
    // While a dialogue plays, a tap on an item that does have a description must not start it.
    player()->playing = true;
    m().switchPanel(2, false);
    m().setInventoryItem3dName("Key");
    m().switchPanel(3, false);
    tapAt(190, 180);
    EXPECT_FALSE(m().item3dDescriptionWaiting());
    player()->playing = false;
}

// A description whose chain leaves the scene never calls back.
TEST_F(MenuItem3d, ADescriptionThatLeavesTheSceneGivesTheButtonsBack) {
    Scene b;
    // The scene has to exist before the tap, since the card's description ends in GOTO=B.
    writeScene("B", b);
    view("VuzirerCard");
    tapAt(190, 180);
    EXPECT_TRUE(m().item3dDescriptionWaiting());
    // Two waits are needed: the scene name changes first, and the lock may be held for some frames
    // after that.
    for (int i = 0; i < 400 && flow->sceneName() != "B"; ++i) run(1);
    for (int i = 0; i < 600 && lock() != 0; ++i) run(1);
    ASSERT_EQ(flow->sceneName(), "B");
    EXPECT_FALSE(m().item3dDescriptionWaiting());
    EXPECT_TRUE(m().buttonEnabled());
    EXPECT_EQ(lock(), 0);
}

TEST_F(MenuItem3d, DrawingIsClippedToTheContentAreaWithTheStatePutBack) {
    view("MessageHeap");
    // With the record cleared and the panel drawn directly, the text holds this one drawing and
    // nothing of a whole frame.
    gl.clear();
    MenuItem3dTestSeam::render(m());
    const std::string text = gl.text();
    EXPECT_EQ(gl.count("glDrawElements"), 1);
    EXPECT_NE(text.find("glViewport(78, 136, 213, 307)"), std::string::npos) << text;
    EXPECT_NE(text.find("glAlphaFunc(GL_GEQUAL, 0.9)"), std::string::npos);
    EXPECT_NE(text.find(", 200, 0.1)"), std::string::npos);
    // Searching from the last draw call onwards shows that the full viewport comes back after the
    // model, not merely at some point.
    const std::string tail = text.substr(text.rfind("glDrawElements"));
    EXPECT_NE(tail.find("glViewport(0, 0, 320, 480)"), std::string::npos) << tail;
    const Renderer& r = *Renderer::shared();
    EXPECT_FALSE(r.cullFaceEnabled);
    EXPECT_FALSE(r.depthTestEnabled);
    EXPECT_FALSE(r.alphaTestEnabled);
}

}  // namespace
