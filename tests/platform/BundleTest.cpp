#include <gtest/gtest.h>

#include "../support/TempDir.h"
#include "platform/Bundle.h"
#include "platform/Settings.h"

namespace {

class BundleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        savedLanguages_ = platformSettings().preferredLanguages;
        dir_.write("English.lproj/defaultLocale.strings",
                   "/* comment */\n\"defaultLocale\" = \"English\";\n// line\n\"quote\" = \"say \\\"hi\\\"\\n\";\n");
        dir_.write("French.lproj/defaultLocale.strings", "\"defaultLocale\" = \"French\";");
        dir_.write("de.lproj/defaultLocale.strings",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>defaultLocale</key>"
                   "<string>German</string></dict></plist>");
        dir_.write("Data/Sounds/door.caf", "sound");
        dir_.write("Info.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleDevelopmentRegion</key>"
                   "<string>French</string></dict></plist>");
    }
    void TearDown() override { platformSettings().preferredLanguages = savedLanguages_; }

    TempDir dir_;
    std::vector<std::string> savedLanguages_;
};

}  // namespace

TEST_F(BundleFolder, LocalizationsAreTheLprojFolders) {
    Bundle b(dir_.path());
    EXPECT_EQ(b.localizations(), (std::vector<std::string>{"English", "French", "de"}));
    EXPECT_TRUE(Bundle(dir_.file("nowhere")).localizations().empty());
}

TEST_F(BundleFolder, PreferredLanguagePicksTheTable) {
    Bundle b(dir_.path());
    struct Case {
        std::vector<std::string> preferred;
        const char* expected;
    } cases[] = {
        {{"fr_FR.UTF-8"}, "French"},
        {{"en"}, "English"},
        {{"German"}, "German"},           // a name matches a code folder
        {{"it", "en_GB"}, "English"},     // first one the bundle offers
        {{"ja"}, "French"},               // none offered: the development region
    };
    for (const auto& c : cases) {
        platformSettings().preferredLanguages = c.preferred;
        EXPECT_EQ(b.localizedString("defaultLocale", "fallback", "defaultLocale"), c.expected)
            << c.preferred.front();
    }
    platformSettings().preferredLanguages = {"en"};
    EXPECT_EQ(b.localizedString("quote", "", "defaultLocale"), "say \"hi\"\n");
    EXPECT_EQ(b.localizedString("missing", "fallback", "defaultLocale"), "fallback");
    EXPECT_EQ(b.localizedString("defaultLocale", "fallback", "noSuchTable"), "fallback");
    EXPECT_EQ(b.localizedString("defaultLocale", "fallback", "../French.lproj/defaultLocale"), "fallback");
}

TEST(BundleLanguages, RegionVariantsAndACodeForARegionFindNamedFolders) {
    // Named folders only; the development region is written as a code. English
    // sorts first, so a miss falls back to it and shows.
    TempDir dir;
    for (const char* name : {"English", "French", "Portuguese"})
        dir.write(std::string(name) + ".lproj/t.strings", "\"k\" = \"" + std::string(name) + "\";");
    dir.write("Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleDevelopmentRegion</key>"
              "<string>fr</string></dict></plist>");
    const std::vector<std::string> saved = platformSettings().preferredLanguages;
    const std::pair<const char*, const char*> cases[] = {
        {"fr-CA", "French"}, {"pt-BR", "Portuguese"}, {"pt_BR.UTF-8", "Portuguese"}, {"ja", "French"}};
    Bundle b(dir.path());
    for (const auto& [language, expected] : cases) {
        platformSettings().preferredLanguages = {language};
        EXPECT_EQ(b.preferredLocalization(), expected) << language;
    }
    platformSettings().preferredLanguages = saved;
}

TEST_F(BundleFolder, ResourcesBySubfolder) {
    Bundle b(dir_.path());
    EXPECT_EQ(b.pathForResource("door", "caf", "Data/Sounds"), dir_.file("Data/Sounds/door.caf"));
    EXPECT_FALSE(b.pathForResource("door", "caf"));
    EXPECT_FALSE(b.pathForResource("door", "caf", "Data/../Data/Sounds"));
    EXPECT_EQ(b.infoDictionary()["CFBundleDevelopmentRegion"].stringValue(), "French");
}

TEST(StringsTable, MalformedTextIsRefused) {
    for (const char* text : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;", "/* open", "a = b;"})
        EXPECT_FALSE(Bundle::parseStringsTable(text)) << text;
    auto ok = Bundle::parseStringsTable("  \"k\"=\"v\" ; \"k2\" = \"\";");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 2u);
}

TEST(StringsTable, ALargeTableReadsInOnePassAndALaterKeyWins) {
    // Keys in falling order, each inserted before all others were it kept
    // sorted on the way: quadratic, far beyond the test's time limit.
    std::string text;
    const int n = 200000;
    for (int i = n; i-- > 0;) text += "\"key" + std::to_string(1000000 + i) + "\" = \"" + std::to_string(i) + "\";\n";
    text += "\"key1000007\" = \"again\";\n";
    std::optional<PlistDict> table = Bundle::parseStringsTable(text);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), static_cast<size_t>(n));
    EXPECT_EQ(table->begin()->first, "key1000000");
    EXPECT_EQ(table->find("key1000007")->stringValue(), "again");
    EXPECT_EQ(table->find("key1199999")->stringValue(), "199999");
}
