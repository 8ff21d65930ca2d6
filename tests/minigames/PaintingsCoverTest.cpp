// The crate cover in its scene on the fixed-step clock, with the real flow
// controller and runner: finding a screw under a point through the camera,
// the turning each screw needs, the cross's pulse and its fades, taps
// without the screwdriver, a screw's removal, leaving mid-screw, and the
// pieces that are missing.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "engine/GameEngine.h"
#include "minigames/MiniGamePaintingsCover.h"
#include "platform/Settings.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "tests/minigames/OnePuzzleFactory.h"

#include "tests/support/TrackedFingers.h"

namespace {

using runner_test::Action;
using runner_test::Scene;
using runner_test::Zone;
using Cover = MiniGamePaintingsCover;

using CoverFactory =
    game_test::OnePuzzleFactory<MiniGamePaintingsCover, "MiniGamePaintingsCover", runner_test::RunnerOnlyFactory>;

// One named piece of the archive: a TERenderMesh record with a single frame. The name is what
// writeArchives filters on and what tells the pieces apart in the archive.
Ref<mesh_test::Record> node(const std::string& name) {
    auto n = mesh_test::record("TERenderMesh");
    n->strings["RenderNodeName"] = name;
    n->arrays["RenderMeshArrayOfMesh"].push_back(portrait_test::frameOf(portrait_test::kBody));
    return n;
}

// What a test leaves out of the scene; the defaults give a complete one. `missing` names pieces of
// ArrowCrate and has no effect when `arrows` is false, as that archive is then not written at all.
struct Spec {
    bool arrows = true, screwdriver = true, needZone = true;
    std::vector<std::string> missing{};
    CGPoint scale{1, 1};
};

// The scene the cover runs in. The zone's action sets `needed` to 1, so a test can tell from that
// variable whether the zone was really run.
Scene coverScene(const Spec& spec) {
    Scene s;
    s.camera.size = {1400, 920};
    s.camera.scale = spec.scale;
    if (spec.needZone)
        s.zones.push_back(runner_test::script("_NEEDSCREWDRIVER", {Action{"Need", std::nullopt, "needed=1"}}));
    return s;
}

// Sets up the files, variables and scenes a test asks for, then drives the cover with fingers and
// frames. The order is fixed: enter first, then drags and waits, since the helpers below read the
// camera and puzzle of the scene on show.
class CoverRig : public runner_test::FlowRunnerRig<CoverFactory> {
public:
    // Writes or deletes both archives on each call. Deleting matters when a test enters twice: a
    // file left from the first entry would otherwise stand in for the piece the second one wants
    // absent.
    void writeArchives(const Spec& spec) {
        if (spec.arrows) {
            auto root = mesh_test::record("TERenderNode");
            root->strings["RenderNodeName"] = "ArrowCrate";
            // Names listed in `missing` are skipped, so the archive itself still loads but lacks
            // those children.
            for (const char* name : {"Arrow", "Cross", "TimerOuter", "ScrewShadow", "ScrewScrew", "ScrewSheen"})
                if (std::find(spec.missing.begin(), spec.missing.end(), name) == spec.missing.end())
                    root->arrays["RenderNodeChilds"].push_back(node(name));
            bundle.write("ArrowCrate.dat",
                         scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(root.get())));
        } else {
            std::filesystem::remove(bundle.file("ArrowCrate.dat"));
        }
        if (spec.screwdriver) {
            auto tool = node("ScrewdriverCrate");
            bundle.write("ScrewdriverCrate.dat",
                         scene_test::gameDataFile(*KeyedArchiver::archivedDataWithRootObject(tool.get())));
        } else {
            std::filesystem::remove(bundle.file("ScrewdriverCrate.dat"));
        }
    }
    // Archives and variables have to be in place before the cover is shown, because its starting
    // state depends on them. Variables not listed keep the value they had, which matters to a test
    // that enters more than once.
    void enter(const std::vector<std::pair<std::string, int>>& variables, const Spec& spec = {}) {
        writeArchives(spec);
        for (const auto& [name, value] : variables) flow->setVariable(name, value);
        // This scene comes first so that there is one to go back to: both the comment about the
        // screwdriver and loadPreviousScene end here.
        show("VuzirerCrates", Scene{});
        show("VuzirerPaintingsCover", coverScene(spec));
    }
    // Null when the current scene has no cover puzzle. Ask again after a scene change instead of
    // keeping the pointer.
    Cover* game() const { return dynamic_cast<Cover*>(flow->sceneMiniGame()); }
    int var(const std::string& name) const { return flow->variableValueInteger(name); }
    CGAffineTransform camera() const { return flow->scene()->anchor()->affineTransform(); }
    // Root units to screen units through the camera as it is now, so the result goes stale once
    // the scene moves. With a = d = 0.5, b = c = 0 and tx = 10, ty = 0, the point (100, 40) lands
    // on (60, 20).
    CGPoint screenOf(CGPoint p) const {
        const CGAffineTransform t = camera();
        return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
    }
    // A drag in steps of at most 20 that brings the root point p to `to`.
    void dragRootPoint(CGPoint p, CGPoint to) {
        // The finger always goes down at (240, 160), not on p. Only the offset counts: if p shows
        // at (400, 160) and should reach (240, 160), the finger travels -160 in x, in 8 steps of
        // 20.
        const CGPoint from = screenOf(p);
        CGPoint at{240, 160};
        Ref<Touch> t;
        now([&] { t = down(at.x, at.y); });
        const float dx = to.x - from.x, dy = to.y - from.y;
        // At least one step, so a point already in place does not divide by zero below.
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / 20)));
        // The loop ends as soon as the puzzle lets go of the finger, which it does when a screw
        // snaps. The rest of the path is then not sent, and the point may stop short of `to`.
        for (int i = 1; i <= steps && game() && game()->touchMoveScene(); ++i) {
            const CGPoint next{240 + dx * static_cast<float>(i) / static_cast<float>(steps),
                               160 + dy * static_cast<float>(i) / static_cast<float>(steps)};
            now([&] { move(t, next.x, next.y); });
            at = next;
            run(1);
        }
        // The finger is lifted where it last was, also after a snap, so no touch stays down for
        // the next gesture.
        now([&] { up(t, at.x, at.y); });
    }
    // Runs frames until the lock count is back at 0. Reaching the limit is not reported here, so
    // callers check the state afterwards.
    void waitUnlocked(int limit = 400) {
        for (int i = 0; i < limit && engine->userInteraction() != 0; ++i) run(1);
    }
    void awaitScreen() { run(5); }
    // The alpha byte of the mesh the cross shows now. The cross must exist: tests without the
    // arrows must not call this.
    uint8_t crossByte() const { return game()->cross()->currentMesh()->alpha(); }
};

