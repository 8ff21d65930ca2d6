// The launch sequence and the lifecycle through the real application object,
// delegate, window set-up and GL view, on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "engine/Project0907e02AppDelegate.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/headless/HeadlessBackend.h"
#include "render/EAGLView.h"
#include "render/ViewController.h"
#include "tests/engine/GameEngineTestRig.h"
#include "tests/platform/MovieTestFiles.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

namespace {

// Draws a white frame, so that black frames show.
class DrawingMenu : public RecordingMenu {
public:
    using RecordingMenu::RecordingMenu;
    void render() override {
        RecordingMenu::render();
        gl::ClearColor(1, 1, 1, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
    }
};

class TestDelegate : public Project0907e02AppDelegate {
public:
    explicit TestDelegate(Log& log) : log_(log) {}
    int enginesMade = 0;

protected:
    Ref<GameEngine> createEngine() override {
        ++enginesMade;
        Ref<GameEngine> engine = Project0907e02AppDelegate::createEngine();
        engine->setGameEngineMenu(makeRef<DrawingMenu>(log_));
        engine->setSoundEngine(makeRef<RecordingSound>(log_));
        return engine;
    }

private:
    Log& log_;
};

struct LaunchOptions {
    const char* machine = "iPhone3,1";
    std::string infoKeys = "<key>UIStatusBarHidden</key><true/>";
    std::set<long> dumpFrames;  // written into the bundle folder's "dumps"
};

// A bundle, the headless backend, the application and the game's delegate.
class Launch {
public:
    explicit Launch(LaunchOptions o = {}) {
        keepGlDriverResident();
        bundle.write("Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + o.infoKeys +
                         "</dict></plist>\n");
        saved_ = platformSettings();
        platformSettings().bundlePath = bundle.path();
        platformSettings().documentsPath = bundle.file("Documents");
        platformSettings().machineName = o.machine;
        Utility::OS_resetForTesting();
        Project0907e02AppDelegate::resetLaunchStateForTesting();
        RunLoop::main().reset();
        GameEngine::setBlackScreen(false);
        HeadlessOptions h;
        h.frames = -1;
        h.dumpFrames = o.dumpFrames;
        h.dumpDir = bundle.file("dumps");
        backend = std::make_unique<HeadlessBackend>(std::move(h));
        delegate = makeRef<TestDelegate>(log);
        app = std::make_unique<Application>(*backend, delegate);
    }
    ~Launch() {
        delegate.reset();
        app.reset();
        RunLoop::main().reset();
        backend.reset();
        platformSettings() = saved_;
        Utility::OS_resetForTesting();
        Project0907e02AppDelegate::resetLaunchStateForTesting();
        GameEngine::setBlackScreen(false);
    }
    GameEngine* engine() const { return delegate->gameEngine(); }
    EAGLView* glView() const { return engine() ? dynamic_cast<EAGLView*>(engine()->glView()) : nullptr; }
    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
    // One frame of the fixed-step clock.
    void frame() { backend->runLoopTurn(RunLoop::main()); }
    // Red, green and blue of the presented picture's centre.
    uint32_t centre() {
        const std::vector<uint8_t> p = backend->landscapePicture();
        const size_t i = (160 * 480 + 240) * 4;
        return (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    }

    TempDir bundle;
    Log log;
    std::unique_ptr<HeadlessBackend> backend;
    Ref<TestDelegate> delegate;
    std::unique_ptr<Application> app;

private:
    PlatformSettings saved_;
};

bool haveGl() {
    keepGlDriverResident();
    return EglOffscreen::create() != nullptr;
}

}  // namespace

TEST(Launch, BothLaunchCallbacksConfigureOnceAndDrawTheFirstFrame) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    Launch l;
    l.app->launch();
    l.delegate->applicationDidFinishLaunching(*l.app);
    EXPECT_EQ(l.delegate->enginesMade, 1);
    ASSERT_TRUE(l.engine());
    EXPECT_EQ(GameEngine::instance(), l.engine());
    EXPECT_EQ(l.log, (Log{"menu.loadSettings", "menu.didFinishLaunching", "sound.didFinishLaunching",
                          "menu.startMainMenu", "menu.update", "sound.update", "menu.render+views", "mute:0",
                          "menu.didBecomeActive"}));
    // The launch frame is presented before the loop runs; the activation starts the loop.
    EXPECT_EQ(l.backend->presentCount(), 1);
    EXPECT_TRUE(l.engine()->animationRunning());
    EXPECT_TRUE(GameEngine::isAppActive());
    EXPECT_TRUE(Project0907e02AppDelegate::configured());
    EXPECT_EQ(l.app->keyWindow(), l.engine()->mainWindow());
    EXPECT_TRUE(l.app->isStatusBarHidden());
    EXPECT_EQ(l.app->statusBarStyle(), StatusBarStyle::BlackTranslucent);
    EXPECT_EQ(l.centre(), 0xffffffu);
    // The string texture uploaded at launch makes the next frame a long one;
    // what follows is about steady frames.
    EXPECT_TRUE(Texture2D::resetTextureUploaded());
    for (int i = 0; i < 5; ++i) l.frame();
    EXPECT_EQ(l.backend->presentCount(), 5);  // one per frame after the launch frame
    EXPECT_FLOAT_EQ(GameEngine::deltaTime(), 1.0f / 60.0f);
}

TEST(Launch, TheSlowModelsShowTheSplashAndReplayAnEarlyActivationOnce) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    LaunchOptions o;
    o.machine = "iPhone1,1";
    Launch l(o);
    l.bundle.write("Default.png", "not really a picture");
    l.app->launch();  // finished launching, then the platform's activation
    EXPECT_FALSE(l.engine());
    Window* splash = l.delegate->splashWindow();
    ASSERT_TRUE(splash);
    EXPECT_EQ(l.app->keyWindow(), splash);
    ASSERT_EQ(splash->subviews().size(), 1u);
    Ref<ImageView> image(dynamic_cast<ImageView*>(splash->subviews()[0].get()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image(), l.bundle.file("Default.png"));
    EXPECT_TRUE(l.app->isIgnoringInteractionEvents());
    EXPECT_TRUE(Project0907e02AppDelegate::pendingActivation());

    l.frame();  // the next turn of the run loop runs configureDelayed
    ASSERT_TRUE(l.engine());
    EXPECT_EQ(l.count("menu.didBecomeActive"), 1);
    EXPECT_EQ(l.engine()->mainWindow(), splash);
    EXPECT_EQ(image->image(), "");
    EXPECT_EQ(image->superview(), nullptr);
    EXPECT_FALSE(l.app->isIgnoringInteractionEvents());
    EXPECT_EQ(GameEngine::loopMode(), 1);
    EXPECT_FLOAT_EQ(GameEngine::frameInterval(), 1.0f / 30.0f);
    for (int i = 0; i < 60; ++i) l.frame();
    EXPECT_EQ(l.count("menu.didBecomeActive"), 1);
    // After the launch frame, a 30 Hz timer over one second of 60 Hz frames.
    EXPECT_GE(l.backend->presentCount() - 1, 29);
    EXPECT_LE(l.backend->presentCount() - 1, 30);
}

TEST(Launch, AnActivationThenResignationWhileConfiguringStartsNothing) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    LaunchOptions o;
    o.machine = "iPod1,1";
    Launch l(o);
    l.app->launch();
    l.app->lifecycle(LifecycleEvent::Resign);
    EXPECT_FALSE(Project0907e02AppDelegate::pendingActivation());
    l.frame();
    ASSERT_TRUE(l.engine());
    EXPECT_EQ(l.count("menu.didBecomeActive"), 0);
    EXPECT_FALSE(l.engine()->animationRunning());
    EXPECT_FALSE(GameEngine::isAppActive());
    l.app->lifecycle(LifecycleEvent::Activate);
    EXPECT_EQ(l.count("menu.didBecomeActive"), 1);
    EXPECT_TRUE(l.engine()->animationRunning());
}

