/*
 * Runs a puzzle in which the player drags the scene until a screw lies at the screen centre, then
 * turns it out. `state_` selects the handling: 0 for no tool in use, 1 for aiming, 2 for turning.
 * A hit while aiming locks input and centres the camera on the screw; `update` then feeds the
 * turning overlay until it reports Done, and callbacks fade the screw, record it and return to
 * aiming or, after the last one, load the next scene. Progress lives in game variables, from which
 * the constructor rebuilds it. Several callbacks test `unloaded_` first, because `unload` may come
 * between two links.
 */
#include "minigames/MiniGamePaintingsCover.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/Clock.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/NodeArchive.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

constexpr const char* kUsingScrewdriver = "vuzirerpaintingscoverusingscrewdriver";
constexpr const char* kUnscrewed = "vuzirerpaintingscoverunscrewed";
constexpr int kCurve = 1;
// Squared distance below which a screw is under a point.
constexpr float kPickRadius2 = 30 * 30;
// Seconds the cross takes to brighten and to dim, so a full pulse lasts 1.5 seconds.
constexpr float kPulseRise = 0.5f, kPulseFall = 1.0f;
// The camera the scene is entered with, as an offset of the root.
constexpr CGPoint kStartCamera{460, 300};

float screenW() { return GameEngine::screenWidth(); }
float screenH() { return GameEngine::screenHeight(); }
CGPoint screenCentre() { return {screenW() * 0.5f, screenH() * 0.5f}; }

TEScene* currentScene() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->scene() : nullptr;
}

TEAnchor* camera() {
    TEScene* scene = currentScene();
    return scene ? scene->anchor() : nullptr;
}

// Without a camera the identity makes screen and scene coordinates equal, so hit tests and screw
// placement still have a usable transform.
CGAffineTransform rootTransform() {
    TEAnchor* a = camera();
    return a ? a->affineTransform() : CGAffineTransform::identity();
}

float rootHeight() {
    TEAnchor* a = camera();
    return a ? a->size().height : 0;
}

// The node's anchor, made when the archive gave it none; none without a node.
TEAnchor* anchorOf(TERenderNode* node) { return node ? node->ensureAnchor() : nullptr; }

void fade(TERenderMesh* mesh, float alpha, float duration, Object* target = nullptr, SEL selector = nullptr) {
    if (mesh) mesh->alphaTo(alpha, kCurve, 0, duration, target, selector);
}

void setAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

// Clamping comes before the cast because a uint8_t wraps: 300 would become 44 instead of 255.
void setFrameAlpha(TERenderMesh* mesh, int alpha) {
    if (TEMesh* frame = mesh ? mesh->currentMesh() : nullptr)
        frame->setAlpha(static_cast<uint8_t>(std::clamp(alpha, 0, 255)));
}

// A timing at rest with the value v.
KtTiming stoppedAt(float v) {
    KtTiming t;
    t.value = {v, 0, 0};
    return t;
}

// Brings an angle strictly between -360 and 360 and keeps its sign, so 370 becomes 10 and -400
// becomes -40. From 720 on, fmod does the bulk and keeps the loops short. An infinite or NaN angle
// becomes 0.
float wrapTurn(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    if (std::fabs(degrees) >= 720) degrees = std::fmod(degrees, 360.0f);
    while (degrees >= 360) degrees -= 360;
    while (degrees <= -360) degrees += 360;
    return degrees;
}

// The reference is moved out first, so the member is already empty while unload runs and a second
// release does nothing.
template <class T>
void releaseNode(Ref<T>& node) {
    if (Ref<T> n = std::move(node)) n->unload();
}

}  // namespace

const std::array<CGPoint, MiniGamePaintingsCover::kScrewCount> MiniGamePaintingsCover::kScrewPoints{{
    {246, 755}, {564, 756}, {867, 756}, {1149, 758}, {1156, 580}, {1158, 356},
    {1148, 165}, {854, 165}, {549, 167}, {257, 165}, {246, 363}, {246, 579},
}};

// With a ten-digit number the name takes 43 characters and the final zero, so the buffer of 48
// holds every value of n.
std::string MiniGamePaintingsCover::screwVariable(uint32_t n) {
    char name[48];
    std::snprintf(name, sizeof name, "vuzirerpaintingscoverscrew%uremoved", n);
    return name;
}