TEST_F(CoverRig, AScrewIsFoundThroughTheCamera) {
    // Variables count screws from 1 and the code counts from 0, so screw 3 here is index 2 in the
    // checks below.
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}, {"vuzirerpaintingscoverscrew3removed", 1}});
    ASSERT_NE(game(), nullptr);
    auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        const CGAffineTransform t = camera();
        const float scale = std::hypot(t.a, t.b);
        // Distances count in the root's units: 29.9 is in, 30 is out.
        for (uint32_t i : {0u, 6u, 11u}) {
            const CGPoint p = Cover::kScrewPoints[i];
            EXPECT_EQ(game()->screwUnderLocation(screenOf({p.x + 29.9f, p.y})), i);
            EXPECT_EQ(game()->screwUnderLocation(screenOf({p.x, p.y - 29.9f})), i);
            EXPECT_EQ(game()->screwUnderLocation(screenOf({p.x + 30, p.y})), Cover::kNoScrew);
            // The reach is a circle, not a square: 21.3 on both axes is under 30 each, but the
            // distance is 21.3 * 1.414 = 30.12, just out.
            EXPECT_EQ(game()->screwUnderLocation(screenOf({p.x + 21.3f, p.y + 21.3f})), Cover::kNoScrew);
        }
        EXPECT_GT(scale, 0);
        // A screw already out is not there.
        EXPECT_EQ(game()->screwUnderLocation(screenOf(Cover::kScrewPoints[2])), Cover::kNoScrew);
        EXPECT_EQ(game()->screwUnderLocation(screenOf({700, 460})), Cover::kNoScrew);
    };
    check("as entered");
    // The same checks after a pan and after a zoom show that the search follows the camera and
    // that the reach stays 30 root units, whatever that is on the screen.
    now([&] { flow->scene()->move({-37, 21}, nullptr); });
    check("moved");
    const CGAffineTransform before = camera();
    now([&] { flow->scene()->zoom(false, {240, 160}, false); });
    // The zoom takes time, so it is given 120 frames. The next check proves the scale did change,
    // without which the last round would only repeat the one before.
    run(120);
    EXPECT_NE(camera().a, before.a);
    check("zoomed out");
}

