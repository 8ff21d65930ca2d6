// Callback targets are not retained and may die before their callback: a dead
// target is never called, its queued requests go at the next pass, and an
// object made later at its address inherits nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

#include "GameEngineTestRig.h"
#include "platform/Mail.h"
#include "platform/MovieAudio.h"
#include "platform/MoviePlayer.h"
#include "platform/Motion.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "tests/platform/MovieTestFiles.h"
#include "tests/support/TempDir.h"

namespace {

int gCalls = 0;

class Target : public Object {
public:
    void hit() { ++gCalls; }
    void hitWith(Object*) { ++gCalls; }
};

const SEL kHit = selector(&Target::hit);

// An engine on a stepped clock with mail, the accelerometer and the movie
// bundle set up, driven a frame at a time with the run loop in between.
class Stage {
public:
    Stage() {
        saved_ = platformSettings();
        savedMail_ = mailSettings();
        mailSettings().available = true;
        mailSettings().command = outbox.file("no-such-mail-command");
        mailSettings().outboxPath = outbox.path();
        mailSettings().transitionSeconds = 0.1;
        if (!MovieTestFiles::get().dir.empty()) platformSettings().bundlePath = MovieTestFiles::get().dir;
        Accelerometer::shared().setSource(&motion);
        rig = std::make_unique<EngineRig>();
        rig->engine->setMovieAudio(std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), true));
        rig->log.clear();
    }
    ~Stage() {
        rig->engine->stopAccelerometer();
        player.reset();
        rig.reset();
        Accelerometer::shared().setSource(nullptr);
        GameEngine::setBlackScreen(false);
        mailSettings() = savedMail_;
        platformSettings() = saved_;
        Utility::OS_resetForTesting();
    }
    void frame() {
        RunLoop::main().runUntil(rig->clock, rig->clock.now() + EngineRig::kFrame);
        rig->engine->update();
        if (player) player->update(rig->clock.now());
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += EngineRig::kFrame) frame();
    }
    GameEngine& engine() { return *rig->engine; }
    TEView* view() { return engine().allocViewWithIdent(1); }
    TEString* string() { return rig->renderer->tileStringEngine()->allocString(1, "", 14, 200, 1); }

    TempDir outbox;
    ManualAcceleration motion;
    std::unique_ptr<EngineRig> rig;
    Ref<MoviePlayer> player;  // a player of the test's own, outside the engine

private:
    PlatformSettings saved_;
    MailSettings savedMail_;
};

struct Holder {
    const char* name;
    // Hands the target to the holder; may run frames so that its call is
    // already queued when the target dies.
    std::function<void(Stage&, Target*)> arm;
    bool needsMovies = false;
};

const Holder kHolders[] = {
    {"delayed invocation", [](Stage& s, Target* t) { s.engine().performTarget(t, kHit, 0.1f); }},
    {"next-frame deferral", [](Stage&, Target* t) { Utility::performNextFrameTarget(t, kHit); }},
    {"view fade", [](Stage& s, Target* t) { s.view()->alphaTo(0, 0, 0, 0.1f, t, kHit); }},
    {"view fade whose target cancelled its requests",
     [](Stage& s, Target* t) {
         s.view()->alphaTo(0, 0, 0, 0.1f, t, kHit);
         s.engine().cancelPreviousPerformRequestsWithTarget(t);
     }},
    {"view fade ended, its call queued",
     [](Stage& s, Target* t) {
         s.view()->alphaTo(0, 0, 0, 0, t, kHit);
         for (int i = 0; i < 10 && s.engine().pendingRequestCount() == 0; ++i) s.frame();
         ASSERT_EQ(s.engine().pendingRequestCount(), 1u);
     }},
    {"string fade", [](Stage& s, Target* t) { s.string()->alphaTo(0, 0, 0, 0.1f, t, kHit); }},
    {"string move", [](Stage& s, Target* t) { s.string()->moveTo({50, 50}, 0, 0, 0.1f, t, kHit); }},
    {"string scale", [](Stage& s, Target* t) { s.string()->scaleTo({2, 2}, 0, 0, 0.1f, t, kHit); }},
    {"sound completion", [](Stage& s, Target* t) { s.engine().soundEngine()->startSound("NoSound", 1, t, kHit); }},
    {"mail completion", [](Stage& s, Target* t) { s.engine().tellAFriendDidStopTarget(t, kHit); }},
    {"missing movie's completion", [](Stage& s, Target* t) { s.engine().playMovie("nothing-here", false, t, kHit); }},
    {"movie completion",
     [](Stage& s, Target* t) {
         s.engine().playMovie("silent", false, t, kHit);
         s.run(0.2);
         ASSERT_NE(s.engine().moviePlayer(), nullptr);
     },
     true},
    {"shake callback",
     [](Stage& s, Target* t) {
         s.engine().startAccelerometerShakeTarget(t, kHit);
         s.motion.shake();
     }},
    {"run loop perform", [](Stage&, Target* t) { RunLoop::main().perform(t, kHit); }},
    {"run loop timer", [](Stage&, Target* t) { (void)RunLoop::main().scheduledTimer(0.1, t, kHit, false); }},
    {"movie player observer",
     [](Stage& s, Target* t) {
         // A file that is not there finishes at the first update.
         s.player = makeRef<MoviePlayer>("/no/such/movie.mp4");
         s.player->addObserver(t, selector(&Target::hitWith), MovieNotification::PlaybackDidFinish);
         s.player->prepareToPlay();
     }},
};

