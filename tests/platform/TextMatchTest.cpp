// Typed words against written ones: letters and digits in capitals, and a
// comparison that sets case and accents aside.

#include <gtest/gtest.h>

#include "platform/TextMatch.h"

TEST(TextMatch, KeepsLettersAndDigitsInCapitals) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"Ca-f\xC3\xA9", "CAF\xC3\x89"},                  // the hyphen goes, é -> É
        {"New York", "NEWYORK"},                           // spaces go
        {"\tR2-D2!\n", "R2D2"},
        {"Cafe\xCC\x81", "CAFE\xCC\x81"},                  // a combining accent stays with its letter
        {"\xC3\xA7" "a va?", "\xC3\x87" "AVA"},            // ç -> Ç
        {"stra\xC3\x9F" "e", "STRASSE"},
        {"\xF0\x9F\x98\x80 ok", "OK"},                     // a symbol outside the basic plane goes
        {"\xD9\xA3 x", "\xD9\xA3X"},                       // an Arabic-Indic digit is a digit
        {"a\xFF" "b\xC3", "AB"},                           // invalid bytes are no letters
    };
    for (const auto& c : cases) EXPECT_EQ(lettersAndDigitsUpperCase(c.in), c.out) << c.in;
}

TEST(TextMatch, ComparesWithoutCaseOrAccents) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"CAFE", "Caf\xC3\xA9", true},
        {"CAFE", "CAF\xC3\x89", true},
        {"CAFE", "Cafe\xCC\x81", true},                    // decomposed accent
        {"caf\xC3\xA9", "Cafe\xCC\x81", true},             // composed against decomposed
        {"STRASSE", "stra\xC3\x9F" "e", true},             // ß folds to ss
        {"NAIVE", "na\xC3\xAF" "ve", true},
        {"CAFE", "CAFES", false},
        {"", "", true},
        {"", "A", false},
        {"PUB", "PUB ", false},                            // nothing but case and accents is set aside
        {"\xC3\x98", "O", false},                          // Ø is its own letter, not an accented O
    };
    for (const auto& c : cases)
        EXPECT_EQ(equalsIgnoringCaseAndAccents(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(TextMatch, SplitsAListKeepingEmptyPieces) {
    using Pieces = std::vector<std::string>;
    const struct {
        const char* in;
        Pieces out;
    } cases[] = {
        {"", {""}},
        {"BAR", {"BAR"}},
        {"BAR, PUB,SALOON", {"BAR", " PUB", "SALOON"}},
        {",a,,", {"", "a", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitList(c.in, ','), c.out) << c.in;
}
