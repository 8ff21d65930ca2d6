/*
 * Checks an anchor used as the camera over a scene, on a screen of 480 by 320. A zoom or move
 * yields a new scale and corner, and clamping then keeps the scaled scene over the screen, or
 * centred where it is too narrow. The immediate zoom gives the state in which the animated one
 * must end; while that one runs, other zooms and moves change nothing. The depth tests derive
 * layer positions from the camera's corner and scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AnchorRig.h"
#include "scene/TEAnchor.h"

namespace {

Ref<TEAnchor> camera(float w, float h) {
    auto a = makeRef<TEAnchor>();
    a->setSize({w, h});
    return a;
}

// The camera's bottom-left corner on screen.
CGPoint corner(const TEAnchor& a) {
    // The position is where the anchor point sits on screen, so the anchor's share of the scaled
    // size lies to the left of it and below: 800 wide, scale 1, anchor 0.5 and position 400 put
    // the corner at 0.
    return {a.position().x - a.size().width * a.scale().x * a.anchor().x,
            a.position().y - a.size().height * a.scale().y * a.anchor().y};
}

}  // namespace

TEST(CameraZoom, ScaleRestsAt055Or1) {
    struct Row {
        float start, factor, expected;
    } rows[] = {
        {1.0f, 0.55f, 0.55f},          // zoomed out
        {1.0f, 0.57f, 0.57f},          // between the two levels: kept
        {0.55f, 1.81f, 1.0f},          // 0.9955 snaps up
        {0.55f, 1 / 0.55f, 1.0f},      // the scene's own zoom-in factor
        {1.0f, 0.5f, 0.55f},           // below: up to 0.55
        {0.55f, 1.5f, 0.825f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.factor);
        Ref<TEAnchor> immediate = camera(800, 600);
        // forceZoom multiplies the current scale, so the first call sets the start and the second
        // applies the factor: 0.55 * 1.5 = 0.825. A result under 0.55 is raised to it, and one
        // just under 1, such as 0.9955, becomes 1.
        immediate->forceZoom(r.start);
        immediate->forceZoom(r.factor);
        EXPECT_FLOAT_EQ(immediate->scale().x, r.expected);
        EXPECT_FLOAT_EQ(immediate->scale().y, r.expected);

        // Animated: every frame on 1/40 steps; the end is exactly the immediate zoom's state.
        AnchorRig rig;
        Ref<TEAnchor> animated = camera(800, 600);
        animated->forceZoom(r.start);
        Ref<TEAnchor> expected = camera(800, 600);
        expected->forceZoom(r.start);
        expected->zoom2(r.factor, {300, 100}, true);
        animated->zoom(r.factor, {300, 100}, true);
        EXPECT_TRUE(animated->zooming());
        rig.step(*animated);
        int frames = 0;
        while (animated->zooming() && frames < 60) {
            rig.frame();
            ++frames;
            // Only the frames in between must lie on 1/40 steps. The end is the exact scale: 0.57
            // * 40 is 22.8, so testing it here would fail.
            if (animated->zooming()) {
                float s = animated->scale().x;
                EXPECT_EQ(s * 40, std::round(s * 40)) << "frame " << frames;
            }
        }
        EXPECT_EQ(frames, 14);  // 12 frames of 0.2 s, the end marked, zooming over
        EXPECT_EQ(animated->scale(), expected->scale());
        EXPECT_EQ(animated->anchor(), expected->anchor());
        EXPECT_EQ(animated->position(), expected->position());
        EXPECT_EQ(animated->anchor(), (CGPoint{0, 0}));
    }
}

TEST(CameraZoom, ImmediateZoomPivotsOnTheScreenPoint) {
    Ref<TEAnchor> c = camera(800, 600);
    c->forcePosition({-100, -100});
    // The scene point under (240, 160) is (340, 260); at scale 0.825 it stays there.
    c->zoom2(0.825f, {240, 160}, false);
    // The corner should land at 240 - 340 * 0.825 = -40.5 and 160 - 260 * 0.825 = -54.5; rounding
    // it to whole pixels shifts the point by up to half a pixel, hence the 0.6.
    CGPoint under = CGPointApplyAffineTransform({340, 260}, c->affineTransform());
    EXPECT_NEAR(under.x, 240, 0.6f);
    EXPECT_NEAR(under.y, 160, 0.6f);
    // Centred, the point under (100, 50) moves to the screen centre as far as the clamp allows.
    Ref<TEAnchor> d = camera(800, 600);
    d->forcePosition({-200, -100});
    d->zoom2(1, {100, 50}, true);
    // (100, 50) shows scene point (300, 150), so centring it on (240, 160) asks for the corner
    // (-60, 10). A bottom edge at 10 would leave a gap below the scene, so y is clamped to 0.
    EXPECT_EQ(corner(*d), (CGPoint{-60, 0}));
}

// Where the scene overhangs at scale 1, the corner ranges from the screen size minus the scaled
// size up to 0: 480 - 800 = -320 and 320 - 600 = -280. At 0.55 the same scene is 440 wide, so x is
// fixed at (480 - 440) / 2 = 40; its height of 330 overhangs by 10, and y rests at -5 whichever
// way the move points.
TEST(CameraClamp, TheScaledSceneAlwaysCoversTheScreen) {
    struct Row {
        CGSize size;
        float scale;
        CGPoint move;
        CGPoint corner;
    } rows[] = {
        {{800, 600}, 1, {-1000, -1000}, {-320, -280}},
        {{800, 600}, 1, {1000, 1000}, {0, 0}},
        {{800, 600}, 1, {-10.4f, -20.6f}, {-10, -21}},   // whole pixels
        {{800, 600}, 0.55f, {0, 100}, {40, -5}},         // narrower than the screen; centred vertically
        {{800, 600}, 0.55f, {0, -100}, {40, -5}},
        {{1200, 600}, 0.55f, {-50, 3}, {-50, -5}},
        {{1200, 600}, 0.55f, {-500, 0}, {-180, -5}},
        {{960, 320}, 1, {-100, -100}, {-100, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.size.width << "x" << r.size.height << " at " << r.scale);
        Ref<TEAnchor> c = camera(r.size.width, r.size.height);
        if (r.scale != 1) c->forceZoom(r.scale);
        c->translate(r.move);
        EXPECT_EQ(c->anchor(), (CGPoint{0, 0}));
        EXPECT_EQ(c->position(), r.corner);
        Ref<TEAnchor> placed = camera(r.size.width, r.size.height);
        if (r.scale != 1) placed->forceZoom(r.scale);
        placed->forcePosition(r.move);
        EXPECT_EQ(placed->position(), r.corner);

        // clampPosition keeps the pivot and moves the corner to the same limits.
        Ref<TEAnchor> pivoted = camera(r.size.width, r.size.height);
        pivoted->setScale({r.scale, r.scale});
        pivoted->setAnchor({0.5f, 0.5f});
        // Half the scaled size cancels the pivot's share, so the corner before clamping is just
        // the move and the same limits apply.
        pivoted->setPosition({r.size.width * r.scale / 2 + r.move.x, r.size.height * r.scale / 2 + r.move.y});
        pivoted->clampPosition();
        EXPECT_EQ(pivoted->anchor(), (CGPoint{0.5f, 0.5f}));
        EXPECT_NEAR(corner(*pivoted).x, r.corner.x, 0.6f);
        EXPECT_NEAR(corner(*pivoted).y, r.corner.y, 0.6f);
    }
}

TEST(CameraZoom, RefusedWhileZooming) {
    AnchorRig rig;
    Probe probe(rig.log, "p");
    Ref<TEAnchor> c = camera(1200, 600);
    c->forcePosition({-100, -100});
    rig.step(*c);
    c->zoom(0.55f, {240, 160}, false, &probe, selector(&Probe::a));
    rig.frames(3);
    ASSERT_TRUE(c->zooming());
    CGPoint anchor = c->anchor(), scale = c->scale(), position = c->position(), zoomPoint = TEAnchor::zoomPoint();

    // A refused zoom still runs its own callback, within the call itself, so a caller waiting for
    // it is not left hanging; the camera and the shared zoom point stay as saved.
    rig.log.clear();
    c->zoom(1.8f, {10, 10}, true, &probe, selector(&Probe::b));
    EXPECT_EQ(rig.log, (Log{"p.b"}));  // at once
    c->translate({-50, -50});
    c->forcePosition({-200, 0});
    EXPECT_EQ(c->anchor(), anchor);
    EXPECT_EQ(c->scale(), scale);
    EXPECT_EQ(c->position(), position);
    EXPECT_EQ(TEAnchor::zoomPoint(), zoomPoint);

    c->setAnchor({0.5f, 0.5f});  // does not stop the zoom
    rig.frame();
    EXPECT_TRUE(c->zooming());
    rig.finishZoom(*c);
    EXPECT_FALSE(c->zooming());
    EXPECT_FLOAT_EQ(c->scale().x, 0.55f);
    // The zoom leaves x at 0, as 240 - 340 * 0.55 = 53 lies beyond the clamp. The move then gives
    // -50, inside the range that goes down to 480 - 660 = -180.
    c->translate({-50, 0});  // accepted again
    EXPECT_EQ(c->position().x, -50);
}

TEST(CameraZoom, CallbackRunsAfterThreeTenthsOfASecond) {
    AnchorRig rig;
    Probe probe(rig.log, "p");
    Ref<TEAnchor> c = camera(800, 600);
    rig.step(*c);
    rig.log.clear();
    c->zoom(0.55f, {240, 160}, true, &probe, selector(&Probe::a));
    // Running well past frame 18 shows that the callback does not repeat. The same change of scale
    // is over after 14 frames above, so the callback finds the camera at rest.
    rig.frames(30);
    EXPECT_EQ(rig.frameOf("p.a"), 18);  // 18 frames of 1/60 s
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "p.a"), 1);
}

// The fixed point p keeps its place on screen while the old corner goes to the new one: p = (new -
// 0.55 * old) / 0.45. In the first row the clamped new corner is (40, -5), giving x = (40 + 176) /
// 0.45 = 480 and y = (-5 + 154) / 0.45 = 331.1, stored rounded. In the second row both left edges
// lie on x = 0, so their lines coincide and only the right corners' lines cross.
TEST(CameraZoom, ZoomOutFromFullScaleTurnsAboutTheSharedFixedPoint) {
    struct Row {
        const char* what;
        CGSize size;
        float startScale;
        CGPoint startCorner, origin, zoomPoint;
    } rows[] = {
        // Clamping shifts the new rectangle; the left corners' lines cross at (480, 331.1).
        {"left side", {800, 600}, 1, {-320, -280}, {400, 200}, {480, 331}},
        // Equal left edges: the right corners' lines cross at (0, -11.1).
        {"right side", {1200, 600}, 1, {0, 0}, {0, 0}, {0, -11}},
        // Zooming in keeps the origin.
        {"zoom in", {800, 600}, 0.55f, {40, -5}, {100, 120}, {100, 120}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AnchorRig rig;
        Ref<TEAnchor> c = camera(r.size.width, r.size.height);
        if (r.startScale != 1) c->forceZoom(r.startScale);
        c->forcePosition(r.startCorner);
        ASSERT_EQ(c->position(), r.startCorner);
        c->zoom(r.startScale == 1 ? 0.55f : 1 / 0.55f, r.origin, false);
        EXPECT_EQ(TEAnchor::zoomPoint(), r.zoomPoint);
        // The animation re-pivots on that point (here, unclamped, it is the position).
        rig.step(*c);
        rig.frame();
        ASSERT_TRUE(c->zooming());
        if (r.startScale == 1) { EXPECT_EQ(c->position(), r.zoomPoint); }
        rig.finishZoom(*c);
    }
}

// The anchor is a fraction of the scaled size. With an extent of zero that fraction cannot be
// found by dividing, and a NaN would spread into later frames.
TEST(CameraZoom, ZeroScaleOrSizeStaysFinite) {
    struct Row {
        const char* what;
        CGSize size;
        CGPoint scale;
    } rows[] = {
        {"no scale x", {800, 600}, {0, 1}},
        {"no scale", {800, 600}, {0, 0}},
        {"no width", {0, 600}, {1, 1}},
        {"no size", {0, 0}, {1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AnchorRig rig;
        Ref<TEAnchor> c = camera(r.size.width, r.size.height);
        c->setScale(r.scale);
        c->setAnchor({0.25f, 0.75f});
        c->clampPosition();
        EXPECT_TRUE(finite(c->position()));
        c->translate({-10, -10});
        EXPECT_TRUE(finite(c->position()));
        EXPECT_TRUE(finite(c->anchor()));

        c->setScale(r.scale);
        c->setAnchor({0.25f, 0.75f});
        c->zoom2(1, {100, 100}, false);
        EXPECT_TRUE(finite(c->anchor()));
        EXPECT_TRUE(finite(c->position()));

        // The animated zoom with a zero extent: its re-pivot keeps the timing's
        // anchor component for that axis.
        c->setScale(r.scale);
        c->setAnchor({0, 0});
        c->zoom(1, {100, 100}, false);
        rig.step(*c);
        for (int i = 0; i < 20; ++i) {
            rig.frame();
            EXPECT_TRUE(finite(c->anchor())) << "frame " << i;
            EXPECT_TRUE(finite(c->position())) << "frame " << i;
            EXPECT_TRUE(std::isfinite(c->scale().x));
            if (r.size.width == 0) { EXPECT_EQ(c->anchor().x, 0); }
        }
        EXPECT_FALSE(c->zooming());
        CGAffineTransform inv = c->affineTransformInvert();
        EXPECT_TRUE(std::isfinite(inv.a) && std::isfinite(inv.tx) && std::isfinite(inv.ty));
    }
}

// With the corner x running from 0 to 480 minus the scaled width, codes 2 and 7 shift by half the
// corner, code 3 by half its distance from the centre place, code 4 by half that from the right
// end, and code 0 by the negative of code 3. At corner 0, code 3 gives 0.5 * (0 + 240) = 120.
// Layer positions lie inside the camera's scale, so a shift of -45 screen pixels is written as -45
// / 0.55.
TEST(CameraDepth, LayersFollowTheCameraByCode) {
    // k = 0.5 for every layer; the camera at the scene's left end, centre and right end.
    struct Camera {
        const char* what;
        CGSize size;
        float scale;
        float corners[3];  // left end, centre, right end
    } cameras[] = {
        {"960x320 at 1", {960, 320}, 1, {0, -240, -480}},
        {"1200x600 at 0.55", {1200, 600}, 0.55f, {0, -90, -180}},
    };
    struct Layer {
        unsigned code;
        bool reference;
        CGPoint at[2][3];  // per camera, per place
    } layers[] = {
        {2, true, {{{0, 0}, {-120, 0}, {-240, 0}}, {{0, 0}, {-45 / 0.55f, 0}, {-90 / 0.55f, 0}}}},
        {3, true, {{{120, 0}, {0, 0}, {-120, 0}}, {{45 / 0.55f, 0}, {0, 0}, {-45 / 0.55f, 0}}}},
        {4, true, {{{240, 0}, {120, 0}, {0, 0}}, {{90 / 0.55f, 0}, {45 / 0.55f, 0}, {0, 0}}}},
        {0, true, {{{-120, 0}, {0, 0}, {120, 0}}, {{-45 / 0.55f, 0}, {0, 0}, {45 / 0.55f, 0}}}},
        // Vertical: the camera's bottom edge -5 gives round(-2.5) = -3 screen pixels.
        {5, true, {{{0, 0}, {0, 0}, {0, 0}}, {{0, -3 / 0.55f}, {0, -3 / 0.55f}, {0, -3 / 0.55f}}}},
        {7, true, {{{0, 0}, {-120, 0}, {-240, 0}}, {{0, 0}, {-45 / 0.55f, 0}, {-90 / 0.55f, 0}}}},
        {1, true, {{{7, 9}, {7, 9}, {7, 9}}, {{7, 9}, {7, 9}, {7, 9}}}},  // follows nothing: its own position
        {3, false, {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}}},  // no reference: pinned at (0, 0)
    };
    for (int ci = 0; ci < 2; ++ci) {
        const Camera& cam = cameras[ci];
        for (int place = 0; place < 3; ++place) {
            AnchorRig rig;
            Ref<TEAnchor> c = camera(cam.size.width, cam.size.height);
            if (cam.scale != 1) c->forceZoom(cam.scale);
            c->forcePosition({cam.corners[place], 0});
            ASSERT_EQ(c->position().x, cam.corners[place]);
            // The menu is given plain pointers, so this list holds the references that keep the
            // layers alive through the frame.
            std::vector<Ref<TEAnchor>> anchors;
            rig.anchorMenu->anchors = {c.get()};
            for (const Layer& l : layers) {
                auto a = makeRef<TEAnchor>();
                a->setPosition({7, 9});
                a->setDepthRatio(0.5f);
                a->setDepth(l.code, l.reference ? c.get() : nullptr);
                EXPECT_EQ(a->referenceAnchor(), l.code == 1 || !l.reference ? nullptr : c.get());
                rig.anchorMenu->anchors.push_back(a.get());
                anchors.push_back(a);
            }
            rig.frame();
            for (size_t i = 0; i < anchors.size(); ++i) {
                CGPoint expected = layers[i].at[ci][place];
                SCOPED_TRACE(::testing::Message() << cam.what << ", place " << place << ", code " << layers[i].code);
                EXPECT_FLOAT_EQ(anchors[i]->position().x, expected.x);
                EXPECT_FLOAT_EQ(anchors[i]->position().y, expected.y);
            }
        }
    }
}

TEST(CameraDepth, CameraOfScaleZeroMovesNoLayer) {
    AnchorRig rig;
    Ref<TEAnchor> c = camera(960, 320);
    c->setScale({0, 0});
    c->setPosition({-100, -100});
    // Layer shifts are screen pixels divided by the camera's scale; at scale 0 there is no
    // quotient, so the offset is zero even with the camera at (-100, -100).
    for (unsigned code : {0u, 2u, 3u, 4u, 5u, 9u}) {
        TEAnchor layer;
        layer.setDepthRatio(0.5f);
        layer.setDepth(code, c.get());
        EXPECT_EQ(layer.offsetFromDepth(), (CGPoint{0, 0})) << code;
    }
}
