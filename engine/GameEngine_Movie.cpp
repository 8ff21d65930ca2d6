// Movie playback: starting a bundle movie over the game with the sound
// silenced, the skip by double tap, the end sequence that brings the sound
// back before the completion runs, the start watchdog and the movie's picture
// in the presented frame.
#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "platform/Clock.h"
#include "platform/MovieAudio.h"
#include "platform/MoviePlayer.h"
#include "platform/Touch.h"
#include "render/MovieLayer.h"
#include "render/Renderer.h"

namespace {
// A movie of the embeddable kind waits for its prepared-to-play notification.
bool gPlayPending = false;
constexpr double kWatchdogSeconds = 10.0;
constexpr float kSoundBackDelay = 0.1f;

bool onlyFullscreen() { return Utility::OS_MoviePlayerOnlyFullscreen(); }

// The touch overlay of the full-screen player: it takes the touches over the
// movie, so that none reaches the game, and asks for the skip on a double tap
// with every finger lifted.
class MovieOverlayView : public View {
public:
    explicit MovieOverlayView(CGRect frame) : View(frame) {}
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesCancelled(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet& touches, Event* event) override {
        if (!event || event->allTouches().size() != touches.size()) return;
        for (const Ref<Touch>& t : touches) {
            if (t->tapCount() == 2) {
                if (GameEngine* engine = GameEngine::instance()) engine->viewDidDoubleTap(this);
                return;
            }
        }
    }
};

// The full-screen player's window: touches on it end there.
class MoviePlayerWindow : public Window {
public:
    explicit MoviePlayerWindow(CGRect frame) : Window(frame) {}
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet&, Event*) override {}
    void touchesCancelled(const TouchSet&, Event*) override {}
};
}  // namespace

bool GameEngine::moviePlayPending() { return gPlayPending; }

void GameEngine::setMovieAudio(std::unique_ptr<OpenALMovieAudio> audio) {
    if (movieAudio_) movieAudio_->setPlayer(nullptr);
    movieAudio_ = std::move(audio);
    if (movieAudio_ && moviePlayer_) movieAudio_->setPlayer(moviePlayer_.get());
}

void GameEngine::observeMovie(bool observe) {
    if (!moviePlayer_) return;
    if (!observe) {
        moviePlayer_->removeObserver(this);
        return;
    }
    if (moviePlayer_->kind() == MoviePlayerKind::Embeddable) {
        moviePlayer_->addObserver(this, selector(&GameEngine::movieIsPreparedToPlayDidFinish),
                                  MovieNotification::IsPreparedToPlayDidChange);
        moviePlayer_->addObserver(this, selector(&GameEngine::moviePlaybackDidFinish),
                                  MovieNotification::PlaybackDidFinish);
        moviePlayer_->addObserver(this, selector(&GameEngine::moviePlaybackStateDidChange),
                                  MovieNotification::PlaybackStateDidChange);
        moviePlayer_->addObserver(this, selector(&GameEngine::movieLoadStateDidChange),
                                  MovieNotification::LoadStateDidChange);
    } else {
        moviePlayer_->addObserver(this, selector(&GameEngine::moviePreloadDidFinish),
                                  MovieNotification::ContentPreloadDidFinish);
        moviePlayer_->addObserver(this, selector(&GameEngine::moviePlaybackDidFinish),
                                  MovieNotification::PlaybackDidFinish);
    }
}

