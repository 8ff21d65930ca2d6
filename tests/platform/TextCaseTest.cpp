// Capitals by the Unicode rules of no particular language.

#include <gtest/gtest.h>

#include "platform/TextCase.h"

TEST(TextCase, UpperCasesUtf8ByUnicodeRules) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"door 7", "DOOR 7"},
        {"caf\xC3\xA9", "CAF\xC3\x89"},             // é -> É
        {"stra\xC3\x9F" "e", "STRASSE"},            // ß grows to two letters
        {"\xC3\xA7" "a", "\xC3\x87" "A"},           // ç -> Ç
        {"istanbul", "ISTANBUL"},                   // no Turkish dotted capital I
        {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 OK"},  // outside the basic plane, unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(upperCase(c.in), c.out) << c.in;
}
