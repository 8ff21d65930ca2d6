#pragma once
// The puzzle of the scene "DigiPad": the lock's pad. A finger held 2 s on
// the "_SCAN" zone is let through when the scanner recorded a valid
// fingerprint ("digiscanfingerprintvalid"), and refused otherwise; the
// scene's data shows "digipadaccess" (1 refused, 2 granted) for 2 s. A grant
// then returns to the scene the pad was entered from.

#include "minigames/MiniGameDigiBase.h"

class MiniGameDigiPad : public MiniGameDigiBase {
public:
    static constexpr float kScanLength = 2.0f;
    static constexpr float kResultSeconds = 2.0f;

    MiniGameDigiPad();

    void update() override;

    void successAnimation();
    void successAnimationDidStop();
    void failureAnimation();
    void failureAnimationDidStop();

protected:
    void startScanning() override;
    void stopScanning() override;
};