// Each screw already out makes the next one take longer: with none removed the target is -360, one
// full turn, and with eleven it is -960, about two and two thirds.
float MiniGamePaintingsCover::rotationTargetFor(int removed) {
    return -(360.0f + static_cast<float>(removed) / 11.0f * 600.0f);
}

MiniGamePaintingsCover::MiniGamePaintingsCover() : kit_(this) {
    screwdriver_ = InterfaceMenu::loadItem3d(kToolModel);
    // The archive has to be loaded before the cross and the arrow are set up below, as it supplies
    // their meshes.
    loadArrowArchive();

    // The cross stays invisible until sceneDidShow raises its alpha.
    setAlpha(cross_.get(), 0);
    pulseTime_ = 0;
    pulseIncrease_ = false;
    pulseAlpha_ = stoppedAt(1);
    overlays_.turning = ScrewTurning{};
    refreshTimer();

    screwBatch_ = makeRef<TEMeshBatch>();
    int removed = 0;
    for (uint32_t n = 1; n <= kScrewCount; ++n) {
        screwArrayRotation_[n - 1] = 0;
        // Variables count screws from 1 and the arrays from 0. Reading them here keeps removed
        // screws away when the scene is entered again.
        screwArrayRemoved_[n - 1] = MiniGameKit::variableInteger(screwVariable(n)) != 0;
        if (screwArrayRemoved_[n - 1]) ++removed;
    }

    screwRemovingAlpha_ = stoppedAt(1);
    if (TEAnchor* a = overlays_.arrow ? overlays_.arrow->anchor() : nullptr) a->setRotation(0);
    screwRotation_ = 0;
    overlays_.turning.touchRotation = 0;
    overlays_.turning.rotation = 0;
    overlays_.turning.rotationTarget = -360;
    currentScrew_ = kNoScrew;

    // The camera is not read here: the flow controller sets no-pan and the
    // starting zoom only once the puzzle exists.
    usingScrewdriver_ = MiniGameKit::variableInteger(kUsingScrewdriver) != 0;
    // Aiming needs the tool and at least one screw left; otherwise the puzzle stays in state 0.
    state_ = usingScrewdriver_ && removed < kScrewCount ? 1 : 0;
    touchMoveScene_.reset();
    needScrewdriverDialogTriggered_ = false;
}

MiniGamePaintingsCover::~MiniGamePaintingsCover() { unload(); }

void MiniGamePaintingsCover::loadArrowArchive() {
    const double start = Clock::absoluteTime();
    Ref<TERenderNode> root = loadNodeArchive(kArrowArchive);
    overlays_.take(root.get(), screenH());
    if (root) {
        auto take = [&](const char* name) {
            return Ref<TERenderMesh>(dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(name)));
        };
        cross_ = take("Cross");
        screwShadow_ = take("ScrewShadow");
        screwScrew_ = take("ScrewScrew");
        screwSheen_ = take("ScrewSheen");
        std::vector<TERenderNode*> kept;
        for (TERenderMesh* m : {overlays_.arrow.get(), cross_.get(), overlays_.timerOuter.get(), screwShadow_.get(),
                                screwScrew_.get(), screwSheen_.get()})
            if (m) kept.push_back(m);
        // The kept meshes are detached before the root is unloaded, so that they are no longer
        // among its children. The references taken above keep them alive.
        root->removeChilds(kept);
        root->unload();
    }
    if (cross_) cross_->setTextureFilterMode(GL_LINEAR);
    for (TERenderMesh* m : {overlays_.arrow.get(), cross_.get()})
        if (m) anchorOf(m)->setPosition(screenCentre());
    for (TERenderMesh* m : {screwShadow_.get(), screwScrew_.get(), screwSheen_.get()}) anchorOf(m);
    std::fprintf(stderr, "%s = %f\n", "load ArrowCrate", (Clock::absoluteTime() - start) * 1000.0);
}

TERenderNode* MiniGamePaintingsCover::screwdriver() const { return screwdriver_.get(); }
TERenderNode* MiniGamePaintingsCover::arrow() const { return overlays_.arrow.get(); }

// ---- Where the screws are