TEST(Launch, OnlyTheFirstActivationAndTheMatchingResignationAct) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    Launch l;
    l.app->launch();
    l.delegate->applicationDidBecomeActive(*l.app);  // a second one in a row
    EXPECT_EQ(l.count("menu.didBecomeActive"), 1);
    l.delegate->applicationWillResignActive(*l.app);  // back to 0: nothing pauses
    EXPECT_EQ(l.count("menu.willResignActive"), 0);
    EXPECT_TRUE(l.engine()->animationRunning());
    EXPECT_TRUE(GameEngine::isAppActive());
    l.delegate->applicationWillResignActive(*l.app);
    EXPECT_EQ(l.count("menu.willResignActive"), 1);
    EXPECT_EQ(l.count("mute:-1"), 1);
    EXPECT_FALSE(l.engine()->animationRunning());
    EXPECT_FALSE(GameEngine::isAppActive());
}

TEST(Launch, AMemoryWarningReachesTheEngineThroughTheDelegateAndTheController) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    Launch l;
    l.app->launch();
    l.app->lifecycle(LifecycleEvent::MemoryWarning);
    EXPECT_EQ(l.count("sound.memoryWarning"), 2);
    EXPECT_EQ(l.count("menu.memoryWarning"), 2);
}

TEST(Launch, TheWindowHoldsAContainerThatPassesTouchesToTheController) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    Launch l;
    l.app->launch();
    GameEngine* e = l.engine();
    Window* window = e->mainWindow();
    ASSERT_TRUE(window && l.glView());
    ASSERT_EQ(window->subviews().size(), 1u);
    View* container = window->subviews()[0].get();
    EXPECT_EQ(container->viewController(), e->viewController());
    EXPECT_EQ(e->viewController()->view(), container);
    EXPECT_EQ(l.glView()->superview(), container);
    EXPECT_FALSE(l.glView()->isUserInteractionEnabled());
    EXPECT_TRUE(container->isUserInteractionEnabled());
    EXPECT_TRUE(container->isMultipleTouchEnabled());
    EXPECT_NEAR(l.glView()->transform().angle(), -M_PI / 2, 1e-6);
    EXPECT_EQ(l.glView()->center(), (CGPoint{240, 160}));
    for (int o : {1, 2, 3, 4})
        EXPECT_EQ(e->viewController()->shouldAutorotateToInterfaceOrientation(o), o == 3 || o == 4) << o;

    // A tap at landscape (100, 20) lands at (100, 300) of the drawing space.
    TouchTracker tracker;
    const CGPoint p = screen::portraitFromLandscape({100, 20}, false);
    TouchTracker::deliverBegan(*l.app, tracker.began({{0, p}}, 1));
    EXPECT_EQ(e->touchCount(), 1u);
    EXPECT_EQ(e->lastTouchLocation(), (CGPoint{100, 300}));
    EXPECT_EQ(l.count("began:1"), 1);
    TouchTracker::deliverEnded(*l.app, tracker.ended({{0, p}}, 1.1));
    EXPECT_EQ(e->touchCount(), 0u);
    EXPECT_EQ(l.count("ended:1"), 1);
}

