// The screw-turning value on its own, at 1/60 s steps: the fall-back and the
// balance speeds worked out by hand, the input ring, the locked input, the
// sounds and their pitch, the rotation's wrap, the pie's geometry for a
// 512 x 512 picture and its drawing through the recording GL.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "minigames/ScrewTurning.h"
#include "platform/GLRecorder.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace {

constexpr float kDt = 1.0f / 60;

class SoundLog : public ScrewTurning::Sounds {
public:
    void loop(const std::string& name, float volume, bool volumeFade, float pitch) override {
        char line[96];
        std::snprintf(line, sizeof line, "%s v%.2f %s p%.4f", name.c_str(), volume, volumeFade ? "fade" : "now",
                      pitch);
        calls.push_back(line);
    }
    void stop(const std::string& name) override { calls.push_back("stop " + name); }
    std::vector<std::string> calls;
};

std::string pitchLine(float r) {
    char line[96];
    std::snprintf(line, sizeof line, "unscrewing2 v0.50 now p%.4f", std::sqrt(r));
    return line;
}

ScrewTurning::PieSource pie512(float ringAlpha = 1) {
    ScrewTurning::PieSource s;
    s.ring = true;
    s.ringAlpha = ringAlpha;
    s.pixelsWide = s.pixelsHigh = 512;
    s.height = 320;
    return s;
}

// Frames until the progress reaches 0 with no input.
int framesToFallBack(float p) {
    ScrewTurning t;
    t.timerValue = p;
    SoundLog sounds;
    int frames = 0;
    while (t.timerValue > 0 && frames < 1000) {
        t.step(kDt, false, pie512(), sounds);
        ++frames;
    }
    return frames;
}

TEST(ScrewTurningStep, FallsBackFasterTheFurtherItGot) {
    // dp/dt = -(p^2 + 1) / 2, so the time from p to 0 is 2 atan(p):
    // 0.927 s from 0.5 (55.6 frames), 1.561 s from 0.99 (93.7 frames).
    EXPECT_EQ(framesToFallBack(0.5f), 56);
    EXPECT_EQ(framesToFallBack(0.99f), 94);
    EXPECT_NEAR(56 * kDt, 2 * std::atan(0.5), 0.02);
    EXPECT_NEAR(94 * kDt, 2 * std::atan(0.99), 0.04);
}

TEST(ScrewTurningStep, TurningBalancesTheFallBack) {
    // Balance at |target| (p^2 + 1) / 2 degrees per second.
    struct Case {
        float target, start, degreesPerSecond, after, tolerance;
    } cases[] = {
        {-360, 0.5f, -225, 0.5f, 1e-4f},  // 360 x 0.625
        {-360, 0, -180, 0, 1e-6f},        // the start: 180 holds nothing
        {-480, 0.5f, -300, 0.5f, 1e-4f},  // 480 x 0.625
        {-360, 0.5f, -100, 0, 0},         // slower falls back to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degreesPerSecond);
        ScrewTurning t;
        SoundLog sounds;
        t.rotationTarget = c.target;
        t.timerValue = c.start;
        for (int i = 0; i < 120; ++i) {
            t.touchRotation = c.degreesPerSecond * kDt;
            ASSERT_EQ(t.step(kDt, false, pie512(), sounds), ScrewTurning::Step::Stepped);
        }
        EXPECT_NEAR(t.timerValue, c.after, c.tolerance);
    }
    // 360 per second holds p near 1, and never quite gets there.
    ScrewTurning t;
    SoundLog sounds;
    for (int i = 0; i < 600; ++i) {
        t.touchRotation = -6;
        ASSERT_EQ(t.step(kDt, false, pie512(), sounds), ScrewTurning::Step::Stepped) << i;
    }
    EXPECT_GT(t.timerValue, 0.99f);
    EXPECT_LT(t.timerValue, 1.0f);
}

