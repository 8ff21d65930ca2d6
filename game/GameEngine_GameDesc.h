#pragma once
// The game description tables that turn identifiers into resource names and
// volumes: the demo's seven music tracks, the interface sounds, and jingles
// (the game has none).

#include <optional>
#include <string>
#include <string_view>

#include "engine/SoundTables.h"
#include "platform/Object.h"

class GameEngine_GameDesc : public Object {
public:
    // Music resource names for 1 to 7; nothing otherwise (0 is silence).
    static std::optional<std::string> musicNameFromIdent(int ident);
    // The first identifier 1 to 7 whose name matches ignoring case; 0 when none.
    static int musicIdentFromName(std::string_view name);
    // The game has no jingles: no name, and full volume.
    static std::optional<std::string> jingleNameFromIdent(int ident);
    static float jingleVolumeFromIdent(int ident);
    // Interface sound names for 1 to 7; nothing otherwise.
    static std::optional<std::string> soundNameFromIdent(int ident);
    // 0.25 for 1, 2 and 7; 0.5 for every other value.
    static float soundVolumeFromIdent(int ident);

    // These tables as the sound engine reads them (the program installs them).
    static const SoundTables& soundTables();
};
