// The walkthrough's puzzle gestures on the bare headless backend (no game):
// what each line is made of, that each sends the same touches frame by frame
// as the in-process helper of tests/support/Gestures.h, and how press and
// lift fail.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../interface/RunnerRig.h"
#include "app/Walkthrough.h"
#include "tests/support/Gestures.h"

namespace {

using gestures::Phase;

// A touch as the backend delivered it: frames since the walk's first touch,
// the finger (in order of first appearance), phase and landscape point.
struct Delivered {
    long frame;
    int finger;
    Phase phase;
    CGPoint at;
};

class Sink : public BackendEvents {
public:
    explicit Sink(HeadlessBackend& backend) : backend_(backend) {}
    void touchesBegan(const TouchSet& t, Event*) override { note(Phase::Down, t); }
    void touchesMoved(const TouchSet& t, Event*) override { note(Phase::Move, t); }
    void touchesEnded(const TouchSet& t, Event*) override { note(Phase::Up, t); }
    void touchesCancelled(const TouchSet&, Event*) override {}
    void acceleration(double, double, double) override {}
    void lifecycle(LifecycleEvent) override {}
    void deviceOrientation(bool) override {}
    std::vector<Delivered> seen;

private:
    void note(Phase phase, const TouchSet& touches) {
        const double now = backend_.clock().now();
        if (seen.empty()) start_ = now;
        for (const Ref<Touch>& t : touches) {
            auto [it, fresh] = fingers_.try_emplace(t.get(), static_cast<int>(fingers_.size()));
            const CGPoint p = t->location();  // portrait, landscape right
            seen.push_back({std::lround((now - start_) / gestures::kFrame), it->second, phase, {p.y, 320 - p.x}});
        }
    }
    HeadlessBackend& backend_;
    double start_ = 0;
    std::map<const Touch*, int> fingers_;
};

struct Played {
    std::vector<Delivered> seen;
    int status;
    std::string failure;
};

Played play(const std::string& text) {
    std::string error;
    std::shared_ptr<Walkthrough> walk = Walkthrough::parse(text, &error);
    EXPECT_TRUE(walk) << error;
    if (!walk) return {};
    HeadlessOptions options;
    options.frames = 60 * 40;
    options.liveEvents = walk;
    HeadlessBackend backend(std::move(options));
    Sink sink(backend);
    RunLoop loop;
    testing::internal::CaptureStderr();
    while (!backend.quitRequested()) {
        backend.runLoopTurn(loop);
        backend.pollEvents(sink);
    }
    testing::internal::GetCapturedStderr();
    return {sink.seen, backend.exitStatus(), walk->failure()};
}

std::vector<Delivered> flatten(const gestures::Sequence& seq) {
    std::vector<Delivered> out;
    for (size_t i = 0; i < seq.size(); ++i)
        for (const gestures::Step& s : seq[i]) out.push_back({static_cast<long>(i), s.finger, s.phase, s.at});
    return out;
}

std::string describe(const std::vector<Delivered>& d) {
    std::string s;
    for (const Delivered& e : d) {
        char line[96];
        std::snprintf(line, sizeof line, "%ld f%d %c (%.2f, %.2f)\n", e.frame, e.finger, "dmu"[static_cast<int>(e.phase)],
                      e.at.x, e.at.y);
        s += line;
    }
    return s;
}

TEST(WalkGestures, EachLineSendsWhatTheTestHelperWrites) {
    const struct Case {
        const char* line;
        gestures::Sequence expected;
    } cases[] = {
        {"slide 100 100 60 -40 0.5", gestures::slide({100, 100}, {60, -40}, 0.5)},
        {"slide 10 300 0 0 0", gestures::slide({10, 300}, {0, 0}, 0)},
        {"circle 240 160 50 360 1", gestures::circle({240, 160}, 50, 360, 1)},
        {"circle 240 160 50 -90 0.25", gestures::circle({240, 160}, 50, -90, 0.25)},
        {"drag2 100 100 200 100 30 40 0.3", gestures::drag2({100, 100}, {200, 100}, {30, 40}, 0.3)},
        // Each finger to its own end: towards each other, or one of them still.
        {"drag2to 100 100 300 200 140 110 220 150 0.3",
         gestures::follow({gestures::line({100, 100}, {40, 10}), gestures::line({300, 200}, {-80, -50})}, 0.3)},
        {"drag2to 100 160 380 160 400 160 380 160 0.25",
         gestures::follow({gestures::line({100, 160}, {300, 0}), gestures::line({380, 160}, {0, 0})}, 0.25)},
        {"pinch 240 160 200 40 0.5", gestures::pinch({240, 160}, 200, 40, 0.5)},
        {"hold 50 60 2", gestures::hold({50, 60}, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Played p = play(std::string(c.line) + "\n");
        EXPECT_EQ(p.status, 0) << p.failure;
        const std::vector<Delivered> want = flatten(c.expected);
        ASSERT_EQ(p.seen.size(), want.size()) << describe(p.seen) << "want\n" << describe(want);
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.seen[i].frame, want[i].frame);
            EXPECT_EQ(p.seen[i].finger, want[i].finger);
            EXPECT_EQ(p.seen[i].phase, want[i].phase);
            EXPECT_NEAR(p.seen[i].at.x, want[i].at.x, 0.01);
            EXPECT_NEAR(p.seen[i].at.y, want[i].at.y, 0.01);
        }
    }
    // A quarter circle clockwise from the right ends below the centre (y grows down).
    const gestures::Sequence quarter = gestures::circle({240, 160}, 50, 90, 0.5);
    EXPECT_NEAR(quarter.back().back().at.x, 240, 0.01);
    EXPECT_NEAR(quarter.back().back().at.y, 210, 0.01);
    // The pinch's fingers end 40 apart, level with the centre.
    const gestures::Sequence pinch = gestures::pinch({240, 160}, 200, 40, 0.5);
    EXPECT_NEAR(pinch.back()[3].at.x - pinch.back()[2].at.x, 40, 0.01);
}

// Press, then other lines while the finger stays down, then lift where it is;
// a second press or a lift without a finger fails its line with status 2.
TEST(WalkGestures, PressAndLiftSpanOtherLines) {
    Played p = play("press 100 200\nidle 0.5\nlift\n");
    EXPECT_EQ(p.status, 0) << p.failure;
    ASSERT_EQ(p.seen.size(), 2u);
    EXPECT_EQ(p.seen[0].phase, Phase::Down);
    EXPECT_EQ(p.seen[1].phase, Phase::Up);
    EXPECT_NEAR(p.seen[1].at.x, 100, 0.01);
    EXPECT_NEAR(p.seen[1].at.y, 200, 0.01);
    EXPECT_GE(p.seen[1].frame, 30);

    // The pressed finger moved, then two more pinching beside it while it
    // stays down; it lifts where the move left it.
    Played m = play("press 100 200\nmove 160 200 0.5\npinch-beside 300 100 100 20 0.25\nlift\n");
    EXPECT_EQ(m.status, 0) << m.failure;
    std::vector<Delivered> held, pinch;
    for (const Delivered& d : m.seen) (d.finger == 0 ? held : pinch).push_back(d);
    ASSERT_GE(held.size(), 4u) << describe(m.seen);
    EXPECT_EQ(held.front().phase, Phase::Down);
    EXPECT_NEAR(held[1].at.x, 102, 0.01) << "a move a frame from the next";
    EXPECT_NEAR(held[held.size() - 2].at.x, 160, 0.01) << "the move ends on its point";
    EXPECT_EQ(held.back().phase, Phase::Up);
    EXPECT_NEAR(held.back().at.x, 160, 0.01);
    const std::vector<Delivered> want = flatten(gestures::pinch({300, 100}, 100, 20, 0.25));
    ASSERT_EQ(pinch.size(), want.size()) << describe(pinch) << "want\n" << describe(want);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pinch[i].frame - pinch[0].frame, want[i].frame);
        EXPECT_EQ(pinch[i].finger, want[i].finger + 1);
        EXPECT_EQ(pinch[i].phase, want[i].phase);
        EXPECT_NEAR(pinch[i].at.x, want[i].at.x, 0.01);
        EXPECT_NEAR(pinch[i].at.y, want[i].at.y, 0.01);
    }
    EXPECT_GT(pinch.front().frame, held[held.size() - 2].frame) << "after the move";
    EXPECT_LT(pinch.back().frame, held.back().frame) << "while the first stays down";

    const struct {
        const char* walk;
        const char* why;
    } failing[] = {
        {"lift\n", "line 1: no finger is down to lift"},
        {"press 1 1\npress 2 2\n", "line 2: a finger is already down (lift it first)"},
        {"press 1 1\nslide 10 10 5 5 0.1\n", "line 2: a finger is already down (lift it first)"},
        {"move 10 10 1\n", "line 1: no finger is down to move (press first)"},
        {"pinch-beside 240 160 100 20 0\n", "line 1: no finger is down to pinch beside (press first)"},
        // Without a game there is no scene to find a zone in: the wait runs out.
        {"touch-zone _touch_enter\n", "line 1: the game took no input for touch-zone within 30 s"},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.walk);
        Played q = play(f.walk);
        EXPECT_EQ(q.status, 2);
        EXPECT_EQ(q.failure, f.why);
    }
}

