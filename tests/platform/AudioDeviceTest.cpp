#include "platform/AudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The silent device mixes on its own thread as its clock moves: a sound on it
// ends once its length has passed, and nothing moves while it is suspended.
TEST(SilentAudioDevice, MixesOnItsOwnThreadAsTimePasses) {
    std::atomic<double> now{100.0};
    auto device = AudioDevice::openSilent([&now] { return now.load(); });
    ASSERT_EQ(device->kind(), AudioDevice::Kind::silent);
    ASSERT_TRUE(device->createContext());
    ASSERT_TRUE(device->makeContextCurrent());
    std::vector<ALName> sources = AudioAL::genSources(1);
    ASSERT_EQ(sources.size(), 1u);
    const ALName buffer = AudioAL::genBuffer();
    std::vector<int16_t> quarterSecond(AudioDevice::kLoopbackRate / 4, 1000);
    AudioAL::bufferData(buffer, 1, quarterSecond.data(), quarterSecond.size() * 2, AudioDevice::kLoopbackRate);
    AudioAL::sourceBuffer(sources[0], buffer);
    AudioAL::sourcePlay(sources[0]);

    // Waits (without a deadline on the thread's speed) for the mixer to take
    // up the clock's move.
    auto settle = [&](uint64_t frames) {
        for (int i = 0; i < 20000 && device->mixedFrames() < frames; ++i) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    now = 100.1;
    settle(AudioDevice::kLoopbackRate / 10);
    EXPECT_EQ(AudioAL::sourceState(sources[0]), AudioSourceState::playing) << "0.1 s into 0.25 s";

    device->suspendContext();
    const uint64_t before = device->mixedFrames();
    now = 101.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(device->mixedFrames(), before) << "nothing mixes while suspended";
    EXPECT_EQ(AudioAL::sourceState(sources[0]), AudioSourceState::playing);

    device->processContext();
    now = 101.5;
    settle(before + AudioDevice::kLoopbackRate / 2);
    EXPECT_EQ(AudioAL::sourceState(sources[0]), AudioSourceState::stopped) << "it ended on the mixer's time";

    AudioAL::sourceBuffer(sources[0], 0);
    AudioAL::deleteSource(sources[0]);
    AudioAL::deleteBuffer(buffer);
    device->destroyContext();
}

}  // namespace
