#pragma once
// The choice dialogue; until it is drawn no choice is ever shown.

#include "game/GameInterface.h"

class InterfaceDialog : public ChoiceDialog {
public:
    InterfaceDialog();

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void update() override;
    void render() override;
    bool choice() const override;
    float sceneBlur() const override;
    void viewTouchUpInside(TEView* view) override;
    void viewTouch(TEView* view, CGPoint moved) override;
    TERenderNode* nodeInterface() const override;
};
