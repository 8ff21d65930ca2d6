// Tell a friend through the engine: the game paused and silent while the
// composer is up, black frames while it slides, the completion exactly once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "GameEngineTestRig.h"
#include "platform/Mail.h"
#include "tests/support/TempDir.h"

namespace {

class MailFlowTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = mailSettings();
        mailSettings().available = true;
        mailSettings().command = outbox.file("no-such-mail-command");  // the outbox takes the mail
        mailSettings().outboxPath = outbox.path();
        mailSettings().transitionSeconds = 0.3;
        rig.engine->applicationDidBecomeActive();
        rig.log.clear();
    }
    void TearDown() override {
        GameEngine::setBlackScreen(false);
        mailSettings() = saved_;
    }
    size_t count(const std::string& entry) const {
        return static_cast<size_t>(std::count(rig.log.begin(), rig.log.end(), entry));
    }
    // Runs the main run loop up to `seconds` from now.
    void runFor(double seconds) { RunLoop::main().runUntil(rig.clock, rig.clock.now() + seconds); }

    TempDir outbox;
    EngineRig rig;
    MailSettings saved_;
};

TEST_F(MailFlowTest, ComposerPausesAndSilencesTheGameWithBlackSlidesAndCompletesOnce) {
    Probe done(rig.log, "done");
    ASSERT_TRUE(GameEngine::isTellAFriendAvailable());
    rig.engine->tellAFriendDidStopTarget(&done, selector(&Probe::a));
    EXPECT_EQ(rig.log, (Log{"menu.willResignActive", "mute:-1"}));
    EXPECT_FALSE(GameEngine::isAppActive());
    EXPECT_FALSE(rig.engine->animationRunning());
    EXPECT_TRUE(GameEngine::blackScreen());  // sliding in
    ASSERT_NE(rig.engine->mailComposer(), nullptr);
    EXPECT_EQ(rig.engine->mailComposer()->message().subject, "0907 episode 02");
    EXPECT_TRUE(rig.engine->mailComposer()->message().bodyIsHTML);

    runFor(0.2);
    EXPECT_TRUE(GameEngine::blackScreen());
    EXPECT_EQ(count("done.a"), 0u);
    // In, written to the outbox, finished: the game is back while it slides out.
    runFor(0.15);
    EXPECT_EQ(count("done.a"), 1u);
    EXPECT_EQ(rig.log, (Log{"menu.willResignActive", "mute:-1", "mute:0", "menu.didBecomeActive", "done.a"}));
    EXPECT_TRUE(GameEngine::isAppActive());
    EXPECT_TRUE(GameEngine::blackScreen());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox.path()), {}), 1);

    runFor(0.4);
    EXPECT_FALSE(GameEngine::blackScreen());
    EXPECT_EQ(rig.engine->mailComposer(), nullptr);
    runFor(1.0);
    EXPECT_EQ(count("done.a"), 1u);
    EXPECT_EQ(RunLoop::main().scheduledCount(), rig.engine->animationRunning() ? 1u : 0u);
}

TEST_F(MailFlowTest, UnavailableMailCompletesAtOnceWithNothingPausedOrMuted) {
    mailSettings().available = false;
    Probe done(rig.log, "done");
    EXPECT_FALSE(GameEngine::isTellAFriendAvailable());
    rig.engine->tellAFriendDidStopTarget(&done, selector(&Probe::a));
    EXPECT_EQ(rig.log, (Log{"done.a"}));
    EXPECT_TRUE(GameEngine::isAppActive());
    EXPECT_FALSE(GameEngine::blackScreen());
    EXPECT_EQ(rig.engine->mailComposer(), nullptr);
}

TEST_F(MailFlowTest, ComposerWithoutCompletionStillGivesTheGameBack) {
    rig.engine->tellAFriendDidStopTarget(nullptr, nullptr);
    runFor(1.0);
    EXPECT_TRUE(GameEngine::isAppActive());
    EXPECT_EQ(rig.engine->soundEngine()->mute(), 0);
    EXPECT_FALSE(GameEngine::blackScreen());
}

// A second request while the composer is still up (the game window still
// takes clicks while the mail command runs) must not pause the game a
// second time, or one dismissal would leave it paused and silent for good.
TEST_F(MailFlowTest, ASecondRequestWhileTheComposerIsUpOnlyReplacesTheCompletion) {
    Probe done(rig.log, "done");
    rig.engine->tellAFriendDidStopTarget(&done, selector(&Probe::a));
    runFor(0.1);
    rig.engine->tellAFriendDidStopTarget(&done, selector(&Probe::b));
    runFor(2.0);
    EXPECT_EQ(count("done.a"), 0u);
    EXPECT_EQ(count("done.b"), 1u);
    EXPECT_TRUE(GameEngine::isAppActive());
    EXPECT_EQ(rig.engine->pauseCounter(), 0);
    EXPECT_EQ(rig.engine->soundEngine()->mute(), 0);
    EXPECT_FALSE(GameEngine::blackScreen());
    EXPECT_EQ(rig.engine->mailComposer(), nullptr);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox.path()), {}), 1);

    // Once it has finished, a new request shows a new composer as usual.
    rig.log.clear();
    rig.engine->tellAFriendDidStopTarget(&done, selector(&Probe::a));
    EXPECT_FALSE(GameEngine::isAppActive());
    runFor(2.0);
    EXPECT_EQ(rig.log, (Log{"menu.willResignActive", "mute:-1", "mute:0", "menu.didBecomeActive", "done.a"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox.path()), {}), 2);
}

}  // namespace
