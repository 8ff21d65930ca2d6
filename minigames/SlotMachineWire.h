#pragma once
// The hanging half of one slot-machine wire: its hook, the spring whose upper
// end is pinned 60 points from the hook along the device's gravity, and the
// free end that swings after it. The puzzle keeps one per hook.

#include "engine/Utility.h"
#include "minigames/TEPhysicMass.h"
#include "platform/Geometry.h"

class GameEngine;

// What the pinned point reads from the device: the filtered acceleration's
// x and y, and whether the interface is in landscape left.
struct WireGravityInput {
    float ax = 0;
    float ay = 0;
    bool landscapeLeft = false;

    static WireGravityInput fromEngine(const GameEngine& engine);
};

class SlotMachineWire {
public:
    static constexpr float kMass = 200;
    static constexpr float kSpringConstant = 2000;
    static constexpr float kSpringLength = 0;
    static constexpr float kSpringFriction = 500;
    static constexpr float kExtraDrag = 100;
    static constexpr float kPinDistance = 60;
    static constexpr float kAccelerometerThreshold = 0.1f;

    // hookPosition is in the drawing space; the end starts at rest 60 below it.
    explicit SlotMachineWire(CGPoint hookPosition);
    // Copies get masses of their own in the same state.
    SlotMachineWire(const SlotMachineWire& other);
    SlotMachineWire& operator=(const SlotMachineWire& other);
    SlotMachineWire(SlotMachineWire&&) noexcept = default;
    SlotMachineWire& operator=(SlotMachineWire&&) noexcept = default;

    CGPoint hookPosition() const { return hookPosition_; }
    // Straight below the hook.
    CGPoint sparkDefaultPosition() const { return sparkDefaultPosition_; }
    bool usingPhysic() const { return usingPhysic_; }
    // Off while a finger holds the end or it is welded; the masses keep their state.
    void setUsingPhysic(bool on) { usingPhysic_ = on; }
    TEPhysicSpring* spring() const { return spring_.get(); }
    // The simulated free end.
    CGPoint massPosition() const { return spring_->mass2()->position(); }

    // Where the upper mass is pinned. A sample longer than 0.1 becomes the
    // direction every wire hangs in from then on; a shorter one (the device
    // flat, or the accelerometer stopped) keeps the last.
    CGPoint currentMassTargetPosition(const WireGravityInput& input) const;
    // One frame: nothing while the end is not simulated or its timed return
    // runs; otherwise spring, extra drag, both masses integrated, the upper
    // one pinned again at rest.
    void step(float dt, const WireGravityInput& input);
    // The engine's frame time and accelerometer.
    void update(const GameEngine& engine);
    // Simulation back on, the free end at `end`, both masses at rest.
    void resumePhysic(CGPoint end, const WireGravityInput& input);

    // The direction all wires hang in, for the whole run; straight down at first.
    static CGPoint sharedGravityDirection();

    // The timed return of a let-go end; the simulation waits while it runs.
    KtTiming elastic;

private:
    CGPoint hookPosition_;
    CGPoint sparkDefaultPosition_;
    bool usingPhysic_ = true;
    Ref<TEPhysicSpring> spring_;
};
