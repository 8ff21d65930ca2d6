#include "platform/AudioPlayer.h"

#include <algorithm>

#include "platform/AudioStream.h"

Ref<AudioPlayer> AudioPlayer::create(const std::string& path) {
    std::unique_ptr<AudioStream> stream = AudioStream::open(path);
    if (!stream) return nullptr;
    return Ref<AudioPlayer>(new AudioPlayer(std::move(stream)));
}

AudioPlayer::AudioPlayer(std::unique_ptr<AudioStream> stream)
    : stream_(std::move(stream)), channels_(stream_->channels()), rate_(stream_->sampleRate()) {}

AudioPlayer::~AudioPlayer() {
    AudioAL::Lock al;
    unprepare();
}

double AudioPlayer::duration() const {
    AudioAL::Lock al;  // the streamer thread may be rewinding the stream
    return stream_->duration();
}

bool AudioPlayer::prepareToPlay() {
    AudioAL::Lock al;
    if (source_) return true;
    if (!AudioAL::hasCurrentContext()) return false;
    std::vector<ALName> sources = AudioAL::genSources(1);
    if (sources.empty()) return false;
    source_ = sources.front();
    for (int i = 0; i < kBufferCount; ++i) {
        ALName b = AudioAL::genBuffer();
        if (!b) break;
        buffers_.push_back(b);
    }
    if (buffers_.empty()) {
        unprepare();
        return false;
    }
    freeBuffers_ = buffers_;
    chunk_.resize(kBufferFrames * static_cast<size_t>(channels_));
    AudioAL::sourceGain(source_, volume_);
    loopsLeft_ = numberOfLoops_;
    dataEnded_ = false;
    decodeError_ = false;
    fillQueue();
    context_ = AudioAL::currentContext();
    AudioStreamer::add(this, context_);
    return true;
}

bool AudioPlayer::fillAndQueue(ALName buffer) {
    if (decodeError_) return false;
    if (stream_->atEnd() || stream_->hasError()) {
        if (stream_->hasError()) {
            decodeError_ = true;
            return false;
        }
        if (loopsLeft_ == 0 || !stream_->rewind()) return false;
        if (loopsLeft_ > 0) --loopsLeft_;
    }
    const int64_t start = stream_->position();
    size_t frames = stream_->read(chunk_.data(), kBufferFrames);
    if (frames == 0) {
        // An error, or an empty file that would loop for ever.
        decodeError_ = stream_->hasError();
        return false;
    }
    AudioAL::bufferData(buffer, channels_, chunk_.data(), frames * channels_ * sizeof(int16_t), rate_);
    AudioAL::sourceQueueBuffer(source_, buffer);
    queue_.push_back({buffer, start, frames});
    return true;
}

void AudioPlayer::fillQueue() {
    while (!dataEnded_ && !freeBuffers_.empty()) {
        ALName b = freeBuffers_.back();
        if (!fillAndQueue(b)) {
            dataEnded_ = true;
            break;
        }
        freeBuffers_.pop_back();
    }
}

void AudioPlayer::clearQueue() {
    if (!source_) return;
    AudioAL::sourceStop(source_);
    AudioAL::sourceBuffer(source_, 0);  // a stopped source lets go of its whole queue
    for (const Queued& q : queue_) freeBuffers_.push_back(q.buffer);
    queue_.clear();
}

void AudioPlayer::unprepare() {
    if (!source_) return;
    AudioStreamer::remove(this);
    context_ = nullptr;
    clearQueue();
    AudioAL::deleteSource(source_);
    for (ALName b : buffers_) AudioAL::deleteBuffer(b);
    source_ = 0;
    buffers_.clear();
    freeBuffers_.clear();
}

bool AudioPlayer::play() {
    AudioAL::Lock al;
    if (playing_) return true;
    if (!prepareToPlay()) return false;
    if (queue_.empty()) {
        fillQueue();
        if (queue_.empty()) return false;  // nothing left to hear
    }
    AudioAL::sourcePlay(source_);
    playing_ = true;
    return true;
}

void AudioPlayer::pause() {
    AudioAL::Lock al;
    if (!playing_) return;
    heldTime_ = currentTime();
    AudioAL::sourcePause(source_);
    playing_ = false;
}

void AudioPlayer::stop() {
    AudioAL::Lock al;
    heldTime_ = currentTime();
    playing_ = false;
    if (!source_) return;
    unprepare();
    // The read-ahead went past what was heard; the next play starts here.
    stream_->seek(heldTime_);
}

double AudioPlayer::currentTime() const {
    AudioAL::Lock al;
    if (!source_ || queue_.empty() || rate_ <= 0) return heldTime_;
    int64_t offset = AudioAL::sourceSampleOffset(source_);
    for (const Queued& q : queue_) {
        if (offset < static_cast<int64_t>(q.frames)) return static_cast<double>(q.startFrame + offset) / rate_;
        offset -= static_cast<int64_t>(q.frames);
    }
    const Queued& last = queue_.back();
    return static_cast<double>(last.startFrame + static_cast<int64_t>(last.frames)) / rate_;
}

void AudioPlayer::setCurrentTime(double seconds) {
    AudioAL::Lock al;
    const double d = duration();
    seconds = std::max(0.0, d > 0 ? std::min(seconds, d) : seconds);
    const bool wasPlaying = playing_;
    clearQueue();
    stream_->seek(seconds);
    heldTime_ = seconds;
    if (!source_) return;
    loopsLeft_ = numberOfLoops_;
    dataEnded_ = false;
    decodeError_ = false;
    fillQueue();
    if (wasPlaying) {
        if (queue_.empty())
            playing_ = false;
        else
            AudioAL::sourcePlay(source_);
    }
}

void AudioPlayer::setVolume(float volume) {
    AudioAL::Lock al;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (source_) AudioAL::sourceGain(source_, volume_);
}

void AudioPlayer::update() {
    AudioAL::Lock al;
    if (!source_) return;
    refill();
    if (!playing_ || !queue_.empty() || AudioAL::sourceState(source_) == AudioSourceState::playing) return;
    if (dataEnded_) finish(!decodeError_);
}

void AudioPlayer::refill() {
    if (!source_) return;
    for (int processed = AudioAL::sourceBuffersProcessed(source_); processed > 0 && !queue_.empty(); --processed) {
        ALName b = AudioAL::sourceUnqueueBuffer(source_);
        if (!b) break;
        queue_.pop_front();
        freeBuffers_.push_back(b);
    }
    if (!playing_) return;
    fillQueue();
    // The queue ran dry before a refill: go on with what is queued now.
    if (!queue_.empty() && AudioAL::sourceState(source_) != AudioSourceState::playing) AudioAL::sourcePlay(source_);
}

void AudioPlayer::finish(bool successfully) {
    Ref<AudioPlayer> keep(this);  // the delegate may let go of us
    const int code = stream_->errorCode();
    playing_ = false;
    unprepare();
    heldTime_ = 0;
    stream_->rewind();
    if (!delegate_) return;
    if (successfully)
        delegate_->audioPlayerDidFinishPlaying(this, true);
    else
        delegate_->audioPlayerDecodeErrorDidOccur(this, code);
}
