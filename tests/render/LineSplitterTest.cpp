// The multi-line layout and its markup, with a fixed-pitch measure (10 points
// a character, spaces 5, lines 20 high) so that every position is exact.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/LineSplitter.h"

namespace {

std::string describe(const LineTokens& t) {
    std::string out;
    for (size_t i = 0; i < t.tokens.size(); ++i) {
        if (!out.empty()) out += ' ';
        const LineToken& token = t.tokens[i];
        if (token.kind == LineToken::Space)
            out += "_";
        else if (token.kind == LineToken::LineBreak)
            out += "/";
        else
            out += "[" + token.text + "]";
        if (static_cast<int>(i) == t.variableIndex) out += "v";
        if (static_cast<int>(i) == t.wordIndex) out += "w";
    }
    return out;
}

TEST(LineTokens, MarkupCases) {
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"one\\ntwo", "[one] / [two]"},
        {"one\ntwo", "[one] / [two]"},
        {"a b", "[a] _ [b]"},
        {"al|pha", "[al] [pha]"},
        {"say *NAME*big word* now", "[say] _ [NAME]v [big word]w _ [now]"},
        // Only the last character stays with the last token, even a space.
        {"end ", "[end ]"},
        {"end  ", "[end] _ [ ]"},
        {"end|", "[end]"},
        {"end\\n", "[end] /"},
        // An incomplete marker recognises no highlighted word.
        {"a *X* b", "[a] _ [X] _ [b]"},
        {"a *X b", "[a] _ [X] _ [b]"},
        {"*V*w*x*y", "[V]v [w]w [x] [y]"},
        {"", ""},
        {"\\", "[\\]"},
        // Only backslash-n breaks; other backslash sequences are text.
        {"a\\tb", "[a\\tb]"},
        {"x\\y\\", "[x\\y\\]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(tokenizeLines(c.text)), c.tokens) << c.text;
}

struct Drawn {
    std::string word;
    CGRect rect;
};

struct Fixture {
    LineBox box{100, 60, 20, 5};
    std::vector<Drawn> drawn;
    MeasureWord measure = [](std::string_view w) { return 10.0f * static_cast<float>(w.size()); };

