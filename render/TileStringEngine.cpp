// The string texture: rows, the glyph strip, string allocation and
// rasterizing with the line splitter. Drawing is in TileStringEngine_Draw.cpp.

#include "render/TileStringEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/GameEngine.h"
#include "render/LineSplitter.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

namespace {

// Font::named falls back to its own default; ours is the strip's font.
bool fontNameKnown(const std::string& name) {
    static std::unordered_map<std::string, bool> known;
    auto it = known.find(name);
    if (it == known.end()) it = known.emplace(name, Font::isAvailable(name)).first;
    return it->second;
}

// The height the text measuring gives for "STRING": the rows' line height.
float stringLineHeight(const Font* font) { return font ? sizeWithFont("STRING", *font).height : 0; }

// The characters of a UTF-8 text, one string each.
template <class F>
void forEachCharacter(std::string_view text, F&& f) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        n = std::min(n, text.size() - i);
        f(text.substr(i, n));
        i += n;
    }
}

}  // namespace

void TileStringEngine::AlignedFree::operator()(uint8_t* p) const { std::free(p); }

TileStringEngine::TileStringEngine() { shared_ = this; }

TileStringEngine::~TileStringEngine() {
    arrayOfStringToUpdate_.clear();
    arrayOfString_.clear();
    if (vboid_) gl::DeleteBuffers(1, &vboid_);
    if (iboid_) gl::DeleteBuffers(1, &iboid_);
    Renderer::deleteTexture(texture_);
    if (shared_ == this) shared_ = nullptr;
}

Ref<Font> TileStringEngine::fontNamed(std::string_view name, float size) {
    std::string key(name);
    if (!key.empty() && fontNameKnown(key)) return Font::named(key, size);
    return Font::named(kDefaultFontName, size);
}

// ---------------------------------------------------------------- texture

void TileStringEngine::bindStringTexture(GLint filter) {
    if (Renderer* renderer = Renderer::shared()) {
        renderer->bindTexture(texture_, filter, filter, GL_MODULATE);
    } else {
        gl::BindTexture(GL_TEXTURE_2D, texture_);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl::TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
}

void TileStringEngine::uploadTexture(bool firstTime) {
    bindStringTexture(GL_NEAREST);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (firstTime)
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kTextureWide, kTextureHigh, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                       textureData_.get());
    else
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTextureWide, kTextureHigh, GL_ALPHA, GL_UNSIGNED_BYTE,
                          textureData_.get());
    Texture2D::textureUploaded();
    if (Renderer* renderer = Renderer::shared())
        renderer->bindTexture(0, GL_NEAREST, GL_NEAREST, GL_MODULATE);
    else
        gl::BindTexture(GL_TEXTURE_2D, 0);
}

void TileStringEngine::clearRect(int x, int y, int width, int height) {
    const int x0 = std::clamp(x, 0, kTextureWide), x1 = std::clamp(x + width, 0, kTextureWide);
    const int y0 = std::clamp(y, 0, kTextureHigh), y1 = std::clamp(y + height, 0, kTextureHigh);
    if (x1 <= x0) return;
    for (int row = y0; row < y1; ++row)
        std::memset(textureData_.get() + static_cast<size_t>(row) * kTextureWide + x0, 0,
                    static_cast<size_t>(x1 - x0));
}

// A canvas over the rows [top, top + height) only, so that no drawing spills
// into a neighbour's rows; originY places the drawing's y = 0 within them.
TextCanvas TileStringEngine::canvasForRows(int top, int height, float originY) {
    const int y0 = std::clamp(top, 0, kTextureHigh), y1 = std::clamp(top + height, 0, kTextureHigh);
    TextCanvas canvas;
    canvas.pixels = textureData_.get() + static_cast<size_t>(y0) * kTextureWide;
    canvas.width = kTextureWide;
    canvas.height = y1 - y0;
    canvas.stride = kTextureWide;
    canvas.origin = {0, originY - static_cast<float>(y0 - top)};
    return canvas;
}

void TileStringEngine::buildGlyphStrip() {
    glyphs_.clear();
    stripFont_ = Font::named(kDefaultFontName, kStripFontSize);
    stripLineHeight_ = stringLineHeight(stripFont_.get());
    if (!stripFont_) return;
    const int lineHeight = static_cast<int>(std::ceil(stripLineHeight_));
    clearRect(0, 0, kTextureWide, lineHeight);
    TextCanvas canvas = canvasForRows(0, std::min(lineHeight, kRowHeight), 0);
    float x = 0;
    forEachCharacter(kStripCharacters, [&](std::string_view ch) {
        const float w = sizeWithFont(ch, *stripFont_).width;
        drawInRect(ch, canvas, CGRectMake(x, 0, w, stripLineHeight_), *stripFont_, LineBreakMode::Clip,
                   TextAlignment::Left);
        glyphs_.emplace(std::string(ch), x + 1000 * w);
        x += w;
    });
}

