// The run loop that drives the frame loop: timers, display link, performs.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameEngineTestRig.h"

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    // The loop under test belongs to the fixture and is not the main loop. The clock starts at 50,
    // so running until 51.0 means one second.
    void SetUp() override { Clock::setSource(&clock_); }
    void TearDown() override {
        // The loop is reset while its clock is still in place. The source is then cleared because
        // it points to a member that goes away with the fixture.
        loop_.reset();
        Clock::setSource(nullptr);
    }
    int count(const std::string& e) const { return static_cast<int>(std::count(log_.begin(), log_.end(), e)); }

    ManualClock clock_{50.0};
    RunLoop loop_;
    Log log_;
};

}  // namespace

TEST_F(RunLoopTest, TimersFireOnTheirIntervalAndALateLoopSkipsMissedCalls) {
    Probe p(log_, "p");
    auto repeating = loop_.scheduledTimer(0.1, &p, selector(&Probe::a), true);
    auto once = loop_.scheduledTimer(0.25, &p, selector(&Probe::b), false);
    loop_.runUntil(clock_, 51.0);
    EXPECT_EQ(count("p.a"), 10);
    EXPECT_EQ(count("p.b"), 1);
    // A timer that does not repeat invalidates itself once it has fired.
    EXPECT_FALSE(once->isValid());

    clock_.advance(5.0);  // the loop was not run for 5 s
    // Fifty intervals passed unserved, yet one turn makes one call and sets the next time beyond
    // the present.
    EXPECT_EQ(loop_.runOnce(), 1);
    EXPECT_EQ(count("p.a"), 11);
    EXPECT_GT(*loop_.nextFireTime(), clock_.now());

    repeating->invalidate();
    EXPECT_EQ(loop_.runUntil(clock_, clock_.now() + 1), 0);
    EXPECT_EQ(loop_.scheduledCount(), 0u);
}

TEST_F(RunLoopTest, DisplayLinkFiresEveryRefreshTimesItsFrameIntervalOnceAdded) {
    Probe p(log_, "p");
    auto link = loop_.displayLink(&p, selector(&Probe::a));
    ASSERT_TRUE(link);
    loop_.runUntil(clock_, 51.0);
    EXPECT_EQ(count("p.a"), 0) << "not added yet";
    link->setFrameInterval(2);
    link->addToRunLoop(loop_);
    loop_.runUntil(clock_, 52.0);
    // Sixty refreshes a second with a frame interval of 2 give about 30 calls.
    EXPECT_NEAR(count("p.a"), 30, 1);

    loop_.setDisplayLinkAvailable(false);
    EXPECT_FALSE(loop_.displayLink(&p, selector(&Probe::a)));
}

TEST_F(RunLoopTest, PerformsRunOnTheNextTurnInOrder) {
    Probe p(log_, "p"), q(log_, "q");
    // The request made inside a callback waits for the next turn, so a callback that keeps
    // requesting itself cannot trap the loop in one turn.
    p.onA = [&] { loop_.perform(&q, selector(&Probe::b)); };
    loop_.perform(&p, selector(&Probe::a));
    loop_.perform(&q, selector(&Probe::a));
    loop_.runOnce();
    EXPECT_EQ(log_, (Log{"p.a", "q.a"}));
    loop_.runOnce();
    EXPECT_EQ(log_, (Log{"p.a", "q.a", "q.b"}));
}

TEST_F(RunLoopTest, SourcesAndPerformsOfADeadTargetCallNothingAndAreDropped) {
    auto p = makeRef<Probe>(log_, "p");
    auto timer = loop_.scheduledTimer(0.1, p.get(), selector(&Probe::a), true);
    auto link = loop_.displayLink(p.get(), selector(&Probe::b));
    link->addToRunLoop(loop_);
    loop_.perform(p.get(), selector(&Probe::a));
    // The timer and the link are counted here, but the waiting perform is not.
    EXPECT_EQ(loop_.scheduledCount(), 2u);
    p.reset();
    // The count drops without a turn of the loop, since sources do not keep their target alive and
    // a dead target makes them invalid.
    EXPECT_EQ(loop_.scheduledCount(), 0u);
    EXPECT_FALSE(loop_.nextFireTime().has_value());
    EXPECT_EQ(loop_.runUntil(clock_, 51.0), 0);
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(link->isValid());
}
