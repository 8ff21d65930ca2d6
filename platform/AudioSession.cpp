#include "platform/AudioSession.h"

#include "platform/Settings.h"

namespace {
struct State {
    AudioSession::InterruptionListener listener = nullptr;
    void* clientData = nullptr;
    uint32_t category = AudioSession::kCategorySoloAmbientSound;
    bool active = false;
    bool interrupted = false;
};
State& state() {
    static State s;
    return s;
}
void post(uint32_t what) {
    if (state().listener) state().listener(state().clientData, what);
}
}  // namespace

void AudioSession::initialize(InterruptionListener listener, void* clientData) {
    state().listener = listener;
    state().clientData = clientData;
}
void AudioSession::setCategory(uint32_t category) { state().category = category; }
uint32_t AudioSession::category() { return state().category; }
void AudioSession::setActive(bool active) { state().active = active; }
bool AudioSession::isActive() { return state().active; }
bool AudioSession::otherAudioIsPlaying() { return platformSettings().otherAudioIsPlaying; }

void AudioSession::beginInterruption() {
    // The system deactivates an interrupted session.
    state().interrupted = true;
    state().active = false;
    post(kBeginInterruption);
}

void AudioSession::endInterruption() {
    state().interrupted = false;
    post(kEndInterruption);
}

bool AudioSession::isInterrupted() { return state().interrupted; }

void AudioSession::reset() { state() = State{}; }
