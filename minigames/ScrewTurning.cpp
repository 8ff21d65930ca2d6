/*
 * Turns finger circles round an arrow into a progress value from 0 to 1, and shows and sounds that
 * progress. Move events add signed degrees to touchRotation. The per-frame step spends them
 * against a steady fall-back, rebuilds the pie's vertices and steers two sound loops, and a
 * separate render call draws the pie. The overlays struct wraps this model with its arrow and ring
 * meshes. A screw has to be started with begin before step, because a finished or frozen model
 * stays still until then. beginToolView and endToolView bracket the drawing of the tool and have
 * to be paired.
 */
#include "minigames/ScrewTurning.h"

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "minigames/MiniGameKit.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"

namespace {

// Looks the sound engine up on each call instead of keeping a pointer, so this object can outlive
// a game engine. Without an engine the calls do nothing.
class EngineSounds : public ScrewTurning::Sounds {
public:
    void loop(const std::string& name, float volume, bool volumeFade, float pitch) override {
        if (SoundEngine* s = engineSounds()) s->startSoundLoop(name, true, volume, volumeFade, pitch);
    }
    void stop(const std::string& name) override {
        if (SoundEngine* s = engineSounds()) s->stopSound(name);
    }

private:
    static SoundEngine* engineSounds() {
        GameEngine* engine = GameEngine::instance();
        return engine ? engine->soundEngine() : nullptr;
    }
};

// Truncated; a picture too small for the pie's place gives the nearest short.
int16_t toShort(float v) {
    // The negated test also catches NaN, which gives 0. The range has to be checked before the
    // cast, since casting an out-of-range float to a short is undefined.
    if (!(v > -32768.0f)) return v < 0 ? -32768 : 0;
    if (v > 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}

CGPoint lerp(CGPoint a, CGPoint b, float f) { return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}; }

}  // namespace

ScrewTurning::Sounds& ScrewTurning::Sounds::engine() {
    static EngineSounds sounds;
    return sounds;
}

// Without a texture both sizes stay 0, and refreshTimer checks for that before it divides by them.
ScrewTurning::PieSource ScrewTurning::PieSource::of(const TERenderMesh* ring, const Texture2D* texture,
                                                    float height) {
    PieSource s;
    s.height = height;
    s.ring = ring != nullptr && texture != nullptr;
    if (ring) s.ringAlpha = ring->alphaFloat();
    if (texture) {
        s.pixelsWide = texture->pixelsWide();
        s.pixelsHigh = texture->pixelsHigh();
    }
    return s;
}

// Compares squared distances, which saves the root: the bounds are 1296 and 10000, so a point 50
// away (2500) counts and one exactly 36 away does not.
bool ScrewTurning::isLocationOnArrow(CGPoint location, CGPoint arrowLocation) {
    const float d2 = CGPointDistance2(location, arrowLocation);
    return d2 > kRingInner * kRingInner && d2 < kRingOuter * kRingOuter;
}

// Resets progress, input and the freeze, but leaves rotation and rotationTarget as they were. A
// new screw therefore starts at the angle the last one ended on unless the caller sets it.
void ScrewTurning::begin(Sounds& sounds) {
    timerValue = 0;
    touchRotation = 0;
    timerFreezed = false;
    sounds.loop(kSoundTurn, 0, true, 1);
    sounds.loop(kSoundPitch, 0, true, 0.5f);
}

// Both ends of the move must lie in the ring, because close to the centre a tiny move would sweep
// a huge angle. Degrees add up over several events until step spends them.
bool ScrewTurning::move(CGPoint previous, CGPoint current, CGPoint arrowLocation) {
    if (!isLocationOnArrow(previous, arrowLocation) || !isLocationOnArrow(current, arrowLocation)) return false;
    touchRotation += Utility::angleSignedFromA(previous, current, arrowLocation);
    return true;
}

// Stops at the first touch that counted, so two fingers circling at once do not double the turning
// of one event.
void ScrewTurning::touchesMoved(const TouchSet& touches, CGPoint arrowLocation) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    for (const Ref<Touch>& touch : touches)
        if (touch && move(engine->previousLocationInGLView(touch.get()), engine->locationInGLView(touch.get()),
                          arrowLocation))
            return;
}

