#include <gtest/gtest.h>

#include <vector>

#include "platform/MoviePlayer.h"
#include "tests/platform/MovieTestFiles.h"

namespace {

using N = MovieNotification;

// Records the notifications it gets and can act on them like the engine does.
class Watcher : public Object {
public:
    std::vector<N> seen;
    Ref<MoviePlayer> player;
    bool playWhenPrepared = false;
    bool releaseOnFinish = false;

    void watch(const Ref<MoviePlayer>& p) {
        player = p;
        p->addObserver(this, selector(&Watcher::prepared), N::IsPreparedToPlayDidChange);
        p->addObserver(this, selector(&Watcher::load), N::LoadStateDidChange);
        p->addObserver(this, selector(&Watcher::state), N::PlaybackStateDidChange);
        p->addObserver(this, selector(&Watcher::finished), N::PlaybackDidFinish);
        p->addObserver(this, selector(&Watcher::preloaded), N::ContentPreloadDidFinish);
    }
    void prepared(Object* o) {
        EXPECT_EQ(o, player.get());
        seen.push_back(N::IsPreparedToPlayDidChange);
        if (playWhenPrepared) player->play();
    }
    void load(Object*) { seen.push_back(N::LoadStateDidChange); }
    void state(Object*) { seen.push_back(N::PlaybackStateDidChange); }
    void finished(Object*) {
        seen.push_back(N::PlaybackDidFinish);
        if (releaseOnFinish) {
            player->removeObserver(this);
            player.reset();
        }
    }
    void preloaded(Object*) {
        seen.push_back(N::ContentPreloadDidFinish);
        if (playWhenPrepared) player->play();
    }
};

// Plays the sound like a device: pulls the PCM it is told to and reports
// what it has played. A stuck device never pulls.
class FakeAudio : public MovieAudioOutput {
public:
    MoviePlayer* player = nullptr;
    int rate = 0, channels = 0, starts = 0, stops = 0;
    bool paused = false;
    size_t played = 0;

    bool movieAudioStart(int r, int c) override {
        rate = r;
        channels = c;
        ++starts;
        played = 0;
        return true;
    }
    void movieAudioSetPaused(bool p) override { paused = p; }
    void movieAudioStop() override { ++stops; }
    double movieAudioPlayedSeconds() override { return rate ? static_cast<double>(played) / rate : 0; }
    void play(size_t frames) {
        std::vector<int16_t> buf(frames * 2);
        played += player->readAudio(buf.data(), frames);
    }
};

constexpr double kFrame = 1.0 / 30;

TEST(MoviePlayer, EmbeddableKindPreparesOnRequestThenPlaysToTheEnd) {
    REQUIRE_TEST_MOVIES();
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().sound);
    player->setShouldAutoplay(false);
    auto w = makeRef<Watcher>();
    w->playWhenPrepared = true;
    w->watch(player);

    double now = 100;
    player->update(now);
    EXPECT_TRUE(w->seen.empty()) << "nothing happens before prepareToPlay";
    EXPECT_FALSE(player->isPreparedToPlay());
    EXPECT_EQ(player->naturalSize(), CGSizeMake(0, 0));

