// Movies played by the engine from the bundle: the order of the flow
// controller's calls, the mute counter, the frame the completion runs in, the
// skip, a missing file, the start watchdog, the old full-screen kind, and the
// movie's picture in the presented frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "GameEngineTestRig.h"
#include "platform/AudioStreamer.h"
#include "platform/EglOffscreen.h"
#include "platform/MovieAudio.h"
#include "platform/MoviePlayer.h"
#include "render/MovieLayer.h"
#include "render/TileViewEngine.h"
#include "tests/platform/MovieTestFiles.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlContext.h"
#include "tests/support/SoundFixtures.h"

namespace {

class MovieMenu : public RecordingMenu {
public:
    explicit MovieMenu(Log& log) : RecordingMenu(log), log_(log) {}
    void update() override {}
    void render() override {}
    void moviePlayBackWillStart(const std::string& name) override { log_.push_back("movie.willStart:" + name); }
    void moviePlayBackDidStart() override { log_.push_back("movie.didStart"); }
    void moviePlayBackDidFinish() override { log_.push_back("movie.didFinish"); }

private:
    Log& log_;
};

// Frames a delayed request of `delay` waits at a steady step.
unsigned framesToCountDown(float delay, float step) {
    unsigned n = 0;
    for (float time = delay; time > 0; time -= step) ++n;
    return n;
}

// Frame numbers at which things were first logged.
struct Timeline {
    std::optional<unsigned> didStart, didFinish, soundBack, completion;
};

class MovieFlowTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_MOVIES();
        savedBundle_ = platformSettings().bundlePath;
        savedVersion_ = platformSettings().systemVersion;
        platformSettings().bundlePath = MovieTestFiles::get().dir;
    }
    void TearDown() override {
        rig.reset();
        platformSettings().bundlePath = savedBundle_;
        platformSettings().systemVersion = savedVersion_;
        Utility::OS_resetForTesting();
    }
    // An active engine (sound audible) whose movie sound goes to `audio`.
    void start(std::unique_ptr<OpenALMovieAudio> audio = nullptr, const char* version = "4.1") {
        platformSettings().systemVersion = version;
        rig = std::make_unique<EngineRig>();
        menu = makeRef<MovieMenu>(rig->log);
        rig->engine->setGameEngineMenu(menu);
        if (!audio) audio = std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), true);
        rig->engine->setMovieAudio(std::move(audio));
        rig->engine->applicationDidBecomeActive();
        rig->log.clear();
    }
    // Frames until the probe ran (or `limit` frames), noting when each step happened.
    Timeline runUntilCompletion(int limit = 600) {
        Timeline t;
        for (int i = 0; i < limit && !t.completion; ++i) {
            size_t before = rig->log.size();
            rig->frame();
            for (size_t k = before; k < rig->log.size(); ++k) {
                const std::string& e = rig->log[k];
                unsigned f = GameEngine::frameNumber();
                if (e == "movie.didStart" && !t.didStart) t.didStart = f;
                if (e == "movie.didFinish" && !t.didFinish) t.didFinish = f;
                if (e == "mute:0" && !t.soundBack) t.soundBack = f;
                if (e == "done.a" && !t.completion) t.completion = f;
            }
        }
        return t;
    }
    size_t count(const std::string& entry) const {
        return static_cast<size_t>(std::count(rig->log.begin(), rig->log.end(), entry));
    }
    Log entriesMatching(std::initializer_list<const char*> names) const {
        Log out;
        for (const auto& e : rig->log)
            for (const char* n : names)
                if (e.rfind(n, 0) == 0) out.push_back(e);
        return out;
    }

    std::unique_ptr<EngineRig> rig;
    Ref<MovieMenu> menu;
    Log doneLog;
    std::string savedBundle_, savedVersion_;
};

