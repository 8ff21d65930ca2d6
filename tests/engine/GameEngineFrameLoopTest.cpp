/*
 * Drives the engine on a stepped clock and checks its frame step, its run loop, its reactions to
 * application events and the order of work in a frame. Time tests call the frame function directly
 * with chosen gaps, while loop tests let the main run loop fire a timer or display link and count
 * the frames. Lifecycle and frame tests compare one shared log, in which the fake menu, sound
 * engine and GL surface write their calls, so order across them is checked too. Frame numbers and
 * the black screen flag are static, so tests use differences or put the value back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../support/TempDir.h"
#include "GameEngineTestRig.h"
#include "render/Texture2D.h"

namespace {

constexpr float kInterval60 = 1.0f / 60.0f;
constexpr float kInterval30 = 1.0f / 30.0f;

// Counts the frames that the run loop drives.
class FrameCounter {
public:
    explicit FrameCounter(EngineRig& rig) : rig_(rig) {}
    int framesIn(double seconds) {
        const unsigned before = GameEngine::frameNumber();
        // runUntil takes a point in time and not a duration, hence the sum with the present time.
        RunLoop::main().runUntil(rig_.clock, rig_.clock.now() + seconds);
        // The counter belongs to the class and not to one engine, so only the difference counts.
        // Unsigned subtraction stays right even if the number wraps.
        return static_cast<int>(GameEngine::frameNumber() - before);
    }

private:
    EngineRig& rig_;
};

}  // namespace

TEST(GameEngineTime, FirstFrameAfterLaunchAndEveryStartUsesTheFrameInterval) {
    EngineRig rig;
    // The launch is called directly and not through rig.launch, so an upload mark left by it is
    // not cleared. The first frame must still get the plain interval.
    rig.engine->applicationDidFinishLaunching();
    EXPECT_EQ(GameEngine::frameNumber(), 1u);
    rig.frame(3.0);  // the launch frame, however late
    EXPECT_EQ(GameEngine::frameNumber(), 2u);
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), kInterval60);

    rig.engine->applicationDidBecomeActive();  // starts the loop
    // The gap of 0.04 s is well above 1/60 s, so an engine that measured it would fail the next
    // check. Only the second frame after a start has an earlier one to measure from.
    rig.frame(0.04);
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), kInterval60) << "first frame after the start";
    rig.frame(0.04);
    EXPECT_GT(GameEngine::deltaTime(), kInterval60);

    // A pause of any length: the frame after resuming is one frame interval again.
    rig.engine->applicationWillResignActive();
    // If the pause counted as frame time, the 30 s would push the step up to its cap.
    rig.clock.advance(30.0);
    rig.engine->applicationDidBecomeActive();
    rig.frame(0.04);
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), kInterval60);

    // With a display link a slow-down changes nothing, the matching speed-up
    // restarts the step.
    rig.frame(0.04);
    rig.engine->slowDownAnimation();
    rig.frame(0.04);
    EXPECT_GT(GameEngine::deltaTime(), kInterval60);
    rig.engine->speedUpAnimation();
    rig.frame(0.04);
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), kInterval60);
}

TEST(GameEngineTime, SteadyFramesStallAndTheCap) {
    EngineRig rig;
    rig.launch();
    rig.engine->applicationDidBecomeActive();
    // Fifty even frames fill the running average with 1/60 s, which gives the next check a known
    // starting point.
    rig.frames(50);
    EXPECT_NEAR(GameEngine::deltaTime(), kInterval60, 1e-6);

    // One 200 ms stall moves the average by an eleventh of its excess.
    rig.frame(0.2);
    // Ten steps of 1/60 s and one of 0.2 s are averaged over eleven: 0.3667 / 11 = 0.0333 s.
    EXPECT_NEAR(GameEngine::deltaTime(), (0.2 + 10.0 / 60.0) / 11.0, 1e-6);

    // Many stalls: the step never exceeds 0.05 s.
    rig.frames(40, 0.2);
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), 0.05f);

    // Fast frames never go below the frame interval.
    rig.frames(200, 0.001);
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), kInterval60);
}

TEST(GameEngineTime, FrameAfterATextureUploadCountsAsFiftyMilliseconds) {
    EngineRig rig;
    rig.launch();
    rig.engine->applicationDidBecomeActive();
    rig.frames(50);

    Texture2D::textureUploaded();
    Texture2D::textureUploaded();  // any number of uploads: one long frame
    // The clock advances by a normal 1/60 s, so any rise in the step comes from the upload mark
    // alone.
    rig.frame(kInterval60);
    // The marked frame enters the average as 0.05 s: (0.05 + 0.1667) / 11 = 0.0197 s.
    const float expected = static_cast<float>((0.05 + 10.0 * kInterval60) / 11.0);
    EXPECT_NEAR(GameEngine::deltaTime(), expected, 1e-6);
    // resetTextureUploaded returns the mark as well as clearing it; false means that the frame had
    // already taken it.
    EXPECT_FALSE(Texture2D::resetTextureUploaded()) << "the frame consumed the mark";

    rig.frame(kInterval60);
    EXPECT_LT(GameEngine::deltaTime(), expected) << "back towards the real step";
}

TEST(GameEngineLoop, DisplayLinkModelRunsEveryRefreshAndIgnoresSlowDown) {
    EngineRig rig;
    rig.engine->applicationDidFinishLaunching();
    // Mode 2 goes with a display link, mode 1 with a timer, as the two tests below show.
    EXPECT_EQ(GameEngine::loopMode(), 2);
    FrameCounter counter(rig);
    EXPECT_EQ(counter.framesIn(1.0), 0) << "the loop starts with the first activation";

    rig.engine->applicationDidBecomeActive();
    ASSERT_NE(rig.engine->displayLink(), nullptr);
    EXPECT_EQ(rig.engine->displayLink()->frameInterval(), 1);
    // The tolerance of one frame allows for a refresh that falls on either edge of the window.
    EXPECT_NEAR(counter.framesIn(1.0), 60, 1);

    rig.engine->slowDownAnimation();
    // The slow-down is counted even though it does not change the rate of a display link, so a
    // matching speed-up is needed to bring the counter back to 0.
    EXPECT_EQ(rig.engine->speedCounter(), -1);
    EXPECT_NEAR(counter.framesIn(1.0), 60, 1);
    rig.engine->speedUpAnimation();
    EXPECT_EQ(rig.engine->speedCounter(), 0);
}

TEST(GameEngineLoop, SlowModelsRunATimerAndSlowDownToTenFrames) {
    EngineRig rig("iPhone1,2");
    ASSERT_TRUE(GameEngine::lowFPS());
    rig.engine->applicationDidFinishLaunching();
    EXPECT_EQ(GameEngine::loopMode(), 1);
    EXPECT_FLOAT_EQ(GameEngine::frameInterval(), kInterval30);
    // The step already has the 1/30 s value before any frame was driven, so code that reads it
    // early gets a usable number.
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), kInterval30);

    rig.engine->applicationDidBecomeActive();
    ASSERT_NE(rig.engine->animationTimer(), nullptr);
    FrameCounter counter(rig);
    EXPECT_NEAR(counter.framesIn(1.0), 30, 1);

    rig.engine->slowDownAnimation();
    rig.engine->slowDownAnimation();  // nested: still 0.1 s
    EXPECT_NEAR(rig.engine->animationTimer()->timeInterval(), 0.1, 1e-9);
    EXPECT_NEAR(counter.framesIn(1.0), 10, 1);
    rig.engine->speedUpAnimation();
    // Slow-downs nest: after two of them the first speed-up still leaves one open, and only the
    // second restores 30 frames.
    EXPECT_NEAR(counter.framesIn(1.0), 10, 1) << "until the matching speed-up";
    rig.engine->speedUpAnimation();
    EXPECT_NEAR(counter.framesIn(1.0), 30, 1);
}

TEST(GameEngineLoop, WithoutADisplayLinkAFastModelRunsASixtiethTimer) {
    EngineRig rig("iPhone3,1", /*displayLink=*/false);
    rig.engine->applicationDidFinishLaunching();
    EXPECT_EQ(GameEngine::loopMode(), 1);
    rig.engine->applicationDidBecomeActive();
    ASSERT_NE(rig.engine->animationTimer(), nullptr);
    // Without a display link the engine falls back to a timer but keeps the fast interval, because
    // the model itself is not a slow one.
    EXPECT_NEAR(rig.engine->animationTimer()->timeInterval(), 1.0 / 60.0, 1e-6);
    FrameCounter counter(rig);
    EXPECT_NEAR(counter.framesIn(1.0), 60, 1);
}

