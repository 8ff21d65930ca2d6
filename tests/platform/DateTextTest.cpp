// Save dates in the player's language.

#include <gtest/gtest.h>

#include "platform/Bundle.h"
#include "platform/DateText.h"

TEST(DateText, MediumStyleInTheLanguageOfTheLocalization) {
    // 2026-12-24 23:30 UTC, seconds since 2001-01-01.
    const PlistDate christmasEve{819847800.0};
    EXPECT_EQ(mediumDateText(christmasEve, "English", "UTC"), "Dec 24, 2026");
    EXPECT_EQ(mediumDateText(christmasEve, "en", "UTC"), "Dec 24, 2026");
    EXPECT_EQ(mediumDateText(christmasEve, "French", "UTC"), "24 d\xC3\xA9" "c. 2026");
    // The same moment is already the 25th east of Greenwich; no time is shown.
    EXPECT_EQ(mediumDateText(christmasEve, "English", "Europe/Paris"), "Dec 25, 2026");
    EXPECT_EQ(mediumDateText(christmasEve, "English", "UTC").find(':'), std::string::npos);
    // An unknown name still gives a date, never an empty text.
    EXPECT_FALSE(mediumDateText(christmasEve, "Klingon", "UTC").empty());
}

TEST(BundleLanguageCode, NamesAndCodes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"French", "fr"}, {"English", "en"}, {"fr_FR.UTF-8", "fr"}, {"pt-BR", "pt"},
                 {"Base", ""},     {"", ""},          {"../x", ""}};
    for (const auto& c : cases) EXPECT_EQ(Bundle::languageCode(c.in), c.out) << c.in;
}