std::optional<TileStringEngine::Glyph> TileStringEngine::glyph(std::string_view character) const {
    auto it = glyphs_.find(character);
    if (it == glyphs_.end()) return std::nullopt;
    const int width = static_cast<int>(std::floor(it->second / 1000));
    return Glyph{static_cast<int>(it->second - 1000.0f * static_cast<float>(width)), width};
}

void TileStringEngine::configure() {
    needRenderOutdatedString_ = false;
    arrayOfString_.clear();
    arrayOfString_.reserve(kMaxStrings);
    arrayOfStringToUpdate_.clear();
    arrayOfStringToUpdate_.reserve(kMaxStrings);
    arrayOfStringSlot_.fill(nullptr);

    const size_t bytes = size_t{kTextureWide} * kTextureHigh;
    textureData_.reset(static_cast<uint8_t*>(std::aligned_alloc(32, bytes)));
    std::memset(textureData_.get(), 0, bytes);
    buildGlyphStrip();

    if (!texture_) gl::GenTextures(1, &texture_);
    uploadTexture(true);

    configureBuffers();
}

TEString* TileStringEngine::rowOwner(int row) const {
    return row >= 0 && row < kRowCount ? arrayOfStringSlot_[static_cast<size_t>(row)] : nullptr;
}

// ---------------------------------------------------------------- strings

void TileStringEngine::refreshStrings() {
    if (GameEngine* engine = GameEngine::instance()) engine->setNeedRefreshStrings(true);
}

TEString* TileStringEngine::allocString(int ident, std::string_view fontName, float fontSize, float boxWidth,
                                        int lineCount) {
    if (arrayOfString_.size() >= kMaxStrings) return nullptr;
    Ref<Font> font = fontNamed(fontName, fontSize);
    const float h = stringLineHeight(font.get());
    const float textHeight = static_cast<float>(lineCount) * h;
    const int rows = std::max(0, static_cast<int>(std::ceil(textHeight * 0.03125f)));
    const float box = clampBoxWidth(boxWidth);
    if (kRowCount - rows < 1) return nullptr;

    int start = -1;
    for (int s = 1; s <= kRowCount - rows && start < 0; ++s) {
        bool free = true;
        for (int r = s; r < s + rows && free; ++r) free = arrayOfStringSlot_[static_cast<size_t>(r)] == nullptr;
        if (free) start = s;
    }
    if (start < 0) return nullptr;

    auto string = makeRef<TEString>();
    string->setIdent(ident);
    string->setFont(font, fontName, fontSize);
    string->setBoxWidth(box);
    string->setLineCount(lineCount);
    string->setTextureMapping(CGRectMake(0, static_cast<float>(kRowHeight * start), box, textHeight));
    arrayOfString_.push_back(string);
    for (int r = start; r < start + rows; ++r) arrayOfStringSlot_[static_cast<size_t>(r)] = string.get();
    refreshStrings();
    return string.get();
}

TEString* TileStringEngine::allocStringUsingPreRenderedFont(int ident) {
    if (arrayOfString_.size() >= kMaxStrings) return nullptr;
    auto string = makeRef<TEString>();
    string->setIdent(ident);
    string->setUsePreRenderedFont(true);
    string->setFontSize(kStripFontSize);
    string->setBoxWidth(-1);
    string->setLineCount(1);
    string->setTextureMapping(CGRectMake(0, 0, kTextureWide, stripLineHeight_));
    arrayOfString_.push_back(string);
    refreshStrings();
    return string.get();
}

TEString* TileStringEngine::stringWithIdent(int ident) const {
    for (const Ref<TEString>& s : arrayOfString_)
        if (s->ident() == ident) return s.get();
    return nullptr;
}

void TileStringEngine::releaseString(int ident) {
    auto it = std::find_if(arrayOfString_.begin(), arrayOfString_.end(),
                           [&](const Ref<TEString>& s) { return s->ident() == ident; });
    if (it == arrayOfString_.end()) return;
    TEString* gone = it->get();
    if (!gone->usePreRenderedFont())
        for (TEString*& owner : arrayOfStringSlot_)
            if (owner == gone) owner = nullptr;
    // Strings that show it as their highlighted word must not keep a dangling link.
    for (const Ref<TEString>& s : arrayOfString_)
        if (s->greenWord() == gone) s->setGreenWord(nullptr);
    arrayOfString_.erase(it);
    refreshStrings();
}

void TileStringEngine::releaseAllStrings() {
    arrayOfString_.clear();
    arrayOfStringSlot_.fill(nullptr);
    refreshStrings();
}

CGSize TileStringEngine::actualStringSize(const TEString* string) const {
    if (!string || !string->usePreRenderedFont()) return {0, 0};
    float width = 0;
    forEachCharacter(string->string(), [&](std::string_view ch) {
        if (auto g = glyph(ch)) width += static_cast<float>(g->width);
    });
    return {width, stripLineHeight_};
}

