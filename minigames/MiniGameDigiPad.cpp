/*
 * Times a held finger and then shows a verdict. Both an early lift and a full count end in
 * stopScanning, which tells them apart by scanTime_ alone. Either verdict locks input, sets
 * "digipadaccess" and leaves a delayed call to clear it and unlock.
 */
#include "minigames/MiniGameDigiPad.h"

#include "engine/GameEngine.h"

MiniGameDigiPad::MiniGameDigiPad() { MiniGameKit::setVariable("digipadaccess", 0); }

void MiniGameDigiPad::startScanning() {
    scanTime_ = 0;
    setOpacity(0);
    kit().startLoop(kSoundLoop);
}

void MiniGameDigiPad::update() {
    // A scan never completes under a finger that has gone.
    forgetLiftedTouches({Ref<Touch>(touchScan())});
    if (!scanning()) return;
    scanTime_ += GameEngine::deltaTime();
    if (scanTime_ < kScanLength) {
        // Half the seconds is the fraction of kScanLength: 1.5 s gives opacity 0.75. The factor
        // depends on that length being 2.
        setOpacity(scanTime_ * 0.5f);
        return;
    }
    // Set to the exact length so that the "less than" test in stopScanning reads the scan as
    // complete.
    scanTime_ = kScanLength;
    setOpacity(1);
    stopScanning();
}

void MiniGameDigiPad::stopScanning() {
    releaseTouch();
    kit().stopLoop(kSoundLoop);
    // Lifted or moved out early: the print fades, silently.
    if (scanTime_ < kScanLength) {
        setOpacity(0);
        return;
    }
    if (MiniGameKit::variableInteger("digiscanfingerprintvalid") != 0) {
        successAnimation();
        playSound(kSoundSuccess);
    } else {
        failureAnimation();
        playSound(kSoundFailure);
    }
}

void MiniGameDigiPad::successAnimation() {
    kit().lockInput();
    MiniGameKit::setVariable("digipadaccess", 2);
    MiniGameKit::setVariable("digipadaccessgranted", 1);
    MiniGameKit::refreshScene();
    kit().perform(selector(&MiniGameDigiPad::successAnimationDidStop), kResultSeconds);
}

void MiniGameDigiPad::successAnimationDidStop() {
    setOpacity(0);
    MiniGameKit::setVariable("digipadaccess", 0);
    MiniGameKit::refreshScene();
    // Unlocked first: the scene change takes its own lock.
    kit().unlockInput();
    MiniGameKit::loadPreviousScene();
}

void MiniGameDigiPad::failureAnimation() {
    kit().lockInput();
    MiniGameKit::setVariable("digipadaccess", 1);
    MiniGameKit::refreshScene();
    kit().perform(selector(&MiniGameDigiPad::failureAnimationDidStop), kResultSeconds);
}

// The print stays visible until now. The scene is kept, so another finger can try once input is
// unlocked.
void MiniGameDigiPad::failureAnimationDidStop() {
    setOpacity(0);
    MiniGameKit::setVariable("digipadaccess", 0);
    MiniGameKit::refreshScene();
    kit().unlockInput();
}
