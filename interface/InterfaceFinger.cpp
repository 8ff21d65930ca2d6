#include "interface/InterfaceFinger.h"

#include "engine/GameEngine.h"

InterfaceFinger::InterfaceFinger(TERenderNode*) {
    actionDidStop_.reserve(4);
    actionDidStopRunning_.reserve(4);
}

InterfaceFinger::~InterfaceFinger() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void InterfaceFinger::touchesBegan(const TouchSet&, Event*) {}
void InterfaceFinger::touchesMoved(const TouchSet&, Event*) {}
void InterfaceFinger::touchesEnded(const TouchSet&, Event*) {}
void InterfaceFinger::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceFinger::sceneWillUnload() {}
void InterfaceFinger::sceneDidLoad() {}
void InterfaceFinger::updateBelow(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceFinger::render() {}
bool InterfaceFinger::needSceneBlur() const { return false; }
bool InterfaceFinger::sceneMoveEnabled() const { return true; }
Touch* InterfaceFinger::getTouch() const { return nullptr; }

void InterfaceFinger::triggerAction(TEAction*, const std::string&, Object* target, SEL selector) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || !target || !selector) return;
    actionDidStop_.push_back(Callback{target, selector});
    engine->performTarget(this, ::selector(&InterfaceFinger::triggerActionDidStop), 0);
}

void InterfaceFinger::triggerActionDidStop() {
    // A completion may release the cursor, or start another action, which
    // then ends in the frame after.
    Ref<InterfaceFinger> keep(this);
    actionDidStopRunning_.swap(actionDidStop_);
    for (const Callback& completion : actionDidStopRunning_) completion.perform();
    actionDidStopRunning_.clear();
}