TEST_F(MovieFlowTest, MovieWithSoundPlaysToItsEndAndTheCompletionFollowsTheSound) {
    start();
    Probe done(rig->log, "done");
    rig->engine->playMovie("sound", false, &done, selector(&Probe::a));
    EXPECT_EQ(rig->engine->soundEngine()->mute(), -1);
    EXPECT_TRUE(GameEngine::moviePlayPending());
    EXPECT_EQ(rig->engine->speedCounter(), -1);

    double seenTime = 0;
    bool soundPlayed = false;
    Timeline t;
    for (int i = 0; i < 600 && !t.completion; ++i) {
        size_t before = rig->log.size();
        rig->frame();
        seenTime = std::max(seenTime, rig->engine->movieCurrentPlaybackTime());
        if (rig->engine->movieAudio()->isPlaying()) soundPlayed = true;
        for (size_t k = before; k < rig->log.size(); ++k) {
            const std::string& e = rig->log[k];
            unsigned f = GameEngine::frameNumber();
            if (e == "movie.didStart") t.didStart = f;
            if (e == "movie.didFinish") t.didFinish = f;
            if (e == "mute:0") t.soundBack = f;
            if (e == "done.a") t.completion = f;
        }
    }
    ASSERT_TRUE(t.didStart && t.didFinish && t.soundBack && t.completion);
    EXPECT_TRUE(soundPlayed);
    EXPECT_GT(seenTime, 0.9);  // the sound's clock carried the movie to its end
    // 1 s of movie at 60 frames per second.
    EXPECT_NEAR(static_cast<double>(*t.didFinish - *t.didStart), 60.0, 3.0);
    EXPECT_EQ(entriesMatching({"movie.", "mute:", "done."}),
              (Log{"mute:-1", "movie.willStart:sound", "movie.didStart", "movie.didFinish", "mute:0", "done.a"}));
    // The sound comes back once 0.1 s of game time has passed after the end,
    // counted down in 1/60 s steps, and the completion runs in the frame after that.
    EXPECT_EQ(*t.soundBack - *t.didFinish, framesToCountDown(0.1f, 1.0f / 60));
    EXPECT_EQ(*t.completion - *t.soundBack, 1u);
    EXPECT_EQ(rig->engine->moviePlayer(), nullptr);
    EXPECT_EQ(rig->engine->speedCounter(), 0);
    EXPECT_EQ(rig->engine->movieStartTime(), -1.0);
    EXPECT_EQ(rig->engine->movieCurrentPlaybackTime(), -1.0);
    rig->frames(30);
    EXPECT_EQ(count("done.a"), 1u);
}

// A menu that puts a view up when the movie starts and takes it down when it
// finishes, as the subtitles do.
class ViewAroundMovieMenu : public MovieMenu {
public:
    ViewAroundMovieMenu(Log& log, GameEngine& engine) : MovieMenu(log), engine_(engine) {}
    void moviePlayBackDidStart() override {
        MovieMenu::moviePlayBackDidStart();
        TEView* v = engine_.allocViewWithIdent(7);
        v->setPosition({100, 100});
        v->setSize({16, 16});
        v->setTextureMapping(CGRectMake(0, 0, 16, 16));
    }
    void moviePlayBackDidFinish() override {
        MovieMenu::moviePlayBackDidFinish();
        engine_.removeViewWithIdent(7);
    }

private:
    GameEngine& engine_;
};

TEST_F(MovieFlowTest, ViewChangesMadeInsideTheMovieNotificationsAreDrawn) {
    start();
    auto aroundMenu = makeRef<ViewAroundMovieMenu>(rig->log, *rig->engine);
    rig->engine->setGameEngineMenu(aroundMenu);
    TileViewEngine& views = *rig->renderer->tileViewEngine();
    rig->engine->playMovie("sound", true, nullptr, nullptr);
    for (int i = 0; i < 10 && !rig->logged("movie.didStart"); ++i) rig->frame();
    ASSERT_TRUE(rig->logged("movie.didStart"));
    rig->frame();
    EXPECT_EQ(views.indicesCount(), 6) << "the view put up at the start is in the batch";
    rig->engine->stopMovie();
    ASSERT_TRUE(rig->logged("movie.didFinish"));
    rig->frame();
    EXPECT_EQ(views.indicesCount(), 0) << "and gone after the end";
}

