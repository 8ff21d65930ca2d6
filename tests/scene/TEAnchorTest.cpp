/*
 * Checks how an anchor turns position, rotation, scale and pivot into a transform, and how timed
 * moves change those values frame by frame. The transform is compared in several forms: recorded
 * GL calls, the affine transform with its inverse, and the driver's own matrix. For moves, a rig
 * advances the frames and a probe logs callbacks, so the tests can pin down the frame in which a
 * value or callback arrives. Setting a value directly cancels its running move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "../support/GlContext.h"
#include "AnchorRig.h"
#include "render/Matrix.h"
#include "scene/TEAnchor.h"

namespace {

// The model-view matrix the recorded matrix calls build.
SMatrix replay(const std::vector<std::string>& calls) {
    // Each call multiplies on the right, as GL does, so the last recorded one acts first on a
    // point. Push and pop match no pattern and are skipped, so a recording that ends in a pop
    // still yields the pushed matrix.
    SMatrix m = SMatrix::identity();
    for (const std::string& c : calls) {
        float x, y, z, angle;
        if (std::sscanf(c.c_str(), "glTranslatef(%f, %f, %f)", &x, &y, &z) == 3)
            m = m * SMatrix::translation(x, y, z);
        else if (std::sscanf(c.c_str(), "glScalef(%f, %f, %f)", &x, &y, &z) == 3)
            m = m * SMatrix::scale(x, y, z);
        else if (std::sscanf(c.c_str(), "glRotatef(%f, %f, %f, %f)", &angle, &x, &y, &z) == 4 && z == 1)
            m = m * SMatrix::rotationZ(angle / 180.0 * M_PI);
    }
    return m;
}

}  // namespace

// The order is position, rotation, scale, pivot. The rotation is negated because a positive angle
// turns clockwise, and the pivot offset is minus the anchor times the unscaled size: -0.5 * 100 =
// -50 and -0.25 * 40 = -10.
TEST(AnchorTransform, PushRecordsOnlyTheFactorsThatAreNotIdentity) {
    struct Row {
        CGPoint position;
        float rotation;
        CGPoint scale;
        CGPoint pivot;
        CGSize size;
        std::vector<std::string> calls;
    } rows[] = {
        {{0, 0}, 0, {1, 1}, {0, 0}, {100, 40}, {"glPushMatrix()"}},
        {{10, -20}, 0, {1, 1}, {0, 0}, {100, 40}, {"glPushMatrix()", "glTranslatef(10, -20, 0)"}},
        {{0, 0}, 90, {1, 1}, {0, 0}, {100, 40}, {"glPushMatrix()", "glRotatef(-90, 0, 0, 1)"}},
        {{0, 0}, 0, {2, 0.5f}, {0, 0}, {100, 40}, {"glPushMatrix()", "glScalef(2, 0.5, 1)"}},
        {{0, 0}, 0, {1, 1}, {0.5f, 0.25f}, {100, 40}, {"glPushMatrix()", "glTranslatef(-50, -10, 0)"}},
        {{0, 0}, 0, {1, 1}, {0.5f, 0.25f}, {0, 0}, {"glPushMatrix()"}},  // no extent: no pivot offset
        {{30, 40},
         -33,
         {0.55f, 2},
         {0.5f, 1},
         {100, 40},
         {"glPushMatrix()", "glTranslatef(30, 40, 0)", "glRotatef(33, 0, 0, 1)", "glScalef(0.55, 2, 1)",
          "glTranslatef(-50, -40, 0)"}},
    };
    for (const Row& r : rows) {
        TEAnchor a;
        a.setPosition(r.position);
        a.setRotation(r.rotation);
        a.setScale(r.scale);
        a.setAnchor(r.pivot);
        a.setSize(r.size);
        GLRecorder gl;
        a.push();
        EXPECT_EQ(gl.calls(), r.calls) << "rotation " << r.rotation;
        a.pop();
        EXPECT_EQ(gl.calls().back(), "glPopMatrix()");

        // The affine transform maps points as the recorded matrix does, and its inverse maps them back.
        SMatrix m = replay(gl.calls());
        CGAffineTransform t = a.affineTransform(), inv = a.affineTransformInvert();
        for (CGPoint p : {CGPoint{0, 0}, CGPoint{100, 0}, CGPoint{13, 37}, CGPoint{-5, 80}}) {
            CGPoint q = CGPointApplyAffineTransform(p, t);
            // The matrix is stored by columns: 0 and 1 hold the x axis, 4 and 5 the y axis, 12 and
            // 13 the translation.
            EXPECT_NEAR(q.x, m[0] * p.x + m[4] * p.y + m[12], 1e-3) << "rotation " << r.rotation;
            EXPECT_NEAR(q.y, m[1] * p.x + m[5] * p.y + m[13], 1e-3) << "rotation " << r.rotation;
            CGPoint back = CGPointApplyAffineTransform(q, inv);
            EXPECT_NEAR(back.x, p.x, 1e-3);
            EXPECT_NEAR(back.y, p.y, 1e-3);
        }
    }
}

TEST(AnchorTransform, TheDriversMatrixIsTheAffineTransform) {
    SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
    TEAnchor a;
    a.setSize({200, 80});
    a.setAnchor({0.3f, 0.6f});
    a.setScale({1.5f, 0.75f});
    a.setRotation(30);
    a.setPosition({-12, 44});
    gl::MatrixMode(GL_MODELVIEW);
    // push multiplies onto the current matrix, so only from the identity does the matrix read back
    // equal the anchor's own transform.
    gl::LoadIdentity();
    a.push();
    GLfloat m[16];
    gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
    a.pop();
    CGAffineTransform t = a.affineTransform();
    EXPECT_NEAR(m[0], t.a, 1e-5);
    EXPECT_NEAR(m[1], t.b, 1e-5);
    EXPECT_NEAR(m[4], t.c, 1e-5);
    EXPECT_NEAR(m[5], t.d, 1e-5);
    EXPECT_NEAR(m[12], t.tx, 1e-4);
    EXPECT_NEAR(m[13], t.ty, 1e-4);
    gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0);  // popped
}

TEST(AnchorTransform, PositiveRotationTurnsClockwise) {
    TEAnchor a;
    a.setRotation(90);
    CGPoint up = CGPointApplyAffineTransform({0, 1}, a.affineTransform());
    EXPECT_NEAR(up.x, 1, 1e-6);  // y up turned clockwise points right
    EXPECT_NEAR(up.y, 0, 1e-6);
}

// ---------------------------------------------------------------- timed moves

TEST(AnchorMoves, TwoUpdatesInOneFrameStepOnce) {
    AnchorRig rig;
    TEAnchor once, twice;
    for (TEAnchor* a : {&once, &twice}) {
        a->positionTo({600, 0}, 0, 1.0f);
        a->setAutoRotation(60);
    }
    // Listed twice, one anchor gets two updates in each frame, and a further one by hand
    // afterwards. After 10 of 60 frames both must stand at 600 * 10 / 60 = 100; auto rotation adds
    // up step by step, so an extra step would show there too.
    rig.anchorMenu->anchors = {&once, &twice, &twice};
    rig.frames(10);
    twice.update();
    EXPECT_EQ(twice.position(), once.position());
    EXPECT_EQ(twice.rotation(), once.rotation());
    EXPECT_EQ(once.position(), (CGPoint{100, 0}));
    EXPECT_EQ(twice.lastUpdateFrameNumber(), GameEngine::frameNumber());
}

TEST(AnchorMoves, HoldDuringDelayRoundAndCallBackTwoFramesAfterTheEnd) {
    AnchorRig rig;
    Probe probe(rig.log, "p");
    enum Move { Position, Rotation, Scale };
    struct Row {
        const char* what;
        Move move;
        float delay, duration;
    } rows[] = {{"position, delayed", Position, 0.1f, 0.25f}, {"position, instant", Position, 0, 0.005f},
                {"rotation, delayed", Rotation, 0.05f, 0.3f},  {"rotation, instant", Rotation, 0, 0},
                {"scale", Scale, 0, 0.2f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TEAnchor a;
        a.setPosition({10, 10});
        a.setRotation(5);
        bool position = r.move == Position, rotation = r.move == Rotation;
        if (position) a.positionTo({100.4f, -50.6f}, 4, r.delay, r.duration, &probe, selector(&Probe::a));
        if (rotation) a.rotateTo(94.6f, 1, r.delay, r.duration, &probe, selector(&Probe::a));
        if (r.move == Scale) a.scaleTo({0.3f, 2.1f}, 0, r.duration, &probe, selector(&Probe::a));
        // Clearing the log for each row keeps an earlier row's p.a out of the count and the frame
        // lookup.
        rig.log.clear();
        rig.step(a);
        int endFrame = 0;
        // The longest rows take 0.35 s, or 21 frames, so 40 frames leave room for the end and the
        // callback two frames later.
        for (int frame = 1; frame <= 40; ++frame) {
            rig.frame();
            const KtTiming& t = position ? a.timingPosition() : rotation ? a.timingRotation() : a.timingScale();
            if (t.delay > 0 || t.time == 0) {  // still waiting: the start value holds
                EXPECT_EQ(a.position(), (CGPoint{10, 10}));
                EXPECT_EQ(a.rotation(), 5);
            }
            if (position) { EXPECT_EQ(a.position().x, std::round(a.position().x)); }
            if (rotation) { EXPECT_EQ(a.rotation(), std::round(a.rotation())); }
            if (!endFrame && t.time == 1) endFrame = frame;
        }
        ASSERT_GT(endFrame, 0);
        if (r.duration < 0.01f) { EXPECT_EQ(endFrame, 1); }
        // Position and rotation end on rounded targets, 100.4 to 100, -50.6 to -51 and 94.6 to 95,
        // while the scale keeps its fractions.
        if (position) { EXPECT_EQ(a.position(), (CGPoint{100, -51})); }
        if (rotation) { EXPECT_EQ(a.rotation(), 95); }
        if (r.move == Scale) { EXPECT_EQ(a.scale(), (CGPoint{0.3f, 2.1f})); }
        EXPECT_EQ(rig.frameOf("p.a"), endFrame + 2);
        EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "p.a"), 1);
    }
}

TEST(AnchorMoves, SettingAPropertyDropsItsMoveAndCallback) {
    AnchorRig rig;
    Probe probe(rig.log, "p");
    TEAnchor a;
    a.positionTo({300, 0}, 0, 0.5f, &probe, selector(&Probe::a));
    a.scaleTo({2, 2}, 0, 0.5f, &probe, selector(&Probe::b));
    a.rotateTo(90, 0, 0.5f, &probe, selector(&Probe::a));
    rig.step(a);
    rig.frames(5);
    a.setPosition({7, 8});
    a.setScale({3, 3});
    a.setRotation(-4);
    // The moves last 30 frames and are dropped after 5; 60 more frames carry well past their end,
    // where the callbacks would have come. Position and rotation share Probe::a, so one check
    // covers both.
    rig.frames(60);
    EXPECT_EQ(a.position(), (CGPoint{7, 8}));
    EXPECT_EQ(a.scale(), (CGPoint{3, 3}));
    EXPECT_EQ(a.rotation(), -4);
    EXPECT_FALSE(rig.logged("p.a"));
    EXPECT_FALSE(rig.logged("p.b"));

    // A move started again replaces the first one's callback with its own.
    a.positionTo({0, 0}, 0, 0.1f, &probe, selector(&Probe::a));
    a.positionTo({50, 0}, 0, 0.1f, &probe, selector(&Probe::b));
    rig.frames(20);
    EXPECT_EQ(a.position(), (CGPoint{50, 0}));
    EXPECT_FALSE(rig.logged("p.a"));
    EXPECT_TRUE(rig.logged("p.b"));
}

TEST(AnchorMoves, AutoRotationIsNotRounded) {
    AnchorRig rig;
    TEAnchor a;
    a.setAutoRotation(10);
    rig.step(a);
    rig.frames(3);
    // 10 degrees a second over 3 frames of 1/60 s is 0.5. Each step is about 0.17, which rounding
    // would turn back into 0, so the anchor would never turn.
    EXPECT_NEAR(a.rotation(), 0.5f, 1e-5);
}
