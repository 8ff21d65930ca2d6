#pragma once
// A point mass stepped by semi-implicit Euler, and a damped spring between two
// of them: the swinging free ends of the slot machine's wires.

#include "platform/Geometry.h"
#include "platform/Object.h"

class TEPhysicMass : public Object {
public:
    // Mass 1, everything else zero.
    TEPhysicMass() = default;
    explicit TEPhysicMass(float mass);
    static Ref<TEPhysicMass> initWithMass(float mass) { return makeRef<TEPhysicMass>(mass); }

    float mass() const { return mass_; }
    CGPoint position() const { return position_; }
    void setPosition(CGPoint p) { position_ = p; }
    CGPoint velocity() const { return velocity_; }
    void setVelocity(CGPoint v) { velocity_ = v; }
    CGPoint force() const { return force_; }

    // Clears the gathered force.
    void initialize() { force_ = {}; }
    void applyForce(CGPoint f) {
        force_.x += f.x;
        force_.y += f.y;
    }
    // The new velocity moves the position. The force stays until initialize().
    void simulateFloat(float dt);

private:
    float mass_ = 1;
    float invMass_ = 1;
    CGPoint position_;
    CGPoint velocity_;
    CGPoint force_;
};

class TEPhysicSpring : public Object {
public:
    TEPhysicSpring() = default;
    ~TEPhysicSpring() override;

    TEPhysicMass* mass1() const { return mass1_.get(); }
    TEPhysicMass* mass2() const { return mass2_.get(); }
    void setMass1(Ref<TEPhysicMass> m) { mass1_ = std::move(m); }
    void setMass2(Ref<TEPhysicMass> m) { mass2_ = std::move(m); }
    float constant() const { return constant_; }
    void setConstant(float c) { constant_ = c; }
    float length() const { return length_; }
    void setLength(float l) { length_ = l; }
    float friction() const { return friction_; }
    void setFriction(float f) { friction_ = f; }

    // Adds the spring's pull and the damping of the ends' relative velocity to
    // both ends, equal and opposite. A missing end reads as a mass at rest at
    // the origin and takes no force.
    void solve();

private:
    Ref<TEPhysicMass> mass1_;
    Ref<TEPhysicMass> mass2_;
    float constant_ = 0;
    float length_ = 0;
    float friction_ = 0;
};
