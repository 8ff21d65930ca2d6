// The game description's tables, directly and as the sound engine reads them,
// and the demo bundle's files for them.

#include <gtest/gtest.h>

#include <cctype>

#include "engine/SoundEngine.h"
#include "game/GameEngine_GameDesc.h"
#include "platform/Bundle.h"
#include "platform/Settings.h"

namespace {

std::string upper(std::string s) {
    // The cast to unsigned char matters: std::toupper is undefined for negative values other than
    // EOF, and a plain char may be signed.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

TEST(GameDesc, InterfaceSoundsByIdentifier) {
    // Identifiers 1 to 7 have names; 0, 8 and -1 lie just outside. A nameless identifier still has
    // a volume, so 8 gives no name but 0.5.
    struct Case {
        int ident;
        const char* sound;  // null: no name
        float volume;
    } cases[] = {
        {1, "Menu_Button_Select", 0.25f},    {2, "Menu_Button_Validation", 0.25f}, {3, "Menu_Button_Keyboard", 0.5f},
        {4, "Menu_Button_Typewriter", 0.5f}, {5, "Menu_Interface_Rotate1", 0.5f},  {6, "Menu_Interface_Rotate2", 0.5f},
        {7, "Menu_Interface_Slide", 0.25f},  {0, nullptr, 0.5f},                   {8, nullptr, 0.5f},
        {-1, nullptr, 0.5f},
    };
    const SoundTables& tables = GameEngine_GameDesc::soundTables();
    for (const Case& c : cases) {
        const auto name = GameEngine_GameDesc::soundNameFromIdent(c.ident);
        EXPECT_EQ(name.has_value(), c.sound != nullptr) << c.ident;
        if (c.sound) {
            EXPECT_EQ(*name, c.sound) << c.ident;
        }
        // Exact comparison is fine here, because 0.25 and 0.5 have no rounding error as floats.
        EXPECT_EQ(GameEngine_GameDesc::soundVolumeFromIdent(c.ident), c.volume) << c.ident;
        // Comparing the optionals themselves also covers the nameless cases, where both must be
        // empty.
        EXPECT_EQ(tables.soundNameFromIdent(c.ident), name) << c.ident;
        EXPECT_EQ(tables.soundVolumeFromIdent(c.ident), c.volume) << c.ident;
    }
}

TEST(GameDesc, MusicTracksByIdentifierAndName) {
    const char* const tracks[] = {"MusicTheme", "MusicGameOver", "MusicOffice",  "MusicHallway",
                                  "MusicYard",  "MusicStoreroom", "MusicCredits"};
    const SoundTables& tables = GameEngine_GameDesc::soundTables();
    // The range runs past both ends of the table: -1, 0 and 8 must be empty, while 1 maps to
    // tracks[0] and 7 to tracks[6].
    for (int ident = -1; ident <= 8; ++ident) {
        const auto music = GameEngine_GameDesc::musicNameFromIdent(ident);
        EXPECT_EQ(tables.musicNameFromIdent(ident), music) << ident;
        if (ident < 1 || ident > 7) {
            EXPECT_FALSE(music.has_value()) << ident;
            continue;
        }
        // An ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(music.has_value()) << ident;
        EXPECT_EQ(*music, tracks[ident - 1]);
        // Names lead back to their identifier, ignoring case.
        EXPECT_EQ(GameEngine_GameDesc::musicIdentFromName(*music), ident);
        EXPECT_EQ(GameEngine_GameDesc::musicIdentFromName(upper(*music)), ident);
    }
    // Zero means "not found". "Music" and "MusicOffice " with its trailing space show that the
    // whole name has to match, not a prefix or a trimmed form.
    for (const char* name : {"no such music", "", "Music", "MusicOffice ", "CURRENT"})
        EXPECT_EQ(GameEngine_GameDesc::musicIdentFromName(name), 0) << name;
}

TEST(GameDesc, NoJingles) {
    // Even identifiers that name a sound or a track, such as 1 and 7, have no jingle, yet the
    // volume is still 1.
    for (int ident : {-1, 0, 1, 7, 8, 1000}) {
        EXPECT_FALSE(GameEngine_GameDesc::jingleNameFromIdent(ident).has_value()) << ident;
        EXPECT_EQ(GameEngine_GameDesc::jingleVolumeFromIdent(ident), 1.0f) << ident;
    }
}

// Every name of the tables is a file of the demo bundle where the sound
// engine looks for it.
TEST(GameDesc, DemoBundleHoldsEveryTrackAndInterfaceSound) {
    // A copy of the process-wide settings, put back at the end so that later tests see their own
    // bundle path. The checks between are EXPECTs, which do not leave the function on failure, so
    // the restoring line is still reached.
    const PlatformSettings saved = platformSettings();
    platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    for (int ident = 1; ident <= 7; ++ident) {
        const std::string sound = *GameEngine_GameDesc::soundNameFromIdent(ident);
        EXPECT_TRUE(SoundPlayer::soundExists(sound)) << sound;
        // Music is looked for in the bundle root, as an mp3, caf or wav file.
        const std::string music = *GameEngine_GameDesc::musicNameFromIdent(ident);
        // One of the three types is enough; once found is true, the || skips further lookups.
        bool found = false;
        for (const char* type : {"mp3", "caf", "wav"})
            found = found || Bundle::main().pathForResource(music, type).has_value();
        EXPECT_TRUE(found) << music;
    }
    platformSettings() = saved;
}

}  // namespace
