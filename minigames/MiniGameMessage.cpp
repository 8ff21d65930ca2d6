#include "minigames/MiniGameMessage.h"

#include "engine/GameEngine.h"

MiniGameMessage::~MiniGameMessage() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
}

void MiniGameMessage::startDidEndTarget(Object* target, SEL selector) { later(target, selector); }
void MiniGameMessage::stopDidEndTarget(Object* target, SEL selector) { later(target, selector); }

void MiniGameMessage::later(Object* target, SEL selector) {
    done_ = Callback{Weak<Object>(target), selector};
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&MiniGameMessage::didEnd), 0);
}

void MiniGameMessage::didEnd() {
    Callback done = done_;
    done_.clear();
    done.perform();
}
