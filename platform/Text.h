#pragma once
// Text measuring and drawing: fonts by platform name (fontconfig + FreeType),
// word-wrapped layout, and antialiased coverage drawn into 8-bit bitmaps.
//
// Units: one point is one pixel. Measured sizes are rounded up to whole pixels,
// as the platform's measuring gives them; font metrics are exact.

#include "platform/Geometry.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Values as the platform numbers them.
enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

enum class LineBreakMode {
    WordWrap = 0,          // wrap at spaces; a word wider than the box breaks by character
    Clip = 2,              // no wrapping; ink is cut at the box edges
    MiddleTruncation = 5,  // no wrapping; a line too wide loses its middle to an ellipsis
};

// A platform font name split into the family and the style it asks for.
struct FontNameParts {
    std::string family;  // "Helvetica" for "Helvetica-BoldOblique"
    int weight = 80;     // fontconfig weight: 80 regular, 200 bold
    bool italic = false;
};

// Where a font name leads: a real font file and the face in it.
struct FontMatch {
    std::string file;
    int faceIndex = 0;
    std::string family;  // the family of the file that was found
    std::string style;
    // False when the name named nothing we know and a default font was chosen.
    bool exact = false;
};

struct FontFace;  // FreeType face and glyph cache, private to Text.cpp

class Font : public Object {
public:
    // The font of that platform name at that size, shared per (name, size).
    // A name that names no font gives the default font (Liberation Sans in the
    // style the name asks for). Null for a size that is not positive and finite
    // (or above 2048 points) or when no font file can be opened at all.
    static Ref<Font> named(std::string_view name, float size);

    // Whether the name leads to a font of its own (not the default).
    static bool isAvailable(std::string_view name);

    // The file a name resolves to, in this order: fonts of registered folders
    // (by PostScript name, then by family and style), installed fonts by exact
    // PostScript name, the stand-in table, installed fonts by family, default.
    static std::optional<FontMatch> resolve(std::string_view name);

    // "Helvetica-BoldOblique" -> family "Helvetica", bold, italic. fontconfig
    // would read the "-Bold" part as a size, so names are split here.
    static FontNameParts splitName(std::string_view name);

    // Makes the .ttf/.otf files of a folder (a bundle's "Fonts" folder) available;
    // they win over installed fonts of the same names. False when the folder
    // cannot be read.
    static bool registerFontFolder(const std::string& path);

    ~Font() override;

    const std::string& fontName() const { return name_; }
    float pointSize() const { return size_; }
    const FontMatch& match() const { return match_; }

    // Distance from the top of a line to the baseline.
    float ascender() const { return ascender_; }
    // Below the baseline; negative, as the platform reports it.
    float descender() const { return descender_; }
    float leading() const { return leading_; }
    // ascender - descender + leading: the font's own line spacing (hhea).
    float lineHeight() const { return ascender_ - descender_ + leading_; }

    // Advance width of one line of text with kerning, unrounded.
    float widthOf(std::string_view utf8) const;

private:
    friend struct TextEngine;
    Font(std::string name, float size, FontMatch match, std::unique_ptr<FontFace> face);

    std::string name_;
    float size_;
    FontMatch match_;
    std::unique_ptr<FontFace> face_;
    float ascender_ = 0, descender_ = 0, leading_ = 0;
};

// One laid-out line: its text (without the break) and its advance width.
struct TextLine {
    std::string text;
    float width = 0;
};

// The line breaking shared by measuring and drawing. A non-positive or
// infinite width (or height) is unlimited; lines that do not fit wholly in
// the height are dropped, but the first line is always kept.
std::vector<TextLine> layoutText(std::string_view utf8, const Font& font, CGSize box, LineBreakMode mode);

// Size of the text on one line: (width, line height), rounded up. Spaces count,
// trailing ones too; only "\n" starts another line.
CGSize sizeWithFont(std::string_view utf8, const Font& font);

// Size of the text laid out within a box: (widest line, lines x line height),
// rounded up. Never wider than a limited box width except for MiddleTruncation's
// lone ellipsis.
CGSize sizeWithFont(std::string_view utf8, const Font& font, CGSize constrained, LineBreakMode mode);

// An 8-bit coverage bitmap with a top-left origin, y downward. `origin` is where
// the drawing's (0, 0) lies in the buffer; drawing outside the buffer is cut.
struct TextCanvas {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next, at least width
    CGPoint origin;
};

// Draws the text laid out in rect (white over what is there, by coverage) and
// answers the size it takes, as sizeWithFont measures it within rect.size.
// Answers (0, 0) and draws nothing for an unusable canvas.
CGSize drawInRect(std::string_view utf8, const TextCanvas& canvas, CGRect rect, const Font& font,
                  LineBreakMode mode, TextAlignment alignment);
