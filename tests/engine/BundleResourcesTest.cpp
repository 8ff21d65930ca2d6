#include <gtest/gtest.h>

#include "../support/TempDir.h"
#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/Utility.h"
#include "platform/Settings.h"

namespace {

class BundleResources : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle_.path();
        auto wrap = [](std::string_view s) {
            Data c = Utility::writeGameData(907, Data::fromString(s));
            return std::string(c.view());
        };
        bundle_.write("Room.dat", wrap("room"));
        bundle_.write("Room.png", "png bytes");
        bundle_.write("Room-French.dat", wrap("salle"));
        bundle_.write("Room-German.dat", wrap("zimmer"));
        bundle_.write("Hall.dat", wrap("hall"));  // no localized variant at all
        bundle_.write("Plain.txt", "plain text");
        bundle_.write("Foreign.dat", std::string(64, '\x01'));
    }
    void TearDown() override { platformSettings().bundlePath = saved_; }

    TempDir bundle_;
    GameEngine_Localization localization_;
    std::string saved_;
};

}  // namespace

TEST_F(BundleResources, PathForResourceDefaultsToDat) {
    EXPECT_EQ(GameEngine::pathForResource("Room"), bundle_.file("Room.dat"));
    EXPECT_EQ(GameEngine::pathForResource("Room", "png"), bundle_.file("Room.png"));
    EXPECT_FALSE(GameEngine::pathForResource("Room", "gtca"));
    EXPECT_FALSE(GameEngine::pathForResource("Nothing"));
}

TEST_F(BundleResources, LocalizedLookupPrefersLocaleThenFrench) {
    struct Case {
        const char* locale;
        const char* name;
        const char* expected;  // null: nothing found
    } cases[] = {
        {"German", "Room", "zimmer"},
        {"French", "Room", "salle"},
        {"English", "Room", "salle"},   // no English variant: the French one
        {"", "Room", "salle"},          // no locale yet
        {"../Room", "Room", "salle"},   // an unsafe locale finds no variant of its own
        {"German", "Hall", nullptr},    // never the unsuffixed file
    };
    for (const auto& c : cases) {
        localization_.setLocale(c.locale);
        Data d = GameEngine::loadDataLocalized(true, true, c.name);
        if (c.expected)
            EXPECT_EQ(d.view(), c.expected) << c.locale << " " << c.name;
        else
            EXPECT_TRUE(d.isNull()) << c.locale << " " << c.name;
    }
}

TEST_F(BundleResources, GameDataAndPlainReads) {
    EXPECT_EQ(GameEngine::loadDataLocalized(false, true, "Room").view(), "room");
    EXPECT_EQ(GameEngine::loadDataLocalized(false, false, "Plain", "txt").view(), "plain text");
    EXPECT_EQ(GameEngine::loadDataLocalized(false, false, "Room").length(), 96u) << "the whole container";
    EXPECT_TRUE(GameEngine::loadDataLocalized(false, true, "Foreign").isNull()) << "another magic";
    EXPECT_TRUE(GameEngine::loadDataLocalized(false, true, "Missing").isNull());
}

TEST_F(BundleResources, NamesFromContentStayInsideTheBundle) {
    TempDir outside;
    outside.write("secret.dat", std::string(Utility::writeGameData(907, Data::fromString("x")).view()));
    std::string escape = "../" + std::filesystem::path(outside.path()).filename().string() + "/secret";
    for (std::string name : {escape, std::string("/etc/passwd"), std::string(".."), std::string("Room\0x", 6),
                             std::string("Data/Room"), std::string()}) {
        EXPECT_FALSE(GameEngine::pathForResource(name)) << name;
        EXPECT_TRUE(GameEngine::loadDataLocalized(false, false, name).isNull()) << name;
        EXPECT_TRUE(GameEngine::loadDataLocalized(true, true, name).isNull()) << name;
    }
    EXPECT_FALSE(GameEngine::pathForResource("Room", "../Room.dat"));
}