TEST(Launch, OrientationComesFromInfoPlistAndTouchesFollowIt) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    struct Case {
        const char* value;
        int orientation;
    } cases[] = {{nullptr, 3}, {"UIInterfaceOrientationLandscapeRight", 3}, {"UIInterfaceOrientationLandscapeLeft", 4}};
    for (const Case& c : cases) {
        LaunchOptions o;
        if (c.value)
            o.infoKeys += std::string("<key>UIInterfaceOrientation</key><string>") + c.value + "</string>";
        Launch l(o);
        l.app->launch();
        ASSERT_TRUE(l.engine());
        EXPECT_EQ(l.engine()->renderOrientation(), c.orientation) << (c.value ? c.value : "absent");
        TouchTracker tracker;
        const bool left = l.backend->landscapeLeft();
        TouchTracker::deliverBegan(*l.app, tracker.began({{0, screen::portraitFromLandscape({30, 50}, left)}}, 1));
        EXPECT_EQ(l.engine()->lastTouchLocation(), (CGPoint{30, 270})) << c.orientation;
    }
}

TEST(Launch, TheSurfaceIsAPortraitRgb565FramebufferWithADepthBuffer) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    {
        Launch l;
        l.app->launch();
        EAGLView* v = l.glView();
        ASSERT_TRUE(v);
        EXPECT_EQ(v->surfaceSize(), (CGSize{320, 480}));
        EXPECT_EQ(GameEngine::screenWidth(), 480);
        EXPECT_EQ(GameEngine::screenHeight(), 320);
        EXPECT_TRUE(v->colorFormatRGB565());
        EXPECT_FALSE(v->retainedBacking());
        EXPECT_TRUE(v->isCurrentContext());
        GLint format = 0, depth = 0;
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, v->renderbuffer());
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &format);
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, v->depthBuffer());
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_DEPTH_SIZE_OES, &depth);
        EXPECT_EQ(format, GL_RGB565_OES);
        EXPECT_EQ(depth, 16);
        GLint bound = 0;
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), v->framebuffer());

        // The buffers exist only outside the background.
        l.app->lifecycle(LifecycleEvent::Background);
        EXPECT_EQ(v->framebuffer(), 0u);
        EXPECT_EQ(v->renderbuffer(), 0u);
        EXPECT_EQ(v->depthBuffer(), 0u);
        EXPECT_EQ(l.count("menu.didEnterBackground"), 1);
        EXPECT_EQ(l.count("menu.willResignActive"), 1);
        l.app->lifecycle(LifecycleEvent::Foreground);
        EXPECT_NE(v->framebuffer(), 0u);
        EXPECT_EQ(v->surfaceSize(), (CGSize{320, 480}));
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), v->framebuffer());
        EXPECT_EQ(l.count("menu.willEnterForeground"), 1);
        EXPECT_EQ(l.count("menu.didBecomeActive"), 2);
        l.frame();
        l.frame();
        EXPECT_EQ(l.centre(), 0xffffffu);
    }
    {
        // With the status bar showing, the application frame is 20 points narrower.
        LaunchOptions o;
        o.infoKeys = "";
        Launch l(o);
        l.app->launch();
        ASSERT_TRUE(l.glView());
        EXPECT_EQ(l.glView()->surfaceSize(), (CGSize{300, 480}));
        EXPECT_EQ(GameEngine::screenHeight(), 300);
    }
}

