#include "platform/MovieAudio.h"

#include <AL/alc.h>

#include <algorithm>

#include "platform/Settings.h"

OpenALMovieAudio::Current::Current(AudioDevice& device) : previous_(alcGetCurrentContext()) {
    ok_ = device.makeContextCurrent();
}

OpenALMovieAudio::Current::~Current() {
    if (alcGetCurrentContext() != previous_) alcMakeContextCurrent(static_cast<ALCcontext*>(previous_));
}

OpenALMovieAudio::OpenALMovieAudio(std::unique_ptr<AudioDevice> device, bool silent)
    : device_(std::move(device)), silent_(silent) {
    if (device_) device_->createContext();
}

OpenALMovieAudio::~OpenALMovieAudio() { movieAudioStop(); }

std::unique_ptr<OpenALMovieAudio> OpenALMovieAudio::openLike(const AudioDevice* like) {
    // A loopback device that is never rendered: the sound never plays.
    if (platformSettings().movieSoundHeld) return std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), false);
    // On a clock that moves by frames the sound is mixed away by that clock.
    if (platformSettings().fixedStepClock) return std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), true);
    if (like && like->kind() == AudioDevice::Kind::output) {
        // The game's device is open, so the machine has an output to share.
        // A silent device mixes on its own thread: nothing to pump.
        return std::make_unique<OpenALMovieAudio>(AudioDevice::openDefault(), false);
    }
    if (like && like->kind() == AudioDevice::Kind::loopback) {
        return std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(like->sampleRate()), false);
    }
    return std::make_unique<OpenALMovieAudio>(AudioDevice::openLoopback(), true);
}

void OpenALMovieAudio::setPlayer(MoviePlayer* player) {
    AudioAL::Lock al;
    if (player == player_) return;
    if (player_) player_->setAudioOutput(nullptr);
    movieAudioStop();
    player_ = player;
    if (player_) player_->setAudioOutput(this);
}

bool OpenALMovieAudio::movieAudioStart(int sampleRate, int channels) {
    movieAudioStop();
    if (!device_ || sampleRate <= 0 || (channels != 1 && channels != 2)) return false;
    Current current(*device_);
    if (!current.ok()) return false;
    std::vector<ALName> sources = AudioAL::genSources(1);
    if (sources.empty()) return false;
    source_ = sources.front();
    for (int i = 0; i < kBufferCount; ++i) {
        if (ALName b = AudioAL::genBuffer()) freeBuffers_.push_back(b);
    }
    rate_ = sampleRate;
    channels_ = channels;
    framesPlayed_ = 0;
    paused_ = false;
    ended_ = false;
    AudioAL::sourceGain(source_, 1.0f);
    refill();
    if (!queued_.empty()) AudioAL::sourcePlay(source_);
    AudioStreamer::add(this, device_->context());
    return true;
}

void OpenALMovieAudio::movieAudioSetPaused(bool paused) {
    if (!source_ || paused == paused_) return;
    paused_ = paused;
    Current current(*device_);
    if (!current.ok()) return;
    if (paused) {
        AudioAL::sourcePause(source_);
    } else if (!queued_.empty()) {
        AudioAL::sourcePlay(source_);
    }
}

void OpenALMovieAudio::movieAudioStop() {
    if (!source_) return;
    AudioStreamer::remove(this);
    Current current(*device_);
    if (current.ok()) {
        AudioAL::sourceStop(source_);
        AudioAL::sourceBuffer(source_, 0);
        AudioAL::deleteSource(source_);
        for (const auto& q : queued_) AudioAL::deleteBuffer(q.first);
        for (ALName b : freeBuffers_) AudioAL::deleteBuffer(b);
    }
    source_ = 0;
    queued_.clear();
    freeBuffers_.clear();
    framesPlayed_ = 0;
    paused_ = false;
}

double OpenALMovieAudio::movieAudioPlayedSeconds() {
    if (!source_ || rate_ <= 0) return 0;
    Current current(*device_);
    if (current.ok()) reap();
    size_t frames = framesPlayed_;
    if (current.ok() && !queued_.empty()) {
        // The play head within the first queued buffer.
        int offset = std::max(AudioAL::sourceSampleOffset(source_), 0);
        frames += std::min(static_cast<size_t>(offset), queued_.front().second);
    }
    return static_cast<double>(frames) / rate_;
}

bool OpenALMovieAudio::fillAndQueue(ALName buffer) {
    if (!player_ || ended_) return false;
    scratch_.resize(kBufferFrames * static_cast<size_t>(channels_));
    size_t frames = player_->readAudio(scratch_.data(), kBufferFrames);
    if (frames == 0) {
        ended_ = true;
        return false;
    }
    AudioAL::bufferData(buffer, channels_, scratch_.data(), frames * static_cast<size_t>(channels_) * sizeof(int16_t),
                        rate_);
    AudioAL::sourceQueueBuffer(source_, buffer);
    queued_.emplace_back(buffer, frames);
    return true;
}

void OpenALMovieAudio::refill() {
    while (!freeBuffers_.empty()) {
        ALName b = freeBuffers_.back();
        if (!fillAndQueue(b)) break;
        freeBuffers_.pop_back();
    }
}

void OpenALMovieAudio::reap() {
    for (int n = AudioAL::sourceBuffersProcessed(source_); n > 0 && !queued_.empty(); --n) {
        ALName b = AudioAL::sourceUnqueueBuffer(source_);
        if (b != queued_.front().first) break;  // OpenAL answers in queue order
        framesPlayed_ += queued_.front().second;
        queued_.pop_front();
        freeBuffers_.push_back(b);
    }
}

void OpenALMovieAudio::pump(double now) {
    if (silent_ && device_) {
        // Nobody mixes a silent device: the time that passed is mixed away here.
        double elapsed = lastPump_ < 0 ? 0 : now - lastPump_;
        lastPump_ = now;
        if (elapsed > 0) {
            size_t frames = static_cast<size_t>(std::min(elapsed, 1.0) * device_->sampleRate());
            mixScratch_.resize(frames * 2);
            device_->render(mixScratch_.data(), frames);
        }
    }
    if (!source_) return;
    Current current(*device_);
    if (current.ok()) keepPlaying();
}

void OpenALMovieAudio::keepPlaying() {
    if (!source_) return;
    reap();
    if (paused_) return;
    refill();
    // An underrun stops the source; it goes on once there is sound again.
    if (!queued_.empty() && AudioAL::sourceState(source_) != AudioSourceState::playing) AudioAL::sourcePlay(source_);
}
