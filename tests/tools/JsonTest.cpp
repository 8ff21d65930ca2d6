/*
 * Checks the JSON reader on short documents written into the tests, from both sides: what a good
 * document yields and how a broken one is refused. A parse gives either a document, whose values
 * also know their line and whether they were written as integers, or nothing and a message that
 * starts with the line. The refusals are compared word for word, apart from the one for deep
 * nesting.
 */
#include <gtest/gtest.h>

#include "tools/Json.h"

namespace {

TEST(Json, ReadsValuesWithTheirLines) {
    std::string error;
    auto doc = Json::parse("{\n \"a\": [1, 2.5, -3e2, true, null],\n \"s\": \"\\u00e9\\ud83d\\ude00\\n\\\"\"\n}", &error);
    ASSERT_TRUE(doc) << error;
    const Json* a = doc->find("a");
    ASSERT_TRUE(a && a->isArray());
    EXPECT_EQ(a->line(), 2);
    ASSERT_EQ(a->items().size(), 5u);
    EXPECT_TRUE(a->items()[0].isInteger());
    EXPECT_FALSE(a->items()[1].isInteger());
    EXPECT_EQ(a->items()[1].number(), 2.5);
    EXPECT_EQ(a->items()[2].number(), -300);
    EXPECT_FALSE(a->items()[2].isInteger()) << "an exponent makes a real";
    EXPECT_TRUE(a->items()[3].boolValue());
    EXPECT_TRUE(a->items()[4].isNull());
    // The escape 00e9 becomes the two bytes C3 A9. The pair d83d and de00 is joined into the one
    // character U+1F600, four bytes in UTF-8, and not into two characters of three bytes each.
    EXPECT_EQ(doc->find("s")->string(), "\xC3\xA9\xF0\x9F\x98\x80\n\"");
    EXPECT_EQ(doc->members().front().first, "a") << "members in file order";
}

TEST(Json, RefusesBrokenDocumentsNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"a\": 1, \"a\": 2}", "line 1: member \"a\" given twice"},
        {"[1,\n2,\n]", "line 3: unexpected character"},
        {"{\"a\": 1} x", "line 1: text after the end of the document"},
        {"\"\\ud800\"", "line 1: lone surrogate"},
        {"\"tab\there\"", "line 1: control character in a string"},
        {"\"open", "line 1: unterminated string"},
        {"[1e999]", "line 1: bad number"},
        {"nul", "line 1: unknown word"},
        {"", "line 1: unexpected end"},
        {"{\"a\" 1}", "line 1: ':' expected"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Json::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Deep nesting is refused instead of exhausting the stack.
    std::string deep(100000, '[');
    std::string error;
    // The brackets are never closed, so the depth limit must strike before the end of the text is
    // reached; otherwise the error would be about the end.
    EXPECT_FALSE(Json::parse(deep, &error));
    EXPECT_NE(error.find("nested too deep"), std::string::npos);
}

}  // namespace