uint32_t MiniGamePaintingsCover::screwUnderLocation(CGPoint location) const {
    // The point is taken back from the screen into the scene, where the screw points are given, so
    // the pick radius scales on screen with the camera's zoom.
    const CGAffineTransform t = rootTransform();
    const float det = t.a * t.d - t.b * t.c;
    // Written as a negated comparison, the test catches a NaN determinant as well as zero, for
    // which there is no inverse.
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return kNoScrew;
    const CGAffineTransform inv = CGAffineTransformInvert(t);
    const float x = inv.a * location.x + inv.c * location.y + inv.tx;
    const float y = inv.b * location.x + inv.d * location.y + inv.ty;
    for (uint32_t i = 0; i < kScrewCount; ++i) {
        if (screwArrayRemoved_[i]) continue;
        // For the first screw, the point (260, 775) is 14 and 20 away, and 196 + 400 = 596 is
        // below 900, so it hits. A point exactly 30 away misses.
        if (CGPointDistance2(kScrewPoints[i], {x, y}) < kPickRadius2) return i;
    }
    return kNoScrew;
}

// ---- Aiming and snapping

bool MiniGamePaintingsCover::sceneDidMoveSnapToScrew() {
    // The screen centre is tested, where the cross stands, and not the finger. On a hit the input
    // stays locked through the camera move and the overlay's entry, until snapToScrewShowDidStop.
    const uint32_t i = screwUnderLocation(screenCentre());
    if (i == kNoScrew) return false;
    kit_.lockInput();
    touchMoveScene_.reset();
    pulseAlpha_ = stoppedAt(0);
    screwRemovingAlpha_ = stoppedAt(1);
    currentScrew_ = i;
    // The y is flipped for moveTo: with a root height of 1000, a screw at y 755 gives 245.
    const CGPoint q{kScrewPoints[i].x, rootHeight() - kScrewPoints[i].y};
    // Without a scene the next link is still queued, as otherwise the lock would never be
    // returned.
    if (TEScene* scene = currentScene())
        scene->moveTo(q, this, selector(&MiniGamePaintingsCover::snapToScrewDidStop));
    else
        kit_.perform(selector(&MiniGamePaintingsCover::snapToScrewDidStop), 0);
    return true;
}

void MiniGamePaintingsCover::snapToScrewDidStop() {
    if (unloaded_) return;
    state_ = 2;
    overlays_.begin(0);
    int removed = 0;
    for (bool r : screwArrayRemoved_)
        if (r) ++removed;
    overlays_.turning.rotationTarget = rotationTargetFor(removed);
    overlays_.turning.rotation = 0;
    if (TEAnchor* a = overlays_.arrow ? overlays_.arrow->anchor() : nullptr) a->setRotation(0);
    // State 2 has begun, but input stays locked for another 1.1 seconds.
    kit_.perform(selector(&MiniGamePaintingsCover::snapToScrewShowDidStop), 1.1f);
}

void MiniGamePaintingsCover::snapToScrewShowDidStop() { kit_.unlockInput(); }

// ---- Removing a screw

void MiniGamePaintingsCover::screwRemovedTrigger() {
    overlays_.hideFinishedScrew(kit_, this, selector(&MiniGamePaintingsCover::screwRemovedTriggerHideDidStop));
}

void MiniGamePaintingsCover::screwRemovedTriggerHideDidStop() {
    if (unloaded_) return;
    // The fade takes 1 second and the next link waits 1.1, so it can finish before the screw is
    // recorded. fillScrewBatch advances this timing, and only while it handles the current screw.
    screwRemovingAlpha_.start(kCurve, 0, 1.0f, {1, 0, 0}, {0, 0, 0});
    kit_.perform(selector(&MiniGamePaintingsCover::screwRemovedTriggerFadeDidStop), 1.1f);
}

void MiniGamePaintingsCover::screwRemovedTriggerFadeDidStop() {
    // The range test leaves out kNoScrew. The added 1 turns the array index into the variable's
    // number, so index 0 marks screw 1.
    if (currentScrew_ < kScrewCount) {
        MiniGameKit::setVariable(screwVariable(currentScrew_ + 1), 1);
        screwArrayRemoved_[currentScrew_] = true;
    }
    currentScrew_ = kNoScrew;
    // The removed flag is already set, so putting the alpha back to 1 does not make the screw
    // flash up again.
    screwRemovingAlpha_ = stoppedAt(1);
    int removed = 0;
    for (bool r : screwArrayRemoved_)
        if (r) ++removed;
    // Only with screws left is input unlocked here. After the last one, the unlock waits for the
    // end of the camera move, the zoom and the delay.
    if (removed < kScrewCount) {
        if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->saveGameState();
        state_ = 1;
        pulseFadeOutDidStop();
        kit_.unlockInput();
        return;
    }
    MiniGameKit::setVariable(kUnscrewed, 1);
    state_ = 1;
    fade(screwdriver_.get(), 0, 0.5f);
    // The target is the centre of the entry view. On a screen of 480 by 320 that is x 460 + 240 =
    // 700 and, before the flip, y 300 + 160 = 460.
    const CGPoint q{kStartCamera.x + screenW() * 0.5f, rootHeight() - (kStartCamera.y + screenH() * 0.5f)};
    if (TEScene* scene = currentScene())
        scene->moveTo(q, this, selector(&MiniGamePaintingsCover::screwRemovedTriggerMoveDidStop));
    else
        kit_.perform(selector(&MiniGamePaintingsCover::screwRemovedTriggerMoveDidStop), 0);
}