TEST(Launch, FramesDuringAModalTransitionAreBlack) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    Launch l;
    l.app->launch();
    l.frame();
    EXPECT_EQ(l.centre(), 0xffffffu);
    auto modal = makeRef<ViewControllerBase>();
    l.engine()->viewController()->presentModalViewController(modal.get(), true);
    EXPECT_TRUE(GameEngine::blackScreen());
    l.frame();
    EXPECT_EQ(l.centre(), 0u);
    for (int i = 0; i < 20; ++i) l.frame();  // past the transition
    EXPECT_FALSE(GameEngine::blackScreen());
    EXPECT_EQ(l.centre(), 0xffffffu);
    l.engine()->viewController()->dismissModalViewController(true);
    l.frame();
    EXPECT_EQ(l.centre(), 0u);
    for (int i = 0; i < 20; ++i) l.frame();
    EXPECT_EQ(l.centre(), 0xffffffu);
}

TEST(Launch, TerminationStopsTheLoopAndTellsSoundThenMenu) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    Launch l;
    l.app->launch();
    l.log.clear();
    l.app->terminate();
    EXPECT_EQ(l.log, (Log{"menu.willResignActive", "mute:-1", "sound.willTerminate", "menu.willTerminate"}));
    EXPECT_FALSE(l.engine()->animationRunning());
}

namespace {
// A context that can be told to refuse being made current.
class FlakyContext : public GLContext {
public:
    explicit FlakyContext(Ref<GLContext> real) : real_(std::move(real)) { markCurrent(); }
    bool makeCurrent() override {
        if (fail || !real_->makeCurrent()) return false;
        markCurrent();
        return true;
    }
    bool presentRenderbuffer(GLuint rb) override { return real_->presentRenderbuffer(rb); }
    bool fail = false;

private:
    Ref<GLContext> real_;
};

class FlakyBackend : public HeadlessBackend {
public:
    FlakyBackend() : HeadlessBackend(HeadlessOptions{}) {}
    Ref<GLContext> createContext() override {
        Ref<GLContext> real = HeadlessBackend::createContext();
        if (!real) return nullptr;
        last = makeRef<FlakyContext>(real);
        last->fail = failFromStart;
        return last;
    }
    Ref<FlakyContext> last;
    bool failFromStart = false;
};
}  // namespace

TEST(EAGLView, AContextThatCannotBeMadeCurrentIsReportedOrYieldsNoView) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    TempDir bundle;
    FlakyBackend backend;
    Application app(backend, makeRef<ApplicationDelegate>());
    backend.failFromStart = true;
    EXPECT_FALSE(EAGLView::initWithFrame(Screen::bounds(), GL_RGB565_OES, GL_DEPTH_COMPONENT16_OES, false));

    backend.failFromStart = false;
    Ref<EAGLView> view = EAGLView::initWithFrame(Screen::bounds(), GL_RGBA8_OES, 0, true);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->depthBuffer(), 0u);
    EXPECT_FALSE(view->colorFormatRGB565());
    EXPECT_TRUE(view->retainedBacking());
    Ref<GLContext> other = backend.createContext();  // now current instead
    EXPECT_FALSE(view->isCurrentContext());
    static_cast<FlakyContext*>(view->context())->fail = true;
    testing::internal::CaptureStdout();
    view->setCurrentContext();
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[128];
    std::snprintf(expected, sizeof expected, "Failed to set current context %p in setCurrentContext\n",
                  static_cast<void*>(view->context()));
    EXPECT_EQ(out, expected);
    static_cast<FlakyContext*>(view->context())->fail = false;
    view->setCurrentContext();
    EXPECT_TRUE(view->isCurrentContext());
    view.reset();
    other.reset();
    RunLoop::main().reset();
}

