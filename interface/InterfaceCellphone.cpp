#include "interface/InterfaceCellphone.h"

#include <cstdio>

#include "engine/GameEngine.h"
#include "render/TEString.h"
#include "render/Texture2D.h"
#include "platform/Touch.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"

// Until the shell is built the phone stays in the pocket: a plain switch-on
// only writes itself down.

InterfaceCellphone::InterfaceCellphone() = default;

InterfaceCellphone::~InterfaceCellphone() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void InterfaceCellphone::touchesBegan(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesMoved(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesEnded(const TouchSet&, Event*) {}
void InterfaceCellphone::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceCellphone::update() {}
bool InterfaceCellphone::isSwitchedOn() const { return false; }
float InterfaceCellphone::sceneBlur() const { return 0; }
void InterfaceCellphone::viewTouchUpInside(TEView*) {}
void InterfaceCellphone::resetSwitchOnTimer() {}
TERenderNode* InterfaceCellphone::rootNode() const { return nullptr; }

void InterfaceCellphone::switchOffDidStop() {
    Callback done = didSwitchOffInvocation_;
    didSwitchOffInvocation_.clear();
    done.perform();
}

void InterfaceCellphone::switchOn() {
    calls_.push_back("switchOn");
    std::fprintf(stderr, "switchOn\n");
}