ScrewTurning::Step ScrewTurning::step(float dt, bool inputLocked, const PieSource& pie, Sounds& sounds) {
    // Written as a negated comparison so that a NaN progress also stands still. After Done the
    // value is 1, so Done is reported once per screw.
    if (timerFreezed || !(timerValue < 1)) return Step::Still;
    if (inputLocked) touchRotation = 0;
    float p = timerValue;
    // The fall-back grows with progress, from 0.5 per second at 0 to 1 per second at 1. For
    // example, at p = 0.5 with dt = 1/60 it takes about 0.01, and a turn of -90 against a target
    // of -360 adds 0.25, giving about 0.74. A turn against the target's sign lowers the progress.
    p -= dt * (0.5f * p * p + 0.5f);
    if (rotationTarget != 0) p += touchRotation / rotationTarget;
    // A NaN from bad input reads as no progress.
    if (!(p > 0)) p = 0;
    if (p >= 1) p = 1;
    timerValue = p;
    // Has to come before the Done return, so that the finishing frame empties the pie.
    refreshTimer(pie);
    if (p == 1) return Step::Done;

    if (touchRotation == 0) {
        sounds.loop(kSoundTurn, 0, true, 1);
        sounds.loop(kSoundPitch, 0, true, 0.5f);
    } else {
        // Pitch follows the turning speed: 360 degrees per second gives 0.9, and the root of that
        // is about 0.95. The clamp is reached at 200 and 600 degrees per second. A frame without
        // duration, or a NaN speed, takes the upper limit, since std::clamp would let NaN through.
        const float speed = dt > 0 ? std::fabs(touchRotation / dt * 0.0025f) : 1.5f;
        const float r = std::clamp(std::isnan(speed) ? 1.5f : speed, 0.5f, 1.5f);
        sounds.loop(kSoundTurn, 1, true, 1);
        sounds.loop(kSoundPitch, 0.5f, false, std::sqrt(r));
        // An infinite or NaN turn is kept out of rotation, where it would stay for good and spoil
        // each later angle.
        if (std::isfinite(touchRotation)) {
            rotation += touchRotation;
            // One turn at most per frame in practice; fmod keeps a wild value in range too.
            if (std::fabs(rotation) >= 720) rotation = std::fmod(rotation, 360.0f);
            while (rotation >= 360) rotation -= 360;
            while (rotation <= -360) rotation += 360;
        }
    }
    // Spent input is cleared so that the same degrees do not count again in the next frame.
    touchRotation = 0;
    return Step::Stepped;
}

// The pie covers the share 1 - d, starting at the top and running through left, bottom and right.
// Its corners lie on a diamond around C. For d = 0.6 the first triangle fills the top-left quarter
// and the second reaches 60% of the way from left to bottom: 25% + 15% = 40%.
void ScrewTurning::refreshTimer(const PieSource& pie) {
    const float p = timerValue;
    float d = p;
    // At zero progress the pie opens along with the ring's fade-in: alpha 0 gives no pie, alpha 1
    // a full one. Once frozen this is skipped, so a ring fading out does not make the pie sweep
    // shut.
    if (p <= 0 && !timerFreezed) d = 1 - pie.ringAlpha;
    if (p > 1 || d >= 1 || !pie.ring || pie.pixelsWide == 0 || pie.pixelsHigh == 0) {
        timerPrimitiveCount = 0;
        return;
    }
    const float H = pie.height;
    const CGPoint C{32, H - 32}, T{32, H}, R{64, H - 32}, B{32, H - 64}, L{0, H - 32};
    // Texture coordinates are shorts in which 1024 spans the whole picture. In a picture 512 wide,
    // su is 2 and the pie's centre at pixel 312 becomes 624.
    const float su = 1024.0f / static_cast<float>(pie.pixelsWide);
    const float sv = 1024.0f / static_cast<float>(pie.pixelsHigh);
    auto put = [&](size_t i, CGPoint at) {
        tagGLboVT& v = timerBuffer[i];
        v.x = toShort(at.x);
        v.y = toShort(at.y);
        v.z = 0;
        v.u = toShort(su * (kPieTextureX + (at.x - 32)));
        // The sign is flipped because y grows upwards on screen but downwards in the picture: the
        // top corner, 32 above the centre, reads row 120.
        v.v = toShort(sv * (kPieTextureY - (at.y - (H - 32))));
    };
    put(0, C);
    put(1, T);
    put(2, d <= 0.75f ? L : lerp(L, T, 4 * (d - 0.75f)));
    timerPrimitiveCount = 3;
    // Another quarter adds one vertex and three indices. The index list is a fan around vertex 0,
    // so a larger count reuses the vertices already placed.
    if (d < 0.75f) {
        put(3, d <= 0.5f ? B : lerp(B, L, 4 * (d - 0.5f)));
        timerPrimitiveCount = 6;
    }
    if (d < 0.5f) {
        put(4, d <= 0.25f ? R : lerp(R, B, 4 * (d - 0.25f)));
        timerPrimitiveCount = 9;
    }
    if (d < 0.25f) {
        put(5, lerp(T, R, 4 * d));
        timerPrimitiveCount = 12;
    }
}