// With a zero scale every root point falls on one screen point and there is no inverse, so the
// answer has to be kNoScrew and not a screw found from meaningless numbers.
TEST_F(CoverRig, ARootThatCannotBeInvertedFindsNoScrew) {
    Spec spec;
    spec.scale = {0, 0};
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}}, spec);
    ASSERT_NE(game(), nullptr);
    // The camera may not take over a zero scale from the scene, so this part only counts if it
    // did. Setting the anchor's scale directly afterwards makes sure of the case.
    if (camera().a == 0 && camera().d == 0) {
        for (CGPoint p : {CGPoint{240, 160}, CGPoint{0, 0}, Cover::kScrewPoints[0]})
            EXPECT_EQ(game()->screwUnderLocation(p), Cover::kNoScrew);
    }
    now([&] { flow->scene()->anchor()->setScale({0, 0}); });
    for (CGPoint p : {CGPoint{240, 160}, CGPoint{0, 0}, Cover::kScrewPoints[0]})
        EXPECT_EQ(game()->screwUnderLocation(p), Cover::kNoScrew);
    // Frames must also run through with such a camera.
    run(3);
}

TEST_F(CoverRig, TheTurningNeededGrowsWithTheScrewsOut) {
    // The three values lie on a line from -360 to -960 over 11 screws: -360 - 600 * n / 11. For n
    // = 6 that is -360 - 327.27 = -687.27.
    EXPECT_FLOAT_EQ(Cover::rotationTargetFor(0), -360);
    EXPECT_NEAR(Cover::rotationTargetFor(6), -687.27f, 0.01f);
    EXPECT_FLOAT_EQ(Cover::rotationTargetFor(11), -960);
    struct Case {
        int out;
        float target;
    } cases[] = {{0, -360}, {6, -687.2727f}, {11, -960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::pair<std::string, int>> vars{{"vuzirerpaintingscoverusingscrewdriver", 1}};
        // All twelve are written, zeros too, so no pass depends on what the one before left. With
        // out = 6, screws 1 to 6 are gone and index 6, screw 7, is the first still in.
        for (int n = 1; n <= 12; ++n) vars.push_back({Cover::screwVariable(n), n <= c.out ? 1 : 0});
        enter(vars);
        ASSERT_EQ(game()->state(), 1u);
        awaitScreen();
        const uint32_t screw = static_cast<uint32_t>(c.out);  // the first still in
        dragRootPoint(Cover::kScrewPoints[screw], {240, 160});
        EXPECT_EQ(game()->currentScrew(), screw);
        // Time for the snap to end. The target is read in state 2, when the screw is ready to be
        // turned.
        run(90);
        EXPECT_EQ(game()->state(), 2u);
        EXPECT_NEAR(game()->turning().rotationTarget, c.target, 0.01f);
    }
}

TEST_F(CoverRig, TheCrossBreathesBetween128And255) {
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}});
    ASSERT_NE(game()->cross(), nullptr);
    // After the show the cross waits 1.5 s, then comes in over 0.6 s.
    run(60);
    // 60 frames are 1 s, still inside the 1.5 s wait.
    EXPECT_EQ(crossByte(), 0);
    // The wait ends at frame 90 and the fade at frame 126. This reads at frame 158, well past
    // both, so what is recorded next is the pulse alone.
    run(60 + 36 + 2);
    ASSERT_EQ(game()->pulseAlpha().value.x, 1);
    // Then it rises for 0.5 s and falls for 1.0 s.
    std::vector<int> bytes;
    // 180 frames hold two full periods of 90, enough to measure from one peak to the next.
    for (int i = 0; i < 180; ++i) {
        run(1);
        bytes.push_back(crossByte());
    }
    const int high = *std::max_element(bytes.begin(), bytes.end());
    const int low = *std::min_element(bytes.begin(), bytes.end());
    // One sample per frame can miss the exact turning points, and while rising the byte changes by
    // about 4 a frame, hence the slack at both ends.
    EXPECT_GE(high, 253);
    EXPECT_LE(low, 130);
    EXPECT_GE(low, 128);
    // From one peak to the next is 1.5 s: 90 frames.
    std::vector<int> peaks;
    // Not below the frame before and above the one after: a top held for several frames counts
    // once, at its last frame.
    for (size_t i = 1; i + 1 < bytes.size(); ++i)
        if (bytes[i] >= bytes[i - 1] && bytes[i] > bytes[i + 1]) peaks.push_back(static_cast<int>(i));
    ASSERT_GE(peaks.size(), 2u);
    EXPECT_NEAR(peaks[1] - peaks[0], 90, 2);
    // Rising takes a third of the period.
    int trough = peaks[0];
    while (trough > 0 && bytes[trough - 1] < bytes[trough]) --trough;
    // The walk back from the first peak stops where the bytes no longer fall, which is the start
    // of the rise: 0.5 s, or 30 frames, before it.
    EXPECT_NEAR(peaks[0] - trough, 30, 2);
}

