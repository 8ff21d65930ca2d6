#include "scene/SceneEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/GameEngine.h"
#include "engine/Utility.h"
#include "platform/Clock.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/MeshDraw.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

constexpr float kNoCorner = std::numeric_limits<float>::max();

// Flashlight geometry, in scene and texture pixels.
constexpr float kPart1Width = 608;    // scene x where picture part 2 begins
constexpr float kBandHeight = 320;    // one crate state's picture
constexpr float kBandMargin = 16;     // before each band and at the pictures' left edge
constexpr float kLightRadius = 100;   // half the light's diameter
constexpr float kCenterMargin = 65;   // half the centre margin

constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

TERenderMesh* asMesh(TERenderNode* node) {
    return node && node->isMesh() ? static_cast<TERenderMesh*>(node) : nullptr;
}

CGPoint plus(CGPoint a, CGPoint b) { return {a.x + b.x, a.y + b.y}; }

CGPoint wrapped(CGPoint p) {
    Utility::clampTexCoordPoint(&p);
    return p;
}

// Indices a layer may draw: the whole index list, when every index names a
// vertex of `vertices`; 0 otherwise (the layer is skipped).
GLsizei layerIndexCount(const TEMeshSplit& indices, const TEMeshSplit& vertices) {
    const size_t count = indices.indicesData().length() / 2;
    if (count == 0 || count > static_cast<size_t>(std::numeric_limits<GLsizei>::max())) return 0;
    const size_t vertexCount = vertices.vertexCount();
    const uint8_t* p = indices.indicesData().bytes();
    for (size_t i = 0; i < count; ++i) {
        uint16_t index;
        std::memcpy(&index, p + 2 * i, sizeof index);
        if (index >= vertexCount) return 0;
    }
    return static_cast<GLsizei>(count);
}

GLuint textureName(const TEMeshSplit* split) {
    return split && split->texture() ? split->texture()->name() : 0;
}

// Positions and texture coordinates of a split's 16-byte vertices.
void splitPointers(const TEMeshSplit& split) {
    constexpr GLsizei stride = sizeof(tagGLboVCT);
    const uint8_t* vertices = split.bufferData().bytes();
    gl::VertexPointer(3, GL_SHORT, stride, vertices);
    gl::TexCoordPointer(2, GL_SHORT, stride, vertices + offsetof(tagGLboVCT, texCoord));
}

// The rain node as it can be stepped and drawn: one frame with both splits.
TEMesh* rainFrame(TEScene& scene) {
    TERenderMesh* rain = asMesh(scene.meshRain());
    if (!rain || rain->meshCount() != 1) return nullptr;
    TEMesh* frame = rain->meshAtIndex(0);
    return frame && frame->meshSplit1() && frame->meshSplit2() ? frame : nullptr;
}

// A texture coordinate in 1024ths of the texture's side, the fraction dropped.
int16_t texCoord(float pixels, unsigned side) { return shortCoordinate(pixels * 1024.0f / static_cast<float>(side)); }

void setQuad(tagGLTexCoord (&coords)[4], float u0, float u1, float v0, float v1, unsigned w, unsigned h) {
    // Vertices 0, 1 along the bottom edge (y 0), 2, 3 along the top (y H).
    coords[0] = {texCoord(u0, w), texCoord(v0, h)};
    coords[1] = {texCoord(u1, w), texCoord(v0, h)};
    coords[2] = {texCoord(u0, w), texCoord(v1, h)};
    coords[3] = {texCoord(u1, w), texCoord(v1, h)};
}

void setQuadX(tagGLVertex (&vertices)[4], float x0, float x1) {
    vertices[0].x = vertices[2].x = shortCoordinate(x0);
    vertices[1].x = vertices[3].x = shortCoordinate(x1);
}

bool usablePicture(const Texture2D* texture) {
    return texture && texture->pixelsWide() > 0 && texture->pixelsHigh() > 0;
}

}  // namespace

TESceneEffects::TESceneEffects() : meshRainOriginSaved_{kNoCorner, 0} {}

TESceneEffects::~TESceneEffects() { unload(); }

// ---------------------------------------------------------------- life cycle

void TESceneEffects::resetLayers(TEScene& scene) {
    if (TERenderMesh* rain = asMesh(scene.meshRain())) rain->setAlphaFloat(0.0f);
    if (TERenderMesh* dust = asMesh(scene.meshDust())) dust->setAlphaFloat(0.0f);
    meshRainTranslate1_ = {};
    meshRainTranslate2_ = {};
    meshDustTranslate_ = {};
    meshRainOriginSaved_ = {kNoCorner, 0};
}