TEST(GameEngineLoop, PauseCountsDownAndOnlyTheMatchingResumeRestarts) {
    EngineRig rig;
    rig.engine->applicationDidFinishLaunching();
    // On a freshly launched engine one resume is enough to start the loop, without an activation.
    rig.engine->resumeAnimation();
    EXPECT_TRUE(rig.engine->animationRunning());
    rig.engine->pauseAnimation();
    rig.engine->pauseAnimation();
    rig.engine->resumeAnimation();
    // Two pauses against one resume leave one pause open, so the loop stays stopped until the
    // resume below balances it.
    EXPECT_FALSE(rig.engine->animationRunning());
    FrameCounter counter(rig);
    EXPECT_EQ(counter.framesIn(0.5), 0);
    rig.engine->resumeAnimation();
    EXPECT_TRUE(rig.engine->animationRunning());
    EXPECT_GT(counter.framesIn(0.5), 0);

    // Stop is unconditional and leaves the counter at 0: one resume restarts nothing,
    // a start does.
    rig.engine->stopAnimation();
    EXPECT_EQ(rig.engine->pauseCounter(), 0);
    EXPECT_EQ(counter.framesIn(0.5), 0);
    // This differs from the resume after launch at the top of the test: once stopAnimation has
    // run, only startAnimation brings the loop back.
    rig.engine->resumeAnimation();
    EXPECT_FALSE(rig.engine->animationRunning());
    EXPECT_EQ(counter.framesIn(0.5), 0);
    rig.engine->startAnimation();
    EXPECT_GT(counter.framesIn(0.5), 0);
}