void MiniGamePaintingsCover::screwRemovedTriggerMoveDidStop() {
    if (unloaded_) return;
    if (TEScene* scene = currentScene())
        scene->zoom(false, screenCentre(), false, this, selector(&MiniGamePaintingsCover::screwRemovedTriggerZoomDidStop));
    else
        kit_.perform(selector(&MiniGamePaintingsCover::screwRemovedTriggerZoomDidStop), 0);
}

void MiniGamePaintingsCover::screwRemovedTriggerZoomDidStop() {
    if (unloaded_) return;
    kit_.perform(selector(&MiniGamePaintingsCover::screwRemovedTriggerDelayDidStop), 1.0f);
}

void MiniGamePaintingsCover::screwRemovedTriggerDelayDidStop() {
    kit_.unlockAllInput();
    MiniGameKit::loadScene(kNextScene);
}

// ---- The cross

void MiniGamePaintingsCover::pulseFadeOut() {
    // A drag brings many moves, and without this test each would start the fade over. A fade-in
    // that is waiting or running has a positive distance and does get replaced.
    if (pulseAlpha_.animating && pulseAlpha_.distance.x < 0) return;
    pulseAlpha_.start(kCurve, 0, 0.3f, pulseAlpha_.value, {0, 0, 0}, this,
                      selector(&MiniGamePaintingsCover::pulseFadeOutDidStop));
}

// The cross waits 1.5 seconds and then returns over 0.6, starting from its current alpha. Another
// camera drag in that time fades it out and begins the wait anew.
void MiniGamePaintingsCover::pulseFadeOutDidStop() {
    if (unloaded_) return;
    pulseAlpha_.start(kCurve, 1.5f, 0.6f, pulseAlpha_.value, {1, 0, 0});
}

void MiniGamePaintingsCover::stepPulse(float dt) {
    pulseAlpha_.update(dt);
    const float a = pulseAlpha_.value.x;
    // Pulsing happens only at full alpha. Below it the mesh gets a * 128, and the pulse is set to
    // begin by brightening from 128, so the two join without a jump.
    if (a != 1) {
        pulseIncrease_ = true;
        pulseTime_ = 0;
        setFrameAlpha(cross_.get(), static_cast<int>(a * 128));
        return;
    }
    pulseTime_ += dt;
    float half = pulseIncrease_ ? kPulseRise : kPulseFall;
    // When a half ends, the next one starts from time 0 and the frame's overshoot is dropped.
    // Brightening goes from 128 to 255, and dimming uses 1 - f to come back.
    if (pulseTime_ >= half) {
        pulseIncrease_ = !pulseIncrease_;
        pulseTime_ = 0;
        half = pulseIncrease_ ? kPulseRise : kPulseFall;
    }
    float f = Utility::timing(pulseTime_ / half, kCurve);
    if (!pulseIncrease_) f = 1 - f;
    setFrameAlpha(cross_.get(), static_cast<int>(a * (128 + 127 * f)));
}

// ---- Without the screwdriver

void MiniGamePaintingsCover::triggerDialogNeedScrewdriver() {
    // The flag is set ahead of the trigger and blocks further taps and drags. A failed trigger
    // clears it again, or the player would be stuck with no dialog to end the wait.
    if (needScrewdriverDialogTriggered_) return;
    if (!MiniGameKit::reservedZone(kNeedScrewdriver)) return;
    needScrewdriverDialogTriggered_ = true;
    touchMoveScene_.reset();
    if (!kit_.triggerReservedZone(kNeedScrewdriver,
                                  selector(&MiniGamePaintingsCover::triggerDialogNeedScrewdriverDidStop),
                                  MiniGameKit::IfMissing::Nothing))
        needScrewdriverDialogTriggered_ = false;
}

