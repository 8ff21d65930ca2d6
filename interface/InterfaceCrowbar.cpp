/*
 * Runs one use of the crowbar at a time, from loading the mesh to telling the caller how it ended.
 * start turns the accelerometer on and stores the callback; update turns the tilt into a pose
 * until a shake or the back button sets triggered_, after which the swing alone moves progress_.
 * The end goes through triggerDelayed, which performs the callback. During the swing one unit of
 * the engine's interaction counter is held, and locked_ makes sure it is given back a single time.
 */
#include "interface/InterfaceCrowbar.h"

#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "scene/TERenderMesh.h"

namespace {

SoundEngine* sounds() {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->soundEngine() : nullptr;
}

void addInteraction(int delta) {
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + delta);
}

}  // namespace

InterfaceCrowbar::InterfaceCrowbar() = default;

InterfaceCrowbar::~InterfaceCrowbar() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    unload();
}

std::string InterfaceCrowbar::soundName() const {
    switch (action_) {
        case kKindMan: return "crowbarman";
        case kKindCar: return "crowbarcar";
        case kKindWood: return "crowbarwood";
        default: return {};
    }
}

void InterfaceCrowbar::start(const std::string& kind, Object* target, SEL selector) {
    // A second start while one is running is dropped, and its target is not called.
    if (started_) return;
    calls_.push_back("start:" + kind);
    started_ = true;
    triggerAction_ = triggered_ = triggerAnimation_ = false;
    didTrigger_.clear();
    if (target && selector) didTrigger_ = Callback{Weak<Object>(target), selector};
    action_ = kind == "CAR" ? kKindCar : kind == "WOOD" ? kKindWood : kKindMan;
    for (int i = 0; i < 3; ++i) {
        // Both filters begin at (0, -1, 0). A first sample of (0, 0, -1) moves the shake filter to
        // (0, -0.9, -0.1), a distance of about 1.27, which stays just under kShakeDistance.
        acceleration_[i] = i == 1 ? -1 : 0;
        accelerationShake_[i] = i == 1 ? -1 : 0;
    }
    mesh_ = InterfaceMenu::loadItem3d("CrowbarScene");
    if (SoundEngine* s = sounds()) s->loadSound(soundName());
    if (GameEngine* engine = GameEngine::instance()) engine->startAccelerometer();
    progress_ = 0;
    if (Ref<InterfaceMenu> menu{InterfaceObjects::shared().menu.get()}) menu->addBackButton();
}

void InterfaceCrowbar::update() {
    if (!started_) return;
    GameEngine* engine = GameEngine::instance();
    if (triggerAnimation_) {
        // From the lowest pose, -0.2, the swing takes 1.2 / 2 = 0.6 seconds.
        progress_ += kSwingSpeed * GameEngine::deltaTime();
        if (progress_ >= 1) {
            progress_ = 1;
            triggerAnimation_ = false;
            // Queued rather than called, so the callback and whatever it tears down run outside
            // update.
            if (engine) engine->performTarget(this, ::selector(&InterfaceCrowbar::triggerDelayed), 0);
        }
    }
    if (triggered_ || !engine) return;
    double r[3] = {0, 0, -1};
    engine->accelerometerRawValue(r);
    // A broken sample would poison both filters for good.
    if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2])) return;
    double distance = 0;
    for (int i = 0; i < 3; ++i) {
        accelerationShake_[i] = 0.9 * accelerationShake_[i] + 0.1 * r[i];
        distance += (r[i] - accelerationShake_[i]) * (r[i] - accelerationShake_[i]);
        acceleration_[i] = 0.95 * acceleration_[i] + 0.05 * r[i];
    }
    // Samples of one shake may queue this more than once; didShake drops the later calls because
    // triggered_ is set by then.
    if (std::sqrt(distance) >= kShakeDistance)
        engine->performTarget(this, ::selector(&InterfaceCrowbar::didShake), 0);
    const double x = acceleration_[0];
    // x = 0 gives q = 1, x = 0.4 or -0.4 gives 0.6, and 1 or -1 gives 0, so both signs count
    // alike.
    double q = x < 0 ? x + 1 : 1 - x;
    q = q < 0 ? 0 : q > 1 ? 1 : q;
    progress_ = 1.2f * Utility::timing(static_cast<float>(q), 2) - 0.2f;
}