TEST(GameEngineLifecycle, OnlyTheFirstActivationAndTheLastResignationAct) {
    EngineRig rig;
    rig.engine->applicationDidFinishLaunching();
    rig.log.clear();
    EXPECT_FALSE(GameEngine::isAppActive());

    rig.engine->applicationDidBecomeActive();
    // The sound is unmuted before the menu hears of the activation; on resigning, the order is
    // reversed.
    EXPECT_EQ(rig.log, (Log{"mute:0", "menu.didBecomeActive"}));
    EXPECT_TRUE(GameEngine::isAppActive());
    EXPECT_TRUE(rig.engine->animationRunning());

    rig.log.clear();
    rig.engine->applicationDidBecomeActive();  // counter 1: nothing
    // Activations and resignations are counted, so this one only undoes the extra activation
    // above, and the app stays active.
    rig.engine->applicationWillResignActive();  // back to 0: nothing
    EXPECT_TRUE(rig.log.empty());
    EXPECT_TRUE(rig.engine->animationRunning());

    rig.engine->applicationWillResignActive();
    // The second resignation is the one that acts: it tells the menu, mutes the sound with -1 and
    // stops the loop.
    EXPECT_EQ(rig.log, (Log{"menu.willResignActive", "mute:-1"}));
    EXPECT_FALSE(GameEngine::isAppActive());
    EXPECT_FALSE(rig.engine->animationRunning());
}

TEST(GameEngineLifecycle, ForwardingOrders) {
    EngineRig rig;
    rig.engine->applicationDidFinishLaunching();
    // Settings are loaded before the menu is told of the launch, and the sound engine comes last.
    EXPECT_EQ(rig.log, (Log{"menu.loadSettings", "menu.didFinishLaunching", "sound.didFinishLaunching"}));
    EXPECT_NE(GameEngine::loopMode(), 0) << "the loop is set up first";

    rig.log.clear();
    rig.engine->didReceiveMemoryWarning();
    rig.engine->didReceiveMemoryWarning();
    // Repeated warnings are passed on each time, unlike repeated activations.
    EXPECT_EQ(rig.log, (Log{"menu.memoryWarning", "sound.memoryWarning", "menu.memoryWarning",
                            "sound.memoryWarning"}));

    rig.log.clear();
    rig.engine->applicationDidEnterBackground();
    rig.engine->applicationWillEnterForeground();
    rig.engine->applicationWillTerminate();
    // On termination the sound engine is told before the menu, the opposite of the launch order.
    EXPECT_EQ(rig.log, (Log{"menu.didEnterBackground", "menu.willEnterForeground", "sound.willTerminate",
                            "menu.willTerminate"}));
}

