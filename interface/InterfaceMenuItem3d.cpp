// Picked-up items shown in 3D, and the 3D item view, panel 3.

#include <cstdio>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/Clock.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"

Ref<TERenderMesh> InterfaceMenu::loadItem3d(const std::string& name) {
    const double start = Clock::absoluteTime();
    Ref<TERenderMesh> item = loadNodeArchive<TERenderMesh>(name);
    if (!item) return nullptr;
    if (TEMesh* mesh = item->currentMesh()) mesh->setOpaque(true);
    item->setTextureFilterMode(GL_LINEAR);
    std::fprintf(stderr, "%s = %f\n", "loadItem3d", (Clock::absoluteTime() - start) * 1000.0);
    return item;
}

TERenderNode* InterfaceMenu::item3d() const { return nullptr; }
TERenderNode* InterfaceMenu::inventoryItemPickedUp() const { return nullptr; }
float InterfaceMenu::sceneBlur() const { return 0; }

void InterfaceMenu::item3dLoad() {}
void InterfaceMenu::item3dUnload() {}
void InterfaceMenu::item3dFadeOut() {}
void InterfaceMenu::item3dUpdate(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceMenu::item3dRender() {}
void InterfaceMenu::item3dTouchesBegan(const TouchSet&, Event*) {}
void InterfaceMenu::item3dTouchesMoved(const TouchSet&, Event*) {}
void InterfaceMenu::item3dTouchesEnded(const TouchSet&, Event*) {}
void InterfaceMenu::item3dTouchesCancelled(const TouchSet&, Event*) {}
void InterfaceMenu::pickedUpItemUpdate() {}
void InterfaceMenu::pickedUpItemRenderAbove() {}

void InterfaceMenu::pickedUpItem(const std::string& names, Object* target, SEL selector) {
    calls_.push_back("pickedUpItem:" + names);
    pickedUpItemDidStop_ = Callback{Weak<Object>(target), selector};
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) {
        size_t start = 0;
        while (true) {
            const size_t plus = names.find('+', start);
            const std::string name = names.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            const std::string variable = GameEngine_Menu::itemVariable(name);
            // A held item is not taken twice (its place in the order stays).
            if (!name.empty() && flow->variableValueInteger(variable) == 0) flow->setVariable(variable, 1);
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
    }
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&InterfaceMenu::pickedUpItemMoveOutDidStop), 0);
}

void InterfaceMenu::pickedUpItemMoveOutDidStop() {
    Callback done = pickedUpItemDidStop_;
    pickedUpItemDidStop_.clear();
    done.perform();
}
