#include <gtest/gtest.h>

#include "../support/AllocationWatch.h"
#include "../support/TempDir.h"
#include "engine/GameEngine_Localization.h"
#include "platform/PropertyList.h"
#include "platform/Settings.h"

namespace {

PlistValue dict(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
    PlistDict d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return PlistValue(std::move(d));
}

std::string xml(const PlistValue& v) { return *v.toXml(); }
std::string binary(const PlistValue& v) {
    auto b = *v.toBinary();
    return std::string(b.begin(), b.end());
}

// A bundle offering French and English, with string files for both.
class Localization : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platformSettings();
        platformSettings().bundlePath = bundle_.path();
        platformSettings().preferredLanguages = {"en"};
        bundle_.write("English.lproj/defaultLocale.strings", "\"defaultLocale\" = \"English\";\n");
        bundle_.write("French.lproj/defaultLocale.strings", "\"defaultLocale\" = \"French\";\n");
        bundle_.write("localizedStrings.French",
                      xml(dict({{"menu", dict({{"Record_Hours", "heures"}, {"Number", 7}})},
                                {"credits", dict({{"Title", "Générique"}})}})));
        bundle_.write("localizedStrings.English", binary(dict({{"menu", dict({{"Record_Hours", "hours"}})}})));
        bundle_.write("localizedStrings_Help.French", xml(dict({{"Help", dict({{"Tap", "Touchez"}})}})));
        // A per-table file whose root lacks the table's own entry.
        bundle_.write("localizedStrings_Stray.French", xml(dict({{"Other", dict({{"Tap", "x"}})}})));
    }
    void TearDown() override { platformSettings() = saved_; }

    // Launch as the engine does: bundle, saved settings, first locale.
    void launch(const char* savedLocale) {
        loc_.applicationDidFinishLaunching();
        if (savedLocale) loc_.setLocaleFromSettings(savedLocale);
        loc_.loadInitialLocale();
    }

    TempDir bundle_;
    PlatformSettings saved_;
    GameEngine_Localization loc_;
};

}  // namespace

TEST_F(Localization, InstanceFollowsTheLastObjectAlive) {
    EXPECT_EQ(GameEngine_Localization::instance(), &loc_);
    {
        GameEngine_Localization other;
        EXPECT_EQ(GameEngine_Localization::instance(), &other);
    }
    EXPECT_EQ(GameEngine_Localization::instance(), nullptr);
}

TEST_F(Localization, FirstLocaleComesFromSettingsOnlyWhenTheBundleOffersIt) {
    struct Case {
        const char* preferred;
        const char* saved;  // null: the settings hold no locale
        const char* locale;
        bool settingsLoaded;
    } cases[] = {
        {"en", nullptr, "English", false},  // the preferred language's default
        {"fr", nullptr, "French", false},
        {"en", "French", "French", true},
        {"en", "German", "English", true},  // not offered: the default
        {"fr", "french", "French", true},   // exact match only
    };
    for (const auto& c : cases) {
        GameEngine_Localization loc;
        platformSettings().preferredLanguages = {c.preferred};
        loc.applicationDidFinishLaunching();
        EXPECT_EQ(loc.localizations(), (std::vector<std::string>{"English", "French"}));
        if (c.saved) loc.setLocaleFromSettings(c.saved);
        loc.loadInitialLocale();
        EXPECT_EQ(loc.locale(), c.locale) << c.preferred << " " << (c.saved ? c.saved : "-");
        EXPECT_EQ(loc.areSettingsLoaded(), c.settingsLoaded);
    }
}

TEST_F(Localization, DefaultLocaleFallsBackToTheFirstLocalizationThenFrench) {
    TempDir bare;
    bare.write("German.lproj/Other.strings", "\"a\" = \"b\";\n");
    bare.write("English.lproj/Other.strings", "\"a\" = \"b\";\n");
    platformSettings().bundlePath = bare.path();
    loc_.applicationDidFinishLaunching();
    EXPECT_EQ(loc_.defaultLocale(), "English") << "no defaultLocale table: the first localization";

    TempDir empty;
    platformSettings().bundlePath = empty.path();
    loc_.applicationDidFinishLaunching();
    EXPECT_TRUE(loc_.localizations().empty());
    EXPECT_EQ(loc_.defaultLocale(), "French");
}