TEST(GameEngineLifecycle, StartEmptiesTheRegistryAndStartsTheMainMenu) {
    EngineRig rig;
    rig.engine->allocViewWithIdent(3);
    rig.engine->allocViewWithIdent(4);
    // This value and the cleared strings flag below are set away from what start is expected to
    // leave, so the checks cannot pass by default.
    rig.engine->setUserInteraction(-2);
    rig.engine->setNeedRefreshStrings(false);
    rig.log.clear();
    rig.engine->start();
    EXPECT_TRUE(rig.engine->arrayOfView().empty());
    EXPECT_EQ(rig.engine->viewWithIdent(3), nullptr);
    EXPECT_EQ(rig.engine->userInteraction(), 0);
    EXPECT_TRUE(rig.engine->needRefreshViews());
    EXPECT_TRUE(rig.engine->needRefreshStrings());
    EXPECT_EQ(rig.log, (Log{"menu.startMainMenu"}));
}

TEST(GameEngineFrame, WorkHappensInItsOrderAndTheRefreshFlagsLastOneFrame) {
    EngineRig rig;
    rig.engine->applicationDidFinishLaunching();
    rig.log.clear();
    rig.engine->allocViewWithIdent(20);  // marks the views for a rebuild
    rig.frame();
    // The suffix +views is added by the fake menu when it sees the refresh flag during render. The
    // flag therefore has to last through rendering and be cleared only afterwards.
    EXPECT_EQ(rig.log, (Log{"menu.update", "sound.update", "menu.render+views"}));
    EXPECT_FALSE(rig.engine->needRefreshViews());
    EXPECT_FALSE(rig.engine->needRefreshStrings());

    rig.log.clear();
    rig.frame();
    EXPECT_EQ(rig.log, (Log{"menu.update", "sound.update", "menu.render"}));
}

namespace {
// Writes into the same log as the menu and the sound engine, so GL calls can be placed between
// theirs. It keeps only a reference, so the log has to outlive the surface.
class RecordingSurface : public GLSurfaceView {
public:
    explicit RecordingSurface(Log& log) : log_(log) {}
    void apply() override { log_.push_back("gl.apply"); }
    void swapBuffers() override { log_.push_back("gl.swap"); }
    void releaseBuffers() override { log_.push_back("gl.release"); }
    void reallocBuffers() override { log_.push_back("gl.realloc"); }
    void layoutIfNeeded() override { log_.push_back("gl.layout"); }
    void clearToBlack() override { log_.push_back("gl.black"); }
    void flush() override { log_.push_back("gl.flush"); }

private:
    Log& log_;
};
}  // namespace

TEST(GameEngineFrame, BlackScreenClearsAfterDrawingAndBeforePresenting) {
    EngineRig rig;
    rig.engine->setGlView(makeRef<RecordingSurface>(rig.log));
    rig.frame();
    EXPECT_EQ(rig.log.back(), "gl.swap");
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "gl.black"), 0);

    rig.log.clear();
    GameEngine::setBlackScreen(true);
    rig.frame();
    // The flag is static and would outlast this engine, so it is reset right after the one frame
    // that needs it.
    GameEngine::setBlackScreen(false);
    // Clearing before the render would let the menu draw over the black, and clearing after the
    // swap would come too late for this frame.
    EXPECT_EQ(rig.log, (Log{"menu.update", "sound.update", "menu.render", "gl.black", "gl.swap"}));

    rig.log.clear();
    rig.engine->applicationDidEnterBackground();
    rig.engine->applicationWillEnterForeground();
    // The menu is told of the background while the buffers still exist, and of the foreground only
    // once they have been allocated again.
    EXPECT_EQ(rig.log, (Log{"gl.flush", "menu.didEnterBackground", "gl.release", "gl.flush", "gl.realloc",
                            "menu.willEnterForeground", "gl.flush"}));
}

