/*
 * Paints one line of text into a picture with FreeType, using a single bold face that is opened on
 * first use and kept for the life of the process. The work goes in stages: the UTF-8 is decoded,
 * each character is mapped to a glyph, the line is measured, and then each glyph is rendered and
 * blended at a moving pen. Problems come back as a message, and an empty string means success. The
 * face and its glyph slot are shared state, so both public functions hold one mutex from start to
 * end.
 */
#include "tools/ContentText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <unicode/utf8.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Text.h"

namespace {

// The face every text step paints with: DejaVu Sans Bold from fonts-dejavu-core
// (scripts/install-deps.sh installs it). Only that family is taken, never
// fontconfig's nearest other font, so a missing package is an error rather
// than other bytes.
constexpr const char* kFontName = "DejaVuSans-Bold";
constexpr const char* kFontFamily = "DejaVu Sans";

// Owns the FreeType library and the face. If any step of the constructor fails, `face` is null and
// `file` is empty, which is how the functions below see that there is no font.
struct TextFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;

    TextFace() {
        std::optional<FontMatch> m = Font::resolve(kFontName);
        if (!m || !m->exact || m->family != kFontFamily) return;
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        if (FT_New_Face(library, m->file.c_str(), m->faceIndex, &face) != 0) {
            face = nullptr;
            return;
        }
        file = m->file;
    }
    // The face belongs to the library, so it has to be released first.
    ~TextFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    // Built once, at the first call. A failed load is kept too: a font installed later is not seen
    // until the process starts again.
    static TextFace& shared() {
        static TextFace f;
        return f;
    }
};

// A FreeType face must not be used by two threads at once: setting the size or loading a glyph
// changes it for every user.
std::mutex& faceMutex() {
    static std::mutex m;
    return m;
}

// The code points of strict UTF-8, or nothing for ill-formed bytes.
std::optional<std::vector<char32_t>> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        // U8_NEXT moves `i` past the sequence and gives a negative value for ill-formed bytes,
        // such as a cut-off sequence or an encoded surrogate.
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return std::nullopt;
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string codePointName(char32_t c) {
    char buf[16];
    // Pads to at least four digits: "U+0041", but "U+1F600".
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

}  // namespace

namespace Paint {

std::string textFontFile() {
    std::lock_guard<std::mutex> lock(faceMutex());
    return TextFace::shared().file;
}

std::string text(Pixmap& p, const TextPaint& spec) {
    std::lock_guard<std::mutex> lock(faceMutex());
    TextFace& tf = TextFace::shared();
    if (!tf.face) return std::string("the text font ") + kFontFamily + " Bold (fonts-dejavu-core) is not installed";
    if (spec.size < kTextSizeMin || spec.size > kTextSizeMax) return "the text size is out of range";
    auto chars = codePoints(spec.text);
    if (!chars) return "the text is not UTF-8";
    if (chars->empty()) return "the text is empty";
    FT_Face face = tf.face;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(spec.size)) != 0) return "the font cannot be set to that size";

    std::vector<FT_UInt> glyphs;
    for (char32_t c : *chars) {
        // Control characters map to nothing worth painting even where a font has them.
        FT_UInt gi = c < 0x20 || (c >= 0x7F && c < 0xA0) ? 0 : FT_Get_Char_Index(face, FT_ULong(c));
        if (gi == 0) return "the font has no glyph for " + codePointName(c);
        glyphs.push_back(gi);
    }

    // Hinted advances are whole pixels, so the line's width and its glyphs'
    // places are exact integers and the same on every run.
    auto load = [&](FT_UInt gi, FT_Int32 flags) { return FT_Load_Glyph(face, gi, flags | FT_LOAD_NO_BITMAP) == 0; };
    long width = 0;
    for (FT_UInt gi : glyphs) {
        if (!load(gi, FT_LOAD_DEFAULT)) return "the font cannot load a glyph";
        // Advances come in 1/64 pixel: 640 >> 6 is 10 pixels.
        width += face->glyph->advance.x >> 6;
    }
    long capHeight = 0;
    // The capitals' height is in font units, so it is scaled by size over units per em: 1024 of
    // 2048 units at size 20 is 10 pixels. A font without that value gets 0.73 of the size, 15
    // pixels at size 20.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->sCapHeight > 0)
        capHeight = std::lround(double(os2->sCapHeight) * spec.size / face->units_per_EM);
    else
        capHeight = std::lround(0.73 * spec.size);

    long penX = std::lround(spec.x);
    // With x 100 and a width of 45, centred text starts at 78 (77.5 rounded) and right-aligned
    // text at 55.
    if (spec.align == TextAlign::Center) penX = std::lround(spec.x - width / 2.0);
    else if (spec.align == TextAlign::Right) penX = std::lround(spec.x - double(width));
    // Rows count downwards, so the baseline lies half a capital below the anchor: y 50 with
    // capitals of 15 pixels gives 58.
    const long baseline = std::lround(spec.y + capHeight / 2.0);

    for (FT_UInt gi : glyphs) {
        // The face has one glyph slot and each load overwrites it, so the glyphs measured above
        // must be loaded again. The flags must match those of the first pass, or the advances
        // could differ from the measured width.
        if (!load(gi, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return "the font cannot render a glyph";
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // bitmap_top counts up from the baseline to the bitmap's first row, hence the
            // subtraction.
            const long left = penX + g->bitmap_left, top = baseline - g->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    // Rows are `pitch` bytes apart, which can be more than the width. The row is
                    // widened to long because pitch is signed.
                    const uint8_t cover = bm.buffer[long(row) * bm.pitch + col];
                    if (cover) Paint::blendPixel(p, left + long(col), top + long(row), spec.color, cover / 255.0);
                }
        }
        penX += g->advance.x >> 6;
    }
    return {};
}

}  // namespace Paint