TEST_F(Localization, LookupsInTheMainSetAndInPerTableFiles) {
    // A table of the main set is never looked up in a file of its own, even for a key it lacks.
    bundle_.write("localizedStrings_menu.French", xml(dict({{"menu", dict({{"Missing", "from its file"}})}})));
    launch("French");
    struct Case {
        const char* key;
        const char* table;
        const char* expected;
    } cases[] = {
        {"Record_Hours", "menu", "heures"},
        {"Title", "credits", "Générique"},
        {"Missing", "menu", "dflt"},   // table in the main set, key absent
        {"Number", "menu", "dflt"},    // not a text
        {"Tap", "Help", "Touchez"},    // its own file
        {"Gone", "Help", "dflt"},
        {"Tap", "Stray", "dflt"},      // file lacks its table
        {"Tap", "Nothing", "dflt"},    // no file at all
        {"Tap", "../Help", "dflt"},    // unsafe table names find no file
    };
    for (const auto& c : cases)
        EXPECT_EQ(loc_.localizedString(c.key, c.table, "dflt"), c.expected) << c.table << "/" << c.key;
    EXPECT_EQ(loc_.localizedStringMenu("Record_Hours"), "heures");
    EXPECT_EQ(loc_.localizedStringMenu("Record_Minutes"), "??");
}

TEST_F(Localization, PerTableFilesAreReadAgainForEveryLookup) {
    launch("French");
    EXPECT_EQ(loc_.localizedString("Tap", "Help", "-"), "Touchez");
    bundle_.write("localizedStrings_Help.French", xml(dict({{"Help", dict({{"Tap", "Appuyez"}})}})));
    EXPECT_EQ(loc_.localizedString("Tap", "Help", "-"), "Appuyez");
}

TEST_F(Localization, SwitchingReloadsTheMainSetAndTheSameNameReadsNothing) {
    launch(nullptr);
    ASSERT_EQ(loc_.locale(), "English");
    EXPECT_EQ(loc_.localizedStringMenu("Record_Hours"), "hours");

    bundle_.write("localizedStrings.English", binary(dict({{"menu", dict({{"Record_Hours", "HOURS"}})}})));
    loc_.setLocale("English");
    EXPECT_EQ(loc_.localizedStringMenu("Record_Hours"), "hours") << "the same locale reads no file";

    loc_.setLocale("French");
    EXPECT_EQ(loc_.localizedStringMenu("Record_Hours"), "heures");
    loc_.setLocale("English");
    EXPECT_EQ(loc_.localizedStringMenu("Record_Hours"), "HOURS");
}

TEST_F(Localization, AMissingOrDamagedMainFileSendsLookupsToTableFiles) {
    bundle_.write("localizedStrings.French", "<?xml version=\"1.0\"?><plist><dict><key>menu");
    bundle_.write("localizedStrings_menu.French", xml(dict({{"menu", dict({{"Play", "Jouer"}})}})));
    launch("French");
    EXPECT_EQ(loc_.localizedStringMenu("Play"), "Jouer");
    EXPECT_EQ(loc_.localizedStringMenu("Quit"), "??");

    loc_.setLocale("Klingon");  // no files at all
    EXPECT_EQ(loc_.localizedStringMenu("Play"), "??");
    EXPECT_EQ(loc_.localizedString("Tap", "Help", "dflt"), "dflt");
}

namespace {

// A table of many long texts, so that holding it shows in the heap.
PlistValue bigTable(const char* table, const std::string& text) {
    PlistDict entries;
    for (int i = 0; i < 2000; ++i) entries.set("Key" + std::to_string(i), text + std::to_string(i));
    PlistDict root;
    root.set(table, PlistValue(std::move(entries)));
    return PlistValue(std::move(root));
}

}  // namespace

// The texts of a table file live for one lookup; the main set of the old
// language is gone before the new one is read, so that a switch never holds
// both.
TEST_F(Localization, TextsNoLongerUsedAreGivenBack) {
    if (!AllocationWatch::available()) GTEST_SKIP() << "needs the sanitizer's allocator";
    const std::string text(200, 'x');
    bundle_.write("localizedStrings_Big.French", binary(bigTable("Big", text)));
    bundle_.write("localizedStrings.French", binary(bigTable("menu", text)));
    bundle_.write("localizedStrings.English", binary(bigTable("menu", text)));

    size_t firstPeak = 0, held = 0;
    {
        const size_t before = __sanitizer_get_current_allocated_bytes();
        AllocationWatch watch;
        launch("French");
        firstPeak = watch.peakGrowth();
        held = __sanitizer_get_current_allocated_bytes() - before;
    }
    ASSERT_EQ(loc_.locale(), "French");
    ASSERT_GT(held, 2000 * text.size()) << "the main set is held";

    const size_t beforeLookup = __sanitizer_get_current_allocated_bytes();
    EXPECT_EQ(loc_.localizedString("Key7", "Big", "-"), text + "7");
    EXPECT_LT(__sanitizer_get_current_allocated_bytes(), beforeLookup + 10000) << "the table file is not kept";

    AllocationWatch watch;
    loc_.setLocale("English");
    EXPECT_EQ(loc_.localizedStringMenu("Key3"), text + "3");
    EXPECT_LT(watch.peakGrowth(), firstPeak - held / 2) << "both main sets were held at once";
}
