#include "render/TileViewEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

void fillQuadIndices(uint16_t* indices, int quads) {
    for (int q = 0; q < quads; ++q) {
        const auto b = static_cast<uint16_t>(4 * q);
        uint16_t* i = indices + 6 * q;
        i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b + 2, i[4] = b + 1, i[5] = b + 3;
    }
}

void uploadQuadBuffers(GLuint& iboid, const uint16_t* indices, size_t indexBytes, GLuint& vboid,
                       const void* vertices, size_t vertexBytes) {
    if (!iboid) gl::GenBuffers(1, &iboid);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, iboid);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), indices, GL_STATIC_DRAW);
    if (!vboid) gl::GenBuffers(1, &vboid);
    gl::BindBuffer(GL_ARRAY_BUFFER, vboid);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), vertices, GL_DYNAMIC_DRAW);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void writeQuad(tagGLboVCT* dest, const float* x, const float* y, const float* z, float px, float py, float uLeft,
               float uWidth, float vTop, float vHeight, tagGLColor color) {
    const float u[4] = {uLeft, uLeft + uWidth, uLeft, uLeft + uWidth};
    const float v[4] = {vTop + vHeight, vTop + vHeight, vTop, vTop};
    for (int i = 0; i < 4; ++i) {
        dest[i].vertex = {static_cast<int16_t>(x[i] + px), static_cast<int16_t>(y[i] + py),
                          static_cast<int16_t>(z[i]), 0};
        dest[i].color = color;
        dest[i].texCoord = {static_cast<int16_t>(u[i]), static_cast<int16_t>(v[i])};
    }
}

bool hasRotation(SVector r) { return r.x != 0 || r.y != 0 || r.z != 0; }

void rotateQuadCorner(float& x, float& y, float& z, SVector rotation) {
    constexpr float kRadians = static_cast<float>(M_PI) / 180;
    if (rotation.z != 0) {
        const float a = -rotation.z * kRadians, c = std::cos(a), s = std::sin(a);
        const float nx = x * c - y * s, ny = x * s + y * c;
        x = nx, y = ny;
    }
    if (rotation.y != 0) {
        const float a = -rotation.y * kRadians, c = std::cos(a), s = std::sin(a);
        const float nx = x * c + z * s, nz = -x * s + z * c;
        x = nx, z = nz;
    }
    if (rotation.x != 0) {
        const float a = -rotation.x * kRadians, c = std::cos(a), s = std::sin(a);
        const float ny = y * c - z * s, nz = y * s + z * c;
        y = ny, z = nz;
    }
}

CGRect clipBand(const TEView* clip) {
    const CGRect f = clip->getFrame();
    const float minY = f.origin.y, maxY = f.size.height;
    return CGRectMake(0, clip->position().y + minY * clip->scale().y, GameEngine::screenWidth(),
                      (maxY - minY) * clip->scale().y);
}

// Both blocks start on 32-byte boundaries.
struct TileViewEngine::Memory {
    alignas(32) tagGLboVCT buffer[kMaxQuads * kModelBufferObjectCount];
    alignas(32) uint16_t indicesBuffer[kMaxQuads * kModelIndicesCount];
};

TileViewEngine::TileViewEngine() { shared_ = this; }

TileViewEngine::~TileViewEngine() {
    if (vboid_) gl::DeleteBuffers(1, &vboid_);
    if (iboid_) gl::DeleteBuffers(1, &iboid_);
    if (shared_ == this) shared_ = nullptr;
}

const tagGLboVCT* TileViewEngine::buffer() const { return memory_ ? memory_->buffer : nullptr; }
const uint16_t* TileViewEngine::indicesBuffer() const { return memory_ ? memory_->indicesBuffer : nullptr; }

bool TileViewEngine::inputOpen() {
    GameEngine* engine = GameEngine::instance();
    return !engine || engine->userInteraction() == 0;
}

void TileViewEngine::configure() {
    userInteraction_ = inputOpen();
    memory_ = std::make_unique<Memory>();
    fillQuadIndices(memory_->indicesBuffer, kMaxQuads);
    for (tagGLboVCT& v : memory_->buffer) v.color = {255, 255, 255, 255};
    indicesCount_ = 0;
    actualBufferSize_ = 0;

    uploadQuadBuffers(iboid_, memory_->indicesBuffer, sizeof(memory_->indicesBuffer), vboid_, memory_->buffer,
                      kBufferSize);
}

void TileViewEngine::setTexture(Ref<Texture2D> texture) { texture_ = std::move(texture); }