void MiniGamePaintingsCover::triggerDialogNeedScrewdriverDidStop() {
    if (unloaded_) return;
    MiniGameKit::loadPreviousScene();
}

// ---- The tool's pie

bool MiniGamePaintingsCover::isLocationOnArrow(CGPoint location) const { return overlays_.isLocationOnArrow(location); }
CGPoint MiniGamePaintingsCover::arrowLocation() const { return overlays_.arrowLocation(); }
void MiniGamePaintingsCover::refreshTimer() { overlays_.refreshTimer(screenH()); }
void MiniGamePaintingsCover::renderTimer() const { overlays_.renderTimer(); }

// ---- Frame

void MiniGamePaintingsCover::update() {
    forgetLiftedTouches({touchMoveScene_});
    const float dt = GameEngine::deltaTime();
    for (TERenderMesh* m : {screwdriver_.get(), overlays_.timerOuter.get(), overlays_.arrow.get(), cross_.get()})
        if (m) m->update();

    if (state_ == 1) stepPulse(dt);

    if (state_ == 2) {
        // The input is read before the step, so the screw turns by what this frame supplied even
        // if the step changes it. Locked input counts as no turning.
        const float input = ScrewTurningOverlays::inputLocked() ? 0 : overlays_.turning.touchRotation;
        const ScrewTurning::Step step = overlays_.step(dt, screenH());
        if (step == ScrewTurning::Step::Stepped) {
            // One angle drives both the tool and the current screw. It carries over from screw to
            // screw, while screwArrayRotation_ keeps the last angle of each.
            if (input != 0) screwRotation_ = wrapTurn(screwRotation_ + input);
            if (TEAnchor* a = overlays_.arrow ? overlays_.arrow->anchor() : nullptr)
                a->setRotation(overlays_.turning.rotation);
            if (currentScrew_ < kScrewCount) screwArrayRotation_[currentScrew_] = screwRotation_;
        } else if (step == ScrewTurning::Step::Done) {
            screwRemovedTrigger();
        }
    }

    fillScrewBatch();
}