// The movie's sound stays queued by the streamer thread while the frame loop
// is held up for longer than its queue.
TEST_F(MovieFlowTest, MovieSoundGoesOnWhileTheFrameLoopStalls) {
    start(std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), false));
    rig->engine->playMovie("sound", false, nullptr, nullptr);
    for (int i = 0; i < 10 && !rig->logged("movie.didStart"); ++i) rig->frame();
    ASSERT_TRUE(rig->logged("movie.didStart"));
    AudioDevice* device = rig->engine->movieAudio()->device();
    const size_t chunk = AudioDevice::kLoopbackRate / 20;
    const size_t queued = OpenALMovieAudio::kBufferCount * OpenALMovieAudio::kBufferFrames;
    // 0.75 s of the 1 s sine, twice what is queued, with no frame at all.
    const size_t chunks = 2 * queued / chunk + 1;
    ASSERT_LT(chunks * chunk, static_cast<size_t>(AudioDevice::kLoopbackRate * 0.9));
    for (size_t i = 0; i < chunks; ++i) {
        AudioStreamer::waitForPass();
        EXPECT_GT(sound_fixtures::level(device->render(chunk), chunk), 1000) << "a gap after " << i * 0.05 << " s";
    }
}

TEST_F(MovieFlowTest, SlowFramesStillGiveTheSoundBackOnlyAfterATenthOfASecondOfGameTime) {
    start();
    Probe done(rig->log, "done");
    rig->engine->playMovie("silent", false, &done, selector(&Probe::a));
    // Long frames: each step is clamped to 0.05 s of game time.
    Timeline t;
    double gameTimeAfterEnd = 0;
    for (int i = 0; i < 200 && !t.completion; ++i) {
        size_t before = rig->log.size();
        rig->frame(0.2);
        if (t.didFinish && !t.soundBack) gameTimeAfterEnd += GameEngine::deltaTime();
        for (size_t k = before; k < rig->log.size(); ++k) {
            unsigned f = GameEngine::frameNumber();
            if (rig->log[k] == "movie.didFinish") t.didFinish = f;
            if (rig->log[k] == "mute:0") t.soundBack = f;
            if (rig->log[k] == "done.a") t.completion = f;
        }
    }
    ASSERT_TRUE(t.didFinish && t.soundBack && t.completion);
    EXPECT_GE(gameTimeAfterEnd, 0.1 - 1e-6);
    EXPECT_GE(*t.soundBack - *t.didFinish, 2u);
    EXPECT_EQ(*t.completion - *t.soundBack, 1u);
}

TEST_F(MovieFlowTest, DoubleTapSkipsOnlyASkippableMovieThatIsPlaying) {
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skippable" : "not skippable");
        start();
        Probe done(rig->log, "done");
        rig->engine->playMovie("sound", skip, &done, selector(&Probe::a));
        // Still preparing: the tap is ignored.
        auto tap = rig->down(240, 160, 2);
        rig->up(tap);
        EXPECT_NE(rig->engine->moviePlayer(), nullptr);
        EXPECT_EQ(count("movie.didFinish"), 0u);

        rig->frames(10);
        ASSERT_EQ(count("movie.didStart"), 1u);
        ASSERT_EQ(rig->engine->moviePlayer()->playbackState(), MoviePlaybackState::Playing);
        // A single tap never skips, nor does the third tap of a triple tap.
        for (int taps : {1, 3}) {
            auto other = rig->down(240, 160, taps);
            rig->up(other);
            EXPECT_EQ(count("movie.didFinish"), 0u) << taps << " taps";
        }

        tap = rig->down(240, 160, 2);
        rig->up(tap);
        if (skip) {
            EXPECT_EQ(count("movie.didFinish"), 1u);
            EXPECT_EQ(rig->engine->moviePlayer(), nullptr);
            Timeline t = runUntilCompletion(60);
            ASSERT_TRUE(t.soundBack && t.completion);
            EXPECT_EQ(rig->engine->soundEngine()->mute(), 0);
        } else {
            EXPECT_EQ(count("movie.didFinish"), 0u);
            EXPECT_NE(rig->engine->moviePlayer(), nullptr);
        }
        rig.reset();
    }
}

