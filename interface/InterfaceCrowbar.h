#pragma once
// The crowbar interaction. Until it is drawn, a start only writes itself down
// and answers in the next frame as a player would: used, unless a test has
// made it go back.

#include <string>
#include <vector>

#include "game/GameInterface.h"

class InterfaceCrowbar : public CrowbarInteraction {
public:
    InterfaceCrowbar();
    ~InterfaceCrowbar() override;

    bool started() const override { return started_; }
    void update() override;
    void render() override;
    void didShake() override;

    // Starts the interaction for a crowbar kind ("CAR", "WOOD", ...); target
    // performs selector once it has ended, and reads triggerAction() then.
    void start(const std::string& kind, Object* target, SEL selector);
    // YES when the crowbar was used, NO when the player went back.
    bool triggerAction() const { return triggerAction_; }
    // Ends the interaction; the runner calls it after reading the outcome.
    void stop();

    // What the next start ends with.
    void setWillBeUsed(bool used) { willBeUsed_ = used; }
    // "start:KIND" and "stop", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    void triggerDelayed();

    bool started_ = false;
    bool triggerAction_ = false;
    bool willBeUsed_ = true;
    Callback didTrigger_;
    std::vector<std::string> calls_;
};
