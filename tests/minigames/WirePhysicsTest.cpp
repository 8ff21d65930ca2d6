/*
 * Checks the motion of a hanging wire in layers: a point mass that integrates its gathered force,
 * a damped spring that loads two masses with opposite forces, and a wire built from both. A wire
 * step turns an acceleration sample into a direction, pins the spring's upper mass 60 points from
 * the hook along it, and lets the lower mass swing towards that pin. The direction is shared by
 * all wires and outlives them, so a result that depends on it needs the direction set first, often
 * through hangStraightDown. The expected numbers are worked by hand, for the wires mostly from
 * single 1/60 s steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/GameEngine.h"
#include "minigames/SlotMachineWire.h"
#include "minigames/TEPhysicMass.h"

namespace {

// The integrated results depend on the step size, so the velocities, crossing times and overshoot
// expected below hold for this step and would shift with another.
constexpr float kFrame = 1.0f / 60;
// With the landscape-left flag, ax = 1 gives the direction (0, -1), which is straight down because
// y grows upwards here.
const WireGravityInput kUprightLeft{1, 0, true};
// Too weak to define a direction, so a wire given this sample keeps the shared direction it finds.
const WireGravityInput kFlat{0, 0, true};

float distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The shared direction lives for the whole run: each test sets the one it needs.
void hangStraightDown() { SlotMachineWire({0, 0}).currentMassTargetPosition(kUprightLeft); }

}  // namespace

TEST(WirePhysicsMass, SemiImplicitStepKeepsItsForce) {
    TEPhysicMass unit;
    EXPECT_EQ(unit.mass(), 1);
    EXPECT_EQ(unit.position(), (CGPoint{0, 0}));
    EXPECT_EQ(unit.velocity(), (CGPoint{0, 0}));
    EXPECT_EQ(unit.force(), (CGPoint{0, 0}));

    auto m = TEPhysicMass::initWithMass(2);
    EXPECT_EQ(m->mass(), 2);
    m->setVelocity({1, 0});
    m->applyForce({8, -4});
    m->applyForce({12, 4});
    // Forces add up until they are cleared: 8 + 12 = 20 and -4 + 4 = 0. The y parts cancel
    // exactly, so the later check of y against 0 needs no tolerance.
    EXPECT_EQ(m->force(), (CGPoint{20, 0}));

    // dt 0 moves nothing and changes no velocity.
    m->simulateFloat(0);
    EXPECT_EQ(m->position(), (CGPoint{0, 0}));
    EXPECT_EQ(m->velocity(), (CGPoint{1, 0}));

    // v = 1 + 20 / 2 x 0.5 = 6, and the new velocity moves it: x = 3 (an
    // explicit step would give 0.5).
    m->simulateFloat(0.5f);
    EXPECT_FLOAT_EQ(m->velocity().x, 6);
    EXPECT_FLOAT_EQ(m->position().x, 3);
    EXPECT_EQ(m->force(), (CGPoint{20, 0})) << "the force is kept";
    // Without initialize the same force acts again: v = 11, x = 3 + 5.5.
    m->simulateFloat(0.5f);
    EXPECT_FLOAT_EQ(m->velocity().x, 11);
    EXPECT_FLOAT_EQ(m->position().x, 8.5f);
    EXPECT_EQ(m->position().y, 0);

    // Clears the gathered force but leaves velocity and position alone. The mass therefore coasts
    // at 11 for half a second, from 8.5 to 14.
    m->initialize();
    EXPECT_EQ(m->force(), (CGPoint{0, 0}));
    m->simulateFloat(0.5f);
    EXPECT_FLOAT_EQ(m->velocity().x, 11);
    EXPECT_FLOAT_EQ(m->position().x, 14);

    // A zero mass takes no force instead of an infinite one.
    auto none = TEPhysicMass::initWithMass(0);
    none->applyForce({5, 5});
    none->simulateFloat(1);
    EXPECT_EQ(none->velocity(), (CGPoint{0, 0}));
    EXPECT_EQ(none->position(), (CGPoint{0, 0}));
}

TEST(WirePhysicsSpring, ForceTable) {
    // With d from mass 2 to mass 1 and L its length, the force on mass 1 is -constant x d / L x (L
    // - length) - friction x (v1 - v2). At rest length 2 that is -10 x (-0.6, -0.8) x 3 = (18,
    // 24). In the last case the pull is (0, 2) and the damping (0, -3), which leaves (0, -1).
    // Coinciding masses have L = 0 and so no direction to divide out, which is why only damping
    // may remain there.
    struct Case {
        const char* name;
        CGPoint p1, v1, p2, v2;
        float constant, length, friction;
        CGPoint forceOnMass1;
    } cases[] = {
        // d = (-3, -4), L = 5: -10 x (-0.6, -0.8) x 5.
        {"stretched, rest length 0", {0, 0}, {}, {3, 4}, {}, 10, 0, 0, {30, 40}},
        {"stretched past its length", {0, 0}, {}, {3, 4}, {}, 10, 2, 0, {18, 24}},
        {"compressed pushes apart", {0, 0}, {}, {3, 4}, {}, 10, 10, 0, {-30, -40}},
        {"at its length", {0, 0}, {}, {3, 4}, {}, 10, 5, 0, {0, 0}},
        // Only the damping, on the relative velocity: -500 x ((2, 0) - (0, 1)).
        {"coinciding masses", {5, 5}, {2, 0}, {5, 5}, {0, 1}, 2000, 0, 500, {-1000, 500}},
        {"coinciding, at rest", {5, 5}, {}, {5, 5}, {}, 2000, 0, 500, {0, 0}},
        {"same velocity, no damping", {0, 0}, {7, 7}, {0, 2}, {7, 7}, 1, 0, 500, {0, 2}},
        {"pull and damping", {0, 0}, {0, 1}, {0, 2}, {0, 0}, 1, 0, 3, {0, -1}},
    };
    for (const Case& c : cases) {
        // New masses for each case, because solve adds to whatever force a mass already holds.
        auto m1 = TEPhysicMass::initWithMass(1);
        auto m2 = TEPhysicMass::initWithMass(1);
        m1->setPosition(c.p1);
        m1->setVelocity(c.v1);
        m2->setPosition(c.p2);
        m2->setVelocity(c.v2);
        TEPhysicSpring s;
        s.setMass1(m1);
        s.setMass2(m2);
        s.setConstant(c.constant);
        s.setLength(c.length);
        s.setFriction(c.friction);
        s.solve();
        EXPECT_NEAR(m1->force().x, c.forceOnMass1.x, 1e-3) << c.name;
        EXPECT_NEAR(m1->force().y, c.forceOnMass1.y, 1e-3) << c.name;
        // Exact equality holds because mass 2 has to receive the very same force negated, not one
        // computed separately.
        EXPECT_EQ(m2->force(), (CGPoint{-m1->force().x, -m1->force().y})) << c.name;
        // Solving again adds to the gathered forces.
        s.solve();
        EXPECT_NEAR(m1->force().x, 2 * c.forceOnMass1.x, 2e-3) << c.name;
    }
}

TEST(WirePhysicsSpring, MissingEndsAndOwnership) {
    TEPhysicSpring empty;
    EXPECT_EQ(empty.mass1(), nullptr);
    EXPECT_EQ(empty.constant(), 0);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.friction(), 0);
    empty.solve();

    // A missing upper end reads as a mass at rest at the origin.
    auto m2 = TEPhysicMass::initWithMass(1);
    m2->setPosition({3, 4});
    m2->setVelocity({1, 0});
    {
        // The inner scope destroys the spring before the last checks. While it lives the count is
        // 2, one reference from this test and one from the spring.
        auto s = makeRef<TEPhysicSpring>();
        s->setMass2(m2);
        s->setConstant(10);
        s->setFriction(2);
        s->solve();
        EXPECT_EQ(m2->retainCount(), 2);
    }
    // -F with F = (30, 40) - 2 x (0 - (1, 0)) = (32, 40).
    EXPECT_NEAR(m2->force().x, -32, 1e-4);
    EXPECT_NEAR(m2->force().y, -40, 1e-4);
    EXPECT_EQ(m2->retainCount(), 1) << "the spring released its end";
}

TEST(WirePhysicsWire, BuiltHangingAtRestBelowItsHook) {
    const SlotMachineWire w({91, 273});
    EXPECT_EQ(w.hookPosition(), (CGPoint{91, 273}));
    // The free end starts 60 points under the hook: 273 - 60 = 213. This start doesn't depend on
    // the shared direction, so the test needs no set-up before building the wire.
    EXPECT_EQ(w.sparkDefaultPosition(), (CGPoint{91, 213}));
    EXPECT_TRUE(w.usingPhysic());
    EXPECT_FALSE(w.elastic.animating);
    EXPECT_EQ(w.elastic.value, (SVector{91, 213, 0}));
    const TEPhysicSpring& s = *w.spring();
    EXPECT_EQ(s.constant(), 2000);
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.friction(), 500);
    EXPECT_EQ(s.mass1()->mass(), 200);
    EXPECT_EQ(s.mass2()->mass(), 200);
    EXPECT_EQ(s.mass1()->position(), w.hookPosition());
    EXPECT_EQ(s.mass2()->position(), w.sparkDefaultPosition());
    EXPECT_EQ(w.massPosition(), w.sparkDefaultPosition());

    // A copy swings on its own masses.
    SlotMachineWire copy = w;
    // The spring and masses are reference counted, so copying just the references would leave two
    // wires moving one pair of masses. The copy has to build its own.
    EXPECT_NE(copy.spring(), w.spring());
    EXPECT_NE(copy.spring()->mass2(), w.spring()->mass2());
    hangStraightDown();
    // Nine points beside the resting place, so a single step is sure to move the copy while the
    // original must stay where it was.
    copy.resumePhysic({100, 213}, kUprightLeft);
    copy.step(kFrame, kUprightLeft);
    EXPECT_EQ(w.massPosition(), w.sparkDefaultPosition());
    EXPECT_NE(copy.massPosition(), w.massPosition());
}

TEST(WirePhysicsWire, OneStepFromTenPointsBeside) {
    hangStraightDown();
    SlotMachineWire w({100, 200});
    const CGPoint pin{100, 140};
    w.resumePhysic({110, 140}, kUprightLeft);
    EXPECT_EQ(w.spring()->mass1()->position(), pin);
    EXPECT_EQ(w.spring()->mass2()->velocity(), (CGPoint{0, 0}));

    // 2000 x 10 / 200 = 100 per second squared for 1/60 s.
    w.step(kFrame, kUprightLeft);
    // The velocity changes first: -100 / 60 = -1.6667. That new velocity then moves the end by
    // 1.6667 / 60 = 0.0278, so the distance falls from 10 to 9.9722. Drag adds nothing in this
    // step because the end started at rest.
    EXPECT_NEAR(w.spring()->mass2()->velocity().x, -1.6667, 1e-4);
    EXPECT_EQ(w.spring()->mass2()->velocity().y, 0);
    EXPECT_NEAR(distance(w.massPosition(), pin), 9.9722, 1e-4);
    EXPECT_EQ(w.spring()->mass1()->position(), pin);
    EXPECT_EQ(w.spring()->mass1()->velocity(), (CGPoint{0, 0}));

    // dt 0 changes nothing.
    const CGPoint p = w.massPosition(), v = w.spring()->mass2()->velocity();
    w.step(0, kUprightLeft);
    EXPECT_EQ(w.massPosition(), p);
    EXPECT_EQ(w.spring()->mass2()->velocity(), v);
    EXPECT_EQ(w.spring()->mass1()->position(), pin);
}

TEST(WirePhysicsWire, ExtraDragAndPinnedUpperMass) {
    hangStraightDown();
    SlotMachineWire w({100, 200});
    // Puts the free end exactly on its pin, so the zero-length spring has no pull and the damping
    // can be measured alone.
    w.resumePhysic({100, 140}, kUprightLeft);
    // The upper mass somewhere else and moving: the step still leaves it pinned at rest.
    w.spring()->mass1()->setPosition({100, 140});
    w.spring()->mass2()->setVelocity({0, 6});
    // At the pin only damping acts: 500 from the spring, 100 extra, on 200:
    // 6 - 600 x 6 / 200 / 60 = 5.7.
    w.step(kFrame, kUprightLeft);
    EXPECT_NEAR(w.spring()->mass2()->velocity().y, 5.7, 1e-5);
    EXPECT_NEAR(w.massPosition().y, 140 + 5.7 / 60, 1e-4);
    EXPECT_EQ(w.spring()->mass1()->position(), (CGPoint{100, 140}));
    EXPECT_EQ(w.spring()->mass1()->velocity(), (CGPoint{0, 0}));

    // Knocks the upper mass away from the pin and gives it speed. The step must overwrite both,
    // otherwise the anchor would drift with the forces the spring puts on it.
    w.spring()->mass1()->setPosition({0, 0});
    w.spring()->mass1()->setVelocity({50, 50});
    w.step(kFrame, kUprightLeft);
    EXPECT_EQ(w.spring()->mass1()->position(), (CGPoint{100, 140}));
    EXPECT_EQ(w.spring()->mass1()->velocity(), (CGPoint{0, 0}));
}

TEST(WirePhysicsWire, NoStepWhileHeldReturningOrWithABrokenFrameTime) {
    hangStraightDown();
    struct Case {
        const char* name;
        bool usingPhysic, returning;
        float dt;
    } cases[] = {
        {"held or welded", false, false, kFrame},
        {"returning", true, true, kFrame},
        {"NaN frame time", true, false, NAN},
        {"infinite frame time", true, false, INFINITY},
    };
    for (const Case& c : cases) {
        SlotMachineWire w({100, 200});
        w.resumePhysic({130, 150}, kUprightLeft);
        w.spring()->mass2()->setVelocity({3, 4});
        // Set after resumePhysic, which switches the physics on again and would undo the held
        // case.
        w.setUsingPhysic(c.usingPhysic);
        w.elastic.animating = c.returning;
        // A NaN or infinite frame time that reached the integration would spoil position and
        // velocity for good, since every later step builds on them. The step has to be skipped
        // whole, not merely clamped afterwards.
        w.step(c.dt, kUprightLeft);
        EXPECT_EQ(w.massPosition(), (CGPoint{130, 150})) << c.name;
        EXPECT_EQ(w.spring()->mass2()->velocity(), (CGPoint{3, 4})) << c.name;
        // Once free again it goes on from the state it kept.
        w.setUsingPhysic(true);
        w.elastic.animating = false;
        w.step(kFrame, kUprightLeft);
        EXPECT_NE(w.massPosition(), (CGPoint{130, 150})) << c.name;
    }
}

TEST(WirePhysicsWire, ReleasedTenPointsOutSwingsAndSettles) {
    hangStraightDown();
    SlotMachineWire w({100, 200});
    const CGPoint pin{100, 140};
    w.resumePhysic({110, 140}, kUprightLeft);
    std::vector<double> crossings;
    float previous = 10, deepest = 0;
    for (int frame = 1; frame <= 60 * 6; ++frame) {
        w.step(kFrame, kUprightLeft);
        const float x = w.massPosition().x - pin.x;
        // Released level with the pin, the end is pulled along x alone, so y stays exactly equal.
        EXPECT_EQ(w.massPosition().y, pin.y);
        // The previous value is compared strictly, so an end landing exactly on 0 counts once and
        // not again on the next frame. The moment is interpolated within the frame: going from 0.2
        // to -0.1 crosses 0.2 / 0.3, or two thirds, of the way through.
        if ((previous > 0 && x <= 0) || (previous < 0 && x >= 0))
            crossings.push_back((frame - 1 + previous / (previous - x)) / 60.0);
        // Exactly one crossing so far means the end is on its first excursion to the far side, so
        // later, smaller swings can't enter the minimum.
        if (crossings.size() == 1) deepest = std::min(deepest, x);
        previous = x;
    }
    // At 1/60 s steps; the continuous model's 2.257 s period and 0.184
    // overshoot are only the small-step limits.
    ASSERT_GE(crossings.size(), 5u);
    // Neighbouring crossings lie half a period apart, here 1.118 s for a full period of 2.236 s.
    // The assertion above stops the test first if there are too few crossings to index.
    for (size_t i = 1; i < 5; ++i) EXPECT_NEAR(crossings[i] - crossings[i - 1], 1.118, 1.118 * 0.005) << i;
    // The overshoot as a share of the 10 points released: about 1.79 points past the pin.
    EXPECT_NEAR(-deepest / 10, 0.179, 0.0005);
    EXPECT_LT(distance(w.massPosition(), pin), 0.001) << "settled under the pin after 6 s";
}

TEST(WirePhysicsGravity, PinTable) {
    const float c30 = std::cos(static_cast<float>(M_PI) / 6), s30 = 0.5f;
    // With landscape left the direction is (ay, -ax), with landscape right (-ay, ax), scaled to
    // length 1 in both. For example (0.3, 0.4) with left gives (0.4, -0.3), of length 0.5, and so
    // (0.8, -0.6). The strength of the sample therefore never changes how far the wire hangs.
    struct Case {
        const char* name;
        WireGravityInput input;
        CGPoint direction;
    } cases[] = {
        {"upright, landscape left", {1, 0, true}, {0, -1}},
        {"upright, landscape right", {-1, 0, false}, {0, -1}},
        {"upside down, landscape left", {-1, 0, true}, {0, 1}},
        {"weak but above 0.1", {0.11f, 0, true}, {0, -1}},
        {"tilted 30 degrees, left", {c30, s30, true}, {s30, -c30}},
        {"tilted 30 degrees, right", {-c30, s30, false}, {-s30, -c30}},
        {"on its side, left", {0, -1, true}, {-1, 0}},
        {"on its side, right", {0, -1, false}, {1, 0}},
        {"half a g, tilted", {0.3f, 0.4f, true}, {0.8f, -0.6f}},
    };
    const CGPoint hook{375, 85};
    for (const Case& c : cases) {
        // Resets what the previous case left behind, so a tilted case passes only if its own
        // sample turns the direction.
        hangStraightDown();
        SlotMachineWire w(hook);
        const CGPoint pin = w.currentMassTargetPosition(c.input);
        EXPECT_NEAR(pin.x, hook.x + 60 * c.direction.x, 1e-3) << c.name;
        EXPECT_NEAR(pin.y, hook.y + 60 * c.direction.y, 1e-3) << c.name;
        // Asking for the target position is not a pure query: it also stores the new direction for
        // every wire.
        EXPECT_NEAR(SlotMachineWire::sharedGravityDirection().x, c.direction.x, 1e-5) << c.name;
        EXPECT_NEAR(SlotMachineWire::sharedGravityDirection().y, c.direction.y, 1e-5) << c.name;
        // Held there the free end comes to rest at the pin, 60 from the hook.
        for (int frame = 0; frame < 60 * 8; ++frame) w.step(kFrame, c.input);
        EXPECT_NEAR(distance(w.massPosition(), pin), 0, 1e-3) << c.name;
        EXPECT_NEAR(distance(w.massPosition(), hook), 60, 1e-3) << c.name;
    }
}

TEST(WirePhysicsGravity, SamplesBelowTheThresholdKeepTheLastDirection) {
    const WireGravityInput tilted{0.6f, 0.8f, true};
    const CGPoint kept{0.8f, -0.6f};
    // Samples shorter than 0.1 carry no usable direction: (0.05, 0.05) has length 0.07. Infinite
    // ones must be refused as well, because dividing infinity by infinity while scaling to length
    // 1 would give NaN.
    const WireGravityInput samples[] = {
        {0, 0, true},          // stopped: (0, 0, -1)
        {0, 0, false},
        {0.05f, 0.05f, true},  // flat on a table
        {0.09f, 0, false},
        {NAN, 0, true},
        {INFINITY, 0, true},
        {0, -INFINITY, false},
    };
    for (const WireGravityInput& s : samples) {
        SlotMachineWire w({100, 200});
        // Leaves the shared direction at (0.8, -0.6), so the next call must answer (148, 164)
        // whatever its own sample holds.
        w.currentMassTargetPosition(tilted);
        const CGPoint pin = w.currentMassTargetPosition(s);
        EXPECT_NEAR(pin.x, 100 + 60 * kept.x, 1e-3) << s.ax << " " << s.ay;
        EXPECT_NEAR(pin.y, 200 + 60 * kept.y, 1e-3) << s.ax << " " << s.ay;
        EXPECT_NEAR(SlotMachineWire::sharedGravityDirection().x, kept.x, 1e-6);
    }
}

TEST(WirePhysicsGravity, OneDirectionForEveryWireThatSurvivesANewPuzzle) {
    const CGPoint hooks[] = {{91, 273}, {56, 223}, {100, 178}, {62, 124}, {106, 83},
                             {379, 275}, {416, 226}, {375, 181}, {416, 127}, {375, 85}};
    std::vector<SlotMachineWire> first;
    for (CGPoint h : hooks) first.emplace_back(h);
    // Only the first wire sees the tilt; the others step on a flat sample and follow it.
    const WireGravityInput tilted{0, 1, false};  // on its side: hang towards -x
    first[0].step(kFrame, tilted);
    for (size_t i = 1; i < first.size(); ++i) first[i].step(kFrame, kFlat);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR(first[i].spring()->mass1()->position().x, hooks[i].x - 60, 1e-4) << i;
    // No wire is left after this, so the direction can survive only if it is stored outside the
    // wires.
    first.clear();

    // The puzzle made again: its wires start below their hooks but pin to the kept direction.
    std::vector<SlotMachineWire> again;
    for (CGPoint h : hooks) again.emplace_back(h);
    for (size_t i = 0; i < again.size(); ++i) {
        // A new wire is placed straight below its hook whatever the direction is. It swings over
        // to the side once it is stepped.
        EXPECT_EQ(again[i].massPosition(), (CGPoint{hooks[i].x, hooks[i].y - 60}));
        for (int frame = 0; frame < 60 * 8; ++frame) again[i].step(kFrame, kFlat);
        EXPECT_NEAR(again[i].massPosition().x, hooks[i].x - 60, 1e-3) << i;
        EXPECT_NEAR(again[i].massPosition().y, hooks[i].y, 1e-3) << i;
    }
}

TEST(WirePhysicsGravity, ResumesAtItsPointAtRest) {
    hangStraightDown();
    SlotMachineWire w({100, 200});
    // Half a second towards a tilted pin gives the free end speed and turns the direction, so the
    // checks below can tell a real reset from a wire that never moved.
    for (int frame = 0; frame < 30; ++frame) w.step(kFrame, {0.6f, 0.8f, true});
    w.setUsingPhysic(false);
    // The pin is worked out again from the sample passed here, and the free end is taken as given,
    // even though (40, 40) is much farther than 60 from the hook.
    w.resumePhysic({40, 40}, kUprightLeft);
    EXPECT_TRUE(w.usingPhysic());
    EXPECT_EQ(w.massPosition(), (CGPoint{40, 40}));
    EXPECT_EQ(w.spring()->mass2()->velocity(), (CGPoint{0, 0}));
    EXPECT_EQ(w.spring()->mass1()->position(), (CGPoint{100, 140}));
    EXPECT_EQ(w.spring()->mass1()->velocity(), (CGPoint{0, 0}));
}

TEST(WirePhysicsGravity, TheEnginesStoppedAccelerometerKeepsTheDirection) {
    GameEngine engine;
    const WireGravityInput read = WireGravityInput::fromEngine(engine);
    EXPECT_EQ(read.ax, 0);
    EXPECT_EQ(read.ay, 0);
    EXPECT_EQ(read.landscapeLeft, engine.isOrientationLandscapeLeft());

    SlotMachineWire w({100, 200});
    // On its side with the left flag the direction is (-1, 0), so the pin is at (40, 200) and the
    // free end at (0, 200) starts 40 away.
    w.currentMassTargetPosition({0, -1, true});
    w.resumePhysic({0, 200}, kFlat);
    // One frame of the engine's time step pulls the end in from 40 beside its pin.
    w.update(engine);
    EXPECT_EQ(w.spring()->mass1()->position(), (CGPoint{40, 200}));
    // The pull is 2000 x 40 / 200 = 400 per second squared towards +x, and one engine time step
    // turns it into speed.
    EXPECT_NEAR(w.spring()->mass2()->velocity().x, 2000 * 40 / 200 * GameEngine::deltaTime(), 1e-3);
}

// A fresh process (the threadsafe death-test style runs the test again in a
// new one), so no earlier test has turned the shared direction.
TEST(WirePhysicsGravity, StraightDownAtFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the verdict, since a failed expectation in the child process would not
    // be counted in this one. The direction is read before any wire could change it.
    EXPECT_EXIT(
        {
            const CGPoint d = SlotMachineWire::sharedGravityDirection();
            const CGPoint pin = SlotMachineWire({50, 50}).currentMassTargetPosition(kFlat);
            std::_Exit(d == CGPoint{0, -1} && pin == CGPoint{50, -10} ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