TEST_F(MovieFlowTest, MissingMovieCompletesInTheNextFrameWithNothingMuted) {
    start();
    Probe done(rig->log, "done");
    rig->engine->playMovie("nothing-here", true, &done, selector(&Probe::a));
    EXPECT_EQ(rig->engine->moviePlayer(), nullptr);
    EXPECT_FALSE(GameEngine::moviePlayPending());
    EXPECT_TRUE(rig->log.empty());
    rig->frame();
    EXPECT_EQ(entriesMatching({"movie.", "mute:", "done."}), (Log{"done.a"}));
    EXPECT_EQ(rig->engine->soundEngine()->mute(), 0);
    EXPECT_EQ(rig->engine->speedCounter(), 0);
}

TEST_F(MovieFlowTest, WatchdogStopsAMovieWhoseClockNeverMovesAfterTenSeconds) {
    // A loopback device that nobody renders: the sound never plays, so the
    // movie's clock stays at 0.
    start(std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), false));
    Probe done(rig->log, "done");
    rig->engine->playMovie("sound", false, &done, selector(&Probe::a));
    rig->frame();
    ASSERT_EQ(count("movie.didStart"), 1u);
    const double started = rig->engine->movieStartTime();
    ASSERT_GT(started, 0);
    while (rig->clock.now() + 0.25 - started < 10.0 - 1e-9) {
        rig->frame(0.25);
        ASSERT_EQ(rig->engine->movieCurrentPlaybackTime(), 0.0);
    }
    EXPECT_EQ(count("movie.didFinish"), 0u);
    rig->frame(0.25);  // ten seconds after the start
    EXPECT_EQ(count("movie.didFinish"), 1u);
    EXPECT_EQ(rig->engine->moviePlayer(), nullptr);
    Timeline t = runUntilCompletion(60);
    EXPECT_TRUE(t.soundBack && t.completion);
}

// Movie sound that cannot be played at all (no device could be opened) is
// not a clock stuck at 0: the movie plays silent to its end instead of
// waiting ten black seconds for the watchdog.
TEST_F(MovieFlowTest, MovieWhoseSoundCannotStartPlaysSilentOnTheClock) {
    start(std::make_unique<OpenALMovieAudio>(nullptr, true));
    Probe done(rig->log, "done");
    rig->engine->playMovie("sound", false, &done, selector(&Probe::a));
    double seenTime = 0;
    Timeline t;
    for (int i = 0; i < 300 && !t.didFinish; ++i) {
        size_t before = rig->log.size();
        rig->frame();
        seenTime = std::max(seenTime, rig->engine->movieCurrentPlaybackTime());
        for (size_t k = before; k < rig->log.size(); ++k) {
            if (rig->log[k] == "movie.didStart") t.didStart = GameEngine::frameNumber();
            if (rig->log[k] == "movie.didFinish") t.didFinish = GameEngine::frameNumber();
        }
    }
    ASSERT_TRUE(t.didStart && t.didFinish);
    EXPECT_GT(seenTime, 0.9);
    EXPECT_NEAR(static_cast<double>(*t.didFinish - *t.didStart), 60.0, 3.0);
}

TEST_F(MovieFlowTest, APlayingMovieReplacedByAnotherNeverCompletesButLeavesTheSoundBalanced) {
    start();
    Probe first(rig->log, "first"), done(rig->log, "done");
    rig->engine->playMovie("sound", false, &first, selector(&Probe::a));
    rig->frames(5);
    rig->engine->playMovie("silent", false, &done, selector(&Probe::a));
    Timeline t = runUntilCompletion();
    ASSERT_TRUE(t.completion);
    EXPECT_EQ(count("first.a"), 0u);
    EXPECT_EQ(rig->engine->soundEngine()->mute(), 0);
    EXPECT_EQ(rig->engine->speedCounter(), 0);
}