TEST(WalkGestures, MalformedGestureLinesAreRefused) {
    const char* good =
        "touch-zone _touch_keypad3\ntouch-zone _SCAN 10.5\npress 0 0\nlift\nslide 10 10 20 0 1\n"
        "circle 240 160 100 -720 2\ndrag2 10 10 20 20 5 5 0.5\ndrag2to 10 10 20 20 30 30 40 40 0.5\npinch 240 160 10 300 1\n"
        "press 5 5\nmove 20 20 0.5\npinch-beside 100 100 30 60 0.2\nlift\n";
    std::string error;
    EXPECT_NE(Walkthrough::parse(good, &error), nullptr) << error;
    const char* bad[] = {
        "touch-zone",          "touch-zone A -1",        "touch-zone A 1 2",   "press 1",
        "press 500 10",        "lift now",               "slide 10 10 500 0 1", "slide 10 10 1 1",
        "circle 240 160 0 90 1", "circle 240 160 200 90 1", "circle 240 160 50 4000 1", "drag2 10 10 20 20 5 5",
        "drag2 10 10 470 20 20 0 1", "drag2to 10 10 20 20 30 30 40 40", "drag2to 10 10 20 20 30 30 500 40 1",
        "drag2to 10 10 20 20 30 30 40 -1 1", "drag2to 10 10 20 20 30 30 40 40 -1", "pinch 240 160 -1 10 1", "pinch 240 160 10 600 1", "slide 1 1 nan 0 1",
        "move 10 10",          "move 500 10 1",          "move 10 10 -1",      "pinch-beside 240 160 10 20",
        "pinch-beside 240 160 -1 20 1", "pinch-beside 240 160 10 600 1", "pinch-beside 240 160 10 20 -1",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Walkthrough::parse(std::string(line) + "\n", &error), nullptr);
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

// touch-zone on a shown scene: the zone's own hit test where its actions
// make it answer, inside the outline of a zone that offers nothing (a
// puzzle's touch area) where no other zone answers, and a failure naming the
// scene for a name it lacks.
class WalkTouchZone : public runner_test::FlowRunnerRig<> {
protected:
    void SetUp() override {
        using runner_test::Zone;
        Zone plain{"Plain", {{"Look"}}};
        Zone scan{"_SCAN", {}, false, {{300, 100}, {380, 100}, {380, 180}, {300, 180}}};
        // Covers the left half of the touch area; the press must avoid it.
        Zone cover{"Cover", {{"Look"}}, false, {{290, 90}, {340, 90}, {340, 190}, {290, 190}}};
        runner_test::Scene scene;
        scene.zones = {plain, cover, scan};
        show("Pad", scene);
    }
};

TEST_F(WalkTouchZone, PressesWhereTheZoneIsFound) {
    Played plain = play("touch-zone Plain\n");
    ASSERT_EQ(plain.status, 0) << plain.failure;
    ASSERT_EQ(plain.seen.size(), 2u);
    // Landscape y down: the zone's drawing rows 100 to 180 are rows 140 to 220.
    EXPECT_TRUE(plain.seen[0].at.x > 100 && plain.seen[0].at.x < 180) << plain.seen[0].at.x;
    EXPECT_TRUE(plain.seen[0].at.y > 140 && plain.seen[0].at.y < 220) << plain.seen[0].at.y;
    EXPECT_EQ(plain.seen[1].frame, 1) << "a tap without S";

    Played scan = play("touch-zone _SCAN 0.5\n");
    ASSERT_EQ(scan.status, 0) << scan.failure;
    ASSERT_EQ(scan.seen.size(), 2u);
    const CGPoint at = scan.seen[0].at;
    EXPECT_TRUE(at.x > 340 && at.x < 380) << at.x << " is outside the touch area, or on the cover";
    EXPECT_TRUE(at.y > 140 && at.y < 220) << at.y;
    EXPECT_EQ(scan.seen[1].phase, Phase::Up);
    EXPECT_EQ(scan.seen[1].frame, 30);

    Played none = play("touch-zone Nowhere\n");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.failure, "line 1: scene Pad has no zone named Nowhere");
}

}  // namespace
