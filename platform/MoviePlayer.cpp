#include "platform/MoviePlayer.h"

#include "platform/AudioDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/MovieDecoder.h"

namespace {
MovieAudioOutput* gDefaultAudioOutput = nullptr;
constexpr double kEpsilon = 1e-6;
// Handlers that keep causing notifications must not spin the frame forever.
constexpr int kMaxDeliveriesPerUpdate = 64;
// Picture serials are counted for all players together, so that no two
// pictures share one even when a new player takes a freed one's address.
uint64_t gPictureSerials = 0;
}  // namespace

CGRect aspectFitRect(CGSize content, CGRect bounds) {
    if (content.width <= 0 || content.height <= 0) {
        return CGRectMake(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2, 0, 0);
    }
    float scale = std::min(bounds.size.width / content.width, bounds.size.height / content.height);
    float w = content.width * scale, h = content.height * scale;
    return CGRectMake(bounds.origin.x + (bounds.size.width - w) / 2, bounds.origin.y + (bounds.size.height - h) / 2,
                      w, h);
}

CGRect aspectFillRect(CGSize content, CGRect bounds) {
    if (content.width <= 0 || content.height <= 0) return aspectFitRect(content, bounds);
    float scale = std::max(bounds.size.width / content.width, bounds.size.height / content.height);
    float w = content.width * scale, h = content.height * scale;
    return CGRectMake(bounds.origin.x + (bounds.size.width - w) / 2, bounds.origin.y + (bounds.size.height - h) / 2,
                      w, h);
}

MoviePlayer::MoviePlayer(std::string path, MoviePlayerKind kind)
    : path_(std::move(path)), kind_(kind), audioOutput_(gDefaultAudioOutput) {
    // The old kind starts loading as soon as it exists.
    if (kind_ == MoviePlayerKind::FullscreenOnly) pending_ = Pending::Preload;
}

MoviePlayer::~MoviePlayer() {
    AudioAL::Lock al;  // the streamer thread reads the sound
    if (audioRunning_ && audioOutput_) audioOutput_->movieAudioStop();
}

void MoviePlayer::addObserver(Object* observer, SEL1 selector, MovieNotification name) {
    if (!observer || !selector) return;
    for (const Observation& o : observers_) {
        if (o.observer == observer && o.selector == selector && o.name == name) return;
    }
    observers_.push_back({observer, selector, name});
}

void MoviePlayer::removeObserver(Object* observer) {
    std::erase_if(observers_, [&](const Observation& o) { return o.observer == observer; });
}

void MoviePlayer::removeObserver(Object* observer, MovieNotification name) {
    std::erase_if(observers_, [&](const Observation& o) { return o.observer == observer && o.name == name; });
}

void MoviePlayer::setAudioOutput(MovieAudioOutput* output) {
    AudioAL::Lock al;  // the streamer thread reads the sound
    if (output == audioOutput_) return;
    if (audioRunning_ && audioOutput_) audioOutput_->movieAudioStop();
    audioRunning_ = false;
    audioOutput_ = output;
    if (state_ == MoviePlaybackState::Playing) startClock();
}

void MoviePlayer::setDefaultAudioOutput(MovieAudioOutput* output) { gDefaultAudioOutput = output; }

size_t MoviePlayer::readAudio(int16_t* out, size_t frames) {
    AudioAL::Lock al;  // the streamer thread reads the sound
    if (!decoder_ || state_ != MoviePlaybackState::Playing) return 0;
    return decoder_->readAudio(out, frames);
}

int MoviePlayer::sampleRate() const { return decoder_ ? decoder_->sampleRate() : 0; }
int MoviePlayer::channels() const { return decoder_ ? decoder_->channels() : 0; }

double MoviePlayer::duration() const { return decoder_ ? decoder_->duration() : 0; }

void MoviePlayer::prepareToPlay() {
    if (kind_ == MoviePlayerKind::Embeddable && !opened_ && !failed_) pending_ = Pending::Prepare;
}

void MoviePlayer::play() {
    AudioAL::Lock al;  // the streamer thread reads the sound
    if (failed_ || state_ == MoviePlaybackState::Playing) return;
    if (!opened_) {
        // Playing an unprepared movie prepares it first.
        playRequested_ = true;
        if (kind_ == MoviePlayerKind::Embeddable) pending_ = Pending::Prepare;
        return;
    }
    if (atStart_) {
        // Played again after an end or a stop: back to the initial time.
        playbackTime_ = std::max(initialPlaybackTime_, 0.0);
        if (decoder_->seek(playbackTime_)) showCurrentFrame();
        atStart_ = false;
    }
    finished_ = false;
    setState(MoviePlaybackState::Playing);
    startClock();
}

