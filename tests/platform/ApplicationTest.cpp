// The application object, windows and controllers, touch tracking and the
// screen mappings, without a GL context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/AudioSession.h"
#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Window.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchNotingSink.h"

namespace {

using Log = std::vector<std::string>;

// Records touch deliveries as "began:2" (phase and number of changed touches).
class RecordingSink : public TouchNotingSink {
public:
    void acceleration(double, double, double) override { log.push_back("accel"); }
    void lifecycle(LifecycleEvent) override { log.push_back("lifecycle"); }
    void deviceOrientation(bool) override { log.push_back("orientation"); }

    Log log;
    TouchSet lastChanged;
    // How many touches the event listed in total, which can exceed the changed ones when another
    // finger stays down. It is 0 when no event came along.
    size_t lastAll = 0;

private:
    // The touch deliveries arrive here with the name of their phase. Keeping the changed set lets
    // a test hold on to a touch and watch it through later deliveries.
    void note(const char* what, const TouchSet& t, Event* e) override {
        log.push_back(std::string(what) + ":" + std::to_string(t.size()));
        lastChanged = t;
        lastAll = e ? e->allTouches().size() : 0;
    }
};

// Supplies no GL context, no events and no work per loop turn. Nothing here asks to quit, so a
// test that calls run() needs a subclass that does.
class FakeBackend : public Backend {
public:
    Ref<GLContext> createContext() override { return nullptr; }
    void pollEvents(BackendEvents&) override {}
    void runLoopTurn(RunLoop&) override {}
};

class RecordingDelegate : public ApplicationDelegate {
public:
    // The log is held by reference and must outlive the delegate, so the tests declare it before
    // the application.
    explicit RecordingDelegate(Log& log) : log_(log) {}
    void applicationDidFinishLaunching(Application&) override { log_.push_back("launched"); }
    void applicationDidBecomeActive(Application&) override { log_.push_back("active"); }
    void applicationWillResignActive(Application&) override { log_.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { log_.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { log_.push_back("foreground"); }
    void applicationWillTerminate(Application&) override { log_.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { log_.push_back("memory"); }

private:
    Log& log_;
};

class RecordingController : public ViewControllerBase {
public:
    // Its entries carry the prefix "c.", which keeps them apart from the delegate's when both
    // write to one log.
    RecordingController(Log& log, bool landscape) : log_(log), landscape_(landscape) {}
    bool shouldAutorotateToInterfaceOrientation(int o) const override {
        // These are the platform's interface orientation values: 1 is upright portrait, 3
        // landscape right and 4 landscape left.
        return landscape_ ? (o == 3 || o == 4) : o == 1;
    }
    void touchesBegan(const TouchSet& t, Event*) override { log_.push_back("c.began:" + std::to_string(t.size())); }
    void touchesEnded(const TouchSet& t, Event*) override { log_.push_back("c.ended:" + std::to_string(t.size())); }
    void didReceiveMemoryWarning() override { log_.push_back("c.memory"); }
    void viewWillAppear(bool) override { log_.push_back("c.willAppear"); }
    void viewDidAppear(bool) override { log_.push_back("c.didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back("c.willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back("c.didDisappear"); }

private:
    Log& log_;
    bool landscape_;
};

// A bundle with an Info.plist holding `extra` keys.
class BundleFixture {
public:
    // Must exist before the Application is built, because the orientation and status bar state are
    // expected straight after its construction. The extra keys go into the dictionary as raw XML.
    explicit BundleFixture(const std::string& extra = {}) {
        dir.write("Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>Test</string>" + extra + "</dict></plist>\n");
        // The settings are shared by the whole process, so the old path is kept and put back by
        // the destructor. The directory member is destroyed after the destructor body, when the
        // setting no longer points at it.
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = dir.path();
    }
    ~BundleFixture() { platformSettings().bundlePath = saved_; }
    TempDir dir;

private:
    std::string saved_;
};

// The parentheses of a call protect its comma inside the gtest macros, where a bare braced point
// would be split into two macro arguments.
CGPoint P(float x, float y) { return {x, y}; }

}  // namespace

// ---------------------------------------------------------------- touches

TEST(TouchTracker, TapCountFollowsTimeAndDistanceOfThePreviousTap) {
    // The cases sit on both sides of the limits: a gap of 0.29 s still joins the taps and 0.31 s
    // starts over, while 6 points apart joins and 25 does not.
    struct Case {
        double gap;      // seconds from the first lift to the second touch-down
        float distance;  // points between the two taps
        bool movedFirst; // the first touch moved away before lifting (not a tap)
        int expected;
    } cases[] = {
        {0.10, 0, false, 2},  {0.29, 6, false, 2}, {0.31, 0, false, 1},
        {0.10, 25, false, 1}, {0.10, 0, true, 1},
    };
    for (const Case& c : cases) {
        TouchTracker t;
        t.began({{0, P(100, 100)}}, 10.0);
        // Sixty points away is far beyond a tap, so the quick second touch that follows must count
        // as a first one.
        if (c.movedFirst) t.moved({{0, P(160, 100)}}, 10.05);
        t.ended({{0, c.movedFirst ? P(160, 100) : P(100, 100)}}, 10.1);
        // The gap runs from the lift at 10.1, not from the first touch-down at 10.0.
        auto d = t.began({{0, P(100 + c.distance, 100)}}, 10.1 + c.gap);
        ASSERT_EQ(d.changed.size(), 1u);
        EXPECT_EQ(d.changed[0]->tapCount(), c.expected) << "gap " << c.gap << " distance " << c.distance;
    }
}

// A touch that has once been more than 10 points from where it came down is
// no tap from then on, even back where it started, and the next touch-down
// does not count it.
TEST(TouchTracker, ATouchThatStraysPastTheTapDistanceIsNoTapToItsEnd) {
    struct Case {
        const char* what;
        std::vector<CGPoint> moves;
        CGPoint lift;
        // The lowest count seen while moving, the count after the lift, and the count of the touch
        // that follows.
        int whileMoving, atLift, next;
    } cases[] = {
        {"still", {}, P(100, 100), 1, 1, 2},
        {"out 10 and back", {P(110, 100)}, P(100, 100), 1, 1, 2},
        {"out 11 and back", {P(100, 111), P(104, 100)}, P(100, 100), 0, 0, 1},
        {"lifted 12 away", {P(105, 100)}, P(112, 100), 1, 0, 1},
        {"lifted 12 away without a move", {}, P(100, 112), 1, 0, 1},
    };
    for (const Case& c : cases) {
        TouchTracker t;
        // The reference keeps the touch alive after the temporary delivery is gone, so the same
        // object can be read during the moves and after the lift.
        Ref<Touch> touch = t.began({{0, P(100, 100)}}, 10.0).changed[0];
        int moving = touch->tapCount();
        for (CGPoint m : c.moves) {
            t.moved({{0, m}}, 10.02);
            // Taking the minimum exposes a count that drops to 0 and then recovers. In "out 11 and
            // back" the first move is 11 points out, and the return to 4 points must not restore
            // the tap.
            moving = std::min(moving, touch->tapCount());
        }
        EXPECT_EQ(moving, c.whileMoving) << c.what;
        // The lift location counts as movement too: with no move at all, a lift 12 points away
        // still turns the count from 1 to 0.
        t.ended({{0, c.lift}}, 10.05);
        EXPECT_EQ(touch->tapCount(), c.atLift) << c.what;
        // This comes 0.05 s after the lift, well within the time allowed, so time alone can't make
        // it a first tap.
        EXPECT_EQ(t.began({{0, P(100, 100)}}, 10.1).changed[0]->tapCount(), c.next) << c.what;
    }
}

// The last step at a lift is the last real movement: a lift where the touch
// already is keeps the previous location of its last move; a lift elsewhere
// is one more step, to the lift point.
TEST(TouchTracker, TheLastStepAtALiftIsTheLastMove) {
    TouchTracker t;
    Ref<Touch> touch = t.began({{0, P(100, 100)}}, 1.0).changed[0];
    t.moved({{0, P(100, 130)}}, 1.02);
    t.moved({{0, P(100, 150)}}, 1.04);
    // A lift that overwrote the previous location would leave both points at 150, and the last
    // step would read as zero. Only the phase and the timestamp may change here.
    t.ended({{0, P(100, 150)}}, 1.1);
    EXPECT_EQ(touch->phase(), TouchPhase::Ended);
    EXPECT_EQ(touch->previousLocation(), P(100, 130));
    EXPECT_EQ(touch->location(), P(100, 150));
    EXPECT_EQ(touch->timestamp(), 1.1);

    touch = t.began({{0, P(100, 100)}}, 2.0).changed[0];
    t.moved({{0, P(100, 130)}}, 2.02);
    // This lift is itself a step of 40 points, from 130 to 170.
    t.ended({{0, P(100, 170)}}, 2.1);
    EXPECT_EQ(touch->previousLocation(), P(100, 130));
    EXPECT_EQ(touch->location(), P(100, 170));

    // The mouse lifts where it last moved, in its own frame or a later one.
    TouchTracker tracker;
    MouseFingers mouse(tracker);
    RecordingSink sink;
    // The arguments after the point are the mirror modifier, the time, the landscape-left flag and
    // the sink.
    mouse.press({100, 50}, false, 3.0, false, sink);
    Ref<Touch> finger = sink.lastChanged[0];
    mouse.drag({140, 50}, 3.02, false, sink);
    mouse.drag({160, 50}, 3.04, false, sink);
    mouse.release({160, 50}, 3.2, false, sink);
    // Touches are kept in portrait space, so the expected points go through the same mapping:
    // landscape (140, 50) becomes (270, 140).
    EXPECT_EQ(finger->previousLocation(), screen::portraitFromLandscape({140, 50}, false));
    EXPECT_EQ(finger->location(), screen::portraitFromLandscape({160, 50}, false));
    EXPECT_EQ(finger->tapCount(), 0);
}

TEST(TouchTracker, AThirdQuickTapCountsThree) {
    TouchTracker t;
    double time = 1;
    int count = 0;
    // Each tap lifts 0.05 s after it lands and the next lands 0.15 s later, so the chain is never
    // broken and the count keeps growing past two.
    for (int i = 0; i < 3; ++i) {
        count = t.began({{0, P(50, 50)}}, time).changed[0]->tapCount();
        t.ended({{0, P(50, 50)}}, time + 0.05);
        time += 0.2;
    }
    EXPECT_EQ(count, 3);
}

TEST(TouchTracker, OneTouchObjectPerFingerWithPreviousLocationAndEveryTouchInTheEvent) {
    TouchTracker t;
    auto a = t.began({{0, P(10, 10)}}, 1.0);
    Ref<Touch> first = a.changed[0];
    auto b = t.began({{1, P(200, 300)}}, 1.1);
    // The event lists both fingers although only the second one changed.
    EXPECT_EQ(b.event->allTouches().size(), 2u);
    EXPECT_TRUE(b.event->contains(first.get()));

    auto m = t.moved({{0, P(30, 40)}}, 1.2);
    ASSERT_EQ(m.changed.size(), 1u);
    // The identity is compared as well as the values: receivers follow a finger by its touch
    // object, so a move must update that object and not replace it.
    EXPECT_EQ(m.changed[0], first);
    EXPECT_EQ(first->phase(), TouchPhase::Moved);
    EXPECT_EQ(first->previousLocation(), P(10, 10));
    EXPECT_EQ(first->location(), P(30, 40));
    // An unchanged location is no move.
    EXPECT_TRUE(t.moved({{0, P(30, 40)}}, 1.3).changed.empty());

    // The ending touch is still in the event that reports its end.
    auto e = t.ended({{0, P(30, 40)}}, 1.4);
    EXPECT_EQ(e.event->allTouches().size(), 2u);
    EXPECT_EQ(first->phase(), TouchPhase::Ended);
    EXPECT_FALSE(t.isDown(0));
    EXPECT_TRUE(t.isDown(1));
    // Unknown fingers change nothing.
    EXPECT_TRUE(t.ended({{7, P(0, 0)}}, 1.5).changed.empty());
    // An empty list cancels whatever is still down, which is finger 1 alone by now.
    auto c = t.cancelled({}, 1.6);
    EXPECT_EQ(c.changed.size(), 1u);
    EXPECT_EQ(t.downCount(), 0u);
}

// With landscape right a point (x, y) becomes (320 - y, x), and with landscape left (y, 480 - x).
// So (100, 20) goes to (300, 100) or to (20, 380).
TEST(ScreenMapping, LandscapePointsMapToTheGlViewPortraitSpace) {
    struct Case {
        CGPoint landscape;
        bool left;
        CGPoint portrait;
    } cases[] = {
        {{0, 0}, false, {320, 0}},     {{480, 320}, false, {0, 480}}, {{100, 20}, false, {300, 100}},
        {{0, 0}, true, {0, 480}},      {{480, 320}, true, {320, 0}},  {{100, 20}, true, {20, 380}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen::portraitFromLandscape(c.landscape, c.left), c.portrait)
            << c.landscape.x << "," << c.landscape.y << (c.left ? " left" : " right");
    }
    // Mirroring is (480 - x, 320 - y), which leaves the centre (240, 160) in place.
    EXPECT_EQ(screen::mirroredAboutCentre({100, 50}), P(380, 270));
    EXPECT_EQ(screen::mirroredAboutCentre({240, 160}), P(240, 160));
    EXPECT_EQ(screen::landscapeFromWindow(200, 100, 2), P(100, 50));
    // Points outside the window are clamped to the picture: -5 becomes 0, and 2000 / 2 = 1000
    // becomes 320.
    EXPECT_EQ(screen::landscapeFromWindow(-5, 2000, 2), P(0, 320));
}

// While the picture is shown upright (the portrait picture filling the
// window's height, centred), a window point lands on the portrait point under
// it, and the landscape point it becomes maps back onto that portrait point.
TEST(ScreenMapping, UprightWindowPointsLandOnThePortraitPictureUnderThem) {
    // In a 960 x 640 window the portrait picture is scaled by 640 / 480 = 4/3 to a width of
    // 426.67. Centred, it runs from 266.67 to 693.33, which are the 800 / 3 and 2080 / 3 below.
    struct Case {
        float x, y;
        CGPoint portrait;
    } cases[] = {
        {480, 320, {160, 240}},  // the centre of a 960 x 640 window
        {800.0f / 3, 0, {0, 0}},  // the picture's top-left corner
        {2080.0f / 3, 640, {320, 480}},
        {10, 320, {0, 240}},      // beside the picture: kept on its edge
        {950, -5, {320, 0}},
    };
    for (const Case& c : cases) {
        const CGPoint p = screen::portraitFromUprightWindow(c.x, c.y, 960, 640);
        EXPECT_NEAR(p.x, c.portrait.x, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.portrait.y, 1e-3) << c.x << "," << c.y;
        // The round trip is compared exactly, because a touch has to end on the same portrait
        // point whichever landscape side is in use.
        for (bool left : {false, true})
            EXPECT_EQ(screen::portraitFromLandscape(screen::landscapeFromPortraitPoint(p, left), left), p);
    }
    // A window without a size would give a scale of zero to divide by, so the answer is fixed at
    // the origin.
    EXPECT_EQ(screen::portraitFromUprightWindow(10, 10, 0, 0), P(0, 0)) << "no window";
}

TEST(ScreenMapping, ThePresentedPictureShowsEachPortraitPixelWhereItsTouchLands) {
    // Mark portrait pixels; each must appear at the landscape point whose touch maps onto it.
    for (bool left : {false, true}) {
        // Four bytes for each pixel, in rows of 320. The picture made from it has rows of 480, so
        // the two index calculations below use different strides.
        std::vector<uint8_t> portrait(320 * 480 * 4, 0);
        // Pixel centres, because the mapping subtracts from the width or height. With landscape
        // right (10.5, 5.5) becomes (314.5, 10.5), inside column 314, while a whole y of 0 would
        // land on 320, past the end of the row.
        const CGPoint marks[] = {{10.5f, 5.5f}, {470.5f, 300.5f}, {240.5f, 160.5f}};
        uint8_t value = 1;
        for (CGPoint m : marks) {
            const CGPoint p = screen::portraitFromLandscape(m, left);
            const size_t i = (static_cast<size_t>(p.y) * 320 + static_cast<size_t>(p.x)) * 4;
            // Each mark gets its own value, so two marks swapped by a wrong rotation would be
            // noticed.
            portrait[i] = value++;
        }
        const std::vector<uint8_t> picture = screen::landscapeFromPortrait(portrait, left);
        ASSERT_EQ(picture.size(), 480u * 320u * 4u);
        value = 1;
        for (CGPoint m : marks) {
            const size_t i = (static_cast<size_t>(m.y) * 480 + static_cast<size_t>(m.x)) * 4;
            EXPECT_EQ(picture[i], value++) << m.x << "," << m.y << (left ? " left" : " right");
        }
    }
    // A short picture turns into a black one, not a read past its end.
    EXPECT_EQ(screen::landscapeFromPortrait(std::vector<uint8_t>(100, 7), false),
              std::vector<uint8_t>(480 * 320 * 4, 0));
}

TEST(MouseFingers, TheModifierAddsAMirroredSecondFingerToTheGesture) {
    TouchTracker tracker;
    MouseFingers mouse(tracker);
    RecordingSink sink;
    mouse.press({100, 50}, true, 1.0, false, sink);
    ASSERT_EQ(sink.log.back(), "began:2");
    EXPECT_EQ(sink.lastChanged[0]->location(), screen::portraitFromLandscape({100, 50}, false));
    EXPECT_EQ(sink.lastChanged[1]->location(), screen::portraitFromLandscape({380, 270}, false));
    // Held so that the second finger can be followed by identity through the next drag.
    Ref<Touch> mirror = sink.lastChanged[1];

    // The second finger moves the opposite way: (120, 60) mirrors to (360, 260).
    mouse.drag({120, 60}, 1.1, false, sink);
    EXPECT_EQ(sink.log.back(), "moved:2");
    EXPECT_EQ(mirror->location(), screen::portraitFromLandscape({360, 260}, false));

    // Letting go of the modifier lifts just the mirrored finger. The mouse button is still down,
    // so the first finger goes on moving alone.
    mouse.setMirror(false, 1.2, false, sink);  // the modifier is let go first
    EXPECT_EQ(sink.log.back(), "ended:1");
    // The event still counts the finger that is ending, so it lists both touches.
    EXPECT_EQ(sink.lastAll, 2u);
    mouse.drag({130, 60}, 1.3, false, sink);
    EXPECT_EQ(sink.log.back(), "moved:1");
    // With the button held, the modifier puts a second finger down again, and the release then
    // ends both in one delivery.
    mouse.setMirror(true, 1.4, false, sink);
    EXPECT_EQ(sink.log.back(), "began:1");
    mouse.release({130, 60}, 1.5, false, sink);
    EXPECT_EQ(sink.log.back(), "ended:2");
    EXPECT_EQ(tracker.downCount(), 0u);

    // Without the modifier the mouse is one finger, and moves without a press are nothing.
    sink.log.clear();
    // There was no press before this drag, so it must leave no entry. The log checked below starts
    // at the press.
    mouse.drag({1, 1}, 2.0, false, sink);
    mouse.press({10, 10}, false, 2.1, true, sink);
    mouse.release({10, 10}, 2.2, true, sink);
    EXPECT_EQ(sink.log, (Log{"began:1", "ended:1"}));
}

// ---------------------------------------------------------------- application

TEST(Application, LifecycleEventsReachTheDelegateInThePlatformsOrder) {
    BundleFixture bundle;
    FakeBackend backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    app.launch();
    // A second launch must add nothing to the log.
    app.launch();
    EXPECT_EQ(log, (Log{"launched", "active"}));

    log.clear();
    app.lifecycle(LifecycleEvent::Activate);  // already active
    // Going to the background from the active state sends the resignation first, so the Resign
    // that follows finds nothing to do.
    app.lifecycle(LifecycleEvent::Background);
    app.lifecycle(LifecycleEvent::Resign);  // already inactive
    // Coming back sends two calls, foreground and then active, without a separate Activate event.
    app.lifecycle(LifecycleEvent::Foreground);
    app.lifecycle(LifecycleEvent::Resign);
    app.lifecycle(LifecycleEvent::Activate);
    EXPECT_EQ(log, (Log{"resign", "background", "foreground", "active", "resign", "active"}));

    log.clear();
    app.lifecycle(LifecycleEvent::Quit);
    // The event itself leaves a quit request with the backend. After two calls of terminate the
    // log still holds a single resign and terminate pair.
    EXPECT_TRUE(backend.quitRequested());
    app.terminate();
    app.terminate();
    EXPECT_EQ(log, (Log{"resign", "terminate"}));
}

TEST(Application, RunLaunchesTurnsTheLoopUntilQuitAndTerminates) {
    BundleFixture bundle;
    class CountingBackend : public FakeBackend {
    public:
        void runLoopTurn(RunLoop&) override {
            // The request comes in the third turn. The loop must notice it before starting a
            // fourth, which the count checked below shows.
            if (++turns == 3) requestQuit();
        }
        int turns = 0;
    } backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(backend.turns, 3);
    EXPECT_EQ(log, (Log{"launched", "active", "resign", "terminate"}));
}

TEST(Application, InterfaceOrientationAndStatusBarComeFromInfoPlist) {
    // Without the key the orientation is 3. The setting is matched by its string name, so an
    // integer 4 isn't taken as landscape left and falls back to 3 as well.
    struct Case {
        std::string keys;
        int orientation;
        bool hidden;
    } cases[] = {
        {"", 3, false},
        {"<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeRight</string>", 3, false},
        {"<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeLeft</string>"
         "<key>UIStatusBarHidden</key><true/>", 4, true},
        {"<key>UIInterfaceOrientation</key><integer>4</integer>", 3, false},
    };
    for (const Case& c : cases) {
        BundleFixture bundle(c.keys);
        FakeBackend backend;
        Log log;
        Application app(backend, makeRef<RecordingDelegate>(log));
        EXPECT_EQ(app.statusBarOrientation(), c.orientation) << c.keys;
        // The backend learns the side while the application is being built, before any launch.
        EXPECT_EQ(backend.landscapeLeft(), c.orientation == 4) << c.keys;
        EXPECT_EQ(app.isStatusBarHidden(), c.hidden) << c.keys;
        EXPECT_EQ(app.infoDictionary()["CFBundleName"].stringValue(), "Test");
    }
}

TEST(Application, TheApplicationFrameLeavesRoomForAShownStatusBar) {
    BundleFixture bundle("<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeLeft</string>");
    FakeBackend backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    // The frame is in portrait coordinates. With landscape left the top edge of the picture lies
    // at portrait x = 0, so the 20 points of the bar come off the left and leave a width of 300.
    EXPECT_EQ(app.applicationFrame(), CGRectMake(20, 0, 300, 480));
    app.setStatusBarHidden(true);
    EXPECT_EQ(app.applicationFrame(), CGRectMake(0, 0, 320, 480));
}

TEST(Application, TouchesTravelFromTheContainerUpToItsController) {
    BundleFixture bundle;
    FakeBackend backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    auto window = makeRef<Window>(Screen::bounds());
    auto container = makeRef<View>(Screen::bounds());
    auto glView = makeRef<View>(Screen::bounds());
    // The drawing view covers its whole container. With interaction off the hit test passes over
    // it, so touches land on the container and travel on to the controller.
    glView->setUserInteractionEnabled(false);
    auto controller = makeRef<RecordingController>(log, true);
    controller->setView(container.get());
    window->addSubview(container.get());
    container->addSubview(glView.get());
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->hitTest({100, 100}), container.get());

    TouchTracker tracker;
    log.clear();
    TouchTracker::deliverBegan(app, tracker.began({{0, P(100, 100)}}, 1));
    TouchTracker::deliverBegan(app, tracker.began({{1, P(200, 100)}}, 1));
    // Both lifts are passed in one call and arrive as one set of two, while the two touch-downs
    // above came as separate sets of one.
    TouchTracker::deliverEnded(app, tracker.ended({{0, P(100, 100)}, {1, P(200, 100)}}, 1.1));
    // While ignoring interaction events nothing arrives.
    app.beginIgnoringInteractionEvents();
    // Both the touch-down and the lift of this finger fall inside the ignored stretch, so the
    // controller sees neither and is left with no half-finished touch.
    TouchTracker::deliverBegan(app, tracker.began({{2, P(10, 10)}}, 2));
    TouchTracker::deliverEnded(app, tracker.ended({{2, P(10, 10)}}, 2.1));
    app.endIgnoringInteractionEvents();
    TouchTracker::deliverBegan(app, tracker.began({{3, P(10, 10)}}, 3));
    EXPECT_EQ(log, (Log{"c.began:1", "c.began:1", "c.ended:2", "c.began:1"}));
    controller->setView(nullptr);
}

TEST(Application, MemoryWarningsReachTheDelegateAndThenEveryController) {
    BundleFixture bundle;
    FakeBackend backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    // The controller has no view and is in no window. Being alive is enough for it to receive the
    // warning.
    auto controller = makeRef<RecordingController>(log, false);
    app.lifecycle(LifecycleEvent::MemoryWarning);
    EXPECT_EQ(log, (Log{"memory", "c.memory"}));
}

TEST(Application, TheInterfaceFollowsTheDeviceOnlyWhereTheControllerAcceptsIt) {
    BundleFixture bundle;
    // Everything is rebuilt for each kind of controller, so the orientation starts from 3 both
    // times.
    for (bool landscapeController : {true, false}) {
        FakeBackend backend;
        Log log;
        Application app(backend, makeRef<RecordingDelegate>(log));
        auto window = makeRef<Window>(Screen::bounds());
        auto container = makeRef<View>(Screen::bounds());
        auto controller = makeRef<RecordingController>(log, landscapeController);
        controller->setView(container.get());
        window->addSubview(container.get());
        window->makeKeyAndVisible();
        app.deviceOrientation(true);
        EXPECT_EQ(app.deviceOrientationValue(), 4);
        // The device value changes in either case, but the interface asks the controller first:
        // one that accepts just 1 refuses 4, and the status bar stays at 3.
        EXPECT_EQ(app.statusBarOrientation(), landscapeController ? 4 : 3);
        // The game keeps drawing for the orientation it started in.
        EXPECT_FALSE(backend.landscapeLeft());
        controller->setView(nullptr);
    }
}

TEST(Application, InterruptionsAndSamplesArePostedOnTheMainRunLoop) {
    BundleFixture bundle;
    FakeBackend backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    struct Listener : Object {
        Log* log;
        void began() { log->push_back("began"); }
        void ended() { log->push_back("ended"); }
        void sample() { log->push_back("sample"); }
    };
    auto listener = makeRef<Listener>();
    listener->log = &log;
    app.setInterruptionListener(listener.get(), selector(&Listener::began), selector(&Listener::ended));
    app.setAccelerometerListener(listener.get(), selector(&Listener::sample));
    // The main run loop is shared by the whole process, so work queued by an earlier test is
    // dropped before it can mix into this log.
    RunLoop::main().reset();
    app.lifecycle(LifecycleEvent::InterruptionBegin);
    app.acceleration(0.5, 0, -1);
    app.lifecycle(LifecycleEvent::InterruptionEnd);
    EXPECT_TRUE(log.empty());
    // One turn delivers all three in the order they were posted, with the sample between the two
    // interruption calls.
    RunLoop::main().runOnce();
    EXPECT_EQ(log, (Log{"began", "sample", "ended"}));
    // The listener's call carries no values, so it has to read the newest sample from the
    // application.
    EXPECT_EQ(app.acceleration(), (Acceleration{0.5, 0, -1}));
}

TEST(Application, InterruptionsReachTheAudioSessionByDefault) {
    BundleFixture bundle;
    FakeBackend backend;
    Log log;
    Application app(backend, makeRef<RecordingDelegate>(log));
    // The session state is global, so it is reset both before and after, to take nothing from
    // other tests and leave nothing to them.
    AudioSession::reset();
    RunLoop::main().reset();
    // No listener has been set, so the interruption goes to the audio session by itself.
    app.lifecycle(LifecycleEvent::InterruptionBegin);
    EXPECT_FALSE(AudioSession::isInterrupted()) << "posted, not called at once";
    RunLoop::main().runOnce();
    EXPECT_TRUE(AudioSession::isInterrupted());
    app.lifecycle(LifecycleEvent::InterruptionEnd);
    RunLoop::main().runOnce();
    EXPECT_FALSE(AudioSession::isInterrupted());
    AudioSession::reset();
}

// ---------------------------------------------------------------- views and controllers

TEST(ViewController, ModalPresentationSendsWillAtOnceAndDidAfterTheTransition) {
    ManualClock clock(50);
    // The clock lives on this test's stack, so the source must be taken back before the test
    // returns or later readers would use a dead object.
    Clock::setSource(&clock);
    RunLoop::main().reset();
    Log log;
    auto game = makeRef<RecordingController>(log, true);
    // The two controllers write identical words, so each has a log of its own to show which one
    // was told.
    Log modalLog;
    auto modal = makeRef<RecordingController>(modalLog, false);

    game->presentModalViewController(modal.get(), true);
    EXPECT_EQ(log, (Log{"c.willDisappear"}));
    EXPECT_EQ(modalLog, (Log{"c.willAppear"}));
    // Half of the transition has passed, so the two "did" calls must still be waiting.
    RunLoop::main().runUntil(clock, clock.now() + ViewControllerBase::kTransitionSeconds / 2);
    EXPECT_EQ(log.size(), 1u);
    // A full transition on top of the first half goes safely past the end.
    RunLoop::main().runUntil(clock, clock.now() + ViewControllerBase::kTransitionSeconds);
    EXPECT_EQ(log, (Log{"c.willDisappear", "c.didDisappear"}));
    EXPECT_EQ(modalLog, (Log{"c.willAppear", "c.didAppear"}));
    EXPECT_EQ(game->modalViewController(), modal.get());

    log.clear();
    // Without animation both calls arrive before dismiss returns, with no turn of the run loop in
    // between.
    game->dismissModalViewController(false);
    EXPECT_EQ(log, (Log{"c.willAppear", "c.didAppear"}));
    EXPECT_EQ(game->modalViewController(), nullptr);
    Clock::setSource(nullptr);
    RunLoop::main().reset();
}

TEST(View, HierarchyKeepsSubviewsAndHitTestsTheTopmostInteractiveOne) {
    auto root = makeRef<View>(CGRectMake(0, 0, 320, 480));
    auto a = makeRef<View>(CGRectMake(0, 0, 100, 100));
    auto b = makeRef<View>(CGRectMake(50, 50, 100, 100));
    root->addSubview(a.get());
    root->addSubview(b.get());
    // The point lies in both squares, a covering 0 to 100 and b 50 to 150. The subview added later
    // is on top and wins.
    EXPECT_EQ(root->hitTest({75, 75}), b.get());
    // A hidden view takes no part in the hit test, so the one beneath it answers.
    b->setHidden(true);
    EXPECT_EQ(root->hitTest({75, 75}), a.get());
    EXPECT_EQ(root->hitTest({300, 400}), root.get());
    // Outside the root there is no fallback to the root itself.
    EXPECT_EQ(root->hitTest({-1, 0}), nullptr);
    b->setHidden(false);
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(root->subviews().size(), 1u);
    // The frame of b now counts from the origin of a, which is (0, 0), so b still covers the
    // tested point, and its superview becomes its next responder.
    a->addSubview(b.get());
    EXPECT_EQ(root->hitTest({75, 75}), b.get());
    EXPECT_EQ(b->nextResponder(), a.get());

    // A quarter turn backwards: b is the sine, -1, and a the cosine, 0. The tolerance is needed
    // because the float value of pi / 2 is not exact and its cosine is not quite zero.
    const AffineTransform r = AffineTransform::rotation(-static_cast<float>(M_PI) / 2);
    EXPECT_NEAR(r.angle(), -M_PI / 2, 1e-6);
    EXPECT_NEAR(r.b, -1, 1e-6);
    EXPECT_NEAR(r.a, 0, 1e-6);
}