// A finger lifted while input is locked is never heard to end: the drag lets
// it go, and the next finger drags the scene.
TEST_F(CoverRig, AFingerLiftedWhileInputIsHeldLeavesTheDragToTheNextFinger) {
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}});
    run(200);
    TrackedFingers fingers{[this] { return clock.now(); }};
    now([&] { fingers.down(0, {240, 160}); });
    ASSERT_EQ(game()->touchMoveScene(), fingers.touch(0));
    // A count other than 0 locks input. It is changed by one up and down, not set outright, so
    // units held by others stay as they are.
    engine->setUserInteraction(engine->userInteraction() - 1);
    now([&] { fingers.up(0, {240, 160}); });
    // One frame for the puzzle to notice that its finger is gone, as no event tells it.
    run(1);
    engine->setUserInteraction(engine->userInteraction() + 1);
    EXPECT_EQ(game()->touchMoveScene(), nullptr);
    now([&] { fingers.down(1, {240, 160}); });
    EXPECT_EQ(game()->touchMoveScene(), fingers.touch(1)) << "the next finger drags";
    now([&] { fingers.up(1, {240, 160}); });
}

TEST_F(CoverRig, ADragThatStopsShortHidesTheCrossAWhile) {
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}});
    run(200);
    ASSERT_EQ(game()->pulseAlpha().value.x, 1);
    // Far from every screw.
    dragRootPoint({700, 460}, {250, 170});
    EXPECT_EQ(game()->state(), 1u);
    EXPECT_EQ(game()->currentScrew(), Cover::kNoScrew);
    // Frames from the end of the drag: the fade out takes 18, so at 20 the cross is gone.
    run(18 + 2);  // 0.3 s out
    EXPECT_EQ(game()->pulseAlpha().value.x, 0);
    EXPECT_EQ(crossByte(), 0);
    // Now at frame 106. The wait runs until 18 + 90 = 108, so nothing shows yet.
    run(86);  // 1.5 s waiting
    EXPECT_EQ(game()->pulseAlpha().value.x, 0);
    // Frame 124 is 16 frames into the 36 of the fade in, hence a value between 0 and 1.
    run(18);
    EXPECT_GT(game()->pulseAlpha().value.x, 0);
    EXPECT_LT(game()->pulseAlpha().value.x, 1);
    // Frame 150, past the end of the fade at 108 + 36 = 144.
    run(26);
    EXPECT_EQ(game()->pulseAlpha().value.x, 1);
    EXPECT_GE(crossByte(), 128);
}

