#include "platform/AudioStreamer.h"

#include <AL/alc.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AudioDevice.h"

namespace {

struct Streamer {
    // Guarded by the OpenAL lock.
    std::vector<std::pair<AudioRefill*, void*>> streams;
    // Guarded by `threadLock`.
    std::mutex threadLock;
    std::condition_variable wake;
    std::thread thread;
    bool stop = false;

    // The thread runs from the first stream to the end of the process (an
    // idle pass costs next to nothing); joining it anywhere else could wait
    // on a caller that holds the OpenAL lock.
    ~Streamer() { stopThread(); }

    uint64_t passes = 0;  // guarded by `threadLock`
    std::condition_variable passed;

    void run() {
        std::unique_lock<std::mutex> hold(threadLock);
        while (!stop) {
            wake.wait_for(hold, std::chrono::milliseconds(AudioStreamer::kPassMilliseconds));
            if (stop) break;
            hold.unlock();
            pass();
            hold.lock();
            ++passes;
            passed.notify_all();
        }
        passed.notify_all();
    }

    void waitForPass() {
        std::unique_lock<std::mutex> hold(threadLock);
        if (!thread.joinable()) return;
        // The pass running now may have started before the call: wait for two.
        const uint64_t until = passes + 2;
        passed.wait(hold, [&] { return stop || passes >= until; });
    }

    void pass() {
        AudioAL::Lock al;
        ALCcontext* previous = alcGetCurrentContext();
        for (size_t i = 0; i < streams.size(); ++i) {
            auto* context = static_cast<ALCcontext*>(streams[i].second);
            if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
            streams[i].first->refillFromStreamer();
        }
        if (alcGetCurrentContext() != previous) alcMakeContextCurrent(previous);
    }

    void startThread() {
        std::lock_guard<std::mutex> hold(threadLock);
        if (thread.joinable()) return;
        stop = false;
        thread = std::thread([this] { run(); });
    }

    void stopThread() {
        std::thread finished;
        {
            std::lock_guard<std::mutex> hold(threadLock);
            if (!thread.joinable()) return;
            stop = true;
            finished = std::move(thread);
        }
        wake.notify_all();
        finished.join();
    }
};

Streamer& streamer() {
    static Streamer s;
    return s;
}

}  // namespace

namespace AudioStreamer {

void add(AudioRefill* stream, void* context) {
    if (!stream || !context) return;
    {
        AudioAL::Lock al;
        auto& list = streamer().streams;
        if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.first == stream; }))
            list.emplace_back(stream, context);
    }
    streamer().startThread();
}

void remove(AudioRefill* stream) {
    {
        AudioAL::Lock al;
        std::erase_if(streamer().streams, [&](const auto& e) { return e.first == stream; });
    }
}

void removeContext(void* context) {
    {
        AudioAL::Lock al;
        std::erase_if(streamer().streams, [&](const auto& e) { return e.second == context; });
    }
}

}  // namespace AudioStreamer

void AudioStreamer::waitForPass() { streamer().waitForPass(); }
