#include "platform/AudioDevice.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "platform/AudioStreamer.h"
#include "platform/Settings.h"

namespace {

void logPendingError() {
    ALenum e = alGetError();
    if (e != AL_NO_ERROR) std::fprintf(stderr, "OpenAL Error: 0x%x\n", static_cast<unsigned>(e));
}

void logPendingDeviceError(ALCdevice* device) {
    ALCenum e = alcGetError(device);
    if (e != ALC_NO_ERROR) std::fprintf(stderr, "OpenAL Error: 0x%x\n", static_cast<unsigned>(e));
}

// Runs one AL call between two error reads; nothing without a current context
// (OpenAL would only answer an error).
template <class F>
bool checked(F&& call) {
    AudioAL::Lock al;
    if (!alcGetCurrentContext()) return false;
    logPendingError();
    call();
    logPendingError();
    return true;
}

ALCdevice* dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* ctx(void* p) { return static_cast<ALCcontext*>(p); }

}  // namespace

AudioDevice::AudioDevice(Kind kind, void* device, int sampleRate)
    : kind_(kind), device_(device), sampleRate_(sampleRate) {}

namespace {

// Runs `call` with standard error going to a temporary file, and answers what
// was written there.
template <class F>
std::string withStandardErrorCaptured(F&& call) {
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = capture ? dup(STDERR_FILENO) : -1;
    if (saved < 0 || dup2(fileno(capture), STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (capture) std::fclose(capture);
        call();
        return {};
    }
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    char buffer[1024];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, capture)) text.append(buffer, n);
    std::fclose(capture);
    return text;
}

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::openDefault() {
    const std::string& driver = platformSettings().audioDriver;
    if (driver == "loopback") return openLoopback();
    // OpenAL Soft reads its driver list once, on the first device it opens.
    if (!driver.empty()) setenv("ALSOFT_DRIVERS", driver.c_str(), 1);
    // A machine without sound makes the drivers say so a dozen times; what
    // they say matters only when a device did open.
    ALCdevice* d = nullptr;
    const std::string said = withStandardErrorCaptured([&] { d = alcOpenDevice(nullptr); });
    if (d) {
        std::fputs(said.c_str(), stderr);
        ALCint rate = 0;
        alcGetIntegerv(d, ALC_FREQUENCY, 1, &rate);
        return std::unique_ptr<AudioDevice>(new AudioDevice(Kind::output, d, rate > 0 ? rate : kLoopbackRate));
    }
    std::fprintf(stderr, "Audio: no sound output could be opened; playing silently\n");
    return openSilent();
}

std::unique_ptr<AudioDevice> AudioDevice::openSilent(std::function<double()> now) {
    auto silent = openLoopback();
    silent->kind_ = Kind::silent;
    silent->now_ = now ? std::move(now) : [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return silent;
}

std::unique_ptr<AudioDevice> AudioDevice::openLoopback(int sampleRate) {
    ALCdevice* d = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!d) std::fprintf(stderr, "Audio: the loopback device could not be opened\n");
    return std::unique_ptr<AudioDevice>(new AudioDevice(Kind::loopback, d, sampleRate > 0 ? sampleRate : kLoopbackRate));
}

AudioDevice::~AudioDevice() {
    destroyContext();
    if (device_) alcCloseDevice(dev(device_));
}

bool AudioDevice::createContext() {
    if (!device_) return false;
    if (context_) return true;
    ALCcontext* c = nullptr;
    if (kind_ == Kind::output) {
        c = alcCreateContext(dev(device_), nullptr);
    } else {
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT, ALC_FREQUENCY, sampleRate_, 0};
        c = alcCreateContext(dev(device_), attributes);
    }
    logPendingDeviceError(dev(device_));
    context_ = c;
    if (c && kind_ == Kind::silent) startMixer();
    return c != nullptr;
}

void AudioDevice::destroyContext() {
    stopMixer();
    if (!context_) return;
    AudioAL::Lock al;
    AudioStreamer::removeContext(context_);
    if (alcGetCurrentContext() == ctx(context_)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx(context_));
    context_ = nullptr;
}

bool AudioDevice::makeContextCurrent() {
    if (!context_) return false;
    AudioAL::Lock al;
    bool ok = alcMakeContextCurrent(ctx(context_)) == ALC_TRUE;
    logPendingDeviceError(dev(device_));
    return ok;
}


void AudioDevice::suspendContext() {
    if (!context_) return;
    AudioAL::Lock al;
    alcSuspendContext(ctx(context_));
    // Suspending a context does not stop OpenAL Soft's mixer; pausing the
    // device does (the loopback kinds simply stop rendering).
    if (kind_ == Kind::output && !suspended_) alcDevicePauseSOFT(dev(device_));
    logPendingDeviceError(dev(device_));
    suspended_ = true;
}

void AudioDevice::processContext() {
    if (!context_) return;
    AudioAL::Lock al;
    alcProcessContext(ctx(context_));
    if (kind_ == Kind::output && suspended_) alcDeviceResumeSOFT(dev(device_));
    logPendingDeviceError(dev(device_));
    suspended_ = false;
}

void AudioDevice::render(int16_t* out, size_t frames) {
    if (frames == 0) return;
    if (kind_ == Kind::output || !device_ || !context_ || suspended_) {
        std::memset(out, 0, frames * 2 * sizeof(int16_t));
        return;
    }
    AudioAL::Lock al;
    alcRenderSamplesSOFT(dev(device_), out, static_cast<ALCsizei>(frames));
}

