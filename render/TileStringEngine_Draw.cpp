// The string batch: every visible string as textured quads over the string
// texture (outline, shadow, reveal, clipping), drawn in one indexed call.

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "render/Renderer.h"
#include "render/TileStringEngine.h"

namespace {

constexpr tagGLColor kBlack{0, 0, 0, 255};
constexpr CGPoint kOutlineOffsets[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
constexpr CGPoint kShadowOffset{1, -1};

// The colour bytes of a quad: the colour brought through the alpha and back,
// as a premultiplied round trip quantizes it; all 0 when the alpha byte is 0.
tagGLColor quadColor(tagGLColor c, float alpha) {
    const int a = std::clamp(static_cast<int>(alpha * 255), 0, 255);
    if (a == 0) return {0, 0, 0, 0};
    const float f = static_cast<float>(a) / 255;
    auto channel = [&](uint8_t v) {
        const auto pre = static_cast<float>(static_cast<int>(static_cast<float>(v) * f));
        return static_cast<uint8_t>(std::min(255, static_cast<int>(pre * 255 / static_cast<float>(a))));
    };
    return {channel(c.r), channel(c.g), channel(c.b), static_cast<uint8_t>(a)};
}

}  // namespace

const tagGLboVCT* TileStringEngine::buffer() const { return memory_ ? memory_->buffer : nullptr; }

tagGLboVCT* TileStringEngine::slot(int quads) const {
    return quads < kMaxQuads && memory_ ? memory_->buffer + 4 * quads : nullptr;
}

void TileStringEngine::configureBuffers() {
    memory_ = std::make_unique<Memory>();
    fillQuadIndices(memory_->indicesBuffer, kMaxQuads);
    for (tagGLboVCT& v : memory_->buffer) v.color = {255, 255, 255, 255};
    indicesCount_ = 0;
    actualBufferSize_ = 0;
    uploadQuadBuffers(iboid_, memory_->indicesBuffer, sizeof(memory_->indicesBuffer), vboid_, memory_->buffer,
                      kBufferSize);
    textureFilterMode_ = GL_NEAREST;
}

// ---------------------------------------------------------------- engine-wide alpha

void TileStringEngine::setAlpha(float alpha, int exceptIdent) {
    alphaAllStrings_ = alpha;
    alphaExceptIdent_ = exceptIdent;
    refreshStrings();
}

void TileStringEngine::resetAlphaAllStrings() { setAlpha(1, -1); }

float TileStringEngine::getAlphaAllStrings(const TEString* string) const {
    if (alphaExceptIdent_ == -1 || (string && string->ident() == alphaExceptIdent_)) return 1;
    return alphaAllStrings_;
}

// ---------------------------------------------------------------- per frame

void TileStringEngine::update() {
    // A copy: strings released by callbacks of this pass still finish their step.
    arrayOfStringToUpdate_ = arrayOfString_;
    for (const Ref<TEString>& s : arrayOfStringToUpdate_) s->update();
    arrayOfStringToUpdate_.clear();
}

void TileStringEngine::refresh(bool force) {
    if (!memory_) return;
    if (needRenderOutdatedString_) {
        renderOutdatedString();
        needRenderOutdatedString_ = false;
    } else {
        GameEngine* engine = GameEngine::instance();
        if (!force && !(engine && engine->needRefreshStrings())) return;
    }
    rebuild();
}

void TileStringEngine::rebuild() {
    indicesCount_ = 0;
    textureFilterMode_ = GL_NEAREST;
    int quads = 0;
    for (const Ref<TEString>& s : arrayOfString_) {
        if (!s->needRender()) continue;
        // The buffers hold 352 quads; what does not fit is not drawn.
        if (!emitString(s.get(), quads)) break;
    }
    indicesCount_ = 6 * quads;
    actualBufferSize_ = 16 * 4 * quads;
    if (actualBufferSize_ > 0) {
        gl::BindBuffer(GL_ARRAY_BUFFER, vboid_);
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, actualBufferSize_, memory_->buffer);
        gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

bool TileStringEngine::emitPreRendered(const TEString* s, int& quads) {
    const CGPoint at = s->getPosition();
    const CGRect frame = s->getFrame();
    const CGPoint origin{at.x + frame.origin.x, at.y + frame.origin.y};
    const float lineH = stripLineHeight_;
    const float alpha = s->alpha();
    const tagGLColor color = s->currentColor();
    const bool shadow = s->renderShadow() && !s->renderOutline();

    std::vector<Glyph> glyphs;
    size_t i = 0;
    const std::string& text = s->string();
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        n = std::min(n, text.size() - i);
        // Characters outside the strip measure 0 and show nothing.
        if (auto g = glyph(std::string_view(text).substr(i, n))) glyphs.push_back(*g);
        i += n;
    }

    auto emit = [&](float x, const Glyph& g, const CGPoint* offset, tagGLColor c) {
        tagGLboVCT* dest = slot(quads);
        if (!dest) return false;
        const float w = static_cast<float>(g.width);
        if (addBufferObject(dest, s->ident(), {x, origin.y}, CGRectMake(0, 0, w, lineH),
                            CGRectMake(static_cast<float>(g.x), 0, w, lineH), offset, c, alpha))
            ++quads;
        return true;
    };
    if (s->renderOutline()) {
        float x = origin.x;
        for (const Glyph& g : glyphs) {
            for (const CGPoint& o : kOutlineOffsets)
                if (!emit(x, g, &o, kBlack)) return false;
            x += static_cast<float>(g.width);
        }
    }
    float x = origin.x;
    for (const Glyph& g : glyphs) {
        if (shadow && !emit(x, g, &kShadowOffset, kBlack)) return false;
        if (!emit(x, g, nullptr, color)) return false;
        x += static_cast<float>(g.width);
    }
    return true;
}

bool TileStringEngine::emitString(const TEString* s, int& quads) {
    if (s->usePreRenderedFont()) return emitPreRendered(s, quads);

    const bool outline = s->renderOutline();
    const bool shadow = s->renderShadow() && !outline;
    const tagGLColor color = s->currentColor();
    const int lines = s->laidOutLineCount();

    auto emit = [&](int line, float ratio, const CGPoint* offset, const tagGLColor* c) {
        tagGLboVCT* dest = slot(quads);
        if (!dest) return false;
        if (addBufferObject(dest, s, line, ratio, offset, c)) ++quads;
        return true;
    };
    auto passes = [&](int line, float ratio) {
        if (outline) {
            for (const CGPoint& o : kOutlineOffsets)
                if (!emit(line, ratio, &o, &kBlack)) return false;
        } else if (shadow) {
            if (!emit(line, ratio, &kShadowOffset, &kBlack)) return false;
        }
        return true;
    };

    if (!s->lineAnimationConfigured()) {
        float ratio = s->renderRatio();
        const int anchor = s->anchor();
        // Left-aligned text: the quads end where the text ends.
        if (ratio == 1 && (anchor == 4 || anchor == 6 || anchor == 8) && s->textureMapping().size.width > 0)
            ratio = s->actualStringSize().width / s->textureMapping().size.width;
        for (int line = 0; line < lines; ++line) {
            if (!passes(line, ratio)) return false;
            if (!emit(line, ratio, nullptr, &color)) return false;
        }
        return true;
    }

    // Revealed lines only, up to the current one.
    const int last = std::min(static_cast<int>(s->currentLineAnimation()), lines - 1);
    auto ratioOf = [&](int line) {
        return line < static_cast<int>(s->currentLineAnimation()) ? 1.0f : s->lineAnimationRatio();
    };
    for (int line = 0; line <= last; ++line)
        if (!passes(line, ratioOf(line))) return false;
    for (int line = 0; line <= last; ++line)
        if (!emit(line, ratioOf(line), nullptr, &color)) return false;
    return true;
}

// ---------------------------------------------------------------- quads

bool TileStringEngine::addBufferObject(tagGLboVCT* dest, const TEString* s, int line, float ratio,
                                       const CGPoint* offset, const tagGLColor* color) {
    if (!dest || !s) return false;
    CGPoint p = s->getPosition();
    if (offset) p.x += offset->x, p.y += offset->y;

    const CGRect frame = s->getFrame();
    float minX = frame.origin.x, minY = frame.origin.y, maxX = frame.size.width, maxY = frame.size.height;
    const CGPoint scale = s->scale();
    if (scale.x != 1) minX *= scale.x, maxX *= scale.x;
    if (scale.y != 1) minY *= scale.y, maxY *= scale.y;
    if (scale.x != 1 || scale.y != 1 || s->perspective()) textureFilterMode_ = GL_LINEAR;

    const CGRect m = s->textureMapping();
    const float uLeft = 2 * m.origin.x;
    float uWidth = 2 * m.size.width;
    float vTop = m.origin.y, vHeight = m.size.height;
    const float alpha = s->alpha();

    if (line >= 0 && s->lineCount() > 1) {
        const float lh = m.size.height / static_cast<float>(s->lineCount());
        const float t = textOffsetY(s) + static_cast<float>(line) * lh;
        maxY -= t;
        minY = maxY - lh;
        vTop += t;
        vHeight = lh;
    }
    if (ratio != 1) {
        maxX = minX + (maxX - minX) * ratio;
        uWidth *= ratio;
    }

    if (const TEView* clip = s->clip()) {
        const CGRect band = clipBand(clip);
        const float rx0 = p.x + minX, ry0 = p.y + minY, rx1 = p.x + maxX, ry1 = p.y + maxY;
        const float ix0 = std::max(rx0, band.origin.x), ix1 = std::min(rx1, band.origin.x + band.size.width);
        const float iy0 = std::max(ry0, band.origin.y), iy1 = std::min(ry1, band.origin.y + band.size.height);
        if (!(ix1 > ix0) || !(iy1 > iy0)) return false;
        if (ix0 != rx0 || ix1 != rx1 || iy0 != ry0 || iy1 != ry1) {
            const float height = iy1 - iy0;
            minY = iy0 - p.y;
            maxY = minY + height;
            // One texture unit per point vertically: skip the rows cut at the top.
            vTop += ry1 - iy1;
            vHeight = height;
        }
    }

    float x[4] = {minX, maxX, minX, maxX};
    float y[4] = {minY, minY, maxY, maxY};
    float z[4] = {0, 0, 0, 0};
    if (hasRotation(s->rotation()))
        for (int i = 0; i < 4; ++i) rotateQuadCorner(x[i], y[i], z[i], s->rotation());

    writeQuad(dest, x, y, z, p.x, p.y, uLeft, uWidth, vTop, vHeight, quadColor(color ? *color : s->currentColor(), alpha));
    return true;
}

bool TileStringEngine::addBufferObject(tagGLboVCT* dest, int ident, CGPoint position, CGRect frame, CGRect mapping,
                                       const CGPoint* offset, tagGLColor color, float alpha) const {
    if (!dest) return false;
    (void)ident;
    if (offset) position.x += offset->x, position.y += offset->y;
    const float x[4] = {frame.origin.x, frame.size.width, frame.origin.x, frame.size.width};
    const float y[4] = {frame.origin.y, frame.origin.y, frame.size.height, frame.size.height};
    const float z[4] = {0, 0, 0, 0};
    writeQuad(dest, x, y, z, position.x, position.y, 2 * mapping.origin.x, 2 * mapping.size.width, mapping.origin.y,
              mapping.size.height, quadColor(color, alpha));
    return true;
}

void TileStringEngine::addString(const TEString* s, tagGLboVCT* dest, float k) const {
    if (!s || !dest) return;
    const CGPoint p = s->getPosition();
    const CGRect frame = s->getFrame();
    const CGPoint scale = s->scale();
    const float minX = frame.origin.x * scale.x, maxX = frame.size.width * scale.x;
    const float minY = frame.origin.y * scale.y, maxY = frame.size.height * scale.y;
    float x[4] = {minX, maxX, minX, maxX};
    float y[4] = {minY, minY, maxY, maxY};
    float z[4] = {0, 0, 0, 0};
    if (hasRotation(s->rotation()))
        for (int i = 0; i < 4; ++i) rotateQuadCorner(x[i], y[i], z[i], s->rotation());
    for (int i = 0; i < 4; ++i) {
        x[i] += p.x, y[i] += p.y;
        if (k != 1) x[i] *= k, y[i] *= k, z[i] *= k;
    }
    const CGRect m = s->textureMapping();
    writeQuad(dest, x, y, z, 0, 0, 2 * m.origin.x, 2 * m.size.width, m.origin.y, m.size.height,
              quadColor(s->currentColor(), s->alpha()));
}

// ---------------------------------------------------------------- drawing

void TileStringEngine::render() {
    if (indicesCount_ == 0) return;
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->bindTexture(texture_, textureFilterMode_, textureFilterMode_, GL_MODULATE);
    renderer->enableClientStateVertexArray(true, false, true, true);
    gl::BindBuffer(GL_ARRAY_BUFFER, vboid_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, iboid_);
    gl::VertexPointer(3, GL_SHORT, 16, reinterpret_cast<const void*>(0));
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(8));
    gl::TexCoordPointer(2, GL_SHORT, 16, reinterpret_cast<const void*>(12));
    gl::DrawElements(GL_TRIANGLES, indicesCount_, GL_UNSIGNED_SHORT, nullptr);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