    LineLayout measureOnly(const char* text) { return layoutLines(tokenizeLines(text), box, measure); }
    LineLayout drawnWith(const char* text, LineStartOffset offset = [](int) { return 0.0f; }) {
        drawn.clear();
        DrawWord draw = [this](std::string_view w, CGRect r) { drawn.push_back({std::string(w), r}); };
        return layoutLines(tokenizeLines(text), box, measure, &draw, &offset);
    }
};

TEST(LineLayout, LineBreaksAndWrapping) {
    Fixture f;
    auto layout = f.drawnWith("ab\\ncd");
    ASSERT_EQ(f.drawn.size(), 2u);
    EXPECT_EQ(f.drawn[0].rect, CGRectMake(0, 0, 100, 20));
    EXPECT_EQ(f.drawn[1].rect, CGRectMake(0, 20, 100, 20));
    EXPECT_EQ(layout.lineRatios, (std::vector<float>{0.2f, 0.2f}));
    EXPECT_EQ(layout.actualSize, (CGSize{20, 40}));

    // "aaaa bbbb": 40 + 5 + 40 = 85 fits; a third word wraps.
    layout = f.drawnWith("aaaa bbbb cccc");
    ASSERT_EQ(f.drawn.size(), 3u);
    EXPECT_EQ(f.drawn[1].rect.origin, (CGPoint{45, 0}));
    EXPECT_EQ(f.drawn[2].rect.origin, (CGPoint{0, 20}));
    EXPECT_EQ(layout.lineRatios, (std::vector<float>{0.9f, 0.4f}));
    EXPECT_EQ(layout.actualSize, (CGSize{90, 40}));

    // Exactly as wide as the box still fits: a lone word and a joined group.
    layout = f.drawnWith("aaaaaaaaaa");
    ASSERT_EQ(f.drawn.size(), 1u);
    EXPECT_EQ(f.drawn[0].rect.origin, (CGPoint{0, 0}));
    EXPECT_EQ(layout.lineRatios, (std::vector<float>{1.0f}));
    layout = f.drawnWith("aaa|bbbbbbb");
    ASSERT_EQ(f.drawn.size(), 2u);
    EXPECT_EQ(f.drawn[1].rect.origin, (CGPoint{30, 0}));
    EXPECT_EQ(layout.lineRatios, (std::vector<float>{1.0f}));
    // The space after a full line is what ends it; the next word starts the line.
    f.drawnWith("aaaaaaaaaa b");
    ASSERT_EQ(f.drawn.size(), 2u);
    EXPECT_EQ(f.drawn[1].rect.origin, (CGPoint{0, 20}));
}

TEST(LineLayout, BarJoinsGroupsThatFitAndBreaksThoseThatDoNot) {
    Fixture f;
    f.drawnWith("abc|def");
    ASSERT_EQ(f.drawn.size(), 2u);
    EXPECT_EQ(f.drawn[0].word, "abc");
    EXPECT_EQ(f.drawn[1].word, "def");
    EXPECT_EQ(f.drawn[1].rect.origin, (CGPoint{30, 0})) << "drawn as one word, without the bar";

    f.drawnWith("abcdefgh|ijk");
    ASSERT_EQ(f.drawn.size(), 2u);
    EXPECT_EQ(f.drawn[1].word, "ijk");
    EXPECT_EQ(f.drawn[1].rect.origin, (CGPoint{0, 20})) << "the second group wraps, still without the bar";
}

TEST(LineLayout, HighlightedWordStaysOneTokenAndReportsItsPlace) {
    Fixture f;
    f.box.width = 120;
    auto layout = f.drawnWith("go *CARD*red key* now");
    std::vector<std::string> words;
    for (const Drawn& d : f.drawn) words.push_back(d.word);
    EXPECT_EQ(words, (std::vector<std::string>{"go", "red key", "now"})) << "the variable is never drawn";
    EXPECT_EQ(layout.variable, "CARD");
    EXPECT_EQ(layout.word, "red key");
    ASSERT_TRUE(layout.greenWordFound);
    // "go" 20 + space 5 (the variable takes no room).
    EXPECT_EQ(layout.greenWordRect, CGRectMake(25, 0, 95, 20));
    EXPECT_FLOAT_EQ(layout.greenWordLineRatio.x, 0);
    EXPECT_FLOAT_EQ(layout.greenWordLineRatio.y, 25.0f / 120);

    // Not enough room for the two marked words on the first line: they move
    // to the next line together.
    f.box.width = 80;
    layout = f.drawnWith("go on *CARD*red key*");
    ASSERT_EQ(f.drawn.size(), 3u);
    EXPECT_EQ(f.drawn[2].word, "red key");
    EXPECT_EQ(f.drawn[2].rect.origin, (CGPoint{0, 20}));
    EXPECT_EQ(layout.greenWordRect, CGRectMake(0, 20, 80, 20));
    EXPECT_FLOAT_EQ(layout.greenWordLineRatio.x, 1);
    EXPECT_FLOAT_EQ(layout.greenWordLineRatio.y, 0);
}

TEST(LineLayout, StopsAtTheLastLineThatFitsAndWrapsPastAWideWord) {
    Fixture f;  // three lines of 20 in a box 60 high
    f.drawnWith("aa\\nbb\\ncc\\ndd\\nee");
    ASSERT_EQ(f.drawn.size(), 3u);
    EXPECT_EQ(f.drawn.back().word, "cc");

    // A word wider than the box leaves the line empty, stands alone on the
    // next one and the next token starts a new line.
    f.box.height = 100;
    f.drawnWith("a bbbbbbbbbbbb c");
    ASSERT_EQ(f.drawn.size(), 3u);
    EXPECT_EQ(f.drawn[1].rect.origin, (CGPoint{0, 20}));
    // The space after it is the first token of the new line.
    EXPECT_EQ(f.drawn[2].rect.origin, (CGPoint{5, 40}));
}

TEST(LineLayout, DrawingShiftsLinesButKeepsTheSameBreaks) {
    Fixture f;
    const char* text = "aaaa bbbb cccc\\ndd";
    auto measured = f.measureOnly(text);
    auto drawn = f.drawnWith(text, [&](int line) { return (1 - measured.lineRatios[static_cast<size_t>(line)]) * 100; });
    EXPECT_EQ(drawn.lineRatios, measured.lineRatios);
    ASSERT_EQ(f.drawn.size(), 4u);
    // Right-aligned: every line ends at the box's right edge (the first
    // with the space that ended it).
    EXPECT_FLOAT_EQ(f.drawn[1].rect.origin.x + 40 + 5, 100);
    EXPECT_FLOAT_EQ(f.drawn[2].rect.origin.x + 40, 100);
    EXPECT_FLOAT_EQ(f.drawn[3].rect.origin.x + 20, 100);
    EXPECT_EQ(f.drawn[3].rect.origin.y, 40);
}

}  // namespace
