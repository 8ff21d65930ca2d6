#pragma once
// Layout of multi-line string text with its small markup:
//   "\n" (a backslash and n, or a real line break) starts a new line;
//   a space is a break opportunity with a space, "|" one without;
//   "*VARIABLE*highlighted words*" marks one highlighted word (the spaces
//   inside stay in it, so it never splits) and names its variable; the
//   variable is neither measured nor drawn.
// The layout runs in measuring mode (outputs only) or drawing mode (a draw
// callback per word, lines shifted by their alignment offset).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"

struct LineToken {
    enum Kind { Word, Space, LineBreak };
    Kind kind = Word;
    std::string text;
};

struct LineTokens {
    std::vector<LineToken> tokens;
    // Token indices of the variable name and the highlighted word; -1 unless
    // the text holds all three asterisks of the marker.
    int variableIndex = -1;
    int wordIndex = -1;
};

// Cuts the text into tokens; "\n" escapes become line breaks first.
LineTokens tokenizeLines(std::string_view text);

struct LineBox {
    float width = 0;       // box width W
    float height = 0;      // box height: lines that do not fit wholly are not laid out
    float lineHeight = 0;  // height of " " in the font
    float spaceWidth = 0;  // width of " " in the font
};

struct LineLayout {
    bool greenWordFound = false;
    // Where the highlighted word starts: x, y from the top-left of the box,
    // the width up to the box's right edge, one line high.
    CGRect greenWordRect;
    // x: line index of the word; y: its start as a fraction of the box width.
    CGPoint greenWordLineRatio;
    std::string variable;  // the marker's variable name
    std::string word;      // the highlighted word
    // Used width of every laid-out line as a fraction of the box width.
    std::vector<float> lineRatios;
    CGSize actualSize;
};

using MeasureWord = std::function<float(std::string_view)>;
// A word and its rectangle (x, y from the top-left of the drawing, y downward).
using DrawWord = std::function<void(std::string_view, CGRect)>;
// The x at which a line starts when drawn (its alignment offset).
using LineStartOffset = std::function<float(int)>;

// Lays the tokens out in the box. Line decisions are the same with and
// without drawing; drawing only shifts each line by its offset.
LineLayout layoutLines(const LineTokens& tokens, const LineBox& box, const MeasureWord& measure,
                       const DrawWord* draw = nullptr, const LineStartOffset* offset = nullptr);