void GameEngine::playMovie(const std::string& name, bool skip, Object* target, SEL selector) {
    // A movie that ended moments ago gives the sound back and gets its
    // completion now, before the new one can take them over.
    if (movieSoundBackPending_) {
        cancelPreviousPerformRequestsWithTarget(this, ::selector(&GameEngine::playMovieDidStopDelayed));
        playMovieDidStopDelayed();
    }
    // A movie still loaded is dropped without its completion, but the sound
    // and the loop speed it took are given back, or they would stay off.
    if (moviePlayer_) {
        const bool embeddable = moviePlayer_->kind() == MoviePlayerKind::Embeddable;
        unloadMoviePlayer();
        didStopInvocation_.clear();
        speedUpAnimation();
        if (soundEngine_) {
            if (embeddable && soundEngine_->isMusicActive()) soundEngine_->extAudioSessionActive(false);
            soundEngine_->setMute(soundEngine_->mute() + 1);
        }
    }
    unloadMoviePlayer();
    movieSkip_ = skip;

    std::optional<std::string> path = pathForResource(name, "mp4");
    if (!path || path->empty()) {
        performTarget(target, selector, 0);
        return;
    }
    const MoviePlayerKind kind = onlyFullscreen() ? MoviePlayerKind::FullscreenOnly : MoviePlayerKind::Embeddable;

    gPlayPending = true;
    if (target && selector) didStopInvocation_ = Callback{target, selector};

    if (soundEngine_) {
        soundEngine_->setMute(soundEngine_->mute() - 1);
        if (kind == MoviePlayerKind::Embeddable && soundEngine_->isMusicActive())
            soundEngine_->extAudioSessionActive(true);
    }
    slowDownAnimation();

    moviePlayer_ = makeRef<MoviePlayer>(*path, kind);
    observeMovie(true);
    moviePlayer_->setInitialPlaybackTime(0);
    if (!movieAudio_ && soundEngine_ && soundEngine_->openALDevice())
        movieAudio_ = OpenALMovieAudio::openLike(soundEngine_->openALDevice());
    if (movieAudio_) movieAudio_->setPlayer(moviePlayer_.get());
    if (kind == MoviePlayerKind::Embeddable) {
        moviePlayer_->setScalingMode(MovieScalingMode::AspectFit);
        moviePlayer_->setShouldAutoplay(false);
        moviePlayer_->prepareToPlay();
    } else {
        moviePlayer_->setScalingMode(MovieScalingMode::None);
    }
    if (gameEngineMenu_) gameEngineMenu_->moviePlayBackWillStart(name);
}

void GameEngine::movieIsPreparedToPlayDidFinish(Object*) {
    if (!gPlayPending || !moviePlayer_) return;
    Ref<MoviePlayer> player = moviePlayer_;
    movieStartTime_ = Clock::absoluteTime();
    player->play();
    gPlayPending = false;
    // The player's view goes into the GL view, turned to the landscape screen.
    movieViewShown_ = true;
    player->setFullscreen(false, false);
    if (gameEngineMenu_) gameEngineMenu_->moviePlayBackDidStart();
}

void GameEngine::moviePreloadDidFinish(Object*) {
    if (!moviePlayer_) return;
    Ref<MoviePlayer> player = moviePlayer_;
    movieStartTime_ = Clock::absoluteTime();
    player->play();
    movieViewShown_ = true;
    // The player shows in a window of its own over the game's, which takes the touches.
    moviePlayerWindow_ = makeRef<MoviePlayerWindow>(Screen::bounds());
    moviePlayerWindow_->setOpaque(true);
    moviePlayerWindow_->makeKeyAndVisible();
    if (movieSkip_) {
        movieOverlayView_ = makeRef<MovieOverlayView>(moviePlayerWindow_->frame());
        movieOverlayView_->setBackgroundColorNone();
        movieOverlayView_->setOpaque(true);
        movieOverlayView_->setUserInteractionEnabled(true);
        moviePlayerWindow_->addSubview(movieOverlayView_.get());
        movieOverlayView_->setCenter(moviePlayerWindow_->center());
    }
    if (gameEngineMenu_) gameEngineMenu_->moviePlayBackDidStart();
}

void GameEngine::viewDidDoubleTap(Object*) {
    if (onlyFullscreen() || !movieSkip_ || !moviePlayer_) return;
    if (moviePlayer_->playbackState() == MoviePlaybackState::Playing) stopMovie();
}

void GameEngine::stopMovie() {
    if (!moviePlayer_) return;
    Ref<MoviePlayer> player = moviePlayer_;
    if (player->kind() == MoviePlayerKind::FullscreenOnly) {
        player->stop();  // the finish notification follows
        return;
    }
    player->pause();
    player->stop();
    playMovieDidStop();
}

void GameEngine::moviePlaybackDidFinish(Object*) { playMovieDidStop(); }