TEST(ScrewTurningStep, ClockwiseOnlyTakesAwayAndNeverBelowZero) {
    ScrewTurning t;
    SoundLog sounds;
    t.timerValue = 0.3f;
    float last = t.timerValue;
    for (int i = 0; i < 30; ++i) {
        t.touchRotation = 20;
        t.step(kDt, false, pie512(), sounds);
        EXPECT_LE(t.timerValue, last);
        EXPECT_GE(t.timerValue, 0);
        last = t.timerValue;
    }
    EXPECT_EQ(t.timerValue, 0);
    // 0.3 - 1/60 (0.5 x 0.09 + 0.5) - 20/360 is the first frame.
    ScrewTurning one;
    one.timerValue = 0.3f;
    one.touchRotation = 20;
    one.step(kDt, false, pie512(), sounds);
    EXPECT_NEAR(one.timerValue, 0.3f - 0.545f / 60 - 20.0f / 360, 1e-6);
}

TEST(ScrewTurningStep, InputWhileLockedIsDropped) {
    ScrewTurning t;
    SoundLog sounds;
    t.timerValue = 0.5f;
    t.touchRotation = -100;
    EXPECT_EQ(t.step(kDt, true, pie512(), sounds), ScrewTurning::Step::Stepped);
    EXPECT_NEAR(t.timerValue, 0.5f - 0.625f / 60, 1e-6);
    EXPECT_EQ(t.touchRotation, 0);
    EXPECT_EQ(t.rotation, 0) << "no turn either";
    // ... and not applied later.
    t.step(kDt, false, pie512(), sounds);
    EXPECT_LT(t.timerValue, 0.5f - 0.625f / 60);
}

TEST(ScrewTurningStep, ReachingOneIsDoneInThatFrameWithoutSound) {
    ScrewTurning t;
    SoundLog sounds;
    t.timerValue = 0.9f;
    t.rotation = 10;
    t.touchRotation = -60;  // 60/360 more than the fall-back takes
    EXPECT_EQ(t.step(kDt, false, pie512(), sounds), ScrewTurning::Step::Done);
    EXPECT_EQ(t.timerValue, 1);
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_EQ(t.rotation, 10) << "no turn in that frame";
    EXPECT_EQ(t.timerPrimitiveCount, 0u) << "a finished pie is not drawn";
    // Done stays done: no more stepping.
    t.touchRotation = -60;
    EXPECT_EQ(t.step(kDt, false, pie512(), sounds), ScrewTurning::Step::Still);
    EXPECT_TRUE(sounds.calls.empty());
}

TEST(ScrewTurningStep, FrozenStandsStill) {
    ScrewTurning t;
    SoundLog sounds;
    t.timerValue = 0.4f;
    t.refreshTimer(pie512());
    const auto count = t.timerPrimitiveCount;
    t.timerFreezed = true;
    t.touchRotation = -50;
    EXPECT_EQ(t.step(kDt, false, pie512(0), sounds), ScrewTurning::Step::Still);
    EXPECT_EQ(t.timerValue, 0.4f);
    EXPECT_EQ(t.timerPrimitiveCount, count);
    EXPECT_TRUE(sounds.calls.empty());
}

TEST(ScrewTurningSounds, PitchFollowsTheSpeedWithinItsBounds) {
    struct Case {
        float degreesInFrame;
        float r;
    } cases[] = {
        {-0.1f, 0.5f},   // 6 degrees per second: below the bound
        {-6, 0.9f},      // 360 per second
        {-10, 1.5f},     // 600 per second: 1.5 exactly
        {-170, 1.5f},    // far above
        {4, 0.6f},       // clockwise counts by its size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degreesInFrame);
        ScrewTurning t;
        SoundLog sounds;
        t.timerValue = 0.2f;
        t.touchRotation = c.degreesInFrame;
        t.step(kDt, false, pie512(), sounds);
        ASSERT_EQ(sounds.calls.size(), 2u);
        EXPECT_EQ(sounds.calls[0], "unscrewing1 v1.00 fade p1.0000");
        EXPECT_EQ(sounds.calls[1], pitchLine(c.r));
    }
    // No input: both die away, the pitch back at its rest.
    ScrewTurning t;
    SoundLog sounds;
    t.timerValue = 0.2f;
    t.step(kDt, false, pie512(), sounds);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"unscrewing1 v0.00 fade p1.0000",
                                                      "unscrewing2 v0.00 fade p0.5000"}));
    // A screw begins silent; both stop together.
    sounds.calls.clear();
    t.begin(sounds);
    ScrewTurning::stopSounds(sounds);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"unscrewing1 v0.00 fade p1.0000",
                                                      "unscrewing2 v0.00 fade p0.5000", "stop unscrewing1",
                                                      "stop unscrewing2"}));
    EXPECT_EQ(t.timerValue, 0);
    EXPECT_EQ(t.touchRotation, 0);
}

