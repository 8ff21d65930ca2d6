// The cellphone's message and camera.
#include "interface/InterfaceCellphone.h"

#include "engine/GameEngine.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// The scripted messages live in this scene's "_MESSAGE" zones.
constexpr const char* kMessageScene = "Cellphone";

}  // namespace

// Until the phone comes out, an arriving message has its effects at once (the
// first message is marked as received) and its sender is called back in the
// next frame.
void InterfaceCellphone::messageReceived(const std::string& key, Object* target, SEL selector) {
    calls_.push_back("messageReceived:" + key);
    didSwitchOffInvocation_ = Callback{Weak<Object>(target), selector};
    if (Ref<TEScene> scene = TEScene::sceneNamed(kMessageScene)) {
        bool applied = false;
        for (const Ref<TEZone>& zone : scene->zones()) {
            if (!zone || zone->localizedName() != "_MESSAGE") continue;
            for (const Ref<TEAction>& action : zone->actions()) {
                if (!action || action->dialogLines().empty()) continue;
                if (TECondition* variable = action->variable()) variable->apply();
                applied = true;
                break;
            }
            if (applied) break;
        }
        scene->unload();
    }
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&InterfaceCellphone::switchOffDidStop), 0);
}
