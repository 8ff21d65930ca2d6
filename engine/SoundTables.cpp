#include "engine/SoundTables.h"

namespace {
const SoundTables* gTables = nullptr;
}  // namespace

void SoundTables::install(const SoundTables* tables) { gTables = tables; }
const SoundTables* SoundTables::installed() { return gTables; }

std::optional<std::string> SoundTables::soundName(int ident) {
    return gTables ? gTables->soundNameFromIdent(ident) : std::nullopt;
}
float SoundTables::soundVolume(int ident) { return gTables ? gTables->soundVolumeFromIdent(ident) : 1.0f; }
std::optional<std::string> SoundTables::musicName(int ident) {
    return gTables ? gTables->musicNameFromIdent(ident) : std::nullopt;
}
