/*
 * Maps the game's audio identifiers to names and volumes through fixed tables, and music names
 * back to identifiers. Identifiers count from 1, and an unknown one yields no name rather than an
 * error. The static functions hold the rules; soundTables() offers them through the SoundTables
 * interface.
 */
#include "game/GameEngine_GameDesc.h"

#include "platform/Ascii.h"

#include <array>
#include <cctype>

namespace {
// The demo's tracks, by identifier 1 to 7; the "_MUSIC" script and the
// content's music files use the same names.
constexpr std::array<const char*, 7> kMusic = {"MusicTheme", "MusicGameOver", "MusicOffice", "MusicHallway",
                                               "MusicYard",  "MusicStoreroom", "MusicCredits"};
// Position sets the identifier, so reordering also changes which sounds get the quieter volume in
// soundVolumeFromIdent.
constexpr std::array<const char*, 7> kSounds = {
    "Menu_Button_Select",     "Menu_Button_Validation", "Menu_Button_Keyboard", "Menu_Button_Typewriter",
    "Menu_Interface_Rotate1", "Menu_Interface_Rotate2", "Menu_Interface_Slide"};

}  // namespace

std::optional<std::string> GameEngine_GameDesc::musicNameFromIdent(int ident) {
    // Must precede the cast: 0 - 1 would become a huge index.
    if (ident < 1 || ident > 7) return std::nullopt;
    return kMusic[static_cast<size_t>(ident - 1)];
}

int GameEngine_GameDesc::musicIdentFromName(std::string_view name) {
    for (int i = 1; i <= 7; ++i)
        if (equalsIgnoringAsciiCase(kMusic[static_cast<size_t>(i - 1)], name)) return i;
    // No match gives 0, which musicNameFromIdent turns into no name.
    return 0;
}

std::optional<std::string> GameEngine_GameDesc::jingleNameFromIdent(int) { return std::nullopt; }

float GameEngine_GameDesc::jingleVolumeFromIdent(int) { return 1.0f; }

std::optional<std::string> GameEngine_GameDesc::soundNameFromIdent(int ident) {
    if (ident < 1 || ident > 7) return std::nullopt;
    return kSounds[static_cast<size_t>(ident - 1)];
}

float GameEngine_GameDesc::soundVolumeFromIdent(int ident) {
    // Identifiers outside 1 to 7 also get 0.5.
    return ident == 1 || ident == 2 || ident == 7 ? 0.25f : 0.5f;
}

const SoundTables& GameEngine_GameDesc::soundTables() {
    struct Tables : SoundTables {
        std::optional<std::string> soundNameFromIdent(int ident) const override {
            // The qualification matters: unqualified, the override would call itself endlessly.
            return GameEngine_GameDesc::soundNameFromIdent(ident);
        }
        float soundVolumeFromIdent(int ident) const override { return GameEngine_GameDesc::soundVolumeFromIdent(ident); }
        std::optional<std::string> musicNameFromIdent(int ident) const override {
            return GameEngine_GameDesc::musicNameFromIdent(ident);
        }
    };
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const Tables tables;
    return tables;
}