void TileViewEngine::refresh(bool force) {
    if (!memory_) return;
    const bool open = inputOpen();
    if (open == userInteraction_ && !force) return;
    userInteraction_ = open;

    texturePVRTCA8_ = texture_ && texture_->pixelFormat() == Texture2D::kFormatPVRTCA8;
    invTextureWide_ = texture_ && texture_->pixelsWide() ? 1024.0f / static_cast<float>(texture_->pixelsWide()) : 0;
    invTextureHigh_ = texture_ && texture_->pixelsHigh() ? 1024.0f / static_cast<float>(texture_->pixelsHigh()) : 0;
    indicesCount_ = 0;

    int quads = 0;
    if (GameEngine* engine = GameEngine::instance()) {
        for (const Ref<TEView>& view : engine->arrayOfView()) {
            // The buffers hold 20 quads; views past them are not drawn.
            if (quads == kMaxQuads) break;
            if (!view->needRender()) continue;
            if (addBufferObject(memory_->buffer + quads * kModelBufferObjectCount, {-1, -1}, view->getFrame(),
                                view->textureMapping(), view.get())) {
                ++quads;
                indicesCount_ += kModelIndicesCount;
            }
        }
    }
    actualBufferSize_ = 16 * quads * kModelBufferObjectCount;
    if (actualBufferSize_ > 0) {
        gl::BindBuffer(GL_ARRAY_BUFFER, vboid_);
        gl::BufferSubData(GL_ARRAY_BUFFER, 0, actualBufferSize_, memory_->buffer);
        gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

bool TileViewEngine::addBufferObject(tagGLboVCT* dest, CGPoint position, CGRect frame, CGRect mapping,
                                     const TEView* view) const {
    if (!dest || !view) return false;
    const bool highlighted = view->rolloverHighlighted();
    if (view->noTexture()) return false;
    if (!highlighted && view->normalStateNoTexture()) return false;

    float px = position.x, py = position.y;
    if (position.x == -1 && position.y == -1) {
        const CGPoint p = view->getPosition();
        px = p.x, py = p.y;
    }

    float minX = frame.origin.x, minY = frame.origin.y, maxX = frame.size.width, maxY = frame.size.height;
    const CGPoint scale = view->scale();
    if (scale.x != 1) minX *= scale.x, maxX *= scale.x;
    if (scale.y != 1) minY *= scale.y, maxY *= scale.y;

    float uLeft = mapping.origin.x * invTextureWide_;
    const float uWidth = mapping.size.width * invTextureWide_;
    float vTop = mapping.origin.y * invTextureHigh_;
    float vHeight = mapping.size.height * invTextureHigh_;
    // The three states lie side by side in the atlas.
    if (highlighted)
        uLeft += uWidth;
    else if (view->touchUpInside())
        uLeft += 2 * uWidth;

    float alpha = view->alpha();

    if (const TEView* clip = view->clip()) {
        const CGRect band = clipBand(clip);
        const float rx0 = px + minX, ry0 = py + minY, rx1 = px + maxX, ry1 = py + maxY;
        const float ix0 = std::max(rx0, band.origin.x), ix1 = std::min(rx1, band.origin.x + band.size.width);
        const float iy0 = std::max(ry0, band.origin.y), iy1 = std::min(ry1, band.origin.y + band.size.height);
        if (!(ix1 > ix0) || !(iy1 > iy0)) return false;
        if (ix0 != rx0 || ix1 != rx1 || iy0 != ry0 || iy1 != ry1) {
            const float height = iy1 - iy0;
            minY = iy0 - py;
            maxY = minY + height;
            // Skip the atlas rows of the part cut off at the top.
            vTop += vHeight - (height + (iy0 - ry0)) * invTextureHigh_;
            vHeight = height * invTextureHigh_;
        }
    }

    float cx[4] = {minX, maxX, minX, maxX};
    float cy[4] = {minY, minY, maxY, maxY};
    float cz[4] = {0, 0, 0, 0};
    if (hasRotation(view->rotation()))
        for (int i = 0; i < 4; ++i) rotateQuadCorner(cx[i], cy[i], cz[i], view->rotation());

    float ox = px, oy = py;
    if (const TEView* parent = view->parent()) {
        const CGPoint q = parent->position();
        const CGPoint t = parent->scale();
        for (int i = 0; i < 4; ++i) {
            cx[i] = (px - q.x + cx[i]) * t.x;
            cy[i] = (py - q.y + cy[i]) * t.y;
        }
        if (hasRotation(parent->rotation()))
            for (int i = 0; i < 4; ++i) rotateQuadCorner(cx[i], cy[i], cz[i], parent->rotation());
        ox = q.x, oy = q.y;
        alpha *= parent->alpha();
    }

    const tagGLColor tint = view->color();
    const int a = std::clamp(static_cast<int>(alpha * 255), 0, 255);
    tagGLColor color{tint.r, tint.g, tint.b, static_cast<uint8_t>(a)};
    if (!texturePVRTCA8_) {
        const float f = static_cast<float>(a) / 255;
        color.r = static_cast<uint8_t>(static_cast<float>(tint.r) * f);
        color.g = static_cast<uint8_t>(static_cast<float>(tint.g) * f);
        color.b = static_cast<uint8_t>(static_cast<float>(tint.b) * f);
    }

    writeQuad(dest, cx, cy, cz, ox, oy, uLeft, uWidth, vTop, vHeight, color);
    return true;
}

void TileViewEngine::render() {
    if (indicesCount_ == 0 || !texture_) return;
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    const bool split = Renderer::textureAlphaSplit(texture_.get());
    if (split && texture_->pixelFormat() == Texture2D::kFormatPVRTCA8)
        renderer->enableBlendNormal();
    else
        renderer->enableBlendNormalPremultipliedAlpha();
    renderer->enableTexture(true);
    renderer->bindTexture(texture_->name(), GL_NEAREST, GL_NEAREST, GL_MODULATE);
    renderer->enableClientStateVertexArray(true, false, true, true);

    gl::BindBuffer(GL_ARRAY_BUFFER, vboid_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, iboid_);
    gl::VertexPointer(3, GL_SHORT, 16, reinterpret_cast<const void*>(0));
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(8));
    gl::TexCoordPointer(2, GL_SHORT, 16, reinterpret_cast<const void*>(12));
    if (split) {
        renderer->bindTextureStage1(texture_->nameA(), GL_NEAREST, GL_NEAREST, GL_MODULATE);
        gl::TexCoordPointer(2, GL_SHORT, 16, reinterpret_cast<const void*>(12));
    }
    gl::DrawElements(GL_TRIANGLES, indicesCount_, GL_UNSIGNED_SHORT, nullptr);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (split) renderer->disableTextureStage1();
}
