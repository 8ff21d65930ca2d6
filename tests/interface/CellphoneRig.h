#pragma once
// The real phone on the demo's phone art, with the real flow controller,
// runner and menu, a "Cellphone" scene of the test's own (its screen titles)
// and a room to stand in. Time runs on the fixed-step clock; every frame the
// phone's visible state is compared with the last one and each change is
// written down with its frame ("12 state 1", "30 screen 1<-0", "31 lock 0",
// "1 renderMode 2"). Points on the phone are given in the phone frame and
// reach it through the engine's touch path, as a player's finger would.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceArt.h"
#include "RunnerRig.h"
#include "interface/InterfaceCellphone.h"
#include "render/TEView.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderNode.h"

namespace cellphone_test {

using runner_test::Action;
using runner_test::Line;
using runner_test::Scene;

// Counts its calls: the completion of a switch-on.
class Answer : public Object {
public:
    void done() { ++count; }
    int count = 0;
};

class CellphoneRig : public runner_test::FlowRunnerRig<runner_test::ScreensFactory> {
public:
    CellphoneRig() {
        EXPECT_TRUE(interface_test::copyDemoInterface(bundle)) << "the demo bundle is built with the tests";
        std::error_code ec;
        std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceCellphone.dat"),
                                   bundle.file("InterfaceCellphone.dat"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << "the demo's phone art";
        writeCellphoneScene();
    }

    void SetUp() override {
        Scene room;
        room.zones = {runner_test::Zone{"Desk", {Action{"Look", std::nullopt, std::nullopt, {Line{"A desk."}}}}}};
        show("Room", room);
        ASSERT_NE(phone(), nullptr);
        log.clear();
        seen_ = Seen{};
        seen_.lock = engine->userInteraction();
        seen_.renderMode = flow->renderMode();
    }

    // The screen titles of the "_STRING" zone; a test may write its own scene.
    void writeCellphoneScene() {
        auto key = [](const char* k, const char* text) { return Action{k, std::string(k), std::nullopt, {Line{text}}}; };
        Scene cellphone;
        cellphone.zones = {runner_test::script("_STRING", {key("CellphoneMessages", "Messages"),
                                                          key("CellphoneContacts", "Contacts"),
                                                          key("CellphoneCalling", "Calling"),
                                                          key("CellphoneCallEnded", "Call ended")})};
        writeScene("Cellphone", cellphone);
    }

    // Frames, each followed by the comparison that writes the phone's log.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            run(1);
            watch();
        }
    }
    // Between frames, as a tap would; its changes are logged in this frame.
    template <class F>
    void act(F&& f) {
        now(std::forward<F>(f));
        watch();
    }
    // Frames until the phone rests (on or off) with the input free.
    void settle(int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            const uint32_t s = phone()->state();
            if ((s == InterfaceCellphone::kStateOn || s == InterfaceCellphone::kStateOff) &&
                !phone()->screenTransition().animating && engine->userInteraction() == 0 && i > 1)
                return;
            step();
        }
        ADD_FAILURE() << "the phone did not settle";
    }

    // The drawing-space point a phone-frame point is shown at, with the root at rest.
    CGPoint glPoint(CGPoint p) const {
        TERenderNode* root = phone()->rootNode();
        if (!root || !root->anchor()) return {-1, -1};
        const CGAffineTransform t = CGAffineTransformInvert(root->anchor()->affineTransform());
        return CGPointApplyAffineTransform({320 - p.x, 480 - p.y}, t);
    }
    // A finger put down and lifted at a phone-frame point, then the frames
    // the engine takes to report the tap.
    void press(CGPoint p) {
        const CGPoint g = glPoint(p);
        Ref<Touch> t;
        act([&] { t = down(g.x, g.y); });
        step();
        act([&] { up(t); });
        step(2);
    }
    // The middle of a phone button, in the phone frame.
    CGPoint centreOf(int ident) const {
        switch (ident) {
            case InterfaceCellphone::kViewShutter: return {136 + 24.5f, 111 + 24.5f};
            case InterfaceCellphone::kViewHome: return {140 + 21, 34 + 21};
            default: return {64 + 49.25f * static_cast<float>(ident - InterfaceCellphone::kViewTabPhone) + 24.6f,
                             84 + 23.5f};
        }
    }
    void tap(int ident) { press(centreOf(ident)); }

    std::vector<std::string> log;

private:
    struct Seen {
        uint32_t state = 0, screen = 0;
        int lock = 0, renderMode = 0;
    };
    void note(const std::string& what) { log.push_back(std::to_string(frameNumber) + " " + what); }
    void watch() {
        InterfaceCellphone* p = phone();
        if (!p) return;
        if (p->state() != seen_.state) note("state " + std::to_string(seen_.state = p->state()));
        if (p->currentScreen() != seen_.screen) {
            note("screen " + std::to_string(p->currentScreen()) + "<-" + std::to_string(p->previousScreen()));
            seen_.screen = p->currentScreen();
        }
        if (engine->userInteraction() != seen_.lock) note("lock " + std::to_string(seen_.lock = engine->userInteraction()));
        if (flow->renderMode() != seen_.renderMode) note("renderMode " + std::to_string(seen_.renderMode = flow->renderMode()));
    }
    Seen seen_;
};

}  // namespace cellphone_test