    player->prepareToPlay();
    EXPECT_TRUE(w->seen.empty()) << "notifications come from the frame loop, not from inside the call";
    player->update(now);
    EXPECT_EQ(w->seen, (std::vector<N>{N::LoadStateDidChange, N::IsPreparedToPlayDidChange, N::PlaybackStateDidChange}));
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    EXPECT_EQ(player->naturalSize(), CGSizeMake(480, 320));
    EXPECT_EQ(player->loadState(), MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    ASSERT_NE(player->videoFramePixels(), nullptr) << "the first frame shows at once";
    EXPECT_EQ(player->currentPlaybackTime(), 0.0);
    EXPECT_EQ(player->videoFrameTime(), 0.0);

    // No audio output here: the platform clock drives it and every frame shows once.
    w->seen.clear();
    int updates = 0;
    uint64_t serial = player->videoFrameSerial();
    int changes = 0;
    while (player->playbackState() == MoviePlaybackState::Playing && updates < 100) {
        now += kFrame;
        player->update(now);
        ++updates;
        if (player->playbackState() == MoviePlaybackState::Playing) {
            EXPECT_NEAR(player->currentPlaybackTime(), updates * kFrame, 1e-9);
            EXPECT_NEAR(player->videoFrameTime(), updates * kFrame, 1e-3);
        }
        if (player->videoFrameSerial() != serial) ++changes;
        serial = player->videoFrameSerial();
    }
    EXPECT_EQ(updates, 30) << "ends when 1 s has passed";
    EXPECT_EQ(changes, 29);
    EXPECT_EQ(w->seen, (std::vector<N>{N::PlaybackStateDidChange, N::PlaybackDidFinish}));
    EXPECT_EQ(player->finishReason(), MovieFinishReason::PlaybackEnded);
    EXPECT_NEAR(player->currentPlaybackTime(), 1.0, 1e-6);
    player->removeObserver(w.get());
}

TEST(MoviePlayer, FullscreenKindPreloadsByItselfAndPostsOnlyItsNotifications) {
    REQUIRE_TEST_MOVIES();
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().silent, MoviePlayerKind::FullscreenOnly);
    auto w = makeRef<Watcher>();
    w->playWhenPrepared = true;
    w->watch(player);
    double now = 5;
    player->update(now);
    for (int i = 0; i < 40 && player->playbackState() == MoviePlaybackState::Playing; ++i) player->update(now += 0.04);
    EXPECT_EQ(w->seen, (std::vector<N>{N::ContentPreloadDidFinish, N::PlaybackDidFinish}));
    EXPECT_EQ(player->finishReason(), MovieFinishReason::PlaybackEnded);
    EXPECT_EQ(player->naturalSize(), CGSizeMake(320, 240));
    player->removeObserver(w.get());
}

TEST(MoviePlayer, UnreadableFilesFinishWithAnErrorInTheNextUpdate) {
    REQUIRE_TEST_MOVIES();
    TempDir dir;
    dir.write("bad.mp4", "not a movie at all");
    for (MoviePlayerKind kind : {MoviePlayerKind::Embeddable, MoviePlayerKind::FullscreenOnly}) {
        for (std::string path : {dir.file("missing.mp4"), dir.file("bad.mp4")}) {
            auto player = makeRef<MoviePlayer>(path, kind);
            auto w = makeRef<Watcher>();
            w->watch(player);
            player->prepareToPlay();
            player->play();
            EXPECT_TRUE(w->seen.empty());
            player->update(1);
            EXPECT_EQ(w->seen, std::vector<N>{N::PlaybackDidFinish}) << path;
            EXPECT_EQ(player->finishReason(), MovieFinishReason::PlaybackError);
            EXPECT_FALSE(player->isPreparedToPlay());
            EXPECT_EQ(player->videoFramePixels(), nullptr);
            int16_t pcm[4];
            EXPECT_EQ(player->readAudio(pcm, 2), 0u);
            player->play();
            player->update(2);
            EXPECT_EQ(w->seen.size(), 1u) << "a failed player stays stopped";
            player->removeObserver(w.get());
        }
    }
}