void TESceneEffects::unload() {
    releaseTorch();
    torch_ = TorchState{};
}

void TESceneEffects::releaseTorch() {
    torchScene_ = kTorchNone;
    textureTorchPart1Dark_.reset();
    textureTorchPart1Light_.reset();
    textureTorchPart2Dark_.reset();
    textureTorchPart2Light_.reset();
    textureTorchMask_.reset();
    torchMemory_.reset();
}

void TESceneEffects::loadTorch(TEScene& scene, std::string_view name, const ClassRegistry& registry) {
    const double start = Clock::absoluteTime();
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    torch_ = TorchState{};
    torch_.center = {w / 2, h / 2};
    torch_.crateState = scene.variableValueInteger("vuzirercratestate");
    textureTorchPart1Dark_.reset();
    textureTorchPart1Light_.reset();
    textureTorchPart2Dark_.reset();
    textureTorchPart2Light_.reset();
    textureTorchMask_.reset();

    // The pictures are split 1's textures of the archive's five children; the
    // archive itself is not kept.
    const std::string archiveName = std::string(name) + "FlashLight";
    Ref<TERenderNode> root = loadNodeArchive(archiveName, registry);
    struct Picture {
        const char* child;
        Ref<Texture2D>* field;
    } pictures[] = {{"Part1Dark", &textureTorchPart1Dark_},
                    {"Part1Light", &textureTorchPart1Light_},
                    {"Part2Dark", &textureTorchPart2Dark_},
                    {"Part2Light", &textureTorchPart2Light_},
                    {"Mask", &textureTorchMask_}};
    const char* lacking = root ? nullptr : "its archive";
    for (const Picture& picture : pictures) {
        if (lacking) break;
        TERenderMesh* mesh = asMesh(root->firstChildMeshNamed(picture.child));
        TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
        Texture2D* texture = frame && frame->meshSplit1() ? frame->meshSplit1()->texture() : nullptr;
        // A picture without pixels would divide its coordinates by zero.
        if (usablePicture(texture))
            *picture.field = Ref<Texture2D>(texture);
        else
            lacking = picture.child;
    }
    if (root) discardArchiveRoot(std::move(root));
    if (lacking) {
        // Without all five pictures the tree draws the scene as it is.
        releaseTorch();
        std::fprintf(stderr, "load FlashLight: %s lacks %s, no flashlight\n", archiveName.c_str(), lacking);
        return;
    }

    if (!torchMemory_) torchMemory_ = std::make_unique<TorchBuffers>();
    TorchBuffers& b = *torchMemory_;
    std::memcpy(b.torchIndices1, kQuadIndices, sizeof kQuadIndices);
    std::memcpy(b.torchIndices2, kQuadIndices, sizeof kQuadIndices);
    for (tagGLVertex (*quad)[4] : {&b.torchVertex1, &b.torchVertex2}) {
        (*quad)[0] = {0, 0, 0, 0};
        (*quad)[1] = {shortCoordinate(w), 0, 0, 0};
        (*quad)[2] = {0, shortCoordinate(h), 0, 0};
        (*quad)[3] = {shortCoordinate(w), shortCoordinate(h), 0, 0};
    }
    torchScene_ = kTorchOff;
    updateTorchBufferObject(scene);

    // The flashlight draws the scene's picture itself.
    if (TERenderNode* sceneRoot = scene.rootNode())
        for (const Ref<TERenderNode>& child : sceneRoot->childs())
            if (TERenderMesh* mesh = asMesh(child.get())) mesh->setAlphaFloat(0.0f);

    std::fprintf(stderr, "%s = %f\n", "load FlashLight", (Clock::absoluteTime() - start) * 1000.0);
}

// ---------------------------------------------------------------- frame

void TESceneEffects::update(TEScene& scene, int renderMode) {
    const float dt = GameEngine::deltaTime();
    // Under a snapshot the layers stand still.
    const float effectDt = renderMode == 1 ? dt : 0.0f;
    if (scene.meshRain()) updateRain(scene, effectDt);
    if (scene.meshDust()) updateDust(effectDt);
    if (torchScene_ != kTorchNone) updateTorch(scene, dt);
}

void TESceneEffects::render(TEScene& scene) {
    if (scene.meshDust()) renderDust(scene);
    if (scene.meshRain()) renderRain(scene);
    if (torchScene_ != kTorchNone) renderTorch();
}

// ---------------------------------------------------------------- rain