void InterfaceCrowbar::didShake() {
    if (started_ && !triggered_) trigger();
}

void InterfaceCrowbar::trigger() {
    if (triggered_) return;
    triggered_ = true;
    triggerAction_ = true;
    if (Ref<InterfaceMenu> menu{InterfaceObjects::shared().menu.get()}) menu->removeBackButton();
    addInteraction(-1);
    locked_ = true;
    triggerAnimation_ = true;
    const std::string sound = soundName();
    if (SoundEngine* s = sounds(); s && !sound.empty()) s->startSoundVolumeLoop(sound, 1.0f, false);
}

void InterfaceCrowbar::triggerDelayed() {
    if (!started_) return;
    mesh_ = nullptr;
    if (GameEngine* engine = GameEngine::instance()) engine->stopAccelerometer();
    releaseLock();
    // Taken out first: the answer stops the interaction.
    Callback done = didTrigger_;
    didTrigger_.clear();
    done.perform();
}

void InterfaceCrowbar::buttonBackTouchUpInside() {
    if (!started_ || triggered_) return;
    // Cleared first, so that soundName is empty and trigger plays nothing. trigger is still needed
    // to take the lock and remove the back button.
    action_ = kKindNone;
    trigger();
    triggerAction_ = false;
    // The swing is not shown: the end comes now.
    triggerAnimation_ = false;
    triggerDelayed();
}

void InterfaceCrowbar::stop() {
    calls_.push_back("stop");
    unload();
}

void InterfaceCrowbar::unload() {
    // Pending calls go first, so that no queued didShake or triggerDelayed reaches a stopped
    // interaction. triggered_ keeps its value until the next start.
    if (GameEngine* engine = GameEngine::instance()) {
        engine->cancelPreviousPerformRequestsWithTarget(this);
        if (started_) engine->stopAccelerometer();
    }
    // Stopped during the swing: the lock of the shake goes too.
    releaseLock();
    started_ = false;
    triggerAction_ = false;
    triggerAnimation_ = false;
    didTrigger_.clear();
    mesh_ = nullptr;
}

void InterfaceCrowbar::releaseLock() {
    if (!locked_) return;
    locked_ = false;
    addInteraction(+1);
}

void InterfaceCrowbar::render() {
    if (!started_ || !mesh_) return;
    Renderer* renderer = Renderer::shared();
    if (renderer) renderer->enableAlphaTest(false);
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->clearDepth();
    if (renderer) {
        renderer->enableDepthTest(true, true);
        renderer->enableCullFace(true);
    }
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CCW);

    const float w = 200.0f * std::tan(0.475f);
    const float aspect = GameEngine::screenWidth() / GameEngine::screenHeight();
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    gl::Frustumf(-w, w, -w * aspect, w * aspect, 200.0f, 0.1f);
    if (renderer) renderer->glUpdateProjectionMatrixFromCurrentOrientation_3d();
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    // The height runs from -64 at progress -0.2 to 20 at progress 1. The matrix calls act on the
    // mesh from the last to the first: it is scaled, tipped by -80 degrees, and then posed.
    gl::Translatef(-50, 70 * progress_ - 50, -100);
    gl::Rotatef(100 * progress_, 0, 1, 0);
    gl::Rotatef(20 * progress_, 0, 0, 1);
    gl::Rotatef(-20 * progress_, 1, 0, 0);
    gl::Rotatef(-80, 1, 0, 0);
    gl::Scalef(0.0025f, 0.0025f, 0.0025f);
    mesh_->render();

    if (renderer) {
        // Puts back the flat projection, with culling and depth testing off, for the drawing that
        // follows.
        renderer->enableCullFace(false);
        renderer->loadOrthoProjection();
        renderer->enableDepthTest(false, false);
    }
}
