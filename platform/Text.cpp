#include "platform/Text.h"
#include "platform/Utf8.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// Stand-ins for the phone's fonts, which are not installed here. An entry
// with a style ("MarkerFelt-Thin") matches that whole name and fixes the
// weight; a family entry takes the weight and slant the name asks for.
struct StandIn {
    const char* name;
    const char* family;
    int weight;  // -1: as the name says
};
constexpr StandIn kStandIns[] = {
    {"Helvetica", "Liberation Sans", -1},
    {"HelveticaNeue", "Liberation Sans", -1},
    {"Arial", "Liberation Sans", -1},
    // Marker Felt's Thin is its text weight and Wide its heavy one.
    {"MarkerFelt-Thin", "Comic Neue", FC_WEIGHT_REGULAR},
    {"MarkerFelt-Wide", "Comic Neue", FC_WEIGHT_BOLD},
    {"MarkerFelt", "Comic Neue", -1},
};
// What a name that names nothing gets: the stand-in of the system font.
constexpr const char* kDefaultFamily = "Liberation Sans";

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Family names compare without case, spaces, hyphens or underscores, so that
// "MarkerFelt", "Marker Felt" and "marker-felt" are one family.
std::string normalizeFamily(std::string_view s) {
    std::string out;
    for (char c : lowerAscii(s))
        if (c != ' ' && c != '-' && c != '_') out += c;
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() > suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ---- UTF-8 ----

// Decodes UTF-8; a malformed or truncated sequence gives U+FFFD and decoding
// goes on at the next byte.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (b >= 0xF5) extra = -1;
        char32_t cp = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : (b & 0x1F);
        bool ok = extra > 0 && i + static_cast<size_t>(extra) < s.size();
        if (ok) {
            for (int k = 1; k <= extra; ++k) {
                auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
                if ((c & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out += cp;
            i += static_cast<size_t>(extra) + 1;
        } else {
            out += U'\uFFFD';
            ++i;
        }
    }
    return out;
}

std::string encodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

// Control characters take no room and draw nothing.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// ---- FreeType library ----

struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

}  // namespace

// One opened face at one size with its glyphs, rendered on first use.
struct FontFace {
    struct Glyph {
        float advance = 0;
        bool loaded = false;
        bool rendered = false;
        int left = 0, top = 0, width = 0, rows = 0;
        std::vector<uint8_t> coverage;
    };

    std::shared_ptr<FtLibrary> library;  // outlives the face
    FT_Face face = nullptr;
    bool kerning = false;
    std::mutex mutex;
    std::unordered_map<char32_t, FT_UInt> indexOf;
    std::unordered_map<FT_UInt, Glyph> glyphs;

    ~FontFace() {
        if (face) FT_Done_Face(face);
    }

    FT_UInt glyphIndex(char32_t c) {
        auto it = indexOf.find(c);
        if (it != indexOf.end()) return it->second;
        FT_UInt gi = FT_Get_Char_Index(face, c);
        indexOf.emplace(c, gi);
        return gi;
    }

    // Unhinted outlines and fractional advances, as the phone's text drawing
    // has them; positions are snapped to whole pixels when drawing.
    Glyph& glyph(FT_UInt gi, bool needCoverage) {
        Glyph& g = glyphs[gi];
        if (g.rendered || (!needCoverage && g.loaded)) return g;
        g.loaded = true;
        if (FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            g.rendered = true;
            return g;
        }
        g.advance = static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f;
        if (!needCoverage) return g;
        g.rendered = true;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
        g.left = face->glyph->bitmap_left;
        g.top = face->glyph->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
        for (int y = 0; y < g.rows; ++y) {
            const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                                     : bm.buffer + static_cast<ptrdiff_t>(g.rows - 1 - y) * -bm.pitch;
            std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
        }
        return g;
    }

    float kern(FT_UInt left, FT_UInt right) {
        if (!kerning || left == 0 || right == 0) return 0;
        FT_Vector v{};
        if (FT_Get_Kerning(face, left, right, FT_KERNING_UNFITTED, &v) != 0) return 0;
        return static_cast<float>(v.x) / 64.0f;
    }

    // Advance width of a run, kerning included. Caller holds the mutex.
    float measure(std::u32string_view s) {
        float w = 0;
        FT_UInt prev = 0;
        for (char32_t c : s) {
            if (isControl(c)) continue;
            FT_UInt gi = glyphIndex(c);
            w += kern(prev, gi) + glyph(gi, false).advance;
            prev = gi;
        }
        return w;
    }
};

// Fonts, faces and the fontconfig set-up, shared by the whole process.
struct TextEngine {
    std::mutex mutex;
    std::shared_ptr<FtLibrary> library = std::make_shared<FtLibrary>();
    // Our own configuration, never rescanned, so that registered folders stay.
    FcConfig* config = nullptr;
    std::map<std::string, std::optional<FontMatch>, std::less<>> matches;
    std::map<std::pair<std::string, float>, Ref<Font>> fonts;

    TextEngine() {
        config = FcInitLoadConfigAndFonts();
        if (config) FcConfigSetRescanInterval(config, 0);
    }
    ~TextEngine() {
        fonts.clear();
        if (config) FcConfigDestroy(config);
    }

    static FontFace& faceOf(const Font& font) { return *font.face_; }

    static TextEngine& shared() {
        static TextEngine engine;
        return engine;
    }

    static std::optional<FontMatch> fromPattern(FcPattern* p) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
        FontMatch m;
        m.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch) m.faceIndex = index;
        FcChar8* s = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, 0, &s) == FcResultMatch && s) m.family = reinterpret_cast<const char*>(s);
        if (FcPatternGetString(p, FC_STYLE, 0, &s) == FcResultMatch && s) m.style = reinterpret_cast<const char*>(s);
        return m;
    }

    static bool hasFamily(FcPattern* p, std::string_view family) {
        std::string wanted = normalizeFamily(family);
        FcChar8* s = nullptr;
        for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
            if (s && normalizeFamily(reinterpret_cast<const char*>(s)) == wanted) return true;
        return false;
    }

    static bool hasPostScriptName(FcPattern* p, std::string_view name) {
        FcChar8* s = nullptr;
        return FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch && s &&
               std::string_view(reinterpret_cast<const char*>(s)) == name;
    }

    // The best face of a family in the given set (or all fonts), only when the
    // match really is of that family and not fontconfig's nearest other font.
    std::optional<FontMatch> matchFamily(FcFontSet* set, std::string_view family, int weight, bool italic,
                                         bool requireFamily) {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return std::nullopt;
        std::string fam(family);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = set ? FcFontSetMatch(config, &set, 1, pattern, &result) : FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found) return std::nullopt;
        std::optional<FontMatch> m;
        if (!requireFamily || hasFamily(found, family)) m = fromPattern(found);
        FcPatternDestroy(found);
        return m;
    }

    std::optional<FontMatch> matchPostScriptName(FcFontSet* set, std::string_view name) {
        if (!set) return std::nullopt;
        for (int i = 0; i < set->nfont; ++i)
            if (hasPostScriptName(set->fonts[i], name)) return fromPattern(set->fonts[i]);
        return std::nullopt;
    }

    std::optional<FontMatch> resolveLocked(std::string_view rawName) {
        auto cached = matches.find(rawName);
        if (cached != matches.end()) return cached->second;
        std::optional<FontMatch> m = resolveUncached(rawName);
        matches.emplace(std::string(rawName), m);
        return m;
    }

    std::optional<FontMatch> resolveUncached(std::string_view rawName) {
        if (!config) return std::nullopt;
        FontNameParts parts = Font::splitName(rawName);
        std::string name(rawName);
        std::optional<FontMatch> m;
        FcFontSet* app = FcConfigGetFonts(config, FcSetApplication);
        if (!name.empty() && app) {
            m = matchPostScriptName(app, name);
            if (!m && !parts.family.empty()) m = matchFamily(app, parts.family, parts.weight, parts.italic, true);
        }
        if (!m && !name.empty()) m = matchPostScriptName(FcConfigGetFonts(config, FcSetSystem), name);
        if (!m && !name.empty()) {
            std::string full = normalizeFamily(name), family = normalizeFamily(parts.family);
            for (const StandIn& s : kStandIns) {
                bool styled = std::string_view(s.name).find('-') != std::string_view::npos;
                if (normalizeFamily(s.name) != (styled ? full : family)) continue;
                m = matchFamily(nullptr, s.family, s.weight >= 0 ? s.weight : parts.weight, parts.italic, true);
                break;
            }
        }
        if (!m && !parts.family.empty()) m = matchFamily(nullptr, parts.family, parts.weight, parts.italic, true);
        if (m) {
            m->exact = true;
            return m;
        }
        m = matchFamily(nullptr, kDefaultFamily, parts.weight, parts.italic, true);
        if (!m) m = matchFamily(nullptr, "sans-serif", parts.weight, parts.italic, false);
        if (m) m->exact = false;
        return m;
    }

    std::unique_ptr<FontFace> openFace(const FontMatch& m, float size) {
        if (!library->lib) return nullptr;
        auto face = std::make_unique<FontFace>();
        face->library = library;
        if (FT_New_Face(library->lib, m.file.c_str(), m.faceIndex, &face->face) != 0) {
            face->face = nullptr;
            return nullptr;
        }
        if (!FT_IS_SCALABLE(face->face) ||
            FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72) != 0)
            return nullptr;
        face->kerning = FT_HAS_KERNING(face->face);
        return face;
    }

    Ref<Font> named(std::string_view name, float size) {
        if (!std::isfinite(size) || size <= 0 || size > 2048) return nullptr;
        std::lock_guard lock(mutex);
        auto key = std::make_pair(std::string(name), size);
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        std::optional<FontMatch> m = resolveLocked(name);
        if (!m) return nullptr;
        std::unique_ptr<FontFace> face = openFace(*m, size);
        if (!face) return nullptr;
        Ref<Font> font(new Font(std::string(name), size, *m, std::move(face)));
        fonts.emplace(std::move(key), font);
        return font;
    }
};

