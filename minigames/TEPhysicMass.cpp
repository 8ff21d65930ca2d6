#include "minigames/TEPhysicMass.h"

#include <cmath>

// A zero mass would divide by zero and send every later step to infinity; it
// is kept as a mass that no force moves.
TEPhysicMass::TEPhysicMass(float mass) : mass_(mass), invMass_(mass != 0 ? 1 / mass : 0) {}

void TEPhysicMass::simulateFloat(float dt) {
    velocity_.x += force_.x * invMass_ * dt;
    velocity_.y += force_.y * invMass_ * dt;
    position_.x += velocity_.x * dt;
    position_.y += velocity_.y * dt;
}

TEPhysicSpring::~TEPhysicSpring() {
    mass1_ = nullptr;
    mass2_ = nullptr;
}

void TEPhysicSpring::solve() {
    const CGPoint p1 = mass1_ ? mass1_->position() : CGPoint{};
    const CGPoint p2 = mass2_ ? mass2_->position() : CGPoint{};
    const CGPoint v1 = mass1_ ? mass1_->velocity() : CGPoint{};
    const CGPoint v2 = mass2_ ? mass2_->velocity() : CGPoint{};
    const CGPoint d{p1.x - p2.x, p1.y - p2.y};
    const float l = std::sqrt(d.x * d.x + d.y * d.y);
    CGPoint f{};
    // Coinciding ends have no direction to pull along.
    if (l != 0) {
        const float stretch = l - length_;
        f = {-constant_ * (d.x / l) * stretch, -constant_ * (d.y / l) * stretch};
    }
    f.x -= friction_ * (v1.x - v2.x);
    f.y -= friction_ * (v1.y - v2.y);
    if (mass1_) mass1_->applyForce(f);
    if (mass2_) mass2_->applyForce({-f.x, -f.y});
}
