#pragma once
// The identifier tables the sound engine plays by: interface sounds and music
// tracks by number. The game's description supplies them and the program
// installs them at start; with none installed no identifier has a name.

#include <optional>
#include <string>

class SoundTables {
public:
    virtual ~SoundTables() = default;
    // Interface sound names for their identifiers; nothing for others.
    virtual std::optional<std::string> soundNameFromIdent(int ident) const = 0;
    virtual float soundVolumeFromIdent(int ident) const = 0;
    // Music resource names for their identifiers; nothing for others (0 is silence).
    virtual std::optional<std::string> musicNameFromIdent(int ident) const = 0;

    // The process's tables (not owned); null uninstalls.
    static void install(const SoundTables* tables);
    static const SoundTables* installed();
    // The installed tables' answers; no name (and volume 1) without tables.
    static std::optional<std::string> soundName(int ident);
    static float soundVolume(int ident);
    static std::optional<std::string> musicName(int ident);
};