void MiniGamePaintingsCover::fillScrewBatch() {
    if (!screwBatch_) return;
    screwBatch_->reset();
    const CGAffineTransform t = rootTransform();
    for (uint32_t i = 0; i < kScrewCount; ++i) {
        if (screwArrayRemoved_[i]) continue;
        const CGPoint p = kScrewPoints[i];
        // This is the forward form of the mapping that screwUnderLocation inverts, so a screw is
        // drawn where it can be hit.
        const CGPoint at{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
        int alpha = 255;
        if (i == currentScrew_) {
            screwRemovingAlpha_.update(GameEngine::deltaTime());
            alpha = static_cast<int>(255 * screwRemovingAlpha_.value.x);
        }
        // All screws share these three meshes, which are posed anew for each one, so the pose has
        // to be set before addNode. Only the screw mesh turns; sheen and shadow keep angle 0.
        for (TERenderMesh* m : {screwSheen_.get(), screwScrew_.get(), screwShadow_.get()}) {
            if (!m) continue;
            TEAnchor* a = anchorOf(m);
            a->setPosition(at);
            a->setRotation(m == screwScrew_.get() ? screwArrayRotation_[i] : 0);
            setFrameAlpha(m, alpha);
            screwBatch_->addNode(m);
        }
    }
}

void MiniGamePaintingsCover::render() {
    if (screwBatch_ && !screwBatch_->isEmpty()) screwBatch_->render();
    if (state_ == 1 && cross_) cross_->render();
    if (state_ == 2 && overlays_.arrow) overlays_.arrow->render();
    Renderer* renderer = Renderer::shared();
    if ((state_ == 1 || state_ == 2) && renderer) {
        ScrewTurning::beginToolView(screenW(), screenH());
        if (screwdriver_) {
            // OpenGL applies the last call to the model first: it is scaled, spun about its own x
            // axis by screwRotation_, then tilted and moved back into view.
            gl::Translatef(-17, -17, -100);
            gl::Rotatef(80, 0, 1, 0);
            gl::Rotatef(10, 0, 0, 1);
            gl::Rotatef(screwRotation_, 1, 0, 0);
            gl::Scalef(0.004f, 0.004f, 0.004f);
            screwdriver_->render();
        }
        ScrewTurning::endToolView();
    }
    // Depth testing goes off after the tool, so the timer drawn next is not hidden by it.
    if (renderer) renderer->enableDepthTest(false, false);
    if (state_ == 2) {
        renderTimer();
        if (overlays_.timerOuter) overlays_.timerOuter->render();
    }
}

// ---- Touches

bool MiniGamePaintingsCover::inputBlocked() const {
    GameEngine* engine = GameEngine::instance();
    return !engine || engine->viewSelectionDetection() || engine->userInteraction() != 0;
}

void MiniGamePaintingsCover::dropDragTouch(const TouchSet& touches) {
    if (touchMoveScene_ && touchSetContains(touches, touchMoveScene_.get())) touchMoveScene_.reset();
}

void MiniGamePaintingsCover::touchesBegan(const TouchSet& touches, Event*) {
    forgetLiftedTouches({touchMoveScene_});
    // The first finger owns the drag, and later ones are ignored until it is let go.
    if (inputBlocked() || state_ > 1 || needScrewdriverDialogTriggered_ || touchMoveScene_) return;
    if (!touches.empty()) touchMoveScene_ = touches.front();
}

void MiniGamePaintingsCover::touchesMoved(const TouchSet& touches, Event* event) {
    if (inputBlocked()) return;
    if (state_ == 2) {
        // Turning is given all fingers on the screen, not just those that moved, and takes no more
        // input once the timer value reaches 1.
        if (overlays_.turning.timerValue < 1)
            overlays_.turning.touchesMoved(event ? event->allTouches() : touches, arrowLocation());
        return;
    }
    if (needScrewdriverDialogTriggered_ || !touchMoveScene_ || !touchSetContains(touches, touchMoveScene_.get()))
        return;
    // The local reference keeps the touch alive for the whole call, even if moving the scene leads
    // to touchMoveScene_ being reset.
    Ref<Touch> drag = touchMoveScene_;
    GameEngine* engine = GameEngine::instance();
    const CGPoint now = engine->locationInGLView(drag.get()), before = engine->previousLocationInGLView(drag.get());
    if (TEScene* scene = currentScene()) scene->move({now.x - before.x, now.y - before.y}, drag.get());
    if (state_ == 1) {
        // The order counts: a snap replaces the fade just started. The other way round, the fade's
        // callback would bring the cross back during the snap.
        pulseFadeOut();
        sceneDidMoveSnapToScrew();
    }
}

void MiniGamePaintingsCover::touchesEnded(const TouchSet& touches, Event* event) {
    // The drag is dropped ahead of the tests, so a lift during locked input does not leave the old
    // touch behind.
    dropDragTouch(touches);
    if (inputBlocked() || state_ != 0 || needScrewdriverDialogTriggered_) return;
    // A finger that is still down means a larger gesture is going on, and its partial lift must
    // not count as a tap.
    if (event)
        for (const Ref<Touch>& t : event->allTouches())
            if (t && !touchSetContains(touches, t.get())) return;
    for (const Ref<Touch>& t : touches) {
        if (!t || t->tapCount() != 1) continue;
        if (screwUnderLocation(GameEngine::instance()->locationInGLView(t.get())) < kScrewCount) {
            triggerDialogNeedScrewdriver();
            return;
        }
    }
}

void MiniGamePaintingsCover::touchesCancelled(const TouchSet& touches, Event*) { dropDragTouch(touches); }

// ---- Showing, hiding, leaving

void MiniGamePaintingsCover::sceneDidShow() {
    setAlpha(cross_.get(), 1);
    if (state_ == 1) {
        // The cross starts from alpha 0 and appears after the same wait as after a drag.
        pulseAlpha_ = stoppedAt(0);
        pulseFadeOutDidStop();
    }
}

void MiniGamePaintingsCover::sceneWillHide() {
    overlays_.freezeAndFade();
    fade(cross_.get(), 0, 0.1f);
}

void MiniGamePaintingsCover::unload() {
    // The flag is raised first, so that callbacks which test it return early from here on.
    unloaded_ = true;
    kit_.unload();
    overlays_.release();
    // The timing can hold this puzzle as its callback target, so target and selector are both
    // cleared to keep pulseFadeOutDidStop from running.
    pulseAlpha_.target.reset();
    pulseAlpha_.selector = nullptr;
    releaseNode(screwShadow_);
    releaseNode(screwScrew_);
    releaseNode(screwSheen_);
    screwBatch_.reset();
    releaseNode(screwdriver_);
    releaseNode(cross_);
    touchMoveScene_.reset();
}
