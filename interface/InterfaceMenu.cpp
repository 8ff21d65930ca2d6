#include "interface/InterfaceMenu.h"

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"

InterfaceMenu::InterfaceMenu(TERenderNode*) {}

InterfaceMenu::~InterfaceMenu() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void InterfaceMenu::touchesBegan(const TouchSet&, Event*) {}
void InterfaceMenu::touchesMoved(const TouchSet&, Event*) {}
void InterfaceMenu::touchesEnded(const TouchSet&, Event*) {}
void InterfaceMenu::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceMenu::sceneWillUnload() {}
void InterfaceMenu::sceneDidLoad() {}
void InterfaceMenu::updateBelow(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceMenu::render() {}
void InterfaceMenu::renderAbove() {}
bool InterfaceMenu::closed() const { return true; }
float InterfaceMenu::sceneBlur() const { return 0; }
float InterfaceMenu::sceneFullBlur() const { return 0; }
void InterfaceMenu::viewTouchUpInside(TEView*) {}
void InterfaceMenu::saveSlotDidChange(int) {}
void InterfaceMenu::resetItemOffset() {}

TERenderNode* InterfaceMenu::nodeItemHighlight() const { return nullptr; }
TERenderNode* InterfaceMenu::item3d() const { return nullptr; }
TERenderNode* InterfaceMenu::inventoryItemPickedUp() const { return nullptr; }
MessagePuzzle* InterfaceMenu::miniGameMessage() const { return nullptr; }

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
