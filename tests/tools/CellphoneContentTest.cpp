// The compiler's checks of the phone's scripts: a call answers only through
// its condition and plays its dialogue, and the phone shows only the first
// message that has lines.

#include <gtest/gtest.h>

#include <string>

#include "ContentFixtures.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CellphoneContent, CallsWithoutConditionOrDialogueAndASecondMessageWarn) {
    Description d;
    d.file("game.json", R"({"locales": ["French"]})")
        .file("scenes/Cellphone.json", R"({"size": [480, 320], "scripts": {
            "_STRING": [{"ident": "M", "if": "CellphoneMessages", "lines": [{"text": "Messages"}]}],
            "_CALL": [{"ident": "Good", "if": "CALL=1", "lines": [{"text": "Hello."}]},
                      {"ident": "Open", "lines": [{"text": "Anyone."}]},
                      {"ident": "Mute", "if": "CALL=2"},
                      {"ident": "Tone", "if": "CALL=3", "lines": [{"text": "Hi."}, {"sound": "beep"}]}],
            "_CALLENDED": [{"ident": "Bye", "if": "CALL=1", "lines": [{"text": "Bye."}]},
                           {"ident": "Quiet", "if": "CALL=2", "lines": []}],
            "_MESSAGE": [{"ident": "Bare", "do": "x=1"},
                         {"ident": "First", "do": "a=1", "lines": [{"text": "One."}]},
                         {"ident": "Second", "if": "a=1", "lines": [{"text": "Two."}]},
                         {"ident": "Third", "lines": [{"text": "Three."}]}]}})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    const std::string warnings = joined(bundle.warnings);
    EXPECT_NE(warnings.find("_CALL[1]: a \"_CALL\" action without condition never answers"), std::string::npos)
        << warnings;
    EXPECT_EQ(count(warnings, "without condition"), 1u) << warnings;
    for (const char* place : {"_CALL[2]", "_CALL[3]", "_CALLENDED[1]"})
        EXPECT_NE(warnings.find(std::string(place) + ": a \""), std::string::npos) << place << ": " << warnings;
    EXPECT_EQ(count(warnings, "plays nothing"), 3u) << warnings;
    EXPECT_NE(warnings.find("_MESSAGE[2]: a second \"_MESSAGE\" action with lines"), std::string::npos) << warnings;
    EXPECT_EQ(count(warnings, "_MESSAGE\" action"), 1u) << warnings;
    // "_STRING" keys are plain texts, not tests of variables.
    EXPECT_EQ(warnings.find("CellphoneMessages"), std::string::npos) << warnings;
}

// A zone named "_CALL" outside the scripts is found by the phone the same way.
TEST(CellphoneContent, AZoneNamedLikeAScriptIsCheckedToo) {
    Description d;
    d.file("game.json", R"({"locales": ["French"]})")
        .file("scenes/Cellphone.json", R"({"size": [480, 320], "zones": [
            {"ident": "Calls", "name": "_CALL", "poly": [[0, 0], [1, 0], [1, 1]],
             "actions": [{"ident": "Open", "verb": "Call", "lines": [{"text": "Hi."}]}]},
            {"ident": "Plain", "name": "Calls", "poly": [[0, 0], [1, 0], [1, 1]],
             "actions": [{"ident": "Open", "verb": "Call"}]}]})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    const std::string warnings = joined(bundle.warnings);
    EXPECT_NE(warnings.find("zones[0].actions[0]: a \"_CALL\" action without condition"), std::string::npos)
        << warnings;
    EXPECT_EQ(warnings.find("zones[1]"), std::string::npos) << warnings;
}

}  // namespace