TEST(Launch, AMoviePlayedHeadlessShowsInTheDumpedFrames) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    const MovieTestFiles& movies = MovieTestFiles::get();
    if (movies.silent.empty()) GTEST_SKIP() << "ffmpeg or a video encoder missing";
    Launch l({.dumpFrames = {3, 40}});
    std::filesystem::copy_file(movies.silent, l.bundle.file("Intro.mp4"));
    l.app->launch();
    ASSERT_TRUE(l.engine());
    l.engine()->playMovie("Intro", false, nullptr, nullptr);
    // The red 0.6 s clip plays from about frame 2; frame 40 comes after its end
    // (a frame's picture is written when the next turn begins).
    while (l.backend->frame() <= 40) l.frame();
    auto pixel = [&](long frame, unsigned x, unsigned y) {
        Ref<Image> image = Image::imageWithContentsOfFile(l.backend->dumpPath(frame));
        EXPECT_TRUE(image) << frame;
        if (!image) return std::array<int, 3>{-1, -1, -1};
        EXPECT_EQ(image->width(), 480u);
        EXPECT_EQ(image->height(), 320u);
        const uint8_t* p = &image->pixels()[(y * image->width() + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The 320 x 240 picture at its natural size, centred (80..400 by 40..280),
    // with the game's own picture (white here) around it.
    for (auto [x, y] : {std::pair{240u, 160u}, {84u, 44u}, {396u, 276u}}) {
        auto inside = pixel(3, x, y);
        EXPECT_GT(inside[0], 200) << x << "," << y;
        EXPECT_LT(inside[1], 60) << x << "," << y;
        EXPECT_LT(inside[2], 60) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{60u, 160u}, {240u, 20u}}) {
        EXPECT_EQ(pixel(3, x, y), (std::array<int, 3>{255, 255, 255})) << x << "," << y;
    }
    // After the end the game's own picture (white here) is back.
    auto after = pixel(40, 240, 160);
    EXPECT_EQ(after, (std::array<int, 3>{255, 255, 255}));
}

TEST(Launch, TheFullScreenPlayerTakesTheTouchesUntilItsMovieEnds) {
    SKIP_WITHOUT_GL(haveGl(), "no surfaceless EGL context");
    const MovieTestFiles& movies = MovieTestFiles::get();
    if (movies.silent.empty()) GTEST_SKIP() << "ffmpeg or a video encoder missing";
    Launch l;
    platformSettings().systemVersion = "3.1.3";  // the old, full-screen-only player
    std::filesystem::copy_file(movies.silent, l.bundle.file("Intro.mp4"));
    l.app->launch();
    ASSERT_TRUE(l.engine());
    auto tap = [&](int tapCount) {
        Ref<Touch> t = makeRef<Touch>(CGPoint{100, 200}, Clock::absoluteTime(), tapCount);
        TouchSet set{t};
        Ref<Event> event = makeRef<Event>(set);
        l.app->touchesBegan(set, event.get());
        t->end(CGPoint{100, 200}, Clock::absoluteTime());
        l.app->touchesEnded(set, event.get());
    };
    auto touchesSeen = [&] { return l.count("began:1") + l.count("ended:1"); };

    l.engine()->playMovie("Intro", true, nullptr, nullptr);
    for (int i = 0; i < 5 && !l.engine()->moviePlayerWindow(); ++i) l.frame();
    ASSERT_TRUE(l.engine()->moviePlayerWindow());
    EXPECT_EQ(l.app->keyWindow(), l.engine()->moviePlayerWindow());
    ASSERT_TRUE(l.engine()->movieOverlayView());
    tap(1);
    tap(2);  // with this kind even a skippable movie plays on
    EXPECT_EQ(touchesSeen(), 0) << "the overlay takes the touches";
    EXPECT_TRUE(l.engine()->moviePlayer());

    for (int i = 0; i < 120 && l.engine()->moviePlayer(); ++i) l.frame();
    EXPECT_FALSE(l.engine()->moviePlayer());
    EXPECT_FALSE(l.engine()->moviePlayerWindow());
    EXPECT_EQ(l.app->keyWindow(), l.engine()->mainWindow());
    tap(1);
    EXPECT_EQ(touchesSeen(), 2) << "the game has its touches back";
}