TEST(ScrewTurningRotation, AddsTheInputAndStaysWithinATurn) {
    struct Case {
        float rotation, input, after;
    } cases[] = {{0, -30, -30}, {350, 20, 10}, {-350, -20, -10}, {-340, -20, 0}, {340, 20, 0}, {-180, 5, -175}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        ScrewTurning t;
        SoundLog sounds;
        t.rotationTarget = -100000;  // no progress to speak of
        t.timerValue = 0.5f;
        t.rotation = c.rotation;
        t.touchRotation = c.input;
        t.step(kDt, false, pie512(), sounds);
        EXPECT_FLOAT_EQ(t.rotation, c.after);
        EXPECT_EQ(t.touchRotation, 0);
    }
}

TEST(ScrewTurningInput, RingBoundsAreExclusive) {
    const CGPoint c{200, 150};
    struct Case {
        float dx, dy;
        bool on;
    } cases[] = {{0, 0, false},    {36, 0, false},  {0, -36.01f, true}, {60, 0, true},
                 {99.99f, 0, true}, {0, 100, false}, {60, 80, false},   {59, 80, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.dx) + "," + std::to_string(k.dy));
        EXPECT_EQ(ScrewTurning::isLocationOnArrow({c.x + k.dx, c.y + k.dy}, c), k.on);
    }
}

TEST(ScrewTurningInput, OnlyMovesWithinTheRingCountAndTheirSign) {
    const CGPoint c{200, 150};
    ScrewTurning t;
    // From the right to the top of the centre: counter-clockwise, -90.
    EXPECT_TRUE(t.move({260, 150}, {200, 210}, c));
    EXPECT_NEAR(t.touchRotation, -90, 1e-3);
    // Back again: clockwise.
    EXPECT_TRUE(t.move({200, 210}, {260, 150}, c));
    EXPECT_NEAR(t.touchRotation, 0, 1e-3);
    // Leaving the ring, or coming from within 36 of the centre: nothing.
    EXPECT_FALSE(t.move({260, 150}, {200, 260}, c));
    EXPECT_FALSE(t.move({210, 150}, {200, 210}, c));
    EXPECT_NEAR(t.touchRotation, 0, 1e-3);
}

TEST(ScrewTurningInput, ASecondFingerIsIgnoredOnceOneCounted) {
    GameEngine engine;
    const CGPoint c{200, 150};
    // A landscape point as the portrait touch the engine turns into it.
    auto portrait = [&](CGPoint p) {
        const CGPoint back = engine.locationInGLView(makeRef<Touch>(CGPoint{p.y, p.x}, 0).get());
        return back.x == p.x && back.y == p.y ? CGPoint{p.y, p.x}
                                              : CGPoint{GameEngine::screenHeight() - p.y, GameEngine::screenWidth() - p.x};
    };
    auto finger = [&](CGPoint from, CGPoint to) {
        auto touch = makeRef<Touch>(portrait(from), 0);
        touch->moveTo(portrait(to), 0.1);
        return touch;
    };
    auto outside = finger({200, 400}, {300, 400});
    auto first = finger({260, 150}, {200, 210});  // -90
    auto second = finger({200, 210}, {140, 150});  // another -90, ignored
    ScrewTurning t;
    t.touchesMoved({outside, first, second}, c);
    EXPECT_NEAR(t.touchRotation, -90, 1e-3);
    t.touchRotation = 0;
    t.touchesMoved({outside, second, first}, c);
    EXPECT_NEAR(t.touchRotation, -90, 1e-3) << "whichever counts first";
    t.touchRotation = 0;
    t.touchesMoved({outside}, c);
    EXPECT_EQ(t.touchRotation, 0);
}

// ---- The pie

struct Vertex {
    int x, y, u, v;
};

// The corners for H = 320 and a 512 x 512 picture (u, v = 2 x pixel):
// C (32, 288) at pixel (312, 152), T (32, 320) at (312, 120), R (64, 288) at
// (344, 152), B (32, 256) at (312, 184), L (0, 288) at (280, 152).
constexpr Vertex kC{32, 288, 624, 304}, kT{32, 320, 624, 240}, kR{64, 288, 688, 304}, kB{32, 256, 624, 368},
    kL{0, 288, 560, 304};