Font::Font(std::string name, float size, FontMatch match, std::unique_ptr<FontFace> face)
    : name_(std::move(name)), size_(size), match_(std::move(match)), face_(std::move(face)) {
    FT_Face f = face_->face;
    float scale = size_ / static_cast<float>(f->units_per_EM);
    ascender_ = static_cast<float>(f->ascender) * scale;
    descender_ = static_cast<float>(f->descender) * scale;
    leading_ = std::max(0.0f, static_cast<float>(f->height) * scale - (ascender_ - descender_));
}

Font::~Font() = default;

Ref<Font> Font::named(std::string_view name, float size) { return TextEngine::shared().named(name, size); }

std::optional<FontMatch> Font::resolve(std::string_view name) {
    TextEngine& engine = TextEngine::shared();
    std::lock_guard lock(engine.mutex);
    return engine.resolveLocked(name);
}

bool Font::isAvailable(std::string_view name) {
    std::optional<FontMatch> m = resolve(name);
    return m && m->exact;
}

bool Font::registerFontFolder(const std::string& path) {
    TextEngine& engine = TextEngine::shared();
    std::lock_guard lock(engine.mutex);
    std::error_code ec;
    if (!engine.config || path.empty() || !std::filesystem::is_directory(path, ec)) return false;
    if (!FcConfigAppFontAddDir(engine.config, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
    // Names may lead elsewhere now; fonts already handed out stay valid.
    engine.matches.clear();
    engine.fonts.clear();
    return true;
}

FontNameParts Font::splitName(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string_view family = name, style;
    size_t dash = name.rfind('-');
    if (dash != std::string_view::npos && dash > 0) {
        family = name.substr(0, dash);
        style = name.substr(dash + 1);
    }
    // PostScript names of some families carry a vendor suffix: "ArialMT", "Arial-BoldMT".
    for (std::string_view suffix : {"PSMT", "MT"}) {
        if (endsWith(family, suffix)) family.remove_suffix(suffix.size());
        if (endsWith(style, suffix) || style == suffix) style.remove_suffix(suffix.size());
    }
    FontNameParts parts;
    parts.family = std::string(family);
    std::string s = lowerAscii(style);
    auto has = [&](const char* word) { return s.find(word) != std::string::npos; };
    if (has("black") || has("heavy")) parts.weight = FC_WEIGHT_BLACK;
    else if (has("extrabold") || has("ultrabold")) parts.weight = FC_WEIGHT_EXTRABOLD;
    else if (has("semibold") || has("demibold")) parts.weight = FC_WEIGHT_DEMIBOLD;
    else if (has("bold")) parts.weight = FC_WEIGHT_BOLD;
    else if (has("medium")) parts.weight = FC_WEIGHT_MEDIUM;
    else if (has("ultralight") || has("extralight")) parts.weight = FC_WEIGHT_EXTRALIGHT;
    else if (has("light")) parts.weight = FC_WEIGHT_LIGHT;
    else if (has("thin")) parts.weight = FC_WEIGHT_THIN;
    parts.italic = has("italic") || has("oblique");
    return parts;
}

float Font::widthOf(std::string_view utf8) const {
    std::u32string s = decodeUtf8(utf8);
    std::lock_guard lock(face_->mutex);
    return face_->measure(s);
}

// ---- layout ----

namespace {

constexpr char32_t kEllipsis = U'\u2026';

bool limited(float extent) { return std::isfinite(extent) && extent > 0; }

struct Line {
    std::u32string text;
    float width = 0;
};

void trimTrailingSpaces(std::u32string& s) {
    while (!s.empty() && s.back() == U' ') s.pop_back();
}

// Greedy wrapping of one paragraph: break at the last space run that keeps
// the line within maxWidth; a word alone wider than that breaks by character.
// Spaces at a break, and at the end of a wrapped paragraph, hang past the
// line: they take no room and are not drawn.
void wrapParagraph(FontFace& face, std::u32string_view p, float maxWidth, std::vector<Line>& out) {
    size_t i = 0;
    if (p.empty()) {
        out.push_back({});
        return;
    }
    while (i < p.size()) {
        size_t start = i, j = i;
        size_t wordEnd = std::u32string_view::npos, nextStart = std::u32string_view::npos;
        float w = 0;
        FT_UInt prev = 0;
        size_t end = p.size(), resume = p.size();
        for (; j < p.size(); ++j) {
            char32_t c = p[j];
            if (isControl(c)) continue;
            FT_UInt gi = face.glyphIndex(c);
            float next = w + face.kern(prev, gi) + face.glyph(gi, false).advance;
            if (c == U' ') {
                if (j > start && p[j - 1] != U' ') wordEnd = j;
            } else {
                if (j > 0 && p[j - 1] == U' ' && wordEnd != std::u32string_view::npos) nextStart = j;
                if (next > maxWidth && j > start) {
                    if (nextStart != std::u32string_view::npos) {
                        end = wordEnd;
                        resume = nextStart;
                    } else {
                        end = j;
                        resume = j;
                    }
                    break;
                }
            }
            w = next;
            prev = gi;
        }
        Line line{std::u32string(p.substr(start, end - start)), 0};
        trimTrailingSpaces(line.text);
        line.width = face.measure(line.text);
        out.push_back(std::move(line));
        i = resume;
        // A space run after the last word ends the paragraph without a line of its own.
        if (i == p.size()) break;
    }
}

// The middle of a line gives way to an ellipsis until the line fits.
Line truncateMiddle(FontFace& face, std::u32string_view p, float maxWidth) {
    Line whole{std::u32string(p), face.measure(p)};
    if (whole.width <= maxWidth) return whole;
    std::u32string ellipsis = face.glyphIndex(kEllipsis) ? std::u32string(1, kEllipsis) : std::u32string(U"...");
    for (size_t keep = p.size(); keep-- > 0;) {
        size_t head = (keep + 1) / 2, tail = keep / 2;
        std::u32string text(p.substr(0, head));
        text += ellipsis;
        text += p.substr(p.size() - tail);
        float w = face.measure(text);
        if (w <= maxWidth || keep == 0) return {std::move(text), w};
    }
    return {ellipsis, face.measure(ellipsis)};
}

std::vector<Line> layoutLines(std::string_view utf8, FontFace& face, float lineHeight, CGSize box, LineBreakMode mode) {
    std::vector<Line> lines;
    std::u32string text = decodeUtf8(utf8);
    if (text.empty()) return lines;
    std::vector<std::u32string_view> paragraphs;
    std::u32string_view rest(text);
    while (true) {
        size_t nl = rest.find(U'\n');
        if (nl == std::u32string_view::npos) {
            if (!rest.empty()) paragraphs.push_back(rest);
            break;
        }
        paragraphs.push_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    size_t maxLines = SIZE_MAX;
    if (limited(box.height) && lineHeight > 0)
        maxLines = std::max<size_t>(1, static_cast<size_t>(std::min(1e9f, std::floor(box.height / lineHeight + 1e-4f))));
    float maxWidth = limited(box.width) ? box.width : INFINITY;
    for (std::u32string_view p : paragraphs) {
        if (lines.size() >= maxLines) break;
        if (mode == LineBreakMode::WordWrap && std::isfinite(maxWidth)) {
            wrapParagraph(face, p, maxWidth, lines);
        } else if (mode == LineBreakMode::MiddleTruncation && std::isfinite(maxWidth)) {
            lines.push_back(truncateMiddle(face, p, maxWidth));
        } else {
            // Unwrapped lines keep their spaces: the width of " " is a space.
            lines.push_back({std::u32string(p), face.measure(p)});
        }
    }
    if (lines.size() > maxLines) lines.resize(maxLines);
    return lines;
}

CGSize sizeOfLines(const std::vector<Line>& lines, float lineHeight) {
    if (lines.empty()) return {0, 0};
    float w = 0;
    for (const Line& l : lines) w = std::max(w, l.width);
    return {std::ceil(w - 1e-4f), std::ceil(lineHeight * static_cast<float>(lines.size()) - 1e-4f)};
}

// Pixel coordinate of a drawing position, safe for any float.
long long toPixel(double v) {
    if (!(v == v)) return 0;
    return static_cast<long long>(std::floor(std::clamp(v, -1e12, 1e12)));
}

}  // namespace


std::vector<TextLine> layoutText(std::string_view utf8, const Font& font, CGSize box, LineBreakMode mode) {
    FontFace& face = TextEngine::faceOf(font);
    std::lock_guard lock(face.mutex);
    std::vector<TextLine> out;
    for (Line& l : layoutLines(utf8, face, font.lineHeight(), box, mode)) out.push_back({encodeUtf8(l.text), l.width});
    return out;
}

CGSize sizeWithFont(std::string_view utf8, const Font& font) {
    return sizeWithFont(utf8, font, {0, 0}, LineBreakMode::Clip);
}

CGSize sizeWithFont(std::string_view utf8, const Font& font, CGSize constrained, LineBreakMode mode) {
    FontFace& face = TextEngine::faceOf(font);
    std::lock_guard lock(face.mutex);
    return sizeOfLines(layoutLines(utf8, face, font.lineHeight(), constrained, mode), font.lineHeight());
}

CGSize drawInRect(std::string_view utf8, const TextCanvas& canvas, CGRect rect, const Font& font, LineBreakMode mode,
                  TextAlignment alignment) {
    if (!canvas.pixels || canvas.width <= 0 || canvas.height <= 0 || canvas.stride < canvas.width) return {0, 0};
    if (!std::isfinite(canvas.origin.x) || !std::isfinite(canvas.origin.y) || !std::isfinite(rect.origin.x) ||
        !std::isfinite(rect.origin.y))
        return {0, 0};
    FontFace& face = TextEngine::faceOf(font);
    std::lock_guard lock(face.mutex);
    const float lineHeight = font.lineHeight();
    std::vector<Line> lines = layoutLines(utf8, face, lineHeight, rect.size, mode);

    // The area ink may reach: the buffer, and the box itself when clipping.
    long long clipX0 = 0, clipY0 = 0, clipX1 = canvas.width, clipY1 = canvas.height;
    const double ox = static_cast<double>(canvas.origin.x) + rect.origin.x;
    const double oy = static_cast<double>(canvas.origin.y) + rect.origin.y;
    if (mode == LineBreakMode::Clip) {
        clipX0 = std::max(clipX0, toPixel(ox));
        clipY0 = std::max(clipY0, toPixel(oy));
        if (limited(rect.size.width)) clipX1 = std::min(clipX1, toPixel(std::ceil(ox + rect.size.width)));
        if (limited(rect.size.height)) clipY1 = std::min(clipY1, toPixel(std::ceil(oy + rect.size.height)));
    }

    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        double x = ox;
        if (limited(rect.size.width)) {
            if (alignment == TextAlignment::Center) x += (rect.size.width - line.width) / 2.0;
            else if (alignment == TextAlignment::Right) x += rect.size.width - line.width;
        }
        const long long baseline = toPixel(oy + static_cast<double>(lineHeight) * static_cast<double>(n) +
                                           font.ascender() + 0.5);
        double pen = x;
        FT_UInt prev = 0;
        for (char32_t c : line.text) {
            if (isControl(c)) continue;
            FT_UInt gi = face.glyphIndex(c);
            pen += face.kern(prev, gi);
            prev = gi;
            const FontFace::Glyph& g = face.glyph(gi, true);
            const long long gx = toPixel(pen + 0.5) + g.left, gy = baseline - g.top;
            pen += g.advance;
            if (g.coverage.empty()) continue;
            const long long x0 = std::max(gx, clipX0), x1 = std::min(gx + g.width, clipX1);
            const long long y0 = std::max(gy, clipY0), y1 = std::min(gy + g.rows, clipY1);
            for (long long y = y0; y < y1; ++y) {
                const uint8_t* src = g.coverage.data() + (y - gy) * g.width + (x0 - gx);
                uint8_t* dst = canvas.pixels + y * canvas.stride + x0;
                for (long long k = 0; k < x1 - x0; ++k) {
                    const unsigned a = src[k];
                    // White over the existing grey by coverage.
                    dst[k] = static_cast<uint8_t>(a + (dst[k] * (255u - a) + 127u) / 255u);
                }
            }
        }
    }
    return sizeOfLines(lines, lineHeight);
}