void ScrewTurning::renderTimer(uint8_t ringAlpha, const Texture2D* texture) const {
    Renderer* renderer = Renderer::shared();
    if (!renderer || !texture || timerPrimitiveCount == 0 || ringAlpha == 0) return;
    GLint envMode = GL_REPLACE;
    const bool tinted = ringAlpha != 255;
    if (tinted) {
        // All four channels get the alpha because the blending expects premultiplied colour.
        // GL_MODULATE is needed for it to show, as GL_REPLACE ignores the current colour.
        gl::Color4ub(ringAlpha, ringAlpha, ringAlpha, ringAlpha);
        envMode = GL_MODULATE;
    }
    renderer->enableBlendNormalPremultipliedAlpha();
    renderer->enableTexture(true);
    renderer->enableClientStateVertexArray(true, false, false, true);
    constexpr GLsizei stride = sizeof(tagGLboVT);
    const auto* vertices = reinterpret_cast<const uint8_t*>(timerBuffer.data());
    const uint8_t* texCoords = vertices + offsetof(tagGLboVT, u);
    gl::VertexPointer(3, GL_SHORT, stride, vertices);
    renderer->bindTexture(texture->name(), GL_NEAREST, GL_NEAREST, envMode);
    gl::TexCoordPointer(2, GL_SHORT, stride, texCoords);
    // The second stage takes its own picture but the same coordinates, so the pointer is set once
    // more after the bind.
    renderer->bindTextureStage1(texture->nameA(), GL_NEAREST, GL_NEAREST, envMode);
    gl::TexCoordPointer(2, GL_SHORT, stride, texCoords);
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(timerPrimitiveCount), GL_UNSIGNED_SHORT,
                     timerIndices.data());
    renderer->disableTextureStage1();
    // The current colour is GL state that outlives this call, so white is put back to keep later
    // drawing from being tinted.
    if (tinted) gl::Color4ub(255, 255, 255, 255);
}

void ScrewTurning::stopSounds(Sounds& sounds) {
    sounds.stop(kSoundTurn);
    sounds.stop(kSoundPitch);
}

// Leaves one matrix pushed on the modelview stack, which endToolView pops. Both return early
// without a renderer, which keeps push and pop balanced.
void ScrewTurning::beginToolView(float width, float height) {
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, true);
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->clearDepth();
    renderer->enableDepthTest(true, true);
    renderer->enableCullFace(true);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CCW);
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    const float w = kToolNear * std::tan(kToolHalfAngle);
    // Scales the vertical extent, not the horizontal one: a 480 by 320 screen gives 1.5, so the
    // frustum is taller than wide before the renderer's orientation call. A zero height falls back
    // to the same 1.5.
    const float aspect = height > 0 ? width / height : 1.5f;
    gl::Frustumf(-w, w, -w * aspect, w * aspect, kToolNear, kToolFar);
    renderer->glUpdateProjectionMatrixFromCurrentOrientation_3d();
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    gl::PushMatrix();
    gl::LoadIdentity();
}

void ScrewTurning::endToolView() {
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    gl::PopMatrix();
    renderer->enableCullFace(false);
    renderer->loadOrthoProjection();
}

// ---- The overlays both unscrewing puzzles draw the model with

namespace {

constexpr int kOverlayCurve = 1;
constexpr float kOverlayShow = 1.0f, kOverlayHide = 0.2f, kOverlayHideWithScene = 0.1f;
// Far enough from any screen point that the ring test fails, so without an arrow no touch counts.
constexpr CGPoint kNoArrow{-100000, -100000};

// Without a mesh the selector is not run either, so a caller that depends on it has to handle that
// case itself.
void fadeOverlay(TERenderMesh* mesh, float alpha, float delay, float duration, Object* target = nullptr,
                 SEL selector = nullptr) {
    if (mesh) mesh->alphaTo(alpha, kOverlayCurve, delay, duration, target, selector);
}

}  // namespace