TEST_F(CoverRig, ADragOntoAScrewSnapsAndTheScrewComesOut) {
    // One screw is out already, so the one removed here is the second, and the one after it needs
    // the turning for two.
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}, {"vuzirerpaintingscoverscrew1removed", 1}});
    awaitScreen();
    const size_t screwsBefore = 11;
    (void)screwsBefore;
    dragRootPoint(Cover::kScrewPoints[4], {240, 160});
    EXPECT_EQ(game()->currentScrew(), 4u);
    // On a snap the puzzle drops the finger and locks input while the camera moves, so the rest of
    // the gesture cannot pull the screw away again.
    EXPECT_EQ(game()->touchMoveScene(), nullptr);
    EXPECT_NE(engine->userInteraction(), 0);
    waitUnlocked();
    EXPECT_EQ(game()->state(), 2u);
    // The camera centres the screw.
    const CGPoint at = screenOf(Cover::kScrewPoints[4]);
    EXPECT_NEAR(at.x, 240, 1);
    EXPECT_NEAR(at.y, 160, 1);
    // Turning it: the screw's angle follows and is kept.
    now([&] { game()->turning().touchRotation = -40; });
    run(1);
    EXPECT_FLOAT_EQ(game()->screwRotation(), -40);
    EXPECT_FLOAT_EQ(game()->screwArrayRotation(4), -40);
    // Far beyond the -414.5 needed with one screw out, so the screw is done in the next frame.
    now([&] { game()->turning().touchRotation = -2000; });
    run(1);
    // Out: the screw fades by its timing, then its variable is set.
    run(20);
    EXPECT_LT(game()->screwRemovingAlpha().value.x, 1);
    // The variable must wait for the fade: until then the screw still counts as in.
    EXPECT_EQ(var("vuzirerpaintingscoverscrew5removed"), 0);
    run(100);
    EXPECT_EQ(var("vuzirerpaintingscoverscrew5removed"), 1);
    EXPECT_TRUE(game()->screwRemoved(4));
    EXPECT_EQ(game()->state(), 1u);
    EXPECT_EQ(game()->currentScrew(), Cover::kNoScrew);
    EXPECT_EQ(engine->userInteraction(), 0);
    // The camera still centres the empty hole, so only the removal can explain that no screw is
    // found.
    EXPECT_EQ(game()->screwUnderLocation({240, 160}), Cover::kNoScrew);
    // The next screw starts from the angle reached.
    dragRootPoint(Cover::kScrewPoints[5], {240, 160});
    waitUnlocked();
    ASSERT_EQ(game()->state(), 2u);
    EXPECT_FLOAT_EQ(game()->screwRotation(), game()->screwArrayRotation(4));
    // For two screws out: -360 - 1200 / 11 = -469.09.
    EXPECT_NEAR(game()->turning().rotationTarget, Cover::rotationTargetFor(2), 0.01f);
}

TEST_F(CoverRig, TheLastScrewLeadsOnToThePaintings) {
    std::vector<std::pair<std::string, int>> vars{{"vuzirerpaintingscoverusingscrewdriver", 1}};
    for (int n = 1; n <= 11; ++n) vars.push_back({Cover::screwVariable(n), 1});
    enter(vars);
    // The scene that follows has to exist before the last screw comes out, since the puzzle loads
    // it by itself.
    writeScene("VuzirerPaintings", Scene{});
    awaitScreen();
    dragRootPoint(Cover::kScrewPoints[11], {240, 160});
    waitUnlocked();
    ASSERT_EQ(game()->state(), 2u);
    now([&] { game()->turning().touchRotation = -5000; });
    // Stops once the name changes, which can be before the change of scene is over. The loop
    // further down waits for the rest, and only then must the lock be free.
    for (int i = 0; i < 900 && flow->sceneName() != "VuzirerPaintings"; ++i) run(1);
    EXPECT_EQ(var("vuzirerpaintingscoverscrew12removed"), 1);
    EXPECT_EQ(var("vuzirerpaintingscoverunscrewed"), 1);
    EXPECT_EQ(flow->sceneName(), "VuzirerPaintings");
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) run(1);
    EXPECT_EQ(engine->userInteraction(), 0);
}