TEST_F(MovieFlowTest, FullscreenKindHasNoPlaybackTimeAndCannotBeSkipped) {
    start(nullptr, "3.1");
    ASSERT_TRUE(Utility::OS_MoviePlayerOnlyFullscreen());
    Probe done(rig->log, "done");
    rig->engine->playMovie("silent", true, &done, selector(&Probe::a));
    ASSERT_NE(rig->engine->moviePlayer(), nullptr);
    EXPECT_EQ(rig->engine->moviePlayer()->kind(), MoviePlayerKind::FullscreenOnly);
    rig->frame();
    EXPECT_EQ(count("movie.didStart"), 1u);
    EXPECT_NE(rig->engine->movieOverlayView(), nullptr);  // takes the touches over the movie
    EXPECT_EQ(rig->engine->movieCurrentPlaybackTime(), -1.0);
    rig->engine->viewDidDoubleTap(nullptr);
    EXPECT_NE(rig->engine->moviePlayer(), nullptr);
    Timeline t = runUntilCompletion();
    ASSERT_TRUE(t.didFinish && t.soundBack && t.completion);
    EXPECT_EQ(entriesMatching({"movie.", "mute:", "done."}),
              (Log{"mute:-1", "movie.willStart:silent", "movie.didStart", "movie.didFinish", "mute:0", "done.a"}));

    // Stopping it early ends it through its finish notification.
    rig->engine->playMovie("silent", true, &done, selector(&Probe::b));
    rig->frame();
    rig->engine->stopMovie();
    EXPECT_NE(rig->engine->moviePlayer(), nullptr);
    rig->frame();
    EXPECT_EQ(rig->engine->moviePlayer(), nullptr);
}

TEST_F(MovieFlowTest, SubviewsNeedAPlayerAndGoWithItOrWhenTakenOff) {
    start();
    auto label = makeRef<Object>();
    rig->engine->movieAddSubview(label.get());
    EXPECT_TRUE(rig->engine->movieSubviews().empty());
    rig->engine->playMovie("silent", false, nullptr, nullptr);
    rig->engine->movieAddSubview(label.get());
    rig->engine->movieAddSubview(label.get());
    EXPECT_EQ(rig->engine->movieSubviews().size(), 1u);
    // Taken off, it is released; put back, it goes with the movie.
    rig->engine->movieRemoveSubview(label.get());
    EXPECT_TRUE(rig->engine->movieSubviews().empty());
    EXPECT_EQ(label->retainCount(), 1);
    rig->engine->movieAddSubview(label.get());
    rig->engine->stopMovie();
    EXPECT_TRUE(rig->engine->movieSubviews().empty());
    rig->frames(10);  // no completion: nothing to run, the sound still comes back
    EXPECT_EQ(rig->engine->soundEngine()->mute(), 0);
}

// ---- The picture in the presented frame, on the offscreen GL context.