void MoviePlayer::pause() {
    AudioAL::Lock al;  // the streamer thread reads the sound
    if (state_ != MoviePlaybackState::Playing) return;
    if (audioRunning_ && audioOutput_) audioOutput_->movieAudioSetPaused(true);
    setState(MoviePlaybackState::Paused);
}

void MoviePlayer::stop() {
    AudioAL::Lock al;  // the streamer thread reads the sound
    playRequested_ = false;
    if (audioRunning_ && audioOutput_) audioOutput_->movieAudioStop();
    audioRunning_ = false;
    atStart_ = true;
    if (opened_) playbackTime_ = std::max(initialPlaybackTime_, 0.0);
    if (finished_) return;
    // Stopped before or during loading: it will not load any more, and the
    // finish is posted all the same so that an observer waiting for it goes on.
    if (!opened_) {
        pending_ = Pending::None;
        failed_ = true;
    }
    finishReason_ = MovieFinishReason::UserExited;
    setState(MoviePlaybackState::Stopped);
    post(MovieNotification::PlaybackDidFinish);
    finished_ = true;
}

void MoviePlayer::update(double now) {
    Ref<MoviePlayer> keep(this);  // a handler may release the player
    Pending pending = std::exchange(pending_, Pending::None);
    if (pending != Pending::None) {
        AudioAL::Lock al;  // the streamer thread reads the sound
        if (!open()) {
            fail();
        } else if (kind_ == MoviePlayerKind::Embeddable) {
            loadState_ = MovieLoadStatePlayable | MovieLoadStatePlaythroughOK;
            post(MovieNotification::LoadStateDidChange);
            post(MovieNotification::IsPreparedToPlayDidChange);
            if (shouldAutoplay_ || playRequested_) play();
        } else {
            post(MovieNotification::ContentPreloadDidFinish);
            if (playRequested_) play();
        }
    }
    deliver();
    {
        AudioAL::Lock al;
        advance(now);
    }
    deliver();
}

bool MoviePlayer::open() {
    decoder_ = MovieDecoder::open(path_);
    if (!decoder_) return false;
    opened_ = true;
    prepared_ = true;
    naturalSize_ = CGSizeMake(static_cast<float>(decoder_->width()), static_cast<float>(decoder_->height()));
    pixels_.assign(static_cast<size_t>(decoder_->width()) * static_cast<size_t>(decoder_->height()) * 4, 0);
    // A prepared movie shows the frame of its initial time.
    playbackTime_ = std::max(initialPlaybackTime_, 0.0);
    if (playbackTime_ > 0 && decoder_->seek(playbackTime_)) {
        showCurrentFrame();
    } else {
        showFramesUpTo(playbackTime_);
    }
    atStart_ = false;
    return true;
}

void MoviePlayer::fail() {
    failed_ = true;
    decoder_.reset();
    finishReason_ = MovieFinishReason::PlaybackError;
    setState(MoviePlaybackState::Stopped);
    post(MovieNotification::PlaybackDidFinish);
    finished_ = true;
}

void MoviePlayer::startClock() {
    clockBase_ = playbackTime_;
    clockAnchor_ = -1;
    audioBase_ = 0;
    audioDrained_ = false;
    if (!audioOutput_ || !decoder_ || !decoder_->hasAudio()) return;
    if (!audioRunning_) {
        if (!audioOutput_->movieAudioStart(decoder_->sampleRate(), decoder_->channels())) return;
        audioRunning_ = true;
    } else {
        audioOutput_->movieAudioSetPaused(false);
    }
    audioBase_ = audioOutput_->movieAudioPlayedSeconds();
}

