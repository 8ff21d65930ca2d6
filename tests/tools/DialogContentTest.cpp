// The compiler's checks of choice dialogue content: a picture scene needs its
// picture, offers at most 20 questions, and every redirection of the synonym
// table is answered by some picture scene's keyword reply.

#include <gtest/gtest.h>

#include <string>

#include "ContentFixtures.h"

namespace {

// Builds one zone whose actions are Q0 to Q(count - 1). The comma goes before each entry but the
// first, so a count of 1 has no stray comma and a count of 0 gives an empty list.
std::string questionsJson(int count) {
    std::string actions;
    for (int i = 0; i < count; ++i)
        actions += std::string(i ? ", " : "") + R"({"ident": "Q)" + std::to_string(i) + R"(", "verb": "Q?"})";
    return R"({"ident": "Ask", "name": "Ask", "poly": [[0, 0], [1, 0], [1, 1]], "actions": [)" + actions + "]}";
}

// This is a bare member without braces around it, to be spliced into a scene's object; the caller
// supplies the commas.
constexpr const char* kPicture = R"("layers": [{"name": "Picture", "picture": {"paint": {"size": [8, 8], "fill": [9, 9, 9]}}}])";

TEST(DialogContent, APictureSceneWithoutItsPictureIsRefused) {
    // The scene has a single question and no layers, so the number of questions cannot be what
    // refuses it.
    Description d;
    d.file("game.json", R"({"locales": ["French"]})")
        .file("scenes/DialogBare.json", R"({"size": [8, 8], "zones": [)" + questionsJson(1) + "]}");
    ContentBundle bundle = d.compile();
    EXPECT_FALSE(bundle.ok());
    EXPECT_NE(joined(bundle.errors).find("a dialogue scene needs its picture as the first child of its root"),
              std::string::npos)
        << joined(bundle.errors);
}

TEST(DialogContent, MoreThanTwentyQuestionsAndUnansweredRedirectionsWarn) {
    // The synonym table sends TEA and CHAI to CUSTOM=TEA and GIN to CUSTOM=GIN. DialogMany replies
    // under the condition CUSTOM=TEA alone, so GIN must be reported and TEA must not. The same
    // scene has 21 questions, one over the limit.
    Description d;
    d.file("game.json", R"({"locales": ["French"]})")
        .file("scenes/DialogMany.json", std::string(R"({"size": [8, 8], )") + kPicture + R"(, "zones": [)" +
                                            questionsJson(21) + R"(], "scripts": {"_CUSTOM": [
            {"ident": "Tea", "if": "CUSTOM=TEA", "lines": [{"text": "Tea."}]}]}})")
        .file("scenes/DialogCustomWords.json", std::string(R"({"size": [8, 8], )") + kPicture +
                                                   R"(, "scripts": {"_CUSTOM": [
            {"ident": "Tea", "verb": "TEA, CHAI", "do": "CUSTOM=TEA"},
            {"ident": "Gin", "verb": "GIN", "do": "CUSTOM=GIN"}]}})");
    ContentBundle bundle = d.compile();
    // Both findings are warnings, so the bundle must still compile.
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    const std::string warnings = joined(bundle.warnings);
    EXPECT_NE(warnings.find("21 questions: the list shows the first 20"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("answers CUSTOM=GIN"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("answers CUSTOM=TEA"), std::string::npos) << warnings;
}

TEST(DialogContent, TwentyQuestionsAndTheDemoPassQuietly) {
    Description d;
    d.file("game.json", R"({"locales": ["French"]})")
        .file("scenes/DialogTwenty.json",
              std::string(R"({"size": [8, 8], )") + kPicture + R"(, "zones": [)" + questionsJson(20) + "]}");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    // Twenty is the last count allowed. The search is for a word of the warning about too many
    // questions, so other warnings may still appear.
    EXPECT_EQ(joined(bundle.warnings).find("questions"), std::string::npos) << joined(bundle.warnings);

    ContentBundle demo = ContentCompiler::compile(std::string(ADVENTURE_SOURCE_DIR) + "/content");
    ASSERT_TRUE(demo.ok()) << joined(demo.errors);
    // Warnings about other parts of the demo are let through; one that mentions "Dialog" anywhere
    // in its text fails.
    EXPECT_EQ(joined(demo.warnings).find("Dialog"), std::string::npos) << joined(demo.warnings);
}

}  // namespace