TEST(MoviePlayer, AudioOutputIsTheClockAndAStuckOneHoldsTimeAtZero) {
    REQUIRE_TEST_MOVIES();
    FakeAudio audio;
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().sound);
    player->setAudioOutput(&audio);
    audio.player = player.get();
    auto w = makeRef<Watcher>();
    w->watch(player);
    player->prepareToPlay();
    double now = 0;
    player->update(now);
    ASSERT_EQ(player->playbackState(), MoviePlaybackState::Playing) << "autoplay by default";
    EXPECT_EQ(audio.starts, 1);
    EXPECT_EQ(audio.rate, 44100);
    EXPECT_EQ(audio.channels, 1);

    // The device does not play: 20 s later the movie still stands at exactly 0.
    for (int i = 0; i < 600; ++i) player->update(now += kFrame);
    EXPECT_EQ(player->currentPlaybackTime(), 0.0);
    EXPECT_EQ(player->videoFrameTime(), 0.0);

    // Now it plays 1/60 s of sound per frame: the movie follows at half speed.
    int updates = 0;
    while (player->playbackState() == MoviePlaybackState::Playing && updates < 200) {
        audio.play(735);
        player->update(now += kFrame);
        ++updates;
        if (player->playbackState() == MoviePlaybackState::Playing) {
            EXPECT_NEAR(player->currentPlaybackTime(), audio.played / 44100.0, 1e-9);
            EXPECT_LE(player->videoFrameTime(), player->currentPlaybackTime() + 1e-6);
            // The sound runs a little past the last frame (at 29/30 s).
            EXPECT_GT(player->videoFrameTime(), std::min(player->currentPlaybackTime(), 29 * kFrame) - kFrame);
        }
    }
    EXPECT_NEAR(updates, 60, 3);
    EXPECT_EQ(w->seen.back(), N::PlaybackDidFinish);
    EXPECT_EQ(audio.stops, 1);
    EXPECT_NEAR(audio.played, 44100, 2048);
    player->removeObserver(w.get());
}

TEST(MoviePlayer, PauseHoldsTheClockAndPlayGoesOnFromThere) {
    REQUIRE_TEST_MOVIES();
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().sound);
    player->prepareToPlay();
    double now = 10;
    player->update(now);
    for (int i = 0; i < 9; ++i) player->update(now += kFrame);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.3, 1e-9);
    player->pause();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
    uint64_t serial = player->videoFrameSerial();
    for (int i = 0; i < 30; ++i) player->update(now += kFrame);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.3, 1e-9);
    EXPECT_EQ(player->videoFrameSerial(), serial);
    int16_t pcm[8];
    EXPECT_EQ(player->readAudio(pcm, 4), 0u) << "no sound while paused";
    player->play();
    player->update(now += 0.1);  // the clock restarts at the first update after play
    EXPECT_NEAR(player->currentPlaybackTime(), 0.3, 1e-9);
    player->update(now += 0.1);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.4, 1e-9);
    EXPECT_EQ(player->readAudio(pcm, 4), 4u);
}

TEST(MoviePlayer, StopFinishesLaterAndTheObserverMayReleaseThePlayerThen) {
    REQUIRE_TEST_MOVIES();
    auto w = makeRef<Watcher>();
    w->releaseOnFinish = true;
    {
        auto player = makeRef<MoviePlayer>(MovieTestFiles::get().sound);
        w->watch(player);
        player->prepareToPlay();
        player->update(1);
    }
    MoviePlayer* raw = w->player.get();
    raw->update(1.5);
    w->seen.clear();
    raw->pause();
    raw->stop();
    EXPECT_TRUE(w->seen.empty()) << "the caller of stop still holds the player";
    EXPECT_EQ(raw->finishReason(), MovieFinishReason::UserExited);
    // The finish handler drops the last reference inside update (checked by the sanitizers).
    raw->update(2);
    EXPECT_EQ(w->seen, (std::vector<N>{N::PlaybackStateDidChange, N::PlaybackStateDidChange, N::PlaybackDidFinish}));
    EXPECT_FALSE(w->player);
}

TEST(MoviePlayer, StoppedWhileLoadingFinishesWithoutEverLoading) {
    REQUIRE_TEST_MOVIES();
    for (MoviePlayerKind kind : {MoviePlayerKind::FullscreenOnly, MoviePlayerKind::Embeddable}) {
        auto player = makeRef<MoviePlayer>(MovieTestFiles::get().sound, kind);
        auto w = makeRef<Watcher>();
        w->playWhenPrepared = true;
        w->watch(player);
        player->prepareToPlay();
        player->stop();
        player->stop();  // one finish only
        for (int i = 0; i < 5; ++i) player->update(i);
        EXPECT_EQ(w->seen, std::vector<N>{N::PlaybackDidFinish});
        EXPECT_EQ(player->finishReason(), MovieFinishReason::UserExited);
        EXPECT_FALSE(player->isPreparedToPlay());
        player->removeObserver(w.get());
    }
}

