/*
 * Times a long hold in steps of light. lightState_ holds the lights lit, 0 to 3 during a scan, and
 * kComplete marks a finished one, which is how stopScanning chooses between success and failure.
 * Scene variables follow it, with a refresh after each group of changes.
 */
#include "minigames/MiniGameDigiScan.h"

#include <algorithm>

#include "engine/GameEngine.h"

MiniGameDigiScan::MiniGameDigiScan() {
    MiniGameKit::setVariable("digiscanlight", 0);
    MiniGameKit::setVariable("digiscanscanning", 0);
    MiniGameKit::setVariable("digiscansuccess", 0);
}

void MiniGameDigiScan::startScanning() {
    scanTime_ = 0;
    lightState_ = 0;
    setOpacity(0);
    MiniGameKit::setVariable("digiscanscanning", 1);
    MiniGameKit::setVariable("digiscansuccess", 0);
    MiniGameKit::setVariable("digiscanlight", 0);
    MiniGameKit::refreshScene();
    kit().startLoop(kSoundLoop);
}

void MiniGameDigiScan::update() {
    // A scan never completes under a finger that has gone.
    forgetLiftedTouches({Ref<Touch>(touchScan())});
    if (!scanning()) return;
    // Clamped to the length, so a late frame gives p exactly 1 and opacity never exceeds it.
    scanTime_ = std::min(scanTime_ + GameEngine::deltaTime(), kScanLength);
    const float p = scanTime_ / kScanLength;
    setOpacity(p);
    if (p >= 1) {
        // Must precede stopScanning, which would otherwise treat the full scan as an early stop.
        lightState_ = kComplete;
        stopScanning();
        return;
    }
    // Thresholds are strict: 6 s gives p 0.6 and two lights, while exactly 0.25 still gives none.
    // A long frame may skip a light and then beeps once.
    const uint32_t lights = p > 0.75f ? 3 : p > 0.5f ? 2 : p > 0.25f ? 1 : 0;
    if (lights == lightState_) return;
    lightState_ = lights;
    MiniGameKit::setVariable("digiscanlight", static_cast<int>(lights));
    MiniGameKit::refreshScene();
    playSound(kSoundBip);
}

void MiniGameDigiScan::stopScanning() {
    kit().stopLoop(kSoundLoop);
    releaseTouch();
    MiniGameKit::setVariable("digiscanscanning", 0);
    if (lightState_ == kComplete) {
        setOpacity(1);
    } else {
        lightState_ = 0;
        setOpacity(0);
    }
    MiniGameKit::setVariable("digiscanlight", static_cast<int>(lightState_));
    MiniGameKit::refreshScene();
    if (lightState_ == kComplete) {
        successAnimation();
        playSound(kSoundSuccess);
    } else {
        // Every early stop fails, a short tap too.
        playSound(kSoundFailure);
    }
}

void MiniGameDigiScan::successAnimation() {
    kit().lockInput();
    MiniGameKit::setVariable("digiscansuccess", 1);
    MiniGameKit::refreshScene();
    kit().perform(selector(&MiniGameDigiScan::successAnimationDidStop), kSuccessSeconds);
}

// The print becomes valid only here, so leaving the scene during the success display cancels the
// call and records nothing.
void MiniGameDigiScan::successAnimationDidStop() {
    MiniGameKit::setVariable("digiscansuccess", 0);
    MiniGameKit::setVariable("digiscanfingerprintvalid", 1);
    MiniGameKit::refreshScene();
    successAnimationDelayDidStop();
}

void MiniGameDigiScan::successAnimationDelayDidStop() { kit().unlockInput(); }
