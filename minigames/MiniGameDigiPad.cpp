#include "minigames/MiniGameDigiPad.h"

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"

MiniGameDigiPad::MiniGameDigiPad() { setVariable("digipadaccess", 0); }

void MiniGameDigiPad::startScanning() {
    scanTime_ = 0;
    setOpacity(0);
    playSound(kSoundLoop, true);
}

void MiniGameDigiPad::update() {
    if (!scanning()) return;
    scanTime_ += GameEngine::deltaTime();
    if (scanTime_ < kScanLength) {
        setOpacity(scanTime_ * 0.5f);
        return;
    }
    scanTime_ = kScanLength;
    setOpacity(1);
    stopScanning();
}

void MiniGameDigiPad::stopScanning() {
    releaseTouch();
    stopSound(kSoundLoop);
    // Lifted or moved out early: the print fades, silently.
    if (scanTime_ < kScanLength) {
        setOpacity(0);
        return;
    }
    if (variable("digiscanfingerprintvalid") != 0) {
        successAnimation();
        playSound(kSoundSuccess);
    } else {
        failureAnimation();
        playSound(kSoundFailure);
    }
}

void MiniGameDigiPad::successAnimation() {
    lockInput();
    setVariable("digipadaccess", 2);
    setVariable("digipadaccessgranted", 1);
    refresh();
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameDigiPad::successAnimationDidStop), kResultSeconds);
}

void MiniGameDigiPad::successAnimationDidStop() {
    setOpacity(0);
    setVariable("digipadaccess", 0);
    refresh();
    // Unlocked first: the scene change takes its own lock.
    unlockInput();
    if (GameEngine_Menu* menu = GameEngine_Menu::instance()) menu->loadPreviousScene();
}

void MiniGameDigiPad::failureAnimation() {
    lockInput();
    setVariable("digipadaccess", 1);
    refresh();
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&MiniGameDigiPad::failureAnimationDidStop), kResultSeconds);
}

void MiniGameDigiPad::failureAnimationDidStop() {
    setOpacity(0);
    setVariable("digipadaccess", 0);
    refresh();
    unlockInput();
}
