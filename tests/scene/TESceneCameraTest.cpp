/*
 * Drives a scene's camera frame by frame and checks where the view ends up and when the waiting
 * caller is told. A test opens a scene, hands it to step so that frames advance it, starts a move
 * or zoom with a Probe as the callback target, and runs frames until the shared log shows the
 * call. Positions are compared as screen points through corner and onScreen, because position and
 * anchor can differ while the picture is the same. Scenes have to be released before a test ends,
 * as TearDown expects none alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SceneFixtures.h"

using namespace scene_test;

namespace {

// The camera's bottom-left corner on screen.
CGPoint corner(const TEAnchor& a) {
    // The position is where the anchor point lies on screen, and the anchor is a fraction of the
    // scaled size. With position 0, width 960, scale 1 and anchor 0.5 the corner is at -480.
    return {a.position().x - a.size().width * a.scale().x * a.anchor().x,
            a.position().y - a.size().height * a.scale().y * a.anchor().y};
}

// Where the scene point q (y from the top) lies on screen.
CGPoint onScreen(const TEAnchor& a, CGPoint q) {
    // Scene points count y from the top and the transform counts it from the bottom, hence the
    // flip.
    return CGPointApplyAffineTransform({q.x, a.size().height - q.y}, a.affineTransform());
}

class SceneCamera : public SceneRig {
protected:
    void TearDown() override {
        // Takes the last scene off the rig before the live ones are counted.
        step(nullptr);
        EXPECT_EQ(Live::count, 0);
    }
    // A pan-only scene, 960 x 320.
    Ref<TEScene> wide() {
        SceneSpec spec;
        // Twice as wide as the 480 by 320 screen and just as high, so the corner can move between
        // -480 and 0 in x and not at all in y.
        spec.camera->size = {960, 320};
        return open("Wide", spec);
    }
    // A zoomable scene, 800 x 600, archived zoomed out.
    Ref<TEScene> zoomable() {
        SceneSpec spec;
        spec.camera = zoomedOutCamera();
        return open("Zoomable", spec);
    }
    // Entries are made of the probe's name and method, such as "p.a". The whole log is counted, so
    // the numbers add up over a test.
    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
    // Runs frames until `done` or two seconds; the number run.
    template <class F>
    int runUntil(F done) {
        // The condition is tested before the first frame, so one that already holds gives 0. A
        // condition that is never met gives 120, so callers have to check the outcome themselves.
        int n = 0;
        while (!done() && n < 120) {
            frame();
            ++n;
        }
        return n;
    }
};

TEST_F(SceneCamera, TranslateToCentresAsFarAsTheClampAllows) {
    Ref<TEScene> pan = wide();
    Ref<TEScene> zoom = zoomable();
    zoom->initialZoom(true, {0, 0});
    ASSERT_FLOAT_EQ(zoom->anchor()->scale().x, 1.0f);
    // The expected corner is the screen centre (240, 160) minus the point, held to the clamp. For
    // (900, 10), 240 - 900 = -660 is held at 480 - 960 = -480. On the zoomable scene (400, 300)
    // lies 300 above the bottom, so y is 160 - 300 = -140. For (100, 20) it would be 160 - 580 =
    // -420, held at 320 - 600 = -280.
    struct Case {
        TEScene* scene;
        CGPoint q;
        CGPoint corner;
    } cases[] = {
        {pan.get(), {480, 160}, {-240, 0}},
        {pan.get(), {900, 10}, {-480, 0}},  // held at the right end; no vertical room
        {pan.get(), {10, 300}, {0, 0}},
        {zoom.get(), {400, 300}, {-160, -140}},
        {zoom.get(), {790, 590}, {-320, 0}},
        {zoom.get(), {100, 20}, {0, -280}},
    };
    for (const Case& c : cases) {
        c.scene->translateTo(c.q);
        EXPECT_EQ(corner(*c.scene->anchor()), c.corner) << c.q.x << "," << c.q.y;
    }
    // Zoomed out the scene is narrower than the screen and centred vertically.
    step(zoom.get());
    zoom->zoom(false, {240, 160}, false);
    runUntil([&] { return !zoom->anchor()->zooming(); });
    zoom->translateTo({400, 300});
    // At scale 0.55 the scene measures 440 by 330. Centring on the point would put x at 240 - 220
    // = 20, but it is held at 480 - 440 = 40, and y is half of 320 - 330.
    EXPECT_EQ(corner(*zoom->anchor()), (CGPoint{40, -5}));
    release(pan);
    release(zoom);
}

TEST_F(SceneCamera, MoveToCallsBackTwoFramesAfterTheEnd) {
    Ref<TEScene> scene = wide();
    step(scene.get());
    frame();
    Probe probe(log, "p");
    scene->moveTo({480, 160}, &probe, selector(&Probe::a));
    EXPECT_EQ(corner(*scene->anchor()), (CGPoint{0, 0})) << "the move starts from the view shown";
    // The anchor's time runs up to 1 whatever the duration, so this waits for the end of the
    // animation itself and not for the callback.
    int n = runUntil([&] { return scene->anchor()->timingPosition().time >= 1; });
    EXPECT_GT(n, 50) << "about one second";
    EXPECT_EQ(scene->anchor()->position(), (CGPoint{-240, 0}));
    frame();
    EXPECT_EQ(count("p.a"), 0);
    frame();
    EXPECT_EQ(count("p.a"), 1);
    // Another half second, to show that the callback is not repeated.
    frames(30);
    EXPECT_EQ(count("p.a"), 1);

    // Curve and duration given: a short move.
    scene->moveTo({10, 160}, 1, 0.1f, &probe, selector(&Probe::b));
    n = runUntil([&] { return count("p.b") == 1; });
    // A move of 0.1 s takes about 6 frames, and the callback follows two frames after its end.
    EXPECT_LE(n, 10);
    EXPECT_EQ(corner(*scene->anchor()), (CGPoint{0, 0}));
    release(scene);
}

TEST_F(SceneCamera, ZoomFlipsStateOrCallsBackAtOnce) {
    Ref<TEScene> scene = zoomable();
    step(scene.get());
    frame();
    Probe probe(log, "p");
    ASSERT_FALSE(scene->zoom());
    EXPECT_FLOAT_EQ(scene->anchorScale(), 0.55f);

    // The scene is already zoomed out, so there is nothing to animate and the probe is called
    // before zoom returns.
    scene->zoom(false, {240, 160}, true, &probe, selector(&Probe::a));
    EXPECT_EQ(count("p.a"), 1) << "the current state";
    EXPECT_FALSE(scene->zoom());
    EXPECT_FALSE(scene->anchor()->zooming());

    scene->zoom(true, {240, 160}, true, &probe, selector(&Probe::b));
    EXPECT_TRUE(scene->zoom());
    EXPECT_TRUE(scene->anchor()->zooming());
    // The factor that leads from the archived scale 0.55 to 1, about 1.82.
    EXPECT_FLOAT_EQ(scene->anchorScale(), 1 / 0.55f);
    // No zoom out is started or queued, and the caller is still answered so that it does not wait
    // for ever.
    scene->zoom(false, {240, 160}, true, &probe, selector(&Probe::a));
    EXPECT_EQ(count("p.a"), 2) << "refused while zooming";
    EXPECT_TRUE(scene->zoom());
    scene->move({-50, 0}, nullptr);  // dropped by the zooming camera
    // A move asked for during the zoom is refused too, and its caller still
    // hears the end at once; the pivot the zoom runs on stays.
    CGPoint pivot = scene->anchor()->anchor();
    scene->moveTo({700, 500}, &probe, selector(&Probe::a));
    scene->translateTo({700, 500});
    EXPECT_EQ(count("p.a"), 3);
    // Centring a scene works through its anchor point, and changing that in the middle of a zoom
    // would make the picture jump.
    EXPECT_EQ(scene->anchor()->anchor(), pivot);

    int n = runUntil([&] { return count("p.b") == 1; });
    // 0.3 s is 18 frames at 60 a second, with a little room on both sides.
    EXPECT_GE(n, 17);
    EXPECT_LE(n, 20) << "0.3 s";
    EXPECT_FLOAT_EQ(scene->anchor()->scale().x, 1.0f);

    scene->zoom(false, {240, 160}, false, &probe, selector(&Probe::a));
    // Three calls came from refused requests, so the fourth is the first to follow a finished
    // animation.
    runUntil([&] { return count("p.a") == 4; });
    EXPECT_FALSE(scene->zoom());
    EXPECT_FLOAT_EQ(scene->anchor()->scale().x, 0.55f);
    EXPECT_FLOAT_EQ(corner(*scene->anchor()).y, -5);
    release(scene);
}

TEST_F(SceneCamera, ZoomAndMoveToFromZoomedOut) {
    Ref<TEScene> scene = zoomable();
    step(scene.get());
    frame();
    Probe probe(log, "p");
    // Both start at the opposite of what is expected, so a callback that never comes cannot pass
    // the checks below.
    float scaleAtCallback = 0;
    bool zoomingAtCallback = true;
    probe.onA = [&] {
        scaleAtCallback = scene->anchor()->scale().x;
        zoomingAtCallback = scene->anchor()->zooming();
    };
    scene->zoomAndMoveTo({400, 300}, &probe, selector(&Probe::a));
    EXPECT_FALSE(scene->zoom()) << "the zoom follows the move";
    bool zoomed = false;
    // The condition also samples the camera on each pass, because zooming is true only for a short
    // while and would be over by the time the callback is seen.
    runUntil([&] {
        zoomed = zoomed || scene->anchor()->zooming();
        return count("p.a") == 1;
    });
    EXPECT_TRUE(zoomed);
    EXPECT_TRUE(scene->zoom());
    EXPECT_FLOAT_EQ(scaleAtCallback, 1.0f);
    EXPECT_FALSE(zoomingAtCallback);
    CGPoint centre = onScreen(*scene->anchor(), {400, 300});
    // At scale 1 this point needs the corner at (-160, -140), which is within the clamp, so it can
    // be truly centred. The move and the zoom leave up to a pixel of rounding.
    EXPECT_NEAR(centre.x, 240, 1);
    EXPECT_NEAR(centre.y, 160, 1);
    frames(60);
    EXPECT_EQ(count("p.a"), 1);
    release(scene);
}

TEST_F(SceneCamera, ZoomAndMoveToWhileZoomedInOnlyMoves) {
    Ref<TEScene> scene = zoomable();
    scene->initialZoom(true, {0, 0});
    step(scene.get());
    frame();
    Probe probe(log, "p");
    scene->zoomAndMoveTo({500, 300}, &probe, selector(&Probe::a));
    bool zoomed = false;
    int n = runUntil([&] {
        zoomed = zoomed || scene->anchor()->zooming();
        return count("p.a") == 1;
    });
    EXPECT_FALSE(zoomed);
    // One second is 60 frames. A callback before that would have come ahead of the end of the
    // move.
    EXPECT_GE(n, 60) << "called back at the end of the one-second move";
    EXPECT_FLOAT_EQ(scene->anchor()->scale().x, 1.0f);
    EXPECT_EQ(onScreen(*scene->anchor(), {500, 300}), (CGPoint{240, 160}));
    release(scene);
}

TEST_F(SceneCamera, ANewZoomAndMoveToReplacesThePendingOne) {
    Ref<TEScene> scene = zoomable();
    step(scene.get());
    frame();
    Probe first(log, "first"), second(log, "second");
    scene->zoomAndMoveTo({200, 200}, &first, selector(&Probe::a));
    // Far enough into the one-second move for it to be under way, and well before its zoom.
    frames(10);
    scene->zoomAndMoveTo({500, 350}, &second, selector(&Probe::a));
    frame();
    EXPECT_EQ(count("first.a"), 1) << "the replaced request is answered next frame";
    // The new request starts its own move from here and zooms only after that.
    runUntil([&] { return count("second.a") == 1; });
    frames(60);
    EXPECT_EQ(count("first.a"), 1);
    EXPECT_EQ(count("second.a"), 1);
    CGPoint centre = onScreen(*scene->anchor(), {500, 350});
    EXPECT_NEAR(centre.x, 240, 1);
    EXPECT_NEAR(centre.y, 160, 1);
    release(scene);
}

// A caller waiting on a camera move (the action runner with input locked)
// hears of it exactly once, however the move is replaced or cut short; a
// cut-short zoomAndMoveTo does not zoom in afterwards.
TEST_F(SceneCamera, EveryCameraCallbackIsAnsweredExactlyOnce) {
    enum Pending { kMove, kZoomAndMove };
    struct Case {
        const char* what;
        Pending pending;
        // Does whatever cuts the pending request short. The second probe is for rows whose new
        // request has a callback too.
        std::function<void(TEScene&, Probe& second)> act;
        int within;  // frames after the act by which the first callback came; 0: at the move's end
        int secondCalls;
        // The state expected once everything has settled. It is true only where the last request
        // still standing includes a zoom in.
        bool zoomedIn;
    } cases[] = {
        {"a move runs to its end", kMove, [](TEScene&, Probe&) {}, 0, 0, false},
        {"a zoomAndMoveTo runs to its end", kZoomAndMove, [](TEScene&, Probe&) {}, 0, 0, true},
        {"a move replaces a move", kMove,
         [](TEScene& s, Probe& p) { s.moveTo({100, 100}, &p, selector(&Probe::a)); }, 1, 1, false},
        {"a move replaces a zoomAndMoveTo", kZoomAndMove, [](TEScene& s, Probe&) { s.moveTo({100, 100}); }, 1, 0,
         false},
        {"a move with a callback replaces a zoomAndMoveTo", kZoomAndMove,
         [](TEScene& s, Probe& p) { s.moveTo({100, 100}, &p, selector(&Probe::a)); }, 1, 1, false},
        {"translateTo during a move", kMove, [](TEScene& s, Probe&) { s.translateTo({100, 100}); }, 1, 0, false},
        {"translateTo during a zoomAndMoveTo", kZoomAndMove, [](TEScene& s, Probe&) { s.translateTo({100, 100}); },
         1, 0, false},
        {"the camera's setPosition during a zoomAndMoveTo", kZoomAndMove,
         [](TEScene& s, Probe&) { s.anchor()->setPosition(s.anchor()->position()); }, 2, 0, false},
        {"the camera's setPosition during a move", kMove,
         [](TEScene& s, Probe&) { s.anchor()->setPosition(s.anchor()->position()); }, 2, 0, false},
        {"a zoomAndMoveTo replaces a move", kMove,
         [](TEScene& s, Probe& p) { s.zoomAndMoveTo({500, 350}, &p, selector(&Probe::a)); }, 1, 1, true},
        {"a pinch zoom during a zoomAndMoveTo", kZoomAndMove,
         [](TEScene& s, Probe& p) { s.zoom(true, {240, 160}, false, &p, selector(&Probe::a)); }, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // count looks at the whole log, so entries of the row before would be added to this one.
        log.clear();
        Ref<TEScene> scene = zoomable();
        step(scene.get());
        frame();
        Probe first(log, "first"), second(log, "second");
        if (c.pending == kMove)
            scene->moveTo({400, 300}, &first, selector(&Probe::a));
        else
            scene->zoomAndMoveTo({400, 300}, &first, selector(&Probe::a));
        frames(10);
        c.act(*scene, second);
        if (c.within > 0) {
            // For 1 this runs no frame and checks that the callback did not come from inside the
            // act. For 2 it also rules out the first frame after it.
            frames(c.within - 1);
            EXPECT_EQ(count("first.a"), 0) << "not at once";
            frame();
            EXPECT_EQ(count("first.a"), 1);
        } else {
            // Ten frames of the move are already spent, which leaves about 50 of its 60.
            EXPECT_GT(runUntil([&] { return count("first.a") > 0; }), 45) << "at the end of the move";
        }
        // Two and a half seconds, long enough for a replacing move and its zoom to finish and for
        // a second call to show up.
        frames(150);
        EXPECT_EQ(count("first.a"), 1);
        EXPECT_EQ(count("second.a"), c.secondCalls);
        EXPECT_EQ(scene->zoom(), c.zoomedIn);
        EXPECT_FLOAT_EQ(scene->anchor()->scale().x, c.zoomedIn ? 1.0f : 0.55f);
        step(nullptr);
        release(scene);
        // Both probes are locals of this pass, so no queued call may be left holding their
        // address.
        engine->cancelPreviousPerformRequestsWithTarget(&first);
        engine->cancelPreviousPerformRequestsWithTarget(&second);
    }
}

// Unloaded at any frame before its zoom starts, a scene hears nothing more:
// neither the end of its camera move nor the queued call that follows it (a
// dead scene called back would show under the address sanitizer).
TEST_F(SceneCamera, UnloadDuringZoomAndMoveToLeavesNoLateCallback) {
    int zoomStarts = 0;
    {
        Ref<TEScene> scene = zoomable();
        step(scene.get());
        frame();
        Probe probe(log, "p");
        scene->zoomAndMoveTo({400, 300}, &probe, selector(&Probe::a));
        // Measures how many frames pass before the zoom begins, which sets the range of the loop
        // below.
        zoomStarts = runUntil([&] { return scene->anchor()->zooming(); });
        step(nullptr);
        release(scene);
        // The started zoom still calls its caller back.
        engine->cancelPreviousPerformRequestsWithTarget(&probe);
    }
    // A smaller number would mean that the loop does not cover the whole move.
    ASSERT_GT(zoomStarts, 60);
    for (int unloadAt = 0; unloadAt < zoomStarts; ++unloadAt) {
        log.clear();
        Ref<TEScene> scene = zoomable();
        step(scene.get());
        frame();
        Probe probe(log, "p");
        scene->zoomAndMoveTo({400, 300}, &probe, selector(&Probe::a));
        frames(unloadAt);
        // Confirms that this run keeps the timing measured above, so the unload really happens
        // before the zoom.
        ASSERT_FALSE(scene->anchor()->zooming()) << unloadAt;
        step(nullptr);
        release(scene);
        // The scene must be gone at once, so neither the camera nor a queued call may still hold
        // it.
        EXPECT_EQ(Live::count, 0);
        // One and a half seconds, more than a full move takes, so even a scene unloaded at frame 0
        // would have shown a late call.
        frames(90);
        EXPECT_EQ(count("p.a"), 0) << "unloaded after " << unloadAt << " frames";
    }
}

TEST_F(SceneCamera, InitialPlacementAndFingerMoves) {
    Ref<TEScene> zoom = zoomable();
    zoom->initialZoom(true, {-100, -50});
    EXPECT_TRUE(zoom->zoom());
    EXPECT_FLOAT_EQ(zoom->anchor()->scale().x, 1.0f);
    EXPECT_EQ(corner(*zoom->anchor()), (CGPoint{-100, -50}));
    // The corner asked for lies outside on both axes: -900 is held at 480 - 800 = -320, and 10 is
    // held at 0.
    zoom->initialZoom(true, {-900, 10});
    EXPECT_EQ(corner(*zoom->anchor()), (CGPoint{-320, 0})) << "placed within the clamp";
    // The argument is added to the present corner and does not replace it. From (-320, 0) x would
    // be -340 and is held at -320, while y has room to reach -20.
    zoom->initialPosition({-20, -20});
    EXPECT_EQ(corner(*zoom->anchor()), (CGPoint{-320, -20}));

    SceneSpec spec;
    spec.camera->size = {960, 320};
    // An anchor in the middle makes the corner differ from the position, so the checks below show
    // whether the anchor is taken into account.
    spec.camera->anchor = {0.5f, 0.5f};
    Ref<TEScene> pan = open("Wide", spec);
    pan->initialZoom(false, {-100, 0});
    EXPECT_TRUE(pan->zoom()) << "a scene that never zooms keeps its state";
    EXPECT_FLOAT_EQ(pan->anchor()->scale().x, 1.0f);
    EXPECT_EQ(corner(*pan->anchor()), (CGPoint{-100, 0}));

    Ref<TEScene> still = open("Still", spec);
    still->move({0, 0}, nullptr);
    EXPECT_EQ(still->anchor()->anchor(), (CGPoint{0.5f, 0.5f})) << "a zero move does not even clamp";
    still->multiTouch1(nullptr, nullptr);
    EXPECT_EQ(still->anchor()->anchor(), (CGPoint{0.5f, 0.5f}));
    still->move({30, 12}, nullptr);
    EXPECT_EQ(still->anchor()->anchor(), (CGPoint{0, 0}));
    // The corner began at -960 * 0.5 = -480 and moves by 30 to -450. There is no vertical room, so
    // y is held at 0. The clamp also turns the anchor back to (0, 0), which is how the zero move
    // above could be seen to skip it.
    EXPECT_EQ(corner(*still->anchor()), (CGPoint{-450, 0}));
    release(zoom);
    release(pan);
    release(still);
}

}  // namespace
