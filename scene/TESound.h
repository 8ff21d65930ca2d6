#pragma once
// A sound named by scene content: the resource name, how the action runner
// plays it (mode) and how loud (volume), both archived as names.

#include <optional>
#include <string>
#include <string_view>

#include "platform/KeyedArchive.h"

class TESound : public Coding {
public:
    enum Mode : unsigned { kModeNoWait = 0, kModeWait = 1, kModeLoop = 2 };
    enum Volume : unsigned { kVolumeLoud = 0, kVolumeHigh = 1, kVolumeNormal = 2, kVolumeQuiet = 3, kVolumeSubtle = 4 };

    TESound() = default;

    // "SoundName", "SoundMode" and "SoundVolume" (names, turned into numbers).
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TESound"; }

    const std::string& name() const { return name_; }
    unsigned modeInteger() const { return modeInteger_; }
    unsigned volumeInteger() const { return volumeInteger_; }
    float volumeFloat() const { return volumeFloat(volumeInteger_); }

    // Exact names, case included; an unknown name is "NOWAIT" (0).
    static unsigned soundModeFromName(std::string_view name);
    // Nothing outside 0 to 2.
    static std::optional<std::string_view> soundModeName(unsigned mode);
    // Exact names, case included; an unknown name is "NORMAL" (2).
    static unsigned soundVolumeFromName(std::string_view name);
    // Nothing outside 0 to 4.
    static std::optional<std::string_view> soundVolumeName(unsigned volume);
    // 1.0, 0.8, 0.6, 0.4, 0.2; 0.6 outside the table.
    static float volumeFloat(unsigned volume);

private:
    std::string name_;
    unsigned modeInteger_ = kModeNoWait;
    unsigned volumeInteger_ = kVolumeNormal;
};
