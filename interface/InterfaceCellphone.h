#pragma once
// The cellphone; until it is drawn it stays in the pocket.

#include "game/GameInterface.h"

class InterfaceCellphone : public Cellphone {
public:
    InterfaceCellphone();

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void update() override;
    void render() override;
    bool isSwitchedOn() const override;
    float sceneBlur() const override;
    void viewTouchUpInside(TEView* view) override;
    void resetSwitchOnTimer() override;
    TERenderNode* rootNode() const override;
};
