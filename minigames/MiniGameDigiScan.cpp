#include "minigames/MiniGameDigiScan.h"

#include <algorithm>

#include "engine/GameEngine.h"

MiniGameDigiScan::MiniGameDigiScan() {
    setVariable("digiscanlight", 0);
    setVariable("digiscanscanning", 0);
    setVariable("digiscansuccess", 0);
}

void MiniGameDigiScan::startScanning() {
    scanTime_ = 0;
    lightState_ = 0;
    setOpacity(0);
    setVariable("digiscanscanning", 1);
    setVariable("digiscansuccess", 0);
    setVariable("digiscanlight", 0);
    refresh();
    playSound(kSoundLoop, true);
}

void MiniGameDigiScan::update() {
    if (!scanning()) return;
    scanTime_ = std::min(scanTime_ + GameEngine::deltaTime(), kScanLength);
    const float p = scanTime_ / kScanLength;
    setOpacity(p);
    if (p >= 1) {
        lightState_ = kComplete;
        stopScanning();
        return;
    }
    const uint32_t lights = p > 0.75f ? 3 : p > 0.5f ? 2 : p > 0.25f ? 1 : 0;
    if (lights == lightState_) return;
    lightState_ = lights;
    setVariable("digiscanlight", static_cast<int>(lights));
    refresh();
    playSound(kSoundBip);
}

void MiniGameDigiScan::stopScanning() {
    stopSound(kSoundLoop);
    releaseTouch();
    setVariable("digiscanscanning", 0);
    if (lightState_ == kComplete) {
        setOpacity(1);
    } else {
        lightState_ = 0;
        setOpacity(0);
    }
    setVariable("digiscanlight", static_cast<int>(lightState_));
    refresh();
    if (lightState_ == kComplete) {
        successAnimation();
        playSound(kSoundSuccess);
    } else {
        // Every early stop fails, a short tap too.
        playSound(kSoundFailure);
    }
}

void MiniGameDigiScan::successAnimation() {
    lockInput();
    setVariable("digiscansuccess", 1);
    refresh();
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameDigiScan::successAnimationDidStop), kSuccessSeconds);
}

void MiniGameDigiScan::successAnimationDidStop() {
    setVariable("digiscansuccess", 0);
    setVariable("digiscanfingerprintvalid", 1);
    refresh();
    successAnimationDelayDidStop();
}

void MiniGameDigiScan::successAnimationDelayDidStop() { unlockInput(); }