std::vector<int16_t> AudioDevice::render(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    render(out.data(), frames);
    return out;
}

// ---- The silent kind's mixer

void AudioDevice::startMixer() {
    if (mixer_.joinable()) return;
    mixerStop_ = false;
    mixer_ = std::thread([this] { mix(); });
}

void AudioDevice::stopMixer() {
    if (!mixer_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(mixerLock_);
        mixerStop_ = true;
    }
    mixerWake_.notify_all();
    mixer_.join();
}

void AudioDevice::mix() {
    // Like an output device's own thread: what played is mixed and dropped
    // every few milliseconds, so its sources end and streams drain on time.
    std::vector<int16_t> scratch;
    double last = now_();
    double pending = 0;
    std::unique_lock<std::mutex> hold(mixerLock_);
    while (!mixerStop_) {
        mixerWake_.wait_for(hold, std::chrono::milliseconds(5));
        if (mixerStop_) break;
        const double t = now_();
        const double elapsed = t - last;
        last = t;
        if (suspended_ || elapsed <= 0) continue;
        pending += elapsed * sampleRate_;
        // A long stall needs no more than a second of mixing to end what played.
        auto frames = static_cast<size_t>(std::min(pending, static_cast<double>(sampleRate_)));
        pending -= static_cast<double>(frames);
        if (pending > sampleRate_) pending = 0;
        if (frames == 0) continue;
        scratch.resize(frames * 2);
        alcRenderSamplesSOFT(dev(device_), scratch.data(), static_cast<ALCsizei>(frames));
        mixedFrames_ += frames;
    }
}

// ---- OpenAL calls

namespace AudioAL {

std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

bool hasCurrentContext() {
    Lock al;
    return alcGetCurrentContext() != nullptr;
}

void* currentContext() {
    Lock al;
    return alcGetCurrentContext();
}

std::vector<ALName> genSources(int count) {
    std::vector<ALName> names;
    for (int i = 0; i < count; ++i) {
        ALuint s = 0;
        checked([&] { alGenSources(1, &s); });
        if (s == 0) break;
        names.push_back(s);
    }
    return names;
}

void deleteSource(ALName source) {
    checked([&] { alDeleteSources(1, &source); });
}

ALName genBuffer() {
    ALuint b = 0;
    checked([&] { alGenBuffers(1, &b); });
    return b;
}

void deleteBuffer(ALName buffer) {
    checked([&] { alDeleteBuffers(1, &buffer); });
}

bool isBuffer(ALName buffer) {
    ALboolean yes = AL_FALSE;
    checked([&] { yes = alIsBuffer(buffer); });
    return yes == AL_TRUE;
}

void bufferData(ALName buffer, int channels, const void* samples, size_t bytes, int sampleRate) {
    const ALenum format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    checked([&] { alBufferData(buffer, format, samples, static_cast<ALsizei>(bytes), sampleRate); });
}

void sourceLooping(ALName s, bool looping) {
    checked([&] { alSourcei(s, AL_LOOPING, looping ? AL_TRUE : AL_FALSE); });
}
void sourceBuffer(ALName s, ALName buffer) {
    checked([&] { alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer)); });
}
void sourcePitch(ALName s, float pitch) {
    checked([&] { alSourcef(s, AL_PITCH, pitch); });
}
void sourceGain(ALName s, float gain) {
    checked([&] { alSourcef(s, AL_GAIN, gain); });
}
float sourceGainValue(ALName s) {
    float v = 0;
    checked([&] { alGetSourcef(s, AL_GAIN, &v); });
    return v;
}
float sourcePitchValue(ALName s) {
    float v = 0;
    checked([&] { alGetSourcef(s, AL_PITCH, &v); });
    return v;
}
void sourcePlay(ALName s) {
    checked([&] { alSourcePlay(s); });
}
void sourcePause(ALName s) {
    checked([&] { alSourcePause(s); });
}
void sourceStop(ALName s) {
    checked([&] { alSourceStop(s); });
}
void sourceRewind(ALName s) {
    checked([&] { alSourceRewind(s); });
}

AudioSourceState sourceState(ALName s) {
    ALint state = AL_STOPPED;
    checked([&] { alGetSourcei(s, AL_SOURCE_STATE, &state); });
    switch (state) {
    case AL_INITIAL: return AudioSourceState::initial;
    case AL_PLAYING: return AudioSourceState::playing;
    case AL_PAUSED: return AudioSourceState::paused;
    default: return AudioSourceState::stopped;
    }
}

void sourceQueueBuffer(ALName s, ALName buffer) {
    checked([&] { alSourceQueueBuffers(s, 1, &buffer); });
}
int sourceBuffersProcessed(ALName s) {
    ALint n = 0;
    checked([&] { alGetSourcei(s, AL_BUFFERS_PROCESSED, &n); });
    return n;
}
int sourceBuffersQueued(ALName s) {
    ALint n = 0;
    checked([&] { alGetSourcei(s, AL_BUFFERS_QUEUED, &n); });
    return n;
}
ALName sourceUnqueueBuffer(ALName s) {
    ALuint b = 0;
    checked([&] { alSourceUnqueueBuffers(s, 1, &b); });
    return b;
}
int sourceSampleOffset(ALName s) {
    ALint n = 0;
    checked([&] { alGetSourcei(s, AL_SAMPLE_OFFSET, &n); });
    return n;
}

}  // namespace AudioAL
