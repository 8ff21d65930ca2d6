// The cellphone's message and camera.
#include "interface/InterfaceCellphone.h"

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

constexpr const char* kMessageZone = "_MESSAGE";
constexpr const char* kSoundRingtone = "phoneringtone";
constexpr const char* kSoundCamera = "phonecamera";

void playOnce(const char* name) {
    if (GameEngine* engine = GameEngine::instance())
        if (SoundEngine* sounds = engine->soundEngine()) sounds->startSoundVolumeLoop(name, 1.0f, false);
}

}  // namespace

void InterfaceCellphone::messageReceived(const std::string& key, Object* target, SEL selector) {
    // A refused message still hands its sender's chain back, next frame: the
    // runner waits for that call and would otherwise wait for ever. The call
    // goes through the phone, so that it goes with it.
    if (!canSwitchOn()) {
        if (!target || !selector) return;
        refusedMessageSenders_.push_back(Callback{Weak<Object>(target), selector});
        if (GameEngine* engine = GameEngine::instance())
            engine->performTarget(this, ::selector(&InterfaceCellphone::refusedMessagesCallBack), 0);
        return;
    }
    checkAutoSwitchOn();
    switchOnMessageReceived_ = key;
    switchOnChecked(target, selector);
}

void InterfaceCellphone::refusedMessagesCallBack() {
    std::vector<Callback> senders;
    senders.swap(refusedMessageSenders_);
    for (const Callback& sender : senders)
        if (sender.isSet()) sender.perform();
}

TEAction* InterfaceCellphone::firstMessageEvaluate(bool evaluate) const {
    if (!scene_) return nullptr;
    for (const Ref<TEZone>& zone : scene_->zones()) {
        if (!zone || zone->localizedName() != kMessageZone) continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            if (!action || action->dialogLines().empty()) continue;
            if (evaluate)
                if (TECondition* condition = action->condition(); condition && !condition->evaluate()) continue;
            return action.get();
        }
    }
    return nullptr;
}

// The message is marked as received before the phone has slid in: its effects
// hold even though its condition may not yet.
void InterfaceCellphone::messageArrival() {
    if (TEAction* action = firstMessageEvaluate(false))
        if (TECondition* variable = action->variable()) variable->apply();
    playOnce(kSoundRingtone);
}

void InterfaceCellphone::reloadCameraShot() {
    cameraShot_.reset();
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) cameraShot_ = flow->loadGameStateCameraShot();
}

void InterfaceCellphone::releaseCameraShot() { cameraShot_.reset(); }

// A failed photograph leaves the saved photo as it was, so the reload shows
// the old one.
void InterfaceCellphone::cameraShutter() {
    playOnce(kSoundCamera);
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->saveGameStateCameraShot();
    reloadCameraShot();
}

// Inside the phone's transform and the screen's slide: the photo on one quad,
// turned a quarter against it (the photo is landscape, the phone upright).
void InterfaceCellphone::renderScreen(uint32_t screen) {
    if (screen != kScreenCamera || !cameraShot_ || !cameraShot_->name()) return;
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    static constexpr GLshort kVertices[12] = {77, 13, 0, 247, 13, 0, 77, 126, 0, 247, 126, 0};
    const auto s = static_cast<GLshort>(cameraShot_->maxS() * 1024);
    const auto t = static_cast<GLshort>(cameraShot_->maxT() * 1024);
    const GLshort coords[8] = {0, t, 0, 0, s, t, s, 0};
    renderer->disableBlend();
    renderer->enableTexture(true);
    renderer->enableClientStateVertexArray(true, false, false, true);
    renderer->bindTexture(cameraShot_->name(), GL_LINEAR, GL_LINEAR, GL_REPLACE);
    gl::VertexPointer(3, GL_SHORT, 0, kVertices);
    gl::TexCoordPointer(2, GL_SHORT, 0, coords);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