// ---------------------------------------------------------------- rasterizing

TextAlignment TileStringEngine::textAlignment(const TEString* string) {
    switch (string->anchor()) {
        case 5: case 7: case 9: return TextAlignment::Right;
        case 4: case 6: case 8: return TextAlignment::Left;
        default: return TextAlignment::Center;
    }
}

float TileStringEngine::textOffsetY(const TEString* string) {
    const float slack = string->textureMapping().size.height - string->actualStringSize().height;
    switch (string->anchor()) {
        case 3: case 8: case 9: return std::max(0.0f, slack);
        case 1: case 4: case 5: return std::max(0.0f, std::ceil(slack / 2));
        default: return 0;
    }
}

void TileStringEngine::renderOutdatedString() {
    if (!textureData_) return;
    for (const Ref<TEString>& s : arrayOfString_) {
        if (!s->outdated()) continue;
        renderString(s.get());
        s->setOutdated(false);
    }
    uploadTexture(false);
}

void TileStringEngine::renderString(TEString* s) {
    if (!textureData_ || !s || s->usePreRenderedFont()) return;
    const CGRect m = s->textureMapping();
    const int x0 = static_cast<int>(m.origin.x), y0 = static_cast<int>(m.origin.y);
    const int w = static_cast<int>(std::ceil(m.size.width)), h = static_cast<int>(std::ceil(m.size.height));
    // Row 0 is the glyph strip; a string never draws there.
    if (y0 < kRowHeight || h <= 0 || w <= 0) return;
    clearRect(x0, y0, w, h);
    Font* font = s->font();
    if (!font || s->string().empty()) return;
    if (s->lineCount() < 2) {
        TextCanvas canvas = canvasForRows(y0, h, 0);
        canvas.origin.x = static_cast<float>(x0);
        drawInRect(s->string(), canvas, CGRectMake(0, 0, m.size.width, m.size.height), *font, lineBreakMode(),
                   textAlignment(s));
        return;
    }
    drawOrigin_ = {static_cast<float>(x0), static_cast<float>(y0), textOffsetY(s), h};
    splitStringOnLines(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true);
}

void TileStringEngine::splitStringOnLines(const TEString* s, CGRect* greenWordRect, CGPoint* greenWordLineRatio,
                                          std::string* greenWordVariable, std::string* greenRealWord,
                                          std::vector<float>* lineRatioArray, CGSize* actualSize, bool draw) {
    if (!s) return;
    Font* font = s->font();
    const CGRect m = s->textureMapping();
    const float W = m.size.width, Hb = m.size.height;
    const CGSize space = font ? sizeWithFont(" ", *font) : CGSize{0, 0};
    const float lineH = space.height;
    if (actualSize) *actualSize = {0, lineH};
    if (!font) return;
    draw = draw && textureData_;

    if (s->lineCount() < 2) {
        // One line: no markup, the whole text measured and drawn at once.
        const float tw = sizeWithFont(s->string(), *font).width;
        if (draw) {
            TextCanvas canvas = canvasForRows(static_cast<int>(drawOrigin_.top), drawOrigin_.rows, 0);
            canvas.origin.x = drawOrigin_.x;
            drawInRect(s->string(), canvas, CGRectMake(0, 0, W, Hb), *font, lineBreakMode(), textAlignment(s));
        }
        if (actualSize) *actualSize = {tw, lineH};
        if (lineRatioArray) lineRatioArray->push_back(W > 0 ? std::min(tw / W, 1.0f) : 1.0f);
        return;
    }

    const LineTokens tokens = tokenizeLines(s->string());
    const LineBox box{W, Hb, lineH, space.width};
    const MeasureWord measure = [font](std::string_view word) { return sizeWithFont(word, *font).width; };
    LineLayout layout;
    if (draw) {
        TextCanvas canvas = canvasForRows(static_cast<int>(drawOrigin_.top), drawOrigin_.rows, drawOrigin_.dy);
        canvas.origin.x = drawOrigin_.x;
        const DrawWord drawWord = [&](std::string_view word, CGRect rect) {
            drawInRect(word, canvas, rect, *font, lineBreakMode(), TextAlignment::Left);
        };
        const LineStartOffset offset = [s](int line) { return s->lineOffset(line); };
        layout = layoutLines(tokens, box, measure, &drawWord, &offset);
    } else {
        layout = layoutLines(tokens, box, measure);
    }
    if (layout.greenWordFound) {
        if (greenWordRect) *greenWordRect = layout.greenWordRect;
        if (greenWordLineRatio) *greenWordLineRatio = layout.greenWordLineRatio;
    }
    if (greenWordVariable) *greenWordVariable = layout.variable;
    if (greenRealWord) *greenRealWord = layout.word;
    if (lineRatioArray) *lineRatioArray = layout.lineRatios;
    if (actualSize) *actualSize = layout.actualSize;
}
