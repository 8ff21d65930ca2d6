#include "interface/InterfaceCrowbar.h"

#include "engine/GameEngine.h"

InterfaceCrowbar::InterfaceCrowbar() = default;

InterfaceCrowbar::~InterfaceCrowbar() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void InterfaceCrowbar::update() {}
void InterfaceCrowbar::render() {}
void InterfaceCrowbar::didShake() {}

void InterfaceCrowbar::start(const std::string& kind, Object* target, SEL selector) {
    calls_.push_back("start:" + kind);
    started_ = true;
    triggerAction_ = false;
    didTrigger_ = Callback{Weak<Object>(target), selector};
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&InterfaceCrowbar::triggerDelayed), 0);
}

void InterfaceCrowbar::triggerDelayed() {
    if (!started_) return;
    triggerAction_ = willBeUsed_;
    // Taken out first: the answer stops the interaction.
    Callback done = didTrigger_;
    didTrigger_.clear();
    done.perform();
}

void InterfaceCrowbar::stop() {
    calls_.push_back("stop");
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, ::selector(&InterfaceCrowbar::triggerDelayed));
    started_ = false;
    triggerAction_ = false;
    didTrigger_.clear();
}
