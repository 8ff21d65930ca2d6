#pragma once
// Movie sound through OpenAL: the player's PCM streamed into one source on a
// device of its own. The game's sound device is paused while a movie plays
// (the mute counter is down), so the movie cannot share it; its own device is
// of the same kind: the machine's output, a loopback that tests render, or a
// silent one that mixes away the time that passes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/AudioStreamer.h"
#include "platform/MoviePlayer.h"

class OpenALMovieAudio : public MovieAudioOutput, private AudioRefill {
public:
    static constexpr int kBufferCount = 4;
    static constexpr size_t kBufferFrames = 4096;

    // `silent`: the device is a loopback that pump() renders by the clock.
    OpenALMovieAudio(std::unique_ptr<AudioDevice> device, bool silent);
    ~OpenALMovieAudio() override;
    OpenALMovieAudio(const OpenALMovieAudio&) = delete;
    OpenALMovieAudio& operator=(const OpenALMovieAudio&) = delete;

    // A device of the kind of `like` (null: silent).
    static std::unique_ptr<OpenALMovieAudio> openLike(const AudioDevice* like);

    // The player whose PCM is played (not retained: set null before it goes).
    void setPlayer(MoviePlayer* player);
    MoviePlayer* player() const { return player_; }
    // Refills the queue and restarts after an underrun; a silent device mixes
    // the time since the last pump. Call once per frame before the player's
    // update; between frames the streamer thread refills.
    void pump(double now);

    AudioDevice* device() const { return device_.get(); }
    bool isPlaying() const { return source_ != 0 && !paused_; }
    ALName source() const { return source_; }

    bool movieAudioStart(int sampleRate, int channels) override;
    void movieAudioSetPaused(bool paused) override;
    void movieAudioStop() override;
    double movieAudioPlayedSeconds() override;

private:
    // Runs AL calls with this device's context current, then puts back the
    // context that was current.
    class Current {
    public:
        explicit Current(AudioDevice& device);
        ~Current();
        bool ok() const { return ok_; }

    private:
        AudioAL::Lock lock_;  // no other thread sees the switched context
        void* previous_;
        bool ok_;
    };

    // Takes the buffers OpenAL has played off the queue and counts them.
    void reap();
    bool fillAndQueue(ALName buffer);
    void refill();
    // Reaps, refills and restarts; the context is current.
    void keepPlaying();
    void refillFromStreamer() override { keepPlaying(); }

    std::unique_ptr<AudioDevice> device_;
    bool silent_;
    MoviePlayer* player_ = nullptr;
    ALName source_ = 0;
    std::vector<ALName> freeBuffers_;
    std::deque<std::pair<ALName, size_t>> queued_;  // buffer and its frames
    std::vector<int16_t> scratch_;
    int rate_ = 0;
    int channels_ = 0;
    size_t framesPlayed_ = 0;  // frames of the buffers already unqueued
    bool paused_ = false;
    bool ended_ = false;  // the player had no more PCM
    double lastPump_ = -1;
    std::vector<int16_t> mixScratch_;
};