class CapturingView : public GLSurfaceView {
public:
    explicit CapturingView(OffscreenFramebuffer& fb) : fb_(fb) {}
    void apply() override { fb_.bind(); }
    void swapBuffers() override { presented = fb_.readPixels(); }
    void releaseBuffers() override {}
    void reallocBuffers() override {}
    void layoutIfNeeded() override {}
    void clearToBlack() override {
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void flush() override {}
    std::vector<uint8_t> presented;

private:
    OffscreenFramebuffer& fb_;
};

// A game frame of plain green.
class GreenMenu : public MovieMenu {
public:
    using MovieMenu::MovieMenu;
    void render() override {
        gl::ClearColor(0, 1, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
    }
};

// A view above the movie: a white square at the bottom left.
class WhiteSquare : public Object, public MovieOverlayDrawable {
public:
    void drawOverMovie(Renderer& renderer, CGSize) override {
        renderer.enableTexture(false);
        renderer.enableClientStateVertexArray(true, false, false, false);
        const GLfloat v[] = {0, 0, 40, 0, 0, 40, 40, 40};
        gl::Color4f(1, 1, 1, 1);
        gl::VertexPointer(2, GL_FLOAT, 0, v);
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

TEST(MoviePicture, PresentedFramesShowTheMovieAtItsNaturalSizeCentredOverTheGame) {
    if (MovieTestFiles::get().silent.empty()) GTEST_SKIP() << "no ffmpeg encoder";
    SKIP_WITHOUT_GL(glTestContext(), "no offscreen GL context");
    std::optional<OffscreenFramebuffer> fb = OffscreenFramebuffer::create(320, 480, GL_RGBA8_OES, 0);
    ASSERT_TRUE(fb);
    drainGlErrors();
    std::string savedBundle = platformSettings().bundlePath;
    platformSettings().bundlePath = MovieTestFiles::get().dir;
    {
        ManualClock clock;
        Clock::setSource(&clock);
        RunLoop::main().reset();
        Utility::OS_resetForTesting();
        Log log;
        auto renderer = makeRef<Renderer>();
        auto engine = std::make_unique<GameEngine>();
        engine->setGameEngineMenu(makeRef<GreenMenu>(log));
        auto view = makeRef<CapturingView>(*fb);
        engine->setGlView(view);
        engine->setRenderer(renderer.get());
        engine->setMovieAudio(std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), true));

        auto frame = [&] {
            clock.advance(1.0 / 60);
            engine->update();
            return view->presented;
        };
        std::vector<uint8_t> f = frame();
        ASSERT_FALSE(f.empty());
        Rgba p = pixelAtInterface(f, 240, 160);
        EXPECT_EQ((std::array<int, 3>{p.r, p.g, p.b}), (std::array<int, 3>{0, 255, 0}));

        engine->playMovie("silent", false, nullptr, nullptr);
        auto label = makeRef<WhiteSquare>();
        engine->movieAddSubview(label.get());
        f = frame();  // prepared and playing: the picture is up
        ASSERT_EQ(engine->moviePlayer()->playbackState(), MoviePlaybackState::Playing);
        // The player's view has the movie's natural 320 x 240, centred
        // (80..400 by 40..280); the game shows around it.
        struct Case {
            int x, y;
            int r, g, b;
        } cases[] = {{240, 160, 255, 0, 0}, {84, 44, 255, 0, 0},  {396, 276, 255, 0, 0}, {60, 160, 0, 255, 0},
                     {420, 160, 0, 255, 0}, {240, 20, 0, 255, 0}, {240, 300, 0, 255, 0}, {20, 20, 255, 255, 255}};
        for (const Case& c : cases) {
            Rgba got = pixelAtInterface(f, c.x, c.y);
            EXPECT_NEAR(got.r, c.r, 40) << c.x << "," << c.y;
            EXPECT_NEAR(got.g, c.g, 40) << c.x << "," << c.y;
            EXPECT_NEAR(got.b, c.b, 40) << c.x << "," << c.y;
        }
        // A text label over the movie shows its text low on the picture; a
        // view taken off the movie is gone from the next frame.
        auto subtitle = makeRef<MovieLabel>(CGRectMake(0, 0, 400, 120));
        subtitle->setTransform(AffineTransform::rotation(1.5707963f));
        subtitle->setCenter({40, 240});
        subtitle->setFont("MarkerFelt-Thin", 20);
        subtitle->setTextAlignment(TextAlignment::Center);
        subtitle->setTextColor(RGBAColor::white());
        subtitle->setText("Over the movie");
        engine->movieAddSubview(subtitle.get());
        auto whiteText = [](const std::vector<uint8_t>& picture) {
            int n = 0;
            for (int y = 20; y < 60; ++y)
                for (int x = 100; x < 380; ++x) {
                    Rgba p = pixelAtInterface(picture, x, y);
                    if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
                }
            return n;
        };
        f = frame();
        EXPECT_GT(whiteText(f), 50);
        engine->movieRemoveSubview(label.get());
        engine->movieRemoveSubview(subtitle.get());
        engine->movieRemoveSubview(subtitle.get());  // no longer there: nothing
        EXPECT_TRUE(engine->movieSubviews().empty());
        f = frame();
        EXPECT_EQ(whiteText(f), 0);
        p = pixelAtInterface(f, 20, 20);
        EXPECT_EQ((std::array<int, 3>{p.r, p.g, p.b}), (std::array<int, 3>{0, 255, 0}));
        subtitle.reset();

        // After the movie the game shows again.
        for (int i = 0; i < 120 && engine->moviePlayer(); ++i) f = frame();
        EXPECT_EQ(engine->moviePlayer(), nullptr);
        f = frame();
        p = pixelAtInterface(f, 240, 160);
        EXPECT_EQ((std::array<int, 3>{p.r, p.g, p.b}), (std::array<int, 3>{0, 255, 0}));
        EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
        engine.reset();
        renderer.reset();
        Clock::setSource(nullptr);
        RunLoop::main().reset();
    }
    platformSettings().bundlePath = savedBundle;
}

}  // namespace