void MoviePlayer::advance(double now) {
    if (state_ != MoviePlaybackState::Playing || !decoder_) return;
    bool audioClock = audioRunning_ && audioOutput_;
    if (audioClock && !audioDrained_) {
        playbackTime_ = clockBase_ + std::max(audioOutput_->movieAudioPlayedSeconds() - audioBase_, 0.0);
        if (decoder_->audioExhausted() && playbackTime_ + kEpsilon >= decoder_->audioTime()) {
            // The sound is over; any picture left runs on the platform clock.
            audioDrained_ = true;
            clockBase_ = playbackTime_;
            clockAnchor_ = now;
        }
    } else {
        if (clockAnchor_ < 0) clockAnchor_ = now;
        playbackTime_ = clockBase_ + std::max(now - clockAnchor_, 0.0);
        // Nobody listens: the sound keeps pace with the clock.
        if (!audioClock) decoder_->discardAudioBefore(playbackTime_);
    }
    showFramesUpTo(playbackTime_);

    if (decoder_->peekVideoFrameTime()) return;  // frames still to come
    if (audioClock) {
        // Ends with the last sample heard, not by the container's duration.
        if (!audioDrained_) return;
    } else {
        double frame = decoder_->frameRate() > 0 ? 1.0 / decoder_->frameRate() : 0;
        double end = decoder_->duration() > 0 ? decoder_->duration() : frameTime_ + frame;
        if (playbackTime_ + kEpsilon < end) return;
        playbackTime_ = std::max(end, clockBase_);
    }
    finish(MovieFinishReason::PlaybackEnded);
}

void MoviePlayer::showFramesUpTo(double time) {
    bool changed = false;
    while (std::optional<double> next = decoder_->peekVideoFrameTime()) {
        // The first frame shows at once, even when its time lies a little ahead.
        if (*next > time + kEpsilon && frameTime_ >= 0) break;
        frameTime_ = *decoder_->nextVideoFrame();
        changed = true;
    }
    if (changed) showCurrentFrame();
}

void MoviePlayer::showCurrentFrame() {
    std::optional<double> t = decoder_->currentFrameTime();
    if (!t || !decoder_->convertCurrentFrame(pixels_.data(), static_cast<size_t>(naturalSize_.width) * 4)) return;
    frameTime_ = *t;
    frameSerial_ = ++gPictureSerials;
}

void MoviePlayer::finish(MovieFinishReason reason) {
    if (audioRunning_ && audioOutput_) audioOutput_->movieAudioStop();
    audioRunning_ = false;
    atStart_ = true;
    finishReason_ = reason;
    setState(MoviePlaybackState::Stopped);
    post(MovieNotification::PlaybackDidFinish);
    finished_ = true;
}

void MoviePlayer::setState(MoviePlaybackState state) {
    if (state_ == state) return;
    state_ = state;
    post(MovieNotification::PlaybackStateDidChange);
}

void MoviePlayer::post(MovieNotification name) {
    // Each kind posts only its own notifications.
    bool embeddableOnly = name == MovieNotification::IsPreparedToPlayDidChange ||
                          name == MovieNotification::LoadStateDidChange ||
                          name == MovieNotification::PlaybackStateDidChange;
    if (embeddableOnly && kind_ != MoviePlayerKind::Embeddable) return;
    if (name == MovieNotification::ContentPreloadDidFinish && kind_ != MoviePlayerKind::FullscreenOnly) return;
    queue_.push_back(name);
}

bool MoviePlayer::wants(MovieNotification name) const {
    return std::any_of(observers_.begin(), observers_.end(), [&](const Observation& o) { return o.name == name; });
}

void MoviePlayer::deliver() {
    std::erase_if(observers_, [](const Observation& o) { return o.observer.expired(); });
    for (int delivered = 0; !queue_.empty() && delivered < kMaxDeliveriesPerUpdate; ++delivered) {
        MovieNotification name = queue_.front();
        queue_.erase(queue_.begin());
        if (!wants(name)) continue;
        std::vector<Observation> snapshot = observers_;
        for (const Observation& o : snapshot) {
            if (o.name != name) continue;
            // Skip observers removed by an earlier handler of this round.
            bool still = std::any_of(observers_.begin(), observers_.end(), [&](const Observation& p) {
                return p.observer == o.observer && p.selector == o.selector && p.name == o.name;
            });
            if (still) performSelector(o.observer.get(), o.selector, this);
        }
    }
}

CGRect movieDisplayRect(CGSize natural, MovieScalingMode mode, CGSize screen) {
    CGRect bounds = CGRectMake(0, 0, screen.width, screen.height);
    switch (mode) {
        case MovieScalingMode::None:
            return CGRectMake((screen.width - natural.width) / 2, (screen.height - natural.height) / 2, natural.width,
                              natural.height);
        case MovieScalingMode::AspectFit: return aspectFitRect(natural, bounds);
        case MovieScalingMode::AspectFill: return aspectFillRect(natural, bounds);
        case MovieScalingMode::Fill: return bounds;
    }
    return bounds;
}
