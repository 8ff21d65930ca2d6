#pragma once
// The audio session: the category that says whether other applications' audio
// may mix with the game, activation, whether other audio was playing at start
// (a setting) and interruptions, which the backends post (the windowed one
// from a key, the headless one from a script line). Everything runs on the
// main thread; the listener is called from the backend's event handling.

#include <cstdint>

class AudioSession {
public:
    static constexpr uint32_t kCategoryAmbientSound = 0x616d6269;      // 'ambi': mixes with others
    static constexpr uint32_t kCategorySoloAmbientSound = 0x736f6c6f;  // 'solo'
    static constexpr uint32_t kEndInterruption = 0;
    static constexpr uint32_t kBeginInterruption = 1;

    using InterruptionListener = void (*)(void* clientData, uint32_t state);

    // Registers the listener (a later call replaces it).
    static void initialize(InterruptionListener listener, void* clientData);
    static void setCategory(uint32_t category);
    static uint32_t category();
    static void setActive(bool active);
    static bool isActive();
    // Read from platformSettings().otherAudioIsPlaying.
    static bool otherAudioIsPlaying();

    // Posted by the backends: an interruption begins (a call, an alarm) or ends.
    static void beginInterruption();
    static void endInterruption();
    static bool isInterrupted();

    // Back to the state of a fresh process (no listener, inactive, ambient).
    static void reset();
};