TEST_F(CoverRig, TapsWithoutTheScrewdriver) {
    // A single tap on a screw: the comment, then back.
    {
        enter({});
        ASSERT_EQ(game()->state(), 0u);
        awaitScreen();
        // In state 0 a drag pans too: screw 1 to the middle.
        dragRootPoint(Cover::kScrewPoints[0], {240, 160});
        const CGPoint s = screenOf(Cover::kScrewPoints[0]);
        // Only index 0 is below 1, so this also fails if no screw is found, and the taps below
        // surely hit one.
        ASSERT_LT(game()->screwUnderLocation(s), 1u);
        // A double tap, and a tap while another finger stays down, do nothing.
        now([&] {
            auto t = down(s.x, s.y, 2);
            up(t, s.x, s.y);
        });
        // A few frames after each tap that should do nothing, so a late answer would be seen too.
        run(5);
        EXPECT_FALSE(game()->needScrewdriverDialogTriggered());
        Ref<Touch> other;
        now([&] {
            other = down(10, 10);
            auto t = down(s.x, s.y);
            up(t, s.x, s.y);
        });
        run(5);
        EXPECT_FALSE(game()->needScrewdriverDialogTriggered());
        // Lifted before the next taps, as a second finger down would keep them from counting.
        now([&] { up(other, 10, 10); });
        // Off a screw: nothing.
        now([&] {
            // 40 screen units are more than 30 root units as long as the camera's scale is below
            // 1.33.
            auto t = down(s.x + 40, s.y);
            up(t, s.x + 40, s.y);
        });
        run(5);
        EXPECT_FALSE(game()->needScrewdriverDialogTriggered());
        now([&] {
            auto t = down(s.x, s.y);
            up(t, s.x, s.y);
        });
        // Checked before any frame runs: the tap itself triggers the comment. The zone's action
        // and the way back follow over the next frames.
        EXPECT_TRUE(game()->needScrewdriverDialogTriggered());
        for (int i = 0; i < 600 && flow->sceneName() != "VuzirerCrates"; ++i) run(1);
        EXPECT_EQ(var("needed"), 1);
        EXPECT_EQ(flow->sceneName(), "VuzirerCrates");
    }
    // Without the zone the tap does nothing and the player stays.
    {
        Spec spec;
        spec.needZone = false;
        enter({}, spec);
        awaitScreen();
        dragRootPoint(Cover::kScrewPoints[0], {240, 160});
        const CGPoint s = screenOf(Cover::kScrewPoints[0]);
        now([&] {
            auto t = down(s.x, s.y);
            up(t, s.x, s.y);
        });
        run(120);
        EXPECT_FALSE(game()->needScrewdriverDialogTriggered());
        EXPECT_EQ(flow->sceneName(), "VuzirerPaintingsCover");
    }
}

TEST_F(CoverRig, AllScrewsOutAtStartDrawNothing) {
    std::vector<std::pair<std::string, int>> vars{{"vuzirerpaintingscoverusingscrewdriver", 1}};
    for (int n = 1; n <= 12; ++n) vars.push_back({Cover::screwVariable(n), 1});
    enter(vars);
    // The screwdriver is in use, yet the state is 0 and not 1, because no screw is left to look
    // for.
    EXPECT_EQ(game()->state(), 0u);
    run(3);
    EXPECT_TRUE(game()->screwBatch()->isEmpty());
    EXPECT_EQ(game()->screwUnderLocation({240, 160}), Cover::kNoScrew);
}

