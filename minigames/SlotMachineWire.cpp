#include "minigames/SlotMachineWire.h"

#include <cmath>

#include "engine/GameEngine.h"

namespace {

// One direction for every wire of every puzzle in the run.
CGPoint gGravityDirection{0, -1};

Ref<TEPhysicSpring> makeSpring(CGPoint upper, CGPoint lower) {
    auto mass1 = TEPhysicMass::initWithMass(SlotMachineWire::kMass);
    mass1->setPosition(upper);
    auto mass2 = TEPhysicMass::initWithMass(SlotMachineWire::kMass);
    mass2->setPosition(lower);
    auto spring = makeRef<TEPhysicSpring>();
    spring->setMass1(std::move(mass1));
    spring->setMass2(std::move(mass2));
    spring->setConstant(SlotMachineWire::kSpringConstant);
    spring->setLength(SlotMachineWire::kSpringLength);
    spring->setFriction(SlotMachineWire::kSpringFriction);
    return spring;
}

Ref<TEPhysicMass> copyMass(const TEPhysicMass& m) {
    auto copy = TEPhysicMass::initWithMass(m.mass());
    copy->setPosition(m.position());
    copy->setVelocity(m.velocity());
    copy->applyForce(m.force());
    return copy;
}

}  // namespace

WireGravityInput WireGravityInput::fromEngine(const GameEngine& engine) {
    double a[3];
    engine.accelerometerValue(a);
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), engine.isOrientationLandscapeLeft()};
}

SlotMachineWire::SlotMachineWire(CGPoint hookPosition)
    : hookPosition_(hookPosition),
      sparkDefaultPosition_{hookPosition.x, hookPosition.y - kPinDistance},
      spring_(makeSpring(hookPosition_, sparkDefaultPosition_)) {
    elastic.value = {sparkDefaultPosition_.x, sparkDefaultPosition_.y, 0};
}

SlotMachineWire::SlotMachineWire(const SlotMachineWire& other)
    : elastic(other.elastic),
      hookPosition_(other.hookPosition_),
      sparkDefaultPosition_(other.sparkDefaultPosition_),
      usingPhysic_(other.usingPhysic_),
      spring_(makeRef<TEPhysicSpring>()) {
    spring_->setMass1(copyMass(*other.spring_->mass1()));
    spring_->setMass2(copyMass(*other.spring_->mass2()));
    spring_->setConstant(other.spring_->constant());
    spring_->setLength(other.spring_->length());
    spring_->setFriction(other.spring_->friction());
}

SlotMachineWire& SlotMachineWire::operator=(const SlotMachineWire& other) {
    if (this != &other) *this = SlotMachineWire(other);
    return *this;
}

CGPoint SlotMachineWire::sharedGravityDirection() { return gGravityDirection; }

CGPoint SlotMachineWire::currentMassTargetPosition(const WireGravityInput& input) const {
    const CGPoint g = input.landscapeLeft ? CGPoint{input.ay, -input.ax} : CGPoint{-input.ay, input.ax};
    const float length = std::sqrt(g.x * g.x + g.y * g.y);
    // An infinite sample would store no direction at all (inf / inf).
    if (length > kAccelerometerThreshold && std::isfinite(length)) gGravityDirection = {g.x / length, g.y / length};
    const CGPoint dir = gGravityDirection;
    const float stored = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (!(stored > 0)) return sparkDefaultPosition_;
    return {hookPosition_.x + kPinDistance * dir.x / stored, hookPosition_.y + kPinDistance * dir.y / stored};
}

void SlotMachineWire::step(float dt, const WireGravityInput& input) {
    if (!usingPhysic_ || elastic.animating) return;
    // A broken frame time would leave the end at NaN until it is let go again.
    if (!std::isfinite(dt)) return;
    TEPhysicMass& upper = *spring_->mass1();
    TEPhysicMass& end = *spring_->mass2();
    upper.initialize();
    end.initialize();
    spring_->solve();
    const CGPoint v = end.velocity();
    end.applyForce({-kExtraDrag * v.x, -kExtraDrag * v.y});
    upper.simulateFloat(dt);
    end.simulateFloat(dt);
    upper.setPosition(currentMassTargetPosition(input));
    upper.setVelocity({});
}

void SlotMachineWire::update(const GameEngine& engine) {
    step(GameEngine::deltaTime(), WireGravityInput::fromEngine(engine));
}

void SlotMachineWire::resumePhysic(CGPoint endPosition, const WireGravityInput& input) {
    usingPhysic_ = true;
    TEPhysicMass& upper = *spring_->mass1();
    TEPhysicMass& end = *spring_->mass2();
    upper.setPosition(currentMassTargetPosition(input));
    upper.setVelocity({});
    end.setPosition(endPosition);
    end.setVelocity({});
}
