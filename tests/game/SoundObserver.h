#pragma once
// The sound engine as the flow controller drives it: each call it makes is
// written down ("loop:Rain@0.40", "once:Door@1.00", "stop:Rain",
// "music:4", "stopMusicNow", "trackVolume:0.50", "stopAllSoundNow",
// "stopAllSoundLooping", "resetAllCurrentTime") and then carried out, so that what the engine
// reports afterwards (current track, loops, volumes) is its own.

#include <cstdio>
#include <string>
#include <vector>

#include "engine/SoundEngine.h"

namespace game_test {

inline std::string fixed(float v) {
    char s[16];
    std::snprintf(s, sizeof s, "%.2f", v);
    return s;
}

class SoundObserver : public SoundEngine {
public:
    explicit SoundObserver(std::vector<std::string>& log) : log_(log) {}
    void startSoundVolumeLoop(const std::string& name, float volume, bool loop) override {
        log_.push_back((loop ? "loop:" : "once:") + name + "@" + fixed(volume));
        SoundEngine::startSoundVolumeLoop(name, volume, loop);
    }
    void stopSound(const std::string& name) override {
        log_.push_back("stop:" + name);
        SoundEngine::stopSound(name);
    }
    void stopAllSoundNow() override {
        log_.push_back("stopAllSoundNow");
        SoundEngine::stopAllSoundNow();
    }
    void stopAllSoundLooping() override {
        log_.push_back("stopAllSoundLooping");
        SoundEngine::stopAllSoundLooping();
    }
    void resetAllCurrentTime() override {
        log_.push_back("resetAllCurrentTime");
        SoundEngine::resetAllCurrentTime();
    }
    void startMusic(int ident) override {
        log_.push_back("music:" + std::to_string(ident));
        SoundEngine::startMusic(ident);
    }
    void stopMusicNow() override {
        log_.push_back("stopMusicNow");
        SoundEngine::stopMusicNow();
    }
    void musicChangeTrackVolume(float volume) override {
        log_.push_back("trackVolume:" + fixed(volume));
        SoundEngine::musicChangeTrackVolume(volume);
    }

private:
    std::vector<std::string>& log_;
};

}  // namespace game_test
