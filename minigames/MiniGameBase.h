#pragma once
// What a puzzle object answers where it has nothing of its own to do: no
// blur, every action allowed, every notification and touch ignored.

#include "engine/GameEngine.h"
#include "game/MiniGame.h"

template <class Contract = MiniGame>
class MiniGameBase : public Contract {
public:
    void update() override {}
    void render() override {}
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet&, Event*) override {}
    void touchesCancelled(const TouchSet&, Event*) override {}
    float sceneBlur() override { return 0; }
    void sceneWillHide() override {}
    void unload() override {}
    void sceneDidShow() override {}
    void viewTouchUpInside(TEView*) override {}
    void buttonBackTouchUpInside() override {}
    void triggerActionVariables(TEAction*) override {}
    bool isTriggerActionAllowed(TEAction*, CGPoint) override { return true; }

protected:
    // A finger lifted while input was locked reaches no handler: those of the
    // kept touches that have gone go to the puzzle's own cancel.
    void forgetLiftedTouches(const TouchSet& kept) {
        if (TouchSet lifted = GameEngine::liftedTouches(kept); !lifted.empty()) this->touchesCancelled(lifted, nullptr);
    }
};
