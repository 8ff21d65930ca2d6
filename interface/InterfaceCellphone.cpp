#include "interface/InterfaceCellphone.h"

#include <cstdio>

#include "engine/GameEngine.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// The scripted messages live in this scene's "_MESSAGE" zones.
constexpr const char* kMessageScene = "Cellphone";

}  // namespace

InterfaceCellphone::InterfaceCellphone() = default;

InterfaceCellphone::~InterfaceCellphone() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void InterfaceCellphone::touchesBegan(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesMoved(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesEnded(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceCellphone::update() {}
void InterfaceCellphone::render() {}
bool InterfaceCellphone::isSwitchedOn() const { return false; }
float InterfaceCellphone::sceneBlur() const { return 0; }
void InterfaceCellphone::viewTouchUpInside(TEView*) {}
void InterfaceCellphone::resetSwitchOnTimer() {}
TERenderNode* InterfaceCellphone::rootNode() const { return nullptr; }

void InterfaceCellphone::messageReceived(const std::string& key, Object* target, SEL selector) {
    calls_.push_back("messageReceived:" + key);
    didSwitchOff_ = Callback{Weak<Object>(target), selector};
    // The first message, whatever its condition, is the one that arrives.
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

void InterfaceCellphone::switchOffDidStop() {
    Callback done = didSwitchOff_;
    didSwitchOff_.clear();
    done.perform();
}

void InterfaceCellphone::callNumber(const std::string& number) {
    calls_.push_back("callNumber:" + number);
    std::fprintf(stderr, "callNumber %s\n", number.c_str());
}
void InterfaceCellphone::switchOn() {
    calls_.push_back("switchOn");
    std::fprintf(stderr, "switchOn\n");
}
