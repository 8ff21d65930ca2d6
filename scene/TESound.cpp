/*
 * Turns a sound's archived mode and volume names into numbers, and maps these back to names or to
 * a volume factor. The numbers index the tables below, so table order and the header's enums must
 * change together. An unknown name does not fail decoding: it falls back to a default.
 */
#include "scene/TESound.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 3> kModeNames = {"NOWAIT", "WAIT", "LOOP"};
constexpr std::array<std::string_view, 5> kVolumeNames = {"LOUD", "HIGH", "NORMAL", "QUIET", "SUBTLE"};
// Parallel to kVolumeNames: "QUIET" is index 3 in both, giving 0.4.
constexpr std::array<float, 5> kVolumes = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f};

}  // namespace

bool TESound::initWithCoder(KeyedUnarchiver& coder) {
    name_ = coder.decodeString("SoundName");
    modeInteger_ = soundModeFromName(coder.decodeString("SoundMode"));
    volumeInteger_ = soundVolumeFromName(coder.decodeString("SoundVolume"));
    return true;
}

unsigned TESound::soundModeFromName(std::string_view name) {
    // "LOOP" first, then "WAIT": the order the names are tried in.
    if (name == kModeNames[kModeLoop]) return kModeLoop;
    if (name == kModeNames[kModeWait]) return kModeWait;
    return kModeNoWait;
}

std::optional<std::string_view> TESound::soundModeName(unsigned mode) {
    if (mode >= kModeNames.size()) return std::nullopt;
    return kModeNames[mode];
}

unsigned TESound::soundVolumeFromName(std::string_view name) {
    for (unsigned i = 0; i < kVolumeNames.size(); ++i)
        if (name == kVolumeNames[i]) return i;
    return kVolumeNormal;
}

std::optional<std::string_view> TESound::soundVolumeName(unsigned volume) {
    if (volume >= kVolumeNames.size()) return std::nullopt;
    return kVolumeNames[volume];
}

float TESound::volumeFloat(unsigned volume) {
    // An index past the table, such as 5, gives the normal 0.6.
    return volume < kVolumes.size() ? kVolumes[volume] : kVolumes[kVolumeNormal];
}
