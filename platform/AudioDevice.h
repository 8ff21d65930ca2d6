#pragma once
// The sound output: an OpenAL Soft device with one context, and the OpenAL
// calls the game makes, each bracketed by error checks that log
// "OpenAL Error: 0x%x". Nothing outside platform/ includes the OpenAL headers.
//
// Three kinds of device:
//  - output: the machine's sound output, mixed on OpenAL Soft's own thread;
//  - loopback: mixes only when render() is called, so that tests can check
//    what would be heard sample by sample;
//  - silent: stands in when no output opens (a machine without sound); the
//    frame loop advances it with advance() so that sounds still end on time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using ALName = uint32_t;

enum class AudioSourceState { initial, playing, paused, stopped };

class AudioDevice {
public:
    enum class Kind { output, loopback, silent };
    static constexpr int kLoopbackRate = 44100;

    // The device that platformSettings().audioDriver asks for, or a silent
    // one when it cannot be opened. Never null.
    static std::unique_ptr<AudioDevice> openDefault();
    // Stereo 16-bit output mixed on request.
    static std::unique_ptr<AudioDevice> openLoopback(int sampleRate = kLoopbackRate);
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
    // Suspending stops the mixing (what is heard is silence and playback
    // stands still); processing resumes it.
    void suspendContext();
    void processContext();
    bool isSuspended() const { return suspended_; }

    // Loopback kinds: mixes `frames` stereo frames into `out` (2 samples per
    // frame); silence while suspended. Output devices write silence.
    void render(int16_t* out, size_t frames);
    std::vector<int16_t> render(size_t frames);
    // Silent kind: mixes and drops `seconds` of sound; the others do nothing.
    void advance(double seconds);

private:
    AudioDevice(Kind kind, void* device, int sampleRate);

    Kind kind_;
    void* device_;
    void* context_ = nullptr;
    int sampleRate_;
    bool suspended_ = false;
    double pendingFrames_ = 0;
    std::vector<int16_t> scratch_;
};

// The OpenAL calls of the game. Each reads and logs the pending error before
// and after the call; without a current context none is made and the queries
// answer 0 / stopped.
namespace AudioAL {
bool hasCurrentContext();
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
