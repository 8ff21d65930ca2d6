#pragma once
// The puzzle of the scene "DigiScan": a finger held 10 s on the "_SCAN" zone
// records a valid fingerprint. Four lights ("digiscanlight") come on at
// 2.5 s, 5 s, 7.5 s and at the end; a complete scan shows "digiscansuccess"
// for 2 s and then sets "digiscanfingerprintvalid". Any early stop fails.

#include <cstdint>

#include "minigames/MiniGameDigiBase.h"

class MiniGameDigiScan : public MiniGameDigiBase {
public:
    static constexpr float kScanLength = 10.0f;
    static constexpr float kSuccessSeconds = 2.0f;
    static constexpr uint32_t kComplete = 4;

    MiniGameDigiScan();

    void update() override;

    void successAnimation();
    void successAnimationDidStop();
    void successAnimationDelayDidStop();

    uint32_t lightState() const { return lightState_; }

protected:
    void startScanning() override;
    void stopScanning() override;

private:
    uint32_t lightState_ = 0;
};
