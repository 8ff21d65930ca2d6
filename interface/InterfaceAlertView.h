#pragma once
// The modal alert. Until it is drawn it never shows: every alert is refused
// at once, as when another one is up.

#include <string>

#include "game/GameInterface.h"

class TERenderNode;

class InterfaceAlertView : public AlertView {
public:
    // The shared "Interface" tree (may be null); nothing is taken from it yet.
    explicit InterfaceAlertView(TERenderNode* root);

    void update() override;
    void render() override;
    bool active() const override;
    void viewTouchUpInside(TEView* view) override;
    // Calls target's no selector with the context at once.
    void showWithType(int type, const std::string& message, Object* target, SEL1 selectorYes, SEL1 selectorNo,
                      Object* context) override;
};
