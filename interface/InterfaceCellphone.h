#pragma once
// The cellphone; until it is drawn it stays in the pocket. An arriving
// message has its effects at once (the first message of the "Cellphone"
// scene is marked as received), and the phone is put away again in the next
// frame; a call or a plain switch-on only writes itself down.

#include <string>
#include <vector>

#include "game/GameInterface.h"

class InterfaceCellphone : public Cellphone {
public:
    InterfaceCellphone();
    ~InterfaceCellphone() override;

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

    // The message `key` arrives; target performs selector once the phone is
    // off again.
    void messageReceived(const std::string& key, Object* target, SEL selector);
    // Dials a number (the menu's item combinations).
    void callNumber(const std::string& number);
    // Out of the pocket at the home screen, without completion.
    void switchOn();

    // "messageReceived:KEY", "callNumber:NUMBER" and "switchOn", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    void switchOffDidStop();

    Callback didSwitchOff_;
    std::vector<std::string> calls_;
};