void TESceneEffects::updateRain(TEScene& scene, float dt) {
    if (!(dt > 0) || !rainFrame(scene)) return;
    if (TEAnchor* camera = scene.anchor()) {
        const CGSize size = camera->size();
        const CGPoint position = camera->position(), scale = camera->scale(), pivot = camera->anchor();
        const CGPoint corner{position.x - size.width * scale.x * pivot.x,
                             position.y - size.height * scale.y * pivot.y};
        if (TEAnchor* own = scene.meshRain()->anchor()) own->setPosition(corner);
        if (camera->zooming()) {
            // The parallax starts again from the corner after the zoom.
            meshRainOriginSaved_ = {kNoCorner, 0};
        } else if (meshRainOriginSaved_.x == kNoCorner) {
            meshRainOriginSaved_ = corner;
        } else {
            const CGPoint d{meshRainOriginSaved_.x - corner.x, meshRainOriginSaved_.y - corner.y};
            if (d.x != 0 || d.y != 0) {
                const CGPoint parallax{10 * d.x, -4 * d.y};
                meshRainTranslate1_ = wrapped(plus(meshRainTranslate1_, parallax));
                meshRainTranslate2_ = wrapped(plus(meshRainTranslate2_, parallax));
                meshRainOriginSaved_ = corner;
            }
        }
    }
    meshRainTranslate1_ = wrapped(plus(meshRainTranslate1_, {1200 * dt, -3000 * dt}));
    meshRainTranslate2_ = wrapped(plus(meshRainTranslate2_, {2400 * dt, -6000 * dt}));
}

void TESceneEffects::renderRain(TEScene& scene) {
    Renderer* renderer = Renderer::shared();
    TEMesh* frame = rainFrame(scene);
    if (!renderer || !frame) return;
    const TEMeshSplit& split1 = *frame->meshSplit1();
    const TEMeshSplit& split2 = *frame->meshSplit2();
    if (split1.indicesData().length() / 2 == 0) return;

    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->enableClientStateVertexArray(true, false, false, true);
    struct Layer {
        const TEMeshSplit& split;
        CGPoint offset;
    } layers[] = {{split1, meshRainTranslate1_}, {split2, meshRainTranslate2_}};
    for (const Layer& layer : layers) {
        // Both layers draw split 1's triangles, which must lie in the layer's own vertices.
        const GLsizei count = layerIndexCount(split1, layer.split);
        if (count == 0) continue;
        splitPointers(layer.split);
        renderer->bindTexture(textureName(&layer.split), GL_NEAREST, GL_NEAREST, GL_MODULATE);
        gl::MatrixMode(GL_TEXTURE);
        gl::PushMatrix();
        gl::Translatef(layer.offset.x, layer.offset.y, 0);
        gl::DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, split1.indicesData().bytes());
        gl::PopMatrix();
    }
    gl::MatrixMode(GL_MODELVIEW);
}

// ---------------------------------------------------------------- dust

void TESceneEffects::updateDust(float dt) {
    if (!(dt > 0)) return;
    meshDustTranslate_ = wrapped(plus(meshDustTranslate_, {-30 * dt, -10 * dt}));
}

void TESceneEffects::renderDust(TEScene& scene) {
    Renderer* renderer = Renderer::shared();
    TERenderMesh* dust = asMesh(scene.meshDust());
    TEMesh* frame = dust ? dust->currentMesh() : nullptr;
    if (!renderer || !frame || !frame->meshSplit1()) return;
    const TEMeshSplit& split1 = *frame->meshSplit1();
    const GLsizei count = layerIndexCount(split1, split1);
    if (count == 0) return;

    // The layer lies in the scene like its node: camera, the node's anchor,
    // then the node's own offset.
    TEAnchor* camera = scene.anchor();
    TEAnchor* own = dust->anchor();
    if (camera) camera->push();
    if (own) own->push();
    gl::PushMatrix();
    const CGPoint offset = dust->currentOffset();
    if (offset.x != 0 || offset.y != 0) {
        GLfloat m[16] = {};
        gl::GetFloatv(GL_MODELVIEW_MATRIX, m);
        const CGPoint t = TERenderMesh::snappedOffset(offset, m[0], m[5]);
        gl::Translatef(t.x, t.y, 0);
    }

    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->bindTexture(textureName(&split1), GL_LINEAR, GL_LINEAR, GL_REPLACE);
    renderer->enableClientStateVertexArray(true, false, false, true);
    splitPointers(split1);
    gl::MatrixMode(GL_TEXTURE);
    gl::PushMatrix();
    gl::Translatef(meshDustTranslate_.x, meshDustTranslate_.y, 0);
    // The mask on unit 1 reads the same coordinates through its own, unmoved matrix.
    renderer->bindTextureStage1(textureName(frame->meshSplit2()), GL_NEAREST, GL_NEAREST, GL_MODULATE);
    gl::TexCoordPointer(2, GL_SHORT, sizeof(tagGLboVCT), split1.bufferData().bytes() + offsetof(tagGLboVCT, texCoord));
    gl::DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, split1.indicesData().bytes());
    renderer->disableTextureStage1();
    gl::PopMatrix();
    gl::MatrixMode(GL_MODELVIEW);

    gl::PopMatrix();
    if (own) own->pop();
    if (camera) camera->pop();
}

