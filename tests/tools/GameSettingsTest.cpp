// The game's settings object compiled into "GameSettings.plist": the cash
// machine's code, refused unless it is exactly four decimal digits, with the
// file and place named.

#include <gtest/gtest.h>

#include "ContentFixtures.h"
#include "platform/PropertyList.h"

namespace {

TEST(GameSettings, TheCodeIsCompiledOrRefusedByPlace) {
    {
        // An unknown setting does not stop the compile: it is left out of the property list and
        // reported with its line and place. The code next to it must come through unharmed.
        Description d;
        d.file("game.json", R"({"settings": {"CashMachineCode": "0142", "Colour": "red"}})");
        ContentBundle bundle = d.compile();
        ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
        // The compiled file is parsed back, so the test sees the value as a reader of the property
        // list would. As a number, 0142 would come back as 142.
        auto settings = PlistValue::parse(bundle.files.at("GameSettings.plist"));
        ASSERT_TRUE(settings);
        EXPECT_EQ((*settings)["CashMachineCode"].stringValue(), "0142") << "a leading zero stays";
        EXPECT_TRUE((*settings)["Colour"].isNull());
        EXPECT_NE(joined(bundle.warnings).find("game.json:1: settings.Colour: unknown setting"), std::string::npos)
            << joined(bundle.warnings);
    }
    {
        Description d;
        d.file("game.json", R"({"locales": ["French"]})");
        ContentBundle bundle = d.compile();
        ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
        EXPECT_FALSE(bundle.files.count("GameSettings.plist")) << "no settings, no file";
    }
    // Each message is looked for as a part of the errors, so the later rows give just the place
    // and the start of the wording. "-314" has four characters but not four digits, and the
    // full-width digits are four characters outside ASCII, so neither counting characters nor
    // accepting any Unicode digit would be enough.
    const struct {
        const char* settings;
        const char* message;
    } bad[] = {
        {R"("3142")", "game.json:2: settings: \"settings\" must be an object"},
        {R"({"CashMachineCode": 3142})", "game.json:2: settings.CashMachineCode: the code is a string of exactly four decimal digits"},
        {R"({"CashMachineCode": "314"})", "settings.CashMachineCode: the code is a string of exactly four decimal digits"},
        {R"({"CashMachineCode": "31425"})", "settings.CashMachineCode: the code"},
        {R"({"CashMachineCode": "31a2"})", "settings.CashMachineCode: the code"},
        {R"({"CashMachineCode": "-314"})", "settings.CashMachineCode: the code"},
        {R"({"CashMachineCode": "３１４２"})", "settings.CashMachineCode: the code"},
        {R"({"CashMachineCode": ""})", "settings.CashMachineCode: the code"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.settings);
        Description d;
        d.file("game.json", std::string("{\"locales\": [\"French\"],\n\"settings\": ") + c.settings + "}");
        ContentBundle bundle = d.compile();
        EXPECT_FALSE(bundle.ok());
        EXPECT_NE(joined(bundle.errors).find(c.message), std::string::npos) << joined(bundle.errors);
        // A refused compile hands out no files at all, not even those unrelated to the settings.
        EXPECT_TRUE(bundle.files.empty());
    }
}

}  // namespace