TEST(CallbackTargets, EveryHolderCallsALiveTargetAndNeverADeadOne) {
    for (const Holder& h : kHolders) {
        if (h.needsMovies && MovieTestFiles::get().dir.empty()) continue;  // no encoder on this machine
        for (bool dies : {false, true}) {
            Stage stage;
            gCalls = 0;
            Ref<Target> target = makeRef<Target>();
            h.arm(stage, target.get());
            if (dies) target.reset();
            stage.run(2.5);
            EXPECT_EQ(gCalls, dies ? 0 : 1) << h.name << (dies ? ", target died" : ", target lives");
            // Whatever the dead target had queued is gone.
            EXPECT_EQ(stage.engine().pendingRequestCount(), 0u) << h.name;
        }
    }
}

TEST(CallbackTargets, AFadeWhoseTargetCancelledAndDiedCallsNothing) {
    EngineRig rig;
    TEView* view = rig.engine->allocViewWithIdent(1);
    auto probe = makeRef<Probe>(rig.log, "p");
    view->alphaTo(0, 0, 0, 0.1f, probe.get(), selector(&Probe::a));
    rig.engine->cancelPreviousPerformRequestsWithTarget(probe.get());
    probe.reset();
    rig.frames(20);
    EXPECT_FALSE(rig.loggedPrefix("p."));
    EXPECT_EQ(rig.engine->pendingRequestCount(), 0u);
}

TEST(CallbackTargets, AQueuedRequestOfADeadTargetIsDroppedAtTheNextPassUncounted) {
    EngineRig rig;
    Probe keep(rig.log, "keep");
    auto gone = makeRef<Probe>(rig.log, "gone");
    rig.engine->performTarget(gone.get(), selector(&Probe::a), 10);
    rig.engine->performTarget(&keep, selector(&Probe::a), 10);
    gone.reset();
    EXPECT_EQ(rig.engine->pendingRequestCount(), 2u);
    rig.frame();
    EXPECT_EQ(rig.engine->pendingRequestCount(), 1u);
    // Cancels by target and selector still find the live one.
    rig.engine->cancelPreviousPerformRequestsWithTarget(&keep, selector(&Probe::b));
    EXPECT_EQ(rig.engine->pendingRequestCount(), 1u);
    rig.engine->cancelPreviousPerformRequestsWithTarget(&keep, selector(&Probe::a));
    EXPECT_EQ(rig.engine->pendingRequestCount(), 0u);
}

// A callback that destroys another target during the pass: that target's
// request, due in the same pass, does not run.
TEST(CallbackTargets, ATargetDestroyedByAnEarlierCallbackOfThePassIsSkipped) {
    EngineRig rig;
    Log calls;
    auto first = makeRef<Probe>(calls, "first");
    auto second = makeRef<Probe>(calls, "second");
    first->onA = [&] { second.reset(); };
    rig.engine->performTarget(first.get(), selector(&Probe::a), 0);
    rig.engine->performTarget(second.get(), selector(&Probe::a), 0);
    rig.frame();
    EXPECT_EQ(calls, (Log{"first.a"}));
    EXPECT_EQ(rig.engine->pendingRequestCount(), 0u);
}

TEST(CallbackTargets, AnObjectMadeAtADeadTargetsAddressInheritsNothing) {
    EngineRig rig;
    Log calls;
    alignas(Probe) unsigned char place[sizeof(Probe)];
    Probe* old = new (place) Probe(calls, "old");
    TEView* view = rig.engine->allocViewWithIdent(1);
    view->alphaTo(0, 0, 0, 0.1f, old, selector(&Probe::a));
    rig.engine->performTarget(old, selector(&Probe::b), 0.05f);
    old->~Probe();
    Probe* fresh = new (place) Probe(calls, "fresh");
    ASSERT_EQ(static_cast<void*>(fresh), static_cast<void*>(old));
    rig.frames(30);
    EXPECT_TRUE(calls.empty());
    // Cancelling by the new object's address finds nothing of the old one, and
    // the new object's own requests run as usual.
    rig.engine->performTarget(fresh, selector(&Probe::a), 0);
    rig.frame();
    EXPECT_EQ(calls, (Log{"fresh.a"}));
    fresh->~Probe();
}

}  // namespace