// ---------------------------------------------------------------- flashlight

uint8_t TESceneEffects::torchFlickerAlpha() const {
    return static_cast<uint8_t>(std::clamp(torch_.flicker * 255.0f, 0.0f, 255.0f));
}

void TESceneEffects::torchRefreshFromVariables(TEScene& scene) {
    if (torchScene_ == kTorchNone) return;
    torchScene_ = scene.variableValueInteger("flashlightswitchedon") == 1 ? kTorchOn : kTorchOff;
}

void TESceneEffects::updateTorch(TEScene& scene, float dt) {
    if (torchScene_ == kTorchNone) return;
    torch_.flickerClock += dt;
    torch_.flicker = 0.9f + 0.05f * (std::sin(30.0f * torch_.flickerClock) + 1.0f);
    const int state = scene.variableValueInteger("vuzirercratestate");
    if (state != torch_.crateState) {
        torch_.crateState = state;
        updateTorchBufferObject(scene);
    }
}

void TESceneEffects::updateTorchBufferObject(TEScene& scene) {
    if (!torchMemory_ || torchScene_ == kTorchNone) return;
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    TorchState& t = torch_;
    t.center.x = std::max(kCenterMargin, std::min(t.center.x, w - kCenterMargin));
    t.center.y = std::max(kCenterMargin, std::min(t.center.y, h - kCenterMargin));
    const float sceneWidth = scene.anchor() ? scene.anchor()->size().width : 0.0f;
    t.scroll = std::max(0.0f, std::min(t.scroll, sceneWidth - w));
    if (!(t.scroll == t.scroll)) t.scroll = 0;
    t.crateState = std::clamp(t.crateState, 0, 2);

    const float bandTop = kBandMargin + (kBandHeight + kBandMargin) * static_cast<float>(2 - t.crateState);
    const float o = t.scroll;
    const float split = kPart1Width - o;
    const unsigned wM = textureTorchMask_->pixelsWide(), hM = textureTorchMask_->pixelsHigh();
    const float mx = static_cast<float>(wM) / 2 - t.center.x;
    const float my = static_cast<float>(hM) / 2 - t.center.y;
    const float maskV0 = static_cast<float>(hM) - my, maskV1 = maskV0 - kBandHeight;
    TorchBuffers& b = *torchMemory_;

    t.part1Visible = split > 0;
    if (t.part1Visible) {
        const float x1 = std::min(split, w);
        const unsigned wP = textureTorchPart1Dark_->pixelsWide(), hP = textureTorchPart1Dark_->pixelsHigh();
        const float v0 = static_cast<float>(hP) - bandTop;
        setQuadX(b.torchVertex1, 0, x1);
        setQuad(b.torchTexCoordColor1, kBandMargin + o, kBandMargin + o + x1, v0, v0 - kBandHeight, wP, hP);
        setQuad(b.torchTexCoordMask1, mx, mx + x1, maskV0, maskV1, wM, hM);
    }
    t.part2Visible = split < w;
    if (t.part2Visible) {
        const float xs = std::max(split, 0.0f);
        const float u2 = kBandMargin + std::max(0.0f, -split);
        const unsigned wP = textureTorchPart2Dark_->pixelsWide(), hP = textureTorchPart2Dark_->pixelsHigh();
        const float v0 = static_cast<float>(hP) - bandTop;
        setQuadX(b.torchVertex2, xs, w);
        setQuad(b.torchTexCoordColor2, u2, u2 + (w - xs), v0, v0 - kBandHeight, wP, hP);
        setQuad(b.torchTexCoordMask2, xs + mx, w + mx, maskV0, maskV1, wM, hM);
    }
}

