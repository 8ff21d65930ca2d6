#pragma once
// The player of music tracks: one file streamed into its own OpenAL source
// through a few queued buffers, kept filled by the streamer thread and by the
// frame loop (update), which also reports the end. An OpenAL context must be
// current when it is prepared; the source lives in that context.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/AudioStreamer.h"
#include "platform/Object.h"

class AudioPlayer;
class AudioStream;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // Playback reached the end of its last loop by itself (not after stop).
    virtual void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) {}
    // Damaged data stopped playback; `error` is the decoder's code.
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer* player, int error) {}
    virtual void audioPlayerBeginInterruption(AudioPlayer* player) {}
    virtual void audioPlayerEndInterruption(AudioPlayer* player) {}
};

class AudioPlayer : public Object, private AudioRefill {
public:
    static constexpr int kBufferCount = 4;
    static constexpr size_t kBufferFrames = 8192;

    // Null when the file cannot be opened or decoded.
    static Ref<AudioPlayer> create(const std::string& path);
    ~AudioPlayer() override;

    // Makes the source and fills the queue; false without an OpenAL context.
    bool prepareToPlay();
    // Prepares when needed and starts or resumes; false when it cannot.
    bool play();
    void pause();
    // Stops and gives up the queue; the position stays.
    void stop();
    bool isPlaying() const { return playing_; }

    double duration() const;
    // Seconds into the file of what is heard now.
    double currentTime() const;
    // Clamped to [0, duration].
    void setCurrentTime(double seconds);
    float volume() const { return volume_; }
    void setVolume(float volume);
    // Repeats after the first play: 0 plays once, -1 repeats endlessly.
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loops) { numberOfLoops_ = loops; }
    // Not retained; a delegate that is an Object and dies is not called.
    void setDelegate(AudioPlayerDelegate* delegate) { delegate_ = delegate; }
    AudioPlayerDelegate* delegate() const { return delegate_.get(); }

    // Refills processed buffers, restarts after an underrun and reports the
    // end; once per frame. Between frames the streamer thread refills.
    void update();

    int sampleRate() const { return rate_; }
    ALName source() const { return source_; }

private:
    explicit AudioPlayer(std::unique_ptr<AudioStream> stream);

    struct Queued {
        ALName buffer;
        int64_t startFrame;  // where in the file its first frame lies
        size_t frames;
    };

    // Fills one buffer from the file, going round for loops; false when no
    // frame was left to queue.
    bool fillAndQueue(ALName buffer);
    // Unqueues what played, queues more and restarts after an underrun.
    void refill();
    void refillFromStreamer() override { refill(); }
    void fillQueue();
    void clearQueue();
    void unprepare();
    void finish(bool successfully);

    std::unique_ptr<AudioStream> stream_;
    int channels_ = 0;
    int rate_ = 0;
    ALName source_ = 0;
    void* context_ = nullptr;  // where the source lives
    std::vector<ALName> buffers_;
    std::vector<ALName> freeBuffers_;
    std::deque<Queued> queue_;
    std::vector<int16_t> chunk_;
    bool playing_ = false;
    bool dataEnded_ = false;   // nothing more to queue
    bool decodeError_ = false;
    int loopsLeft_ = 0;
    int numberOfLoops_ = 0;
    float volume_ = 1.0f;
    double heldTime_ = 0;  // the position while nothing is queued
    WeakInterface<AudioPlayerDelegate> delegate_;
};