TEST(MoviePlayer, InitialPlaybackTimeIsWherePlayStartsAndStopReturnsThere) {
    REQUIRE_TEST_MOVIES();
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().sound);
    player->setInitialPlaybackTime(0.5);
    player->setShouldAutoplay(false);
    player->prepareToPlay();
    double now = 0;
    player->update(now);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.5, 1e-9);
    EXPECT_NEAR(player->videoFrameTime(), 0.5, 1e-3) << "a prepared movie shows its starting frame";
    player->play();
    int updates = 0;
    while (player->playbackState() == MoviePlaybackState::Playing && updates < 100) {
        player->update(now += kFrame);
        ++updates;
    }
    EXPECT_EQ(updates, 16) << "half the movie, plus the update that starts the clock";
    player->play();  // after the end, playing starts over at the initial time
    player->update(now += kFrame);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.5, 1e-9);
    EXPECT_NEAR(player->videoFrameTime(), 0.5, 1e-3);
    player->update(now += kFrame);
    player->stop();
    player->setInitialPlaybackTime(0);
    player->play();
    player->update(now += kFrame);
    EXPECT_EQ(player->currentPlaybackTime(), 0.0);
    EXPECT_EQ(player->videoFrameTime(), 0.0);
}

TEST(MoviePlayer, PlacementOverTheLandscapeScreen) {
    const CGSize screen = CGSizeMake(480, 320);
    struct Case {
        CGSize movie;
        MovieScalingMode mode;
        CGRect expected;
    } cases[] = {
        {{480, 320}, MovieScalingMode::AspectFit, {{0, 0}, {480, 320}}},
        {{240, 160}, MovieScalingMode::AspectFit, {{0, 0}, {480, 320}}},       // scaled up
        {{320, 240}, MovieScalingMode::AspectFit, {{80 / 3.f, 0}, {1280 / 3.f, 320}}},  // bars left and right
        {{640, 360}, MovieScalingMode::AspectFit, {{0, 25}, {480, 270}}},      // bars above and below
        {{0, 0}, MovieScalingMode::AspectFit, {{240, 160}, {0, 0}}},
        {{640, 360}, MovieScalingMode::AspectFill, {{-400 / 9.f, 0}, {5120 / 9.f, 320}}},
        {{320, 240}, MovieScalingMode::None, {{80, 40}, {320, 240}}},
        {{320, 240}, MovieScalingMode::Fill, {{0, 0}, {480, 320}}},
    };
    for (const Case& c : cases) {
        CGRect r = movieDisplayRect(c.movie, c.mode, screen);
        SCOPED_TRACE(testing::Message() << c.movie.width << "x" << c.movie.height << " mode " << int(c.mode));
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-3);
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-3);
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3);
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3);
    }

    REQUIRE_TEST_MOVIES();
    auto player = makeRef<MoviePlayer>(MovieTestFiles::get().silent);
    EXPECT_EQ(player->scalingMode(), MovieScalingMode::AspectFit);
    player->prepareToPlay();
    player->update(0);
    CGRect r = player->displayRect();
    EXPECT_NEAR(r.origin.x, 80 / 3.f, 1e-3);
    EXPECT_NEAR(r.size.height, 320, 1e-3);
}

// The picture's serial names one picture of one player: a layer that keeps
// the serial it uploaded must not take a new player (perhaps at the freed
// player's address) for the old one.
TEST(MoviePlayer, PictureSerialsNeverRepeatAcrossPlayers) {
    REQUIRE_TEST_MOVIES();
    std::vector<uint64_t> serials;
    for (int i = 0; i < 2; ++i) {
        auto player = makeRef<MoviePlayer>(MovieTestFiles::get().silent);
        player->prepareToPlay();
        player->update(0);
        ASSERT_NE(player->videoFramePixels(), nullptr);
        serials.push_back(player->videoFrameSerial());
    }
    EXPECT_NE(serials[0], serials[1]);
}

}  // namespace