void TESceneEffects::renderTorch() {
    Renderer* renderer = Renderer::shared();
    if (!renderer || !torchMemory_ || torchScene_ == kTorchNone) return;
    const TorchBuffers& b = *torchMemory_;
    struct Part {
        bool visible;
        const tagGLVertex* vertices;
        const tagGLTexCoord* picture;
        const tagGLTexCoord* mask;
        const uint16_t* indices;
        const Texture2D* dark;
        const Texture2D* light;
    } parts[] = {{torch_.part1Visible, b.torchVertex1, b.torchTexCoordColor1, b.torchTexCoordMask1, b.torchIndices1,
                  textureTorchPart1Dark_.get(), textureTorchPart1Light_.get()},
                 {torch_.part2Visible, b.torchVertex2, b.torchTexCoordColor2, b.torchTexCoordMask2, b.torchIndices2,
                  textureTorchPart2Dark_.get(), textureTorchPart2Light_.get()}};

    // The dark picture always covers the screen.
    renderer->disableBlend();
    renderer->enableTexture(true);
    renderer->enableClientStateVertexArray(true, false, false, true);
    for (const Part& part : parts) {
        if (!part.visible) continue;
        renderer->bindTexture(part.dark->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
        gl::VertexPointer(3, GL_SHORT, sizeof(tagGLVertex), part.vertices);
        gl::TexCoordPointer(2, GL_SHORT, sizeof(tagGLTexCoord), part.picture);
        gl::DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, part.indices);
    }
    if (torchScene_ != kTorchOn) return;

    // The lit picture shows through the mask round the centre, flickering.
    renderer->enableBlendNormal();
    renderer->enableTexture(true);
    renderer->enableClientStateVertexArray(true, false, false, true);
    gl::Color4ub(255, 255, 255, torchFlickerAlpha());
    for (const Part& part : parts) {
        if (!part.visible) continue;
        gl::VertexPointer(3, GL_SHORT, sizeof(tagGLVertex), part.vertices);
        renderer->bindTexture(part.light->name(), GL_NEAREST, GL_NEAREST, GL_REPLACE);
        gl::TexCoordPointer(2, GL_SHORT, sizeof(tagGLTexCoord), part.picture);
        renderer->bindTextureStage1(textureTorchMask_->name(), GL_NEAREST, GL_NEAREST, GL_MODULATE);
        gl::TexCoordPointer(2, GL_SHORT, sizeof(tagGLTexCoord), part.mask);
        gl::DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, part.indices);
        renderer->disableTextureStage1();
    }
    gl::Color4ub(255, 255, 255, 255);
}

bool TESceneEffects::touchTorchLight(CGPoint p) const {
    if (torchScene_ != kTorchOn) return false;
    return CGPointDistance2(torch_.center, p) <= kLightRadius * kLightRadius;
}

void TESceneEffects::torchPreZoneUnderLocation(TEScene& scene, CGPoint p) {
    if (torchScene_ == kTorchNone) return;
    const std::string value = touchTorchLight(p) ? "1" : "0";
    if (scene.variableValueString("touchflashlight") != value) scene.setVariable("touchflashlight", value);
}

void TESceneEffects::torchMoveCamera(TEScene& scene, CGPoint offset) {
    TEAnchor* camera = scene.anchor();
    if (!camera) return;
    camera->translate(offset);
    torch_.scroll = -camera->position().x;
}

void TESceneEffects::torchMove(TEScene& scene, CGPoint offset, Touch* touch, bool refresh) {
    const GameEngine* engine = GameEngine::instance();
    if (touch && engine && touchTorchLight(engine->previousLocationInGLView(touch)))
        torch_.center = plus(torch_.center, offset);
    else
        torchMoveCamera(scene, offset);
    if (refresh) updateTorchBufferObject(scene);
}

void TESceneEffects::torchMultiTouch1(TEScene& scene, Touch* touch1, Touch* touch2) {
    const GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    bool centerMoved = false, cameraMoved = false;
    for (Touch* touch : {touch1, touch2}) {
        if (!touch || touch->phase() != TouchPhase::Moved) continue;
        const CGPoint previous = engine->previousLocationInGLView(touch);
        const CGPoint location = engine->locationInGLView(touch);
        const CGPoint moved{location.x - previous.x, location.y - previous.y};
        if (moved.x == 0 && moved.y == 0) continue;
        if (touchTorchLight(previous)) {
            if (!centerMoved) {
                torch_.center = plus(torch_.center, moved);
                centerMoved = true;
            }
        } else if (!cameraMoved) {
            torchMoveCamera(scene, moved);
            cameraMoved = true;
        }
    }
    if (centerMoved || cameraMoved) updateTorchBufferObject(scene);
}