TEST_F(CoverRig, LeavingMidScrewLosesItsProgressOnly) {
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}, {"vuzirerpaintingscoverscrew1removed", 1}});
    awaitScreen();
    dragRootPoint(Cover::kScrewPoints[1], {240, 160});
    waitUnlocked();
    ASSERT_EQ(game()->state(), 2u);
    // About 48% of the -414.5 needed with one screw out: well begun, but the screw stays in.
    now([&] { game()->turning().touchRotation = -200; });
    run(1);
    EXPECT_GT(game()->turning().timerValue, 0.3f);
    now([&] { flow->loadPreviousScene(); });
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
    EXPECT_EQ(flow->sceneName(), "VuzirerCrates");
    EXPECT_EQ(engine->userInteraction(), 0);
    EXPECT_EQ(var("vuzirerpaintingscoverscrew1removed"), 1);
    EXPECT_EQ(var("vuzirerpaintingscoverscrew2removed"), 0);
    // Shown directly, not through enter, so the variables are those the player left with. What is
    // kept comes from them; the half turn is in none and starts again from 0.
    show("VuzirerPaintingsCover", coverScene({}));
    EXPECT_EQ(game()->state(), 1u);
    EXPECT_EQ(game()->turning().timerValue, 0);
    EXPECT_TRUE(game()->screwRemoved(0));
    EXPECT_FALSE(game()->screwRemoved(1));
}

TEST_F(CoverRig, UnloadDuringASnapOrARemovalGivesTheLockBack) {
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}});
    awaitScreen();
    // Mid snap.
    dragRootPoint(Cover::kScrewPoints[0], {240, 160});
    ASSERT_NE(engine->userInteraction(), 0);
    Cover* g = game();
    // The count without the puzzle's own share. A lock lowers the count, so with one unit held -1
    // + 1 = 0, and unload has to bring it back to exactly that.
    const int before = engine->userInteraction() + g->kit().lockUnits();
    now([&] { g->unload(); });
    EXPECT_EQ(engine->userInteraction(), before);
    EXPECT_EQ(g->kit().lockUnits(), 0);
    // Long enough for the snap to have ended. Had its end still been called, the state would now
    // be 2.
    run(200);
    EXPECT_EQ(g->state(), 1u);
    EXPECT_EQ(engine->userInteraction(), before);
    EXPECT_EQ(g->arrow(), nullptr);
    EXPECT_EQ(g->screwdriver(), nullptr);
}

TEST_F(CoverRig, UnloadDuringARemovalRunsNoLateCall) {
    enter({{"vuzirerpaintingscoverusingscrewdriver", 1}});
    awaitScreen();
    dragRootPoint(Cover::kScrewPoints[0], {240, 160});
    waitUnlocked();
    ASSERT_EQ(game()->state(), 2u);
    now([&] { game()->turning().touchRotation = -2000; });
    // Part of the way through the removal: the lock is held and the variable not yet set.
    run(30);
    Cover* g = game();
    ASSERT_NE(engine->userInteraction(), 0);
    const int before = engine->userInteraction() + g->kit().lockUnits();
    // The second call must not give the lock back again, which would push the count above its old
    // value.
    now([&] {
        g->unload();
        g->unload();
    });
    EXPECT_EQ(engine->userInteraction(), before);
    run(200);
    EXPECT_EQ(var("vuzirerpaintingscoverscrew1removed"), 0);
    EXPECT_EQ(engine->userInteraction(), before);
}

