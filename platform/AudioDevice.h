#pragma once
// The sound output: an OpenAL Soft device with one context, and the OpenAL
// calls the game makes, each bracketed by error checks that log
// "OpenAL Error: 0x%x". Nothing outside platform/ includes the OpenAL headers.
//
// Three kinds of device:
//  - output: the machine's sound output, mixed on OpenAL Soft's own thread;
//  - loopback: mixes only when render() is called, so that tests can check
//    what would be heard sample by sample;
//  - silent: stands in when no output opens (a machine without sound); a
//    thread of its own mixes and drops the sound as time passes, so that
//    sounds still end on time at no cost to the frame loop.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using ALName = uint32_t;

enum class AudioSourceState { initial, playing, paused, stopped };

class AudioDevice {
public:
    enum class Kind { output, loopback, silent };
    static constexpr int kLoopbackRate = 44100;

    // The device that platformSettings().audioDriver asks for, or a silent
    // one when it cannot be opened. Never null. The libraries' own messages
    // of a failed open are kept off the terminal: one line says that sound
    // is silent instead.
    static std::unique_ptr<AudioDevice> openDefault();
    // Stereo 16-bit output mixed on request.
    static std::unique_ptr<AudioDevice> openLoopback(int sampleRate = kLoopbackRate);
    // Mixed on a thread of its own by `now` (seconds; a steady clock when
    // empty) once it has a context.
    static std::unique_ptr<AudioDevice> openSilent(std::function<double()> now = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    Kind kind() const { return kind_; }
    int sampleRate() const { return sampleRate_; }

    // One context without attributes (the loopback kinds name their format).
    bool createContext();
    bool hasContext() const { return context_ != nullptr; }
    void destroyContext();
    // Makes this device's context current; false without one.
    bool makeContextCurrent();
    void* context() const { return context_; }
    // Suspending stops the mixing (what is heard is silence and playback
    // stands still); processing resumes it.
    void suspendContext();
    void processContext();
    bool isSuspended() const { return suspended_; }

    // Loopback kinds: mixes `frames` stereo frames into `out` (2 samples per
    // frame); silence while suspended. Output devices write silence.
    void render(int16_t* out, size_t frames);
    std::vector<int16_t> render(size_t frames);
    // Silent kind: the frames its thread has mixed so far.
    uint64_t mixedFrames() const { return mixedFrames_.load(); }

private:
    AudioDevice(Kind kind, void* device, int sampleRate);
    void startMixer();
    void stopMixer();
    void mix();

    Kind kind_;
    void* device_;
    void* context_ = nullptr;
    int sampleRate_;
    std::atomic<bool> suspended_{false};

    // The silent kind's mixer.
    std::function<double()> now_;
    std::thread mixer_;
    std::mutex mixerLock_;
    std::condition_variable mixerWake_;
    bool mixerStop_ = false;
    std::atomic<uint64_t> mixedFrames_{0};
};

// The OpenAL calls of the game. Each reads and logs the pending error before
// and after the call; without a current context none is made and the queries
// answer 0 / stopped.
namespace AudioAL {
// The one lock of every OpenAL call and of the current context: the streamer
// thread (AudioStreamer.h) makes other contexts current under it. Recursive.
std::recursive_mutex& mutex();
class Lock {
public:
    Lock() : hold_(mutex()) {}

private:
    std::lock_guard<std::recursive_mutex> hold_;
};
bool hasCurrentContext();
void* currentContext();
// Up to `count` sources; fewer when OpenAL gives fewer.
std::vector<ALName> genSources(int count);
void deleteSource(ALName source);
ALName genBuffer();
void deleteBuffer(ALName buffer);
bool isBuffer(ALName buffer);
// 16-bit interleaved samples, 1 or 2 channels; OpenAL keeps its own copy.
void bufferData(ALName buffer, int channels, const void* samples, size_t bytes, int sampleRate);

void sourceLooping(ALName source, bool looping);
void sourceBuffer(ALName source, ALName buffer);  // 0 detaches
void sourcePitch(ALName source, float pitch);
void sourceGain(ALName source, float gain);
float sourceGainValue(ALName source);
float sourcePitchValue(ALName source);
void sourcePlay(ALName source);
void sourcePause(ALName source);
void sourceStop(ALName source);
void sourceRewind(ALName source);
AudioSourceState sourceState(ALName source);
// Streaming: queue, count processed, unqueue, and the play head in the first queued buffer.
void sourceQueueBuffer(ALName source, ALName buffer);
int sourceBuffersProcessed(ALName source);
int sourceBuffersQueued(ALName source);
ALName sourceUnqueueBuffer(ALName source);
int sourceSampleOffset(ALName source);
}  // namespace AudioAL