void GameEngine::playMovieDidStop() {
    if (!moviePlayer_) return;
    if (gameEngineMenu_) gameEngineMenu_->moviePlayBackDidFinish();
    unloadMoviePlayer();
    speedUpAnimation();
    movieSoundBackPending_ = true;
    performTarget(this, selector(&GameEngine::playMovieDidStopDelayed), kSoundBackDelay);
}

void GameEngine::playMovieDidStopDelayed() {
    movieSoundBackPending_ = false;
    if (soundEngine_) {
        if (!onlyFullscreen() && soundEngine_->isMusicActive()) soundEngine_->extAudioSessionActive(false);
        soundEngine_->setMute(soundEngine_->mute() + 1);
    }
    Callback completion = didStopInvocation_;
    didStopInvocation_.clear();
    performTarget(completion.target.get(), completion.selector, 0);
}

void GameEngine::unloadMoviePlayer() {
    if (moviePlayer_) {
        observeMovie(false);
        if (moviePlayer_->kind() == MoviePlayerKind::Embeddable) gPlayPending = false;
    }
    if (movieOverlayView_) movieOverlayView_->removeFromSuperview();
    movieOverlayView_.reset();
    if (moviePlayerWindow_) {
        moviePlayerWindow_.reset();
        // The game's window takes the touches again.
        if (mainWindow_) mainWindow_->makeKeyAndVisible();
    }
    movieSubviews_.clear();
    if (moviePlayer_) {
        if (movieAudio_ && movieAudio_->player() == moviePlayer_.get()) movieAudio_->setPlayer(nullptr);
        moviePlayer_->setInitialPlaybackTime(0);
        movieViewShown_ = false;
        moviePlayer_.reset();
    }
    movieStartTime_ = -1.0;
}

double GameEngine::movieCurrentPlaybackTime() const {
    if (!moviePlayer_ || moviePlayer_->kind() == MoviePlayerKind::FullscreenOnly) return -1.0;
    return moviePlayer_->currentPlaybackTime();
}

void GameEngine::movieAddSubview(Object* view) {
    if (!moviePlayer_ || !view) return;
    for (const Ref<Object>& v : movieSubviews_)
        if (v.get() == view) return;
    movieSubviews_.push_back(Ref<Object>(view));
}

void GameEngine::movieRemoveSubview(Object* view) {
    for (auto it = movieSubviews_.begin(); it != movieSubviews_.end(); ++it) {
        if (it->get() == view) {
            movieSubviews_.erase(it);
            return;
        }
    }
}

void GameEngine::updateMoviePlayer() {
    if (!moviePlayer_) return;
    Ref<MoviePlayer> player = moviePlayer_;  // a notification may unload it
    const double now = Clock::absoluteTime();
    if (movieAudio_ && movieAudio_->player() == player.get()) movieAudio_->pump(now);
    player->update(now);
}

void GameEngine::movieStartWatchdog() {
    if (!moviePlayer_ || !(movieStartTime_ > 0) || onlyFullscreen()) return;
    if (moviePlayer_->currentPlaybackTime() == 0 && Clock::absoluteTime() - movieStartTime_ >= kWatchdogSeconds)
        stopMovie();
}

void GameEngine::drawMovie() {
    if (!moviePlayer_ || !movieViewShown_) return;
    if (!renderer_ || Renderer::shared() != renderer_) return;
    if (!movieLayer_) movieLayer_ = std::make_unique<MovieLayer>();
    const CGSize screen{screenWidth(), screenHeight()};
    // The embeddable player's view has the movie's natural size, centred; the
    // full-screen player's covers the screen.
    CGRect frame = CGRectMake(0, 0, screen.width, screen.height);
    if (moviePlayer_->kind() == MoviePlayerKind::Embeddable) {
        const CGSize natural = moviePlayer_->naturalSize();
        frame = CGRectMake((screen.width - natural.width) / 2, (screen.height - natural.height) / 2, natural.width,
                           natural.height);
    }
    movieLayer_->draw(*renderer_, *moviePlayer_, screen, frame);
    for (const Ref<Object>& v : movieSubviews_) {
        if (auto* drawable = dynamic_cast<MovieOverlayDrawable*>(v.get())) drawable->drawOverMovie(*renderer_, screen);
    }
}
