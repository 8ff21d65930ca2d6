#pragma once
// The choice dialogue; until it is drawn no choice is ever shown: opening
// one only writes itself down, and it closes again in the next frame.

#include <string>
#include <vector>

#include "game/GameInterface.h"

class InterfaceDialog : public ChoiceDialog {
public:
    InterfaceDialog();
    ~InterfaceDialog() override;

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

    // Opens the choice dialogue `ident` ("Dialog" + ident); target performs
    // selector once it has closed.
    void loadDialog(const std::string& ident, Object* target, SEL selector);
    // "loadDialog:IDENT", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    void stopChoice();

    Callback didStop_;
    std::vector<std::string> calls_;
};
