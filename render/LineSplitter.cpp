#include "render/LineSplitter.h"

#include <algorithm>
#include <cmath>

LineTokens tokenizeLines(std::string_view source) {
    std::string text;
    text.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += source[i];
        }
    }

    LineTokens out;
    if (text.empty()) return out;
    std::string current;
    int asterisks = 0;
    // Spaces join the highlighted word only when the marker is complete; an
    // unfinished marker must not glue the rest of the text into one token.
    const bool markerComplete = std::count(text.begin(), text.end(), '*') >= 3;
    int variableIndex = -1, wordIndex = -1;
    auto endToken = [&] {
        if (!current.empty()) out.tokens.push_back({LineToken::Word, std::move(current)});
        current.clear();
    };
    // The marker's own tokens exist even when empty, so their indices hold.
    auto endMarkedToken = [&](int& index) {
        index = static_cast<int>(out.tokens.size());
        out.tokens.push_back({LineToken::Word, std::move(current)});
        current.clear();
    };

    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool last = i + 1 == text.size();
        if (c == '\n') {
            endToken();
            out.tokens.push_back({LineToken::LineBreak, {}});
        } else if (c == ' ' && !(asterisks == 2 && markerComplete)) {
            if (last) {
                // The final character stays with the last token, even a space.
                current += c;
                endToken();
            } else {
                endToken();
                out.tokens.push_back({LineToken::Space, {}});
            }
        } else if (c == '|') {
            endToken();
        } else if (c == '*') {
            ++asterisks;
            if (asterisks == 2)
                endMarkedToken(variableIndex);
            else if (asterisks == 3)
                endMarkedToken(wordIndex);
            else
                endToken();
        } else {
            current += c;
        }
    }
    endToken();
    if (asterisks >= 3) {
        out.variableIndex = variableIndex;
        out.wordIndex = wordIndex;
    }
    return out;
}

LineLayout layoutLines(const LineTokens& in, const LineBox& box, const MeasureWord& measure, const DrawWord* draw,
                       const LineStartOffset* offset) {
    LineLayout out;
    const float W = box.width, lineH = box.lineHeight;
    out.actualSize = {0, lineH};
    if (in.tokens.empty()) return out;

    auto ratioOf = [&](float x) { return W > 0 ? std::min(x / W, 1.0f) : 1.0f; };
    auto lineIndex = [&](float y) { return lineH > 0 ? static_cast<int>(y / lineH) : 0; };
    float x = 0, y = 0;
    float shift = draw && offset ? (*offset)(0) : 0;
    auto newLine = [&] {
        out.lineRatios.push_back(ratioOf(x));
        y += lineH;
        x = 0;
        if (draw && offset) shift = (*offset)(lineIndex(y));
    };

    for (size_t i = 0; i < in.tokens.size(); ++i) {
        const LineToken& token = in.tokens[i];
        if (static_cast<int>(i) == in.variableIndex) {
            out.variable = token.text;
            continue;
        }
        if (token.kind == LineToken::LineBreak) {
            newLine();
        } else if (token.kind == LineToken::Space) {
            if (y + lineH > box.height) break;
            x += box.spaceWidth;
        } else {
            const bool highlighted = static_cast<int>(i) == in.wordIndex;
            if (highlighted) out.word = token.text;
            const float tw = measure(token.text);
            if (x + tw > W) newLine();
            if (y + lineH > box.height) break;
            if (highlighted) {
                out.greenWordFound = true;
                out.greenWordRect = CGRectMake(x, y, W - x, lineH);
                out.greenWordLineRatio = {static_cast<float>(lineIndex(y)), ratioOf(x)};
            }
            if (draw) (*draw)(token.text, CGRectMake(x + shift, y, W - x, lineH));
            x += tw;
        }
        out.actualSize = {std::max(out.actualSize.width, x), std::max(out.actualSize.height, y + lineH)};
        // A space or a word that pushes past the box ends the line.
        if (x > W) newLine();
    }
    const size_t lines = lineH > 0 ? static_cast<size_t>(out.actualSize.height / lineH) : 0;
    if (out.lineRatios.size() < lines) out.lineRatios.push_back(ratioOf(x));
    return out;
}
