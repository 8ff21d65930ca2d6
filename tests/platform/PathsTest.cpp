// Joining a folder and a name, and the names that may be joined at all.

#include <gtest/gtest.h>

#include "platform/Paths.h"

namespace {

TEST(Paths, JoinPutsOneSlashBetweenFolderAndName) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/bundle", "Misc.dat", "/bundle/Misc.dat"},
        {"/bundle/", "Misc.dat", "/bundle/Misc.dat"},
        {"/", "Misc.dat", "/Misc.dat"},
        {"", "Misc.dat", "Misc.dat"},
        {"Documents", "gameState0", "Documents/gameState0"},
        {"/bundle", "Data/Sounds/rain.caf", "/bundle/Data/Sounds/rain.caf"},
        {"/bundle", "", "/bundle/"},
    };
    for (const Case& c : cases) EXPECT_EQ(Paths::join(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

TEST(Paths, ASafeNameStaysInItsFolder) {
    for (const char* name : {"Misc.dat", "gameState0Camera", "a.b.c", ".hidden"})
        EXPECT_TRUE(Paths::isSafeName(name)) << name;
    for (const char* name : {"", "../x", "a/b", "a\\b", "..", "x.."})
        EXPECT_FALSE(Paths::isSafeName(name)) << name;
    EXPECT_FALSE(Paths::isSafeName(std::string_view("a\0b", 3)));
}

}  // namespace
