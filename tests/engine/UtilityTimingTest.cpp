#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Utility.h"

namespace {

class Listener : public Object {
public:
    void done() {}
    void other() {}
};

// Stands in for the engine's zero-delay queue: records each request with the
// frame in which it was made.
struct Request {
    Object* target;
    SEL selector;
    int frame;
};
std::vector<Request> gRequests;
int gFrame = 0;

void recordRequest(Object* target, SEL selector) { gRequests.push_back({target, selector, gFrame}); }

class UtilityTiming : public ::testing::Test {
protected:
    void SetUp() override {
        gRequests.clear();
        gFrame = 0;
        Utility::setNextFrameHandler(recordRequest);
    }
    void TearDown() override { Utility::setNextFrameHandler(nullptr); }

    // One frame of an owner: step, apply, end rule.
    void frame(KtTiming& k, float dt) {
        ++gFrame;
        k.update(dt);
    }

    Listener listener;
};

constexpr float kFrame = 1.0f / 60;

TEST_F(UtilityTiming, StartFillsTheRecord) {
    KtTiming k;
    k.performSelector = true;
    k.start(4, 0.25f, 0.5f, {1, 2, 3}, {4, 0, 3}, &listener, selector(&Listener::done));
    EXPECT_TRUE(k.animating);
    EXPECT_EQ(k.timing, 4);
    EXPECT_EQ(k.time, 0);
    EXPECT_EQ(k.delay, 0.25f);
    EXPECT_EQ(k.duration, 2.0f) << "the rate, 1 / seconds";
    EXPECT_EQ(k.from, (SVector{1, 2, 3}));
    EXPECT_EQ(k.value, (SVector{1, 2, 3}));
    EXPECT_EQ(k.distance, (SVector{3, -2, 0}));
    EXPECT_FALSE(k.performSelector);
    EXPECT_EQ(k.target, &listener);
    EXPECT_EQ(k.selector, selector(&Listener::done));

    for (float d : {0.0099f, 0.0f, -1.0f, std::nanf("")}) {
        k.start(1, 0, d, {}, {1, 0, 0});
        EXPECT_EQ(k.duration, 100.0f) << d;
        EXPECT_EQ(k.target, nullptr);
        EXPECT_EQ(k.selector, nullptr);
    }
    k.start(1, 0, 0.01f, {}, {1, 0, 0});
    EXPECT_FLOAT_EQ(k.duration, 100.0f);
    k.start(1, 0, 4, {}, {1, 0, 0});
    EXPECT_EQ(k.duration, 0.25f);
}

TEST_F(UtilityTiming, ZeroDurationEndsInTheFirstFrameAndCallsBackAfter) {
    KtTiming k;
    k.start(0, 0, 0, {0, 0, 0}, {10, 20, 30}, &listener, selector(&Listener::done));

    frame(k, kFrame);  // 1: the end value is applied
    EXPECT_EQ(k.value, (SVector{10, 20, 30}));
    EXPECT_EQ(k.time, 1);
    EXPECT_TRUE(k.animating);
    EXPECT_TRUE(gRequests.empty());

    frame(k, kFrame);  // 2: the end is marked and the callback queued for frame 3
    EXPECT_FALSE(k.animating);
    EXPECT_FALSE(k.performSelector);
    EXPECT_EQ(k.time, 1);
    EXPECT_EQ(k.target, nullptr);
    EXPECT_EQ(k.selector, nullptr);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].target, &listener);
    EXPECT_EQ(gRequests[0].selector, selector(&Listener::done));
    EXPECT_EQ(gRequests[0].frame, 2);

    for (int i = 0; i < 3; ++i) frame(k, kFrame);
    EXPECT_EQ(gRequests.size(), 1u) << "the callback is requested once";
    EXPECT_EQ(k.value, (SVector{10, 20, 30}));
}

TEST_F(UtilityTiming, LinearRunReachesEachStep) {
    KtTiming k;
    k.start(0, 0, 0.5f, {0, 0, 0}, {10, -10, 5}, &listener, selector(&Listener::done));
    const float expected[] = {2, 4, 6, 8, 10};
    for (float x : expected) {
        frame(k, 0.1f);
        EXPECT_NEAR(k.value.x, x, 1e-4);
        EXPECT_NEAR(k.value.y, -x, 1e-4);
        EXPECT_NEAR(k.value.z, x / 2, 1e-4);
    }
    EXPECT_EQ(k.time, 1) << "clamped at the end";
    EXPECT_TRUE(gRequests.empty());
    frame(k, 0.1f);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].frame, 6);
}