TEST(GameEngineShell, OrientationComesFromTheInformationList) {
    struct Case {
        const char* plist;
        int orientation;
    } cases[] = {
        {nullptr, 3},
        {"<dict><key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeRight</string></dict>", 3},
        {"<dict><key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeLeft</string></dict>", 4},
        {"<dict><key>UIInterfaceOrientation</key><integer>4</integer></dict>", 3},
    };
    // Only the string for landscape left selects 4. A missing list, or an integer 4 in place of
    // the string, gives the default 3.
    for (const Case& c : cases) {
        TempDir bundle;
        if (c.plist)
            bundle.write("Info.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\">") + c.plist +
                                           "</plist>");
        const std::string saved = platformSettings().bundlePath;
        // The engine reads the bundle path while it is being built, so the path has to be set
        // before the rig is made and can be restored straight after.
        platformSettings().bundlePath = bundle.path();
        EngineRig rig;
        platformSettings().bundlePath = saved;
        EXPECT_EQ(rig.engine->renderOrientation(), c.orientation) << (c.plist ? c.plist : "no list");
        EXPECT_EQ(rig.engine->isOrientationLandscapeLeft(), c.orientation == 4);

        // Portrait (10, 100) of the GL view in the drawing space.
        Touch t({10, 100}, 0);
        // Landscape right swaps the axes, so (10, 100) becomes (100, 10). Landscape left also
        // mirrors both in the 480 x 320 space: 480 - 100 = 380 and 320 - 10 = 310.
        const CGPoint p = rig.engine->locationInGLView(&t);
        if (c.orientation == 4)
            EXPECT_EQ(p, (CGPoint{380, 310}));
        else
            EXPECT_EQ(p, (CGPoint{100, 10}));
    }
}

TEST(GameEngineShell, OneEngineAtATimeAndNextFrameDeferralGoesThroughIt) {
    // Also catches an engine left alive by an earlier test in the same process.
    EXPECT_EQ(GameEngine::instance(), nullptr);
    {
        EngineRig rig;
        EXPECT_EQ(GameEngine::instance(), rig.engine.get());
        EXPECT_NE(rig.engine->soundEngine(), nullptr);
        EXPECT_NE(rig.engine->gameEngineMenu(), nullptr);
        EXPECT_NE(rig.engine->gameEngineLocalization(), nullptr);
        EXPECT_EQ(rig.engine->glView(), nullptr);
        EXPECT_EQ(rig.engine->movieStartTime(), -1.0);
        EXPECT_FALSE(rig.engine->accelerometerEnabled());
        EXPECT_EQ(rig.engine->accelerometerShake().z, -1.0);

        Probe p(rig.log, "p");
        Utility::performNextFrameTarget(&p, selector(&Probe::a));
        // The deferral ends up in the engine's own list of delayed requests, so it can be counted
        // there and fires with the next frame.
        EXPECT_EQ(rig.engine->pendingRequestCount(), 1u);
        rig.frame();
        EXPECT_TRUE(rig.logged("p.a"));
    }
    EXPECT_EQ(GameEngine::instance(), nullptr);
    Log log;
    Probe p(log, "late");
    Utility::performNextFrameTarget(&p, selector(&Probe::a));  // no engine: dropped
    EXPECT_TRUE(log.empty());
}

TEST(GameEngineShell, TheEngineHostsTheRendererAndSurvivesItsEarlyRelease) {
    EngineRig rig;
    ASSERT_NE(rig.renderer->host(), nullptr);
    EXPECT_FLOAT_EQ(rig.renderer->host()->deltaTime(), GameEngine::deltaTime());
    // The screen size is in landscape drawing space, while the surface keeps the portrait size of
    // the device.
    EXPECT_EQ(rig.renderer->host()->screenSize(), (CGSize{480, 320}));
    EXPECT_EQ(rig.renderer->host()->surfaceSize(), (CGSize{320, 480}));
    rig.engine->setNeedRefreshViews(true);
    EXPECT_TRUE(rig.renderer->host()->needRefreshViews());

    // The delegate releases the renderer before the engine: frames go on without it.
    rig.renderer.reset();
    rig.log.clear();
    rig.frame();
    // Without a renderer the menu is still rendered, but its update is missing from the frame. The
    // refresh flag set above is still pending, hence +views.
    EXPECT_EQ(rig.log, (Log{"sound.update", "menu.render+views"}));
}
