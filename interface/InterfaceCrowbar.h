#pragma once
// The crowbar interaction: a 3D crowbar in front of the scene follows the
// tilt of the device; a shake uses it (a sound, a swing up, then the action's
// effects), the back button gives up.

#include <string>
#include <vector>

#include "game/GameInterface.h"

class TERenderMesh;

class InterfaceCrowbar : public CrowbarInteraction {
public:
    // Crowbar kinds; 0 after the back button.
    static constexpr unsigned kKindNone = 0, kKindMan = 1, kKindCar = 2, kKindWood = 3;
    // A sample this far from the shake filter's new value is a shake.
    static constexpr double kShakeDistance = 1.3;
    // Pose units per second of the swing after the shake.
    static constexpr float kSwingSpeed = 2.0f;

    InterfaceCrowbar();
    ~InterfaceCrowbar() override;

    bool started() const override { return started_; }
    void update() override;
    void render() override;
    void didShake() override;

    // Starts the interaction for a crowbar kind ("CAR", "WOOD", ...) unless it
    // runs already; target performs selector once it has ended, and reads
    // triggerAction() then.
    void start(const std::string& kind, Object* target, SEL selector);
    // YES when the crowbar was used, NO when the player went back.
    bool triggerAction() const { return triggerAction_; }
    // Ends the interaction; the runner calls it after reading the outcome.
    void stop();
    // Gives up: the completion comes at once with triggerAction() NO.
    void buttonBackTouchUpInside();

    unsigned action() const { return action_; }
    bool triggered() const { return triggered_; }
    bool triggerAnimation() const { return triggerAnimation_; }
    // -0.2 ... 1; 1 is the crowbar fully raised.
    float progress() const { return progress_; }
    const double* acceleration() const { return acceleration_; }
    const double* accelerationShake() const { return accelerationShake_; }
    TERenderMesh* mesh() const { return mesh_.get(); }
    // The kind's sound; empty for kind 0.
    std::string soundName() const;
    // "start:KIND" and "stop", in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    void trigger();
    void triggerDelayed();
    void unload();
    void releaseLock();

    unsigned action_ = kKindNone;
    bool started_ = false;
    bool triggerAction_ = false;
    bool triggerAnimation_ = false;
    bool triggered_ = false;
    bool locked_ = false;  // the shake's unit of the interaction counter
    Ref<TERenderMesh> mesh_;
    double acceleration_[3] = {0, -1, 0};
    double accelerationShake_[3] = {0, -1, 0};
    float progress_ = 0;
    Callback didTrigger_;
    std::vector<std::string> calls_;
};