TEST_F(CoverRig, MissingPiecesGiveQuietResults) {
    // No arrows: nothing drawn of them; a screw still comes out.
    {
        Spec spec;
        spec.arrows = false;
        enter({{"vuzirerpaintingscoverusingscrewdriver", 1}}, spec);
        EXPECT_EQ(game()->arrow(), nullptr);
        EXPECT_EQ(game()->cross(), nullptr);
        EXPECT_EQ(game()->turning().timerPrimitiveCount, 0u);
        run(3);
        // The screws are drawn from pieces of the same archive, so without it the batch stays
        // empty while the logic goes on.
        EXPECT_TRUE(game()->screwBatch()->isEmpty());
        dragRootPoint(Cover::kScrewPoints[0], {240, 160});
        waitUnlocked();
        ASSERT_EQ(game()->state(), 2u);
        now([&] { game()->turning().touchRotation = -2000; });
        run(120);
        EXPECT_EQ(var("vuzirerpaintingscoverscrew1removed"), 1);
        EXPECT_EQ(game()->turning().timerPrimitiveCount, 0u);
    }
    // No ring and no tool: the screws still come out.
    {
        Spec spec;
        spec.screwdriver = false;
        // The shadow is gone but the screw and its sheen remain, so the batch still has something
        // to draw.
        spec.missing = {"TimerOuter", "ScrewShadow"};
        enter({{"vuzirerpaintingscoverusingscrewdriver", 1}}, spec);
        EXPECT_EQ(game()->screwdriver(), nullptr);
        EXPECT_EQ(game()->timerOuter(), nullptr);
        awaitScreen();
        EXPECT_FALSE(game()->screwBatch()->isEmpty());
        dragRootPoint(Cover::kScrewPoints[1], {240, 160});
        waitUnlocked();
        ASSERT_EQ(game()->state(), 2u);
        now([&] { game()->turning().touchRotation = -2000; });
        run(120);
        EXPECT_EQ(var("vuzirerpaintingscoverscrew2removed"), 1);
        // The pie of the timer depends on the ring: without it nothing is built, even after a
        // screw has been turned all the way.
        EXPECT_EQ(game()->turning().timerPrimitiveCount, 0u);
    }
}

// The demo's cover, atlas and screwdriver as the bundle tool compiles them:
// every piece is there, and a screw of the demo comes out.
TEST_F(CoverRig, TheDemoCoverHasItsPiecesAndAScrewComesOut) {
    show("VuzirerCrates", Scene{});
    // Kept for the end of the test. The path changes only after the first scene is shown, as that
    // scene is in the rig's own bundle.
    const std::string saved = platformSettings().bundlePath;
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    flow->setVariable("vuzirerpaintingscoverusingscrewdriver", 1);
    flow->loadScene("VuzirerPaintingsCover");
    for (int i = 0; i < 400 && flow->sceneChangeRunning(); ++i) frame();
    ASSERT_EQ(flow->sceneName(), "VuzirerPaintingsCover");
    restartTimeline();
    ASSERT_NE(game(), nullptr);
    EXPECT_NE(game()->arrow(), nullptr);
    EXPECT_NE(game()->cross(), nullptr);
    EXPECT_NE(game()->screwdriver(), nullptr);
    ASSERT_NE(game()->timerOuter(), nullptr);
    // The size coverScene uses, so the other tests run in the same space as the demo's scene.
    EXPECT_EQ(flow->scene()->anchor()->size().width, 1400);
    EXPECT_EQ(flow->scene()->anchor()->size().height, 920);
    EXPECT_NE(MiniGameKit::reservedZone("_NEEDSCREWDRIVER"), nullptr);
    EXPECT_EQ(game()->state(), 1u);
    run(3);
    EXPECT_FALSE(game()->screwBatch()->isEmpty());
    dragRootPoint(Cover::kScrewPoints[5], {240, 160});
    EXPECT_EQ(game()->currentScrew(), 5u);
    waitUnlocked();
    ASSERT_EQ(game()->state(), 2u);
    EXPECT_EQ(game()->turning().timerPrimitiveCount, 12u) << "a full pie once the ring is in";
    // No screw is out, so -360 would do. The 150 frames after it cover the fade and the return to
    // state 1.
    now([&] { game()->turning().touchRotation = -5000; });
    run(150);
    EXPECT_EQ(var("vuzirerpaintingscoverscrew6removed"), 1);
    EXPECT_EQ(game()->state(), 1u);
    platformSettings().bundlePath = saved;
}

}  // namespace