void expectVertex(const ScrewTurning& t, size_t i, Vertex want) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    const tagGLboVT& v = t.timerBuffer[i];
    EXPECT_EQ(v.x, want.x);
    EXPECT_EQ(v.y, want.y);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(v.u, want.u);
    EXPECT_EQ(v.v, want.v);
}

TEST(ScrewTurningPie, VerticesAndCountsByProgress) {
    struct Case {
        float d;
        uint32_t count;
        std::vector<Vertex> moving;  // vertices 2 ... as far as the count draws
    } cases[] = {
        {0, 12, {kL, kB, kR, kT}},
        // vertex 5 = T + 0.4 (R - T) = (44.8, 307.2), pixel (324.8, 132.8)
        {0.1f, 12, {kL, kB, kR, {44, 307, 649, 265}}},
        {0.25f, 9, {kL, kB, kR}},
        {0.5f, 6, {kL, kB}},
        // vertex 3 = B + 0.4 (L - B) = (19.2, 268.8), pixel (299.2, 171.2)
        {0.6f, 6, {kL, {19, 268, 598, 342}}},
        {0.75f, 3, {kL}},
        // vertex 2 = L + 0.6 (T - L) = (19.2, 307.2), pixel (299.2, 132.8)
        {0.9f, 3, {{19, 307, 598, 265}}},
        {1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        ScrewTurning t;
        t.timerValue = c.d;
        t.refreshTimer(pie512());
        EXPECT_EQ(t.timerPrimitiveCount, c.count);
        if (c.count == 0) continue;
        expectVertex(t, 0, kC);
        expectVertex(t, 1, kT);
        for (size_t i = 0; i < c.moving.size(); ++i) expectVertex(t, 2 + i, c.moving[i]);
    }
    ScrewTurning t;
    EXPECT_EQ(t.timerIndices, (std::array<uint16_t, 12>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
}

TEST(ScrewTurningPie, AtNoProgressItFillsWithTheRing) {
    struct Case {
        float alpha;
        bool frozen;
        uint32_t count;
    } cases[] = {{0, false, 0}, {128 / 255.0f, false, 9}, {1, false, 12}, {0, true, 12}, {128 / 255.0f, true, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alpha) + (c.frozen ? " frozen" : ""));
        ScrewTurning t;
        t.timerFreezed = c.frozen;
        t.refreshTimer(pie512(c.alpha));
        EXPECT_EQ(t.timerPrimitiveCount, c.count);
    }
    // Half faded in: d = 1 - 128/255 = 0.498, vertex 4 slides towards B.
    ScrewTurning t;
    t.refreshTimer(pie512(128 / 255.0f));
    const float f = 4 * (1 - 128 / 255.0f - 0.25f);
    EXPECT_EQ(t.timerBuffer[4].x, static_cast<int16_t>(64 - 32 * f));
    EXPECT_EQ(t.timerBuffer[4].y, static_cast<int16_t>(288 - 32 * f));
}

TEST(ScrewTurningPie, NothingToDrawFromWithoutRingOrTextureSize) {
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        ScrewTurning::PieSource s = pie512();
        if (variant == 0) s.ring = false;
        if (variant == 1) s.pixelsWide = 0;
        if (variant == 2) s.pixelsHigh = 0;
        if (variant == 3) s = ScrewTurning::PieSource::of(nullptr, nullptr, 320);
        ScrewTurning t;
        t.timerValue = 0.3f;
        t.refreshTimer(s);
        EXPECT_EQ(t.timerPrimitiveCount, 0u);
    }
}

class ScrewTurningPieDrawing : public ::testing::Test {
public:
    ScrewTurningPieDrawing() {
        renderer = makeRef<Renderer>();
        std::vector<uint8_t> colour(512 * 512 * 2, 0x80), alpha(512 * 512, 0xff);
        texture = Texture2D::initWithBuffer5658(colour.data(), static_cast<int>(colour.size()), alpha.data(),
                                                static_cast<int>(alpha.size()), CGSize{512, 512});
    }
    std::string drawn(uint8_t alpha, float p) {
        ScrewTurning t;
        t.timerValue = p;
        t.refreshTimer(pie512());
        recorder.clear();
        t.renderTimer(alpha, texture.get());
        return recorder.text();
    }
    GLRecorder recorder;
    Ref<Renderer> renderer;
    Ref<Texture2D> texture;
};

TEST_F(ScrewTurningPieDrawing, ReplaceAtFullAlphaModulateBelowStageOneOffAfter) {
    ASSERT_TRUE(texture);
    ASSERT_NE(texture->nameA(), 0u);
    const std::string full = drawn(255, 0.3f);
    const std::string colour = "glBindTexture(GL_TEXTURE_2D, " + std::to_string(texture->name()) + ")";
    const std::string plane = "glBindTexture(GL_TEXTURE_2D, " + std::to_string(texture->nameA()) + ")";
    for (const std::string& want :
         {std::string("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)"), colour,
          std::string("glActiveTexture(GL_TEXTURE1)"), plane,
          std::string("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)"),
          std::string("glDrawElements(GL_TRIANGLES, 9, GL_UNSIGNED_SHORT")})
        EXPECT_NE(full.find(want), std::string::npos) << want << "\n" << full;
    EXPECT_EQ(full.find("glColor4ub"), std::string::npos);
    EXPECT_EQ(full.find("GL_MODULATE"), std::string::npos);
    EXPECT_EQ(full.find("GL_LINEAR"), std::string::npos);
    // Colour on stage 0 before the plane on stage 1, which is off again after the draw.
    const size_t draw = full.find("glDrawElements");
    EXPECT_LT(full.find(colour), full.find("glActiveTexture(GL_TEXTURE1)"));
    EXPECT_LT(full.find("glActiveTexture(GL_TEXTURE1)"), draw);
    const std::string after = full.substr(draw);
    EXPECT_NE(after.find("glDisable(GL_TEXTURE_2D)"), std::string::npos) << after;
    EXPECT_NE(after.find("glActiveTexture(GL_TEXTURE0)"), std::string::npos) << after;
    EXPECT_NE(full.find("glTexCoordPointer(2, GL_SHORT, 12"), std::string::npos);
    EXPECT_NE(full.find("glVertexPointer(3, GL_SHORT, 12"), std::string::npos);

    const std::string half = drawn(100, 0.3f);
    EXPECT_NE(half.find("glColor4ub(100, 100, 100, 100)"), std::string::npos) << half;
    EXPECT_NE(half.find("GL_MODULATE"), std::string::npos);
    EXPECT_EQ(half.find("GL_REPLACE"), std::string::npos);
    EXPECT_NE(half.rfind("glColor4ub(255, 255, 255, 255)"), std::string::npos);
    EXPECT_GT(half.rfind("glColor4ub(255, 255, 255, 255)"), half.find("glDrawElements"));
}

TEST_F(ScrewTurningPieDrawing, NothingWithoutCountAlphaOrTexture) {
    EXPECT_EQ(drawn(0, 0.3f), "");
    EXPECT_EQ(drawn(255, 1), "");
    ScrewTurning t;
    t.timerValue = 0.3f;
    t.refreshTimer(pie512());
    recorder.clear();
    t.renderTimer(255, nullptr);
    EXPECT_EQ(recorder.total(), 0);
}

TEST_F(ScrewTurningPieDrawing, ToolViewFrustumIsReversedAndTurnedForTheOrientation) {
    recorder.clear();
    ScrewTurning::beginToolView(480, 320);
    ScrewTurning::endToolView();
    const std::string text = recorder.text();
    // w = 200 x 18/35; top = w x 480/320.
    const float w = 200 * std::tan(ScrewTurning::kToolHalfAngle);
    EXPECT_NEAR(w, 200.0f * 18 / 35, 1e-3);
    EXPECT_NE(text.find("glFrustumf("), std::string::npos) << text;
    EXPECT_NE(text.find(", 200, 0.1)"), std::string::npos) << text;
    EXPECT_NE(text.find("glEnable(GL_CULL_FACE)"), std::string::npos);
    EXPECT_NE(text.find("glCullFace(GL_BACK)"), std::string::npos);
    EXPECT_NE(text.find("glFrontFace(GL_CCW)"), std::string::npos);
    EXPECT_LT(text.find("glPushMatrix"), text.find("glPopMatrix"));
    EXPECT_NE(text.find("glDisable(GL_CULL_FACE)"), std::string::npos);
}

}  // namespace
