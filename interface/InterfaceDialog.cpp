#include "interface/InterfaceDialog.h"

#include "engine/GameEngine.h"

InterfaceDialog::InterfaceDialog() = default;

InterfaceDialog::~InterfaceDialog() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void InterfaceDialog::touchesBegan(const TouchSet&, Event*) {}
void InterfaceDialog::touchesMoved(const TouchSet&, Event*) {}
void InterfaceDialog::touchesEnded(const TouchSet&, Event*) {}
void InterfaceDialog::touchesCancelled(const TouchSet&, Event*) {}
void InterfaceDialog::update() {}
void InterfaceDialog::render() {}
bool InterfaceDialog::choice() const { return false; }
float InterfaceDialog::sceneBlur() const { return 0; }
void InterfaceDialog::viewTouchUpInside(TEView*) {}
void InterfaceDialog::viewTouch(TEView*, CGPoint) {}
TERenderNode* InterfaceDialog::nodeInterface() const { return nullptr; }

void InterfaceDialog::loadDialog(const std::string& ident, Object* target, SEL selector) {
    calls_.push_back("loadDialog:" + ident);
    didStop_ = Callback{Weak<Object>(target), selector};
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&InterfaceDialog::stopChoice), 0);
}

void InterfaceDialog::stopChoice() {
    Callback done = didStop_;
    didStop_.clear();
    done.perform();
}
