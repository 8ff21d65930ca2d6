// The game description's tables, directly and as the sound engine reads them.

#include <gtest/gtest.h>

#include "game/GameEngine_GameDesc.h"

TEST(GameDesc, InterfaceSoundsAndMusicByIdentifier) {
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
        if (c.sound) EXPECT_EQ(*name, c.sound) << c.ident;
        EXPECT_EQ(GameEngine_GameDesc::soundVolumeFromIdent(c.ident), c.volume) << c.ident;
        EXPECT_EQ(tables.soundNameFromIdent(c.ident), name) << c.ident;
        EXPECT_EQ(tables.soundVolumeFromIdent(c.ident), c.volume) << c.ident;
    }
    for (int ident = -1; ident <= 8; ++ident) {
        const auto music = GameEngine_GameDesc::musicNameFromIdent(ident);
        EXPECT_EQ(music.has_value(), ident >= 1 && ident <= 7) << ident;
        EXPECT_EQ(tables.musicNameFromIdent(ident), music) << ident;
        // Names lead back to their identifier, ignoring case.
        if (music) {
            std::string upper = *music;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(GameEngine_GameDesc::musicIdentFromName(upper), ident);
        }
    }
    EXPECT_EQ(GameEngine_GameDesc::musicIdentFromName("no such music"), 0);
}
