// The finger cursor's share of InterfaceFinger: for now a tap on the scene
// runs the first action the zone under it offers.

#include "interface/InterfaceFinger.h"

#include <cmath>
#include <utility>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "scene/TEAction.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// How far a finger may wander and still tap.
constexpr float kTapSlop = 10.0f;

}  // namespace

void InterfaceFinger::cursorTouchesBegan(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    const size_t onScreen = event ? event->allTouches().size() : touches.size();
    // A second finger makes the gesture a pinch, not a tap.
    if (!engine || onScreen != 1 || touches.size() != 1) {
        tapTouch_ = nullptr;
        return;
    }
    tapTouch_ = touches.front();
    tapStart_ = engine->locationInGLView(tapTouch_.get());
}

void InterfaceFinger::cursorTouchesMoved(const TouchSet&, Event*) {}

void InterfaceFinger::cursorTouchesEnded(const TouchSet& touches, Event*) {
    if (!tapTouch_ || !touchSetContains(touches, tapTouch_.get())) return;
    Ref<Touch> touch = std::move(tapTouch_);
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!engine || !flow || !flow->scene() || !flow->gameUserInteraction() || flow->renderMode() != 1) return;
    const CGPoint end = engine->locationInGLView(touch.get());
    if (std::hypot(end.x - tapStart_.x, end.y - tapStart_.y) > kTapSlop) return;
    TEScene* scene = flow->scene();
    TEZone* zone = scene->zoneUnderLocation(end);
    if (!zone) return;
    const std::vector<Ref<TEAction>> actions = scene->zoneActions(zone);
    if (actions.empty()) return;
    // The game in progress is kept as it was when the player chose.
    flow->saveGameState();
    triggerAction(actions.front().get());
}

void InterfaceFinger::cursorTouchesCancelled(const TouchSet& touches, Event*) {
    if (tapTouch_ && touchSetContains(touches, tapTouch_.get())) tapTouch_ = nullptr;
}

void InterfaceFinger::cursorUpdateBelow(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceFinger::cursorSceneWillUnload() {}
void InterfaceFinger::cursorSceneDidLoad() {}
void InterfaceFinger::cursorRender() {}

bool InterfaceFinger::needSceneBlur() const { return false; }
Touch* InterfaceFinger::getTouch() const { return nullptr; }
bool InterfaceFinger::renderFingerPopup() const { return false; }
InventoryItem* InterfaceFinger::inventoryItem() const { return nullptr; }
void InterfaceFinger::setInventoryItem(InventoryItem*, Touch*) {}
void InterfaceFinger::hideMagGlass() { hideMagGlassBeforeTriggerAction(false); }
std::optional<CGPoint> InterfaceFinger::popupChoiceLocation(unsigned) const { return std::nullopt; }

void InterfaceFinger::hideMagGlassBeforeTriggerAction(bool) {
    needRenderWithMagGlass_ = false;
    tapTouch_ = nullptr;
}