// A child that is absent or of another type leaves its member null, and the other methods here
// accept that.
void ScrewTurningOverlays::take(TERenderNode* root, float height) {
    if (root) {
        auto mesh = [root](const char* name) {
            return Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)));
        };
        arrow = mesh("Arrow");
        timerOuter = mesh("TimerOuter");
    }
    if (arrow) {
        arrow->setTextureFilterMode(GL_LINEAR);
        if (TEMesh* m = arrow->currentMesh())
            if (TEMeshSplit* split = m->meshSplit1()) split->setDepth(kArrowDepth);
        arrow->ensureAnchor();
    }
    if (timerOuter) {
        TEAnchor* anchor = timerOuter->ensureAnchor();
        anchor->setAnchor({0, 1});
        anchor->setPosition({0, height});
        TEMesh* m = timerOuter->currentMesh();
        TEMeshSplit* split = m ? m->meshSplit1() : nullptr;
        timerInnerTexure = Ref<Texture2D>(split ? split->texture() : nullptr);
    }
}

void ScrewTurningOverlays::begin(float fadeDelay) {
    turning.begin(*sounds);
    loopsPlaying = true;
    for (TERenderMesh* m : {timerOuter.get(), arrow.get()}) {
        if (!m) continue;
        // Alpha is set to 0 first so that the fade starts from nothing even if the mesh was still
        // visible from the last screw.
        m->setAlphaFloat(0);
        fadeOverlay(m, 1, fadeDelay, kOverlayShow);
    }
}

bool ScrewTurningOverlays::inputLocked() {
    const GameEngine* engine = GameEngine::instance();
    return engine && engine->userInteraction() != 0;
}

ScrewTurning::Step ScrewTurningOverlays::step(float dt, float height) {
    return turning.step(dt, inputLocked(),
                        ScrewTurning::PieSource::of(timerOuter.get(), timerInnerTexure.get(), height), *sounds);
}

// The follow-up hangs on the arrow's fade alone, not the ring's, so it is requested once. The
// input lock taken here is not given back here; that is left to what runs afterwards.
void ScrewTurningOverlays::hideFinishedScrew(MiniGameKit& kit, Object* owner, SEL hidden) {
    ScrewTurning::stopSounds(*sounds);
    loopsPlaying = false;
    kit.lockInput();
    fadeOverlay(timerOuter.get(), 0, 0, kOverlayHide);
    if (arrow)
        fadeOverlay(arrow.get(), 0, 0, kOverlayHide, owner, hidden);
    else
        kit.perform(hidden, kOverlayHide);
}

// The loops are not stopped here and loopsPlaying stays set, so release still silences them.
void ScrewTurningOverlays::freezeAndFade() {
    turning.timerFreezed = true;
    fadeOverlay(timerOuter.get(), 0, 0, kOverlayHideWithScene);
    fadeOverlay(arrow.get(), 0, 0, kOverlayHideWithScene);
}

bool ScrewTurningOverlays::isLocationOnArrow(CGPoint location) const {
    return arrow && ScrewTurning::isLocationOnArrow(location, arrowLocation());
}

CGPoint ScrewTurningOverlays::arrowLocation() const {
    TEAnchor* anchor = arrow ? arrow->anchor() : nullptr;
    return anchor ? anchor->position() : kNoArrow;
}

void ScrewTurningOverlays::refreshTimer(float height) {
    turning.refreshTimer(ScrewTurning::PieSource::of(timerOuter.get(), timerInnerTexure.get(), height));
}

void ScrewTurningOverlays::renderTimer() const {
    if (!timerOuter) return;
    turning.renderTimer(timerOuter->alpha(), timerInnerTexure.get());
}

// Can be called again without harm: the flag guards the sounds and the emptied members are
// skipped. Moving each mesh into a local reference keeps it alive through its unload.
void ScrewTurningOverlays::release() {
    if (loopsPlaying) ScrewTurning::stopSounds(*sounds);
    loopsPlaying = false;
    for (Ref<TERenderMesh>* mesh : {&arrow, &timerOuter})
        if (Ref<TERenderMesh> m = std::move(*mesh)) m->unload();
    timerInnerTexure.reset();
    turning.timerPrimitiveCount = 0;
}
