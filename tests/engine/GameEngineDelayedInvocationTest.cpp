/*
 * Schedules callbacks with performTarget on a launched engine, steps frames by hand and reads from
 * a log which callbacks ran, in which frame and in which order. The tests fix the rules of the
 * request list: delays run in game time, a target and selector pair has one pending request, and
 * requests may be added or cancelled while a pass is firing. pendingRequestCount shows what is
 * still waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <algorithm>

#include "GameEngineTestRig.h"

namespace {

class DelayedInvocations : public ::testing::Test {
protected:
    void SetUp() override { rig_.launch(); }

    // The frame (counted from 1 after scheduling) in which `entry` first shows up.
    int frameOf(const std::string& entry, int limit = 100) {
        // Only presence in the log is checked, so an entry left from an earlier step would be
        // reported as frame 1. That is why the tests clear calls_ before reusing a callback.
        for (int i = 1; i <= limit; ++i) {
            rig_.frame();
            if (called(entry)) return i;
        }
        return -1;
    }

    bool called(const std::string& entry) const {
        return std::find(calls_.begin(), calls_.end(), entry) != calls_.end();
    }

    EngineRig rig_;
    Log calls_;
    GameEngine& engine() { return *rig_.engine; }
};

}  // namespace

TEST_F(DelayedInvocations, DelaysCountInGameTimeAndZeroMeansTheNextFrame) {
    Probe p(calls_, "p");
    engine().performTarget(&p, selector(&Probe::a), 0);
    EXPECT_EQ(frameOf("p.a"), 1);

    calls_.clear();
    engine().performTarget(&p, selector(&Probe::b), 0.04f);  // 2 x 1/60 < 0.04 <= 3 x 1/60
    EXPECT_EQ(frameOf("p.b"), 3);

    // Due exactly on a frame: that frame, not the next.
    calls_.clear();
    engine().performTarget(&p, selector(&Probe::a), 1.0f / 60.0f);
    EXPECT_EQ(frameOf("p.a"), 1);

    // Long frames count at most 0.05 s each: game time stretches.
    calls_.clear();
    engine().performTarget(&p, selector(&Probe::a), 0.5f);
    int frames = 0;
    // The bound of 100 ends the loop if the callback does not come.
    while (!called("p.a") && frames < 100) {
        rig_.frame(1.0);
        ++frames;
    }
    // With at most 0.05 s of game time per frame, 0.5 s needs at least 10 frames, though each one
    // takes a full second on the clock.
    EXPECT_GE(frames, 10);
    EXPECT_EQ(engine().pendingRequestCount(), 0u);
}

TEST_F(DelayedInvocations, ASecondRequestForTheSamePairReplacesTheFirst) {
    Probe p(calls_, "p");
    engine().performTarget(&p, selector(&Probe::a), 0);
    engine().performTarget(&p, selector(&Probe::b), 0.2f);  // another selector: kept
    engine().performTarget(&p, selector(&Probe::a), 0.09f);
    EXPECT_EQ(engine().pendingRequestCount(), 2u);
    // Five frames make 0.0833 s, still short of 0.09, and the sixth reaches 0.1 s.
    EXPECT_EQ(frameOf("p.a"), 6) << "the zero-delay request was replaced by the 0.09 s one";
    rig_.runFor(0.3);
    // A single p.a in the log shows that the replaced request did not fire as well.
    EXPECT_EQ(calls_, (Log{"p.a", "p.b"}));
}

TEST_F(DelayedInvocations, RequestsDueTogetherRunInTheOrderTheyWereMade) {
    Probe a(calls_, "x"), b(calls_, "y"), c(calls_, "z");
    engine().performTarget(&b, selector(&Probe::a), 0);
    engine().performTarget(&a, selector(&Probe::a), 0);
    engine().performTarget(&c, selector(&Probe::b), 0);
    rig_.frame();
    // The order of the calls to performTarget decides, not the order in which the probes were
    // created.
    EXPECT_EQ(calls_, (Log{"y.a", "x.a", "z.b"}));
}

TEST_F(DelayedInvocations, ACallbackThatCancelsAnotherTargetSkipsItsDueRequests) {
    Probe first(calls_, "first"), victim(calls_, "victim");
    // The cancel arrives while the pass is under way and both victim requests are already due, so
    // the pass has to notice removals made by its own callbacks.
    first.onA = [&] { engine().cancelPreviousPerformRequestsWithTarget(&victim); };
    engine().performTarget(&first, selector(&Probe::a), 0);
    engine().performTarget(&victim, selector(&Probe::a), 0);
    engine().performTarget(&victim, selector(&Probe::b), 0);
    rig_.frames(3);
    EXPECT_EQ(calls_, (Log{"first.a"}));
    EXPECT_EQ(engine().pendingRequestCount(), 0u);
}

TEST_F(DelayedInvocations, ACallbackMayScheduleItselfAgain) {
    Probe p(calls_, "p");
    int runs = 0;
    p.onA = [&] {
        // Runs 1 and 2 schedule a successor and run 3 does not, so the chain ends after three
        // frames.
        if (++runs < 3) engine().performTarget(&p, selector(&Probe::a), 0);
        // Its own cancel never matches the request that is firing.
        engine().cancelPreviousPerformRequestsWithTarget(&p, selector(&Probe::b));
    };
    engine().performTarget(&p, selector(&Probe::a), 0);
    rig_.frame();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(engine().pendingRequestCount(), 1u) << "the new request stands";
    rig_.frame();
    EXPECT_EQ(runs, 2) << "once per frame: added during a pass, due from the next";
    rig_.frames(5);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(engine().pendingRequestCount(), 0u);
}

TEST_F(DelayedInvocations, CancellingByTargetAndByTargetAndSelector) {
    Probe p(calls_, "p"), q(calls_, "q");
    engine().performTarget(&p, selector(&Probe::a), 0);
    engine().performTarget(&p, selector(&Probe::b), 0);
    engine().performTarget(&q, selector(&Probe::a), 0);
    engine().cancelPreviousPerformRequestsWithTarget(&p, selector(&Probe::b));
    engine().cancelPreviousPerformRequestsWithTarget(&q, selector(&Probe::b));  // none: no effect
    // Four calls are behind this number: three requests added and p.b removed leave p.a and q.a.
    // The cancel for q.b matched nothing.
    EXPECT_EQ(engine().pendingRequestCount(), 2u);
    engine().cancelPreviousPerformRequestsWithTarget(&p);
    rig_.frame();
    EXPECT_EQ(calls_, (Log{"q.a"}));
}

TEST_F(DelayedInvocations, ARequestWithoutTargetFiresAsNothing) {
    Probe p(calls_, "p");
    engine().performTarget(nullptr, selector(&Probe::a), 0);
    engine().performTarget(&p, nullptr, 0);
    // Both incomplete requests are accepted and counted, and the next frame uses them up without
    // calling anything.
    EXPECT_EQ(engine().pendingRequestCount(), 2u);
    rig_.frame();
    EXPECT_EQ(engine().pendingRequestCount(), 0u);
    EXPECT_TRUE(calls_.empty());
}