TEST_F(UtilityTiming, DelayHoldsTheStartValue) {
    KtTiming k;
    k.start(0, 0.05f, 0.1f, {3, 3, 3}, {13, 3, 3});
    frame(k, 0.02f);
    frame(k, 0.02f);
    EXPECT_EQ(k.value, (SVector{3, 3, 3}));
    EXPECT_EQ(k.time, 0);
    EXPECT_GT(k.delay, 0);

    frame(k, 0.02f);  // the delay runs out: nothing else moves in this frame
    EXPECT_EQ(k.delay, 0);
    EXPECT_EQ(k.time, 0);
    EXPECT_EQ(k.value, (SVector{3, 3, 3}));

    frame(k, 0.02f);  // progress starts from 0
    EXPECT_NEAR(k.time, 0.2f, 1e-6);
    EXPECT_NEAR(k.value.x, 5, 1e-5);
}

TEST_F(UtilityTiming, CurveShapesTheValue) {
    KtTiming k;
    k.start(2, 0, 1, {0, 0, 0}, {0, 100, 0});
    frame(k, 0.35f);
    EXPECT_NEAR(k.value.y, 100 * Utility::timing(0.35f, 2), 1e-4);
    EXPECT_NEAR(k.value.y, 17.225f, 1e-3);
}

TEST_F(UtilityTiming, EndWithoutACompleteCallbackQueuesNothing) {
    KtTiming onlyTarget, onlySelector;
    onlyTarget.start(0, 0, 0, {}, {1, 0, 0}, &listener, nullptr);
    onlySelector.start(0, 0, 0, {}, {1, 0, 0}, nullptr, selector(&Listener::done));
    for (int i = 0; i < 3; ++i) {
        frame(onlyTarget, kFrame);
        frame(onlySelector, kFrame);
    }
    EXPECT_FALSE(onlyTarget.animating);
    EXPECT_FALSE(onlySelector.animating);
    EXPECT_EQ(onlyTarget.target, nullptr) << "taken and cleared all the same";
    EXPECT_EQ(onlySelector.selector, nullptr);
    EXPECT_TRUE(gRequests.empty());
}

TEST_F(UtilityTiming, RestartDropsTheFormerCallback) {
    KtTiming k;
    k.start(0, 0, 0.1f, {0, 0, 0}, {10, 0, 0}, &listener, selector(&Listener::done));
    frame(k, 0.05f);
    EXPECT_NEAR(k.value.x, 5, 1e-4);
    k.start(0, 0, 0.1f, k.value, {0, 0, 0}, &listener, selector(&Listener::other));
    EXPECT_EQ(k.from.x, k.value.x);
    for (int i = 0; i < 4; ++i) frame(k, 0.05f);
    EXPECT_EQ(k.value.x, 0);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].selector, selector(&Listener::other));
}

// Owners that allow one end callback per frame call the end rule on one
// record and leave a second one pending for the next frame.
TEST_F(UtilityTiming, StepLeavesTheEndPendingUntilTheEndRule) {
    KtTiming a, b;
    a.start(0, 0, 0, {}, {1, 0, 0}, &listener, selector(&Listener::done));
    b.start(0, 0, 0, {}, {1, 0, 0}, &listener, selector(&Listener::other));
    a.step(kFrame);
    b.step(kFrame);
    a.step(kFrame);
    b.step(kFrame);
    EXPECT_TRUE(a.performSelector);
    EXPECT_TRUE(b.performSelector);
    EXPECT_FALSE(a.animating);
    a.finishIfDone();
    EXPECT_FALSE(a.performSelector);
    ASSERT_EQ(gRequests.size(), 1u);
    b.step(kFrame);  // a stopped record does not move
    EXPECT_TRUE(b.performSelector);
    b.finishIfDone();
    ASSERT_EQ(gRequests.size(), 2u);
    EXPECT_EQ(gRequests[1].selector, selector(&Listener::other));
    a.finishIfDone();
    EXPECT_EQ(gRequests.size(), 2u) << "the end rule acts once";
}

TEST_F(UtilityTiming, StoppedRecordIgnoresSteps) {
    KtTiming k;
    k.value = {7, 7, 7};
    k.update(1);
    EXPECT_FALSE(k.animating);
    EXPECT_EQ(k.value, (SVector{7, 7, 7}));
    EXPECT_TRUE(gRequests.empty());
}

TEST_F(UtilityTiming, WithoutAHandlerTheRequestIsDropped) {
    Utility::setNextFrameHandler(nullptr);
    KtTiming k;
    k.start(0, 0, 0, {}, {1, 0, 0}, &listener, selector(&Listener::done));
    frame(k, kFrame);
    frame(k, kFrame);
    EXPECT_FALSE(k.animating);
    EXPECT_EQ(k.target, nullptr);
    EXPECT_TRUE(gRequests.empty());
}

TEST(UtilityPointObject, KeepsItsPoint) {
    Ref<PointObject> p = PointObject::initWithPoint({3.5f, -2});
    EXPECT_EQ(p->x(), 3.5f);
    EXPECT_EQ(p->y(), -2);
    EXPECT_EQ(p->point(), (CGPoint{3.5f, -2}));
}

}  // namespace
