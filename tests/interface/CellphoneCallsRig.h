#pragma once
// The real phone in the real flow controller, over a plain scene: a node file
// "InterfaceCellphone" of the test's own (a turned root and one small mesh per
// child the calls use, none with an anchor of its own) and a scene
// "Cellphone" whose "_CALL" and "_CALLENDED" zones answer a few numbers. The
// dialogue player is the recording double; the sound engine writes down the
// sounds loaded ("load:NAME") and the key clicks ("ident:3").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../game/PortraitFixtures.h"
#include "RunnerRig.h"
#include "engine/GameEngine.h"
#include "interface/InterfaceCellphone.h"
#include "platform/Touch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "tests/support/TrackedFingers.h"

// The phone's insides the tests read and drive.
class CellphoneCallsTestSeam {
public:
    static uint32_t keyboardKey(CGPoint p) { return InterfaceCellphone::keyboardKey(p); }
    static CGPoint keyboardColRow(CGPoint p) { return InterfaceCellphone::keyboardColRow(p); }
    static void keyboardPress(InterfaceCellphone& phone, CGPoint p) { phone.keyboardPress(p); }
    static std::string& keyboardInput(InterfaceCellphone& phone) { return phone.keyboardInput_; }
    static KtTiming& contactsOffset(InterfaceCellphone& phone) { return phone.contactsOffset_; }
    static TEAction* actionCallNumber(InterfaceCellphone& phone, const std::string& number) {
        return phone.actionCallNumber(number);
    }
    static TEAction* actionCallEndedNumber(InterfaceCellphone& phone, const std::string& number) {
        return phone.actionCallEndedNumber(number);
    }
    static TEAction* callAction(const InterfaceCellphone& phone) { return phone.actionCallNumber_; }
    static int sortByDistance(TERenderMesh* a, TERenderMesh* b) {
        return InterfaceCellphone::contactSortByDistance(a, b, nullptr);
    }
};

namespace phone_calls_test {

using runner_test::Action;
using runner_test::Line;
using runner_test::Scene;
using runner_test::Zone;

inline const std::vector<std::string> kContacts = {"Home", "Anna", "Felicity", "John",
                                                   "Don",  "Todd", "Bank",     "Vuzirer"};

// The key's middle in the phone frame (column 0 to 2, row 0 bottom to 3 top).
inline CGPoint keyAt(int column, int row) {
    return {64 + (static_cast<float>(column) + 0.5f) * 197 / 3, 97 + (static_cast<float>(row) + 0.5f) * 51};
}
// The phone-frame point of each key of the pad.
inline CGPoint key(char k) {
    switch (k) {
        case '1': return keyAt(0, 3);
        case '2': return keyAt(1, 3);
        case '3': return keyAt(2, 3);
        case '4': return keyAt(0, 2);
        case '5': return keyAt(1, 2);
        case '6': return keyAt(2, 2);
        case '7': return keyAt(0, 1);
        case '8': return keyAt(1, 1);
        case '9': return keyAt(2, 1);
        case '0': return keyAt(1, 0);
        case 'C': return keyAt(0, 0);  // call
        default: return keyAt(2, 0);   // delete
    }
}

class PhoneSounds : public game_test::SoundObserver {
public:
    explicit PhoneSounds(std::vector<std::string>& log) : SoundObserver(log), log_(log) {}
    void loadSound(const std::string& name) override {
        log_.push_back("load:" + name);
        SoundObserver::loadSound(name);
    }
    void startSoundIdent(int ident) override {
        log_.push_back("ident:" + std::to_string(ident));
        SoundObserver::startSoundIdent(ident);
    }

private:
    std::vector<std::string>& log_;
};

inline Action answer(std::string ident, std::optional<std::string> condition, std::optional<std::string> variable) {
    return Action{std::move(ident), std::move(condition), std::move(variable), {Line{"Hello?"}}};
}

// "_STRING" with the titles, "_CALL" with an empty condition and none first,
// two answers for the card's number (the first sets cardcalled 1, the
// second 2), Anna's answer and her closing words.
inline Scene cellphoneScene() {
    Zone strings;
    strings.ident = "_STRING";
    for (const char* key : {"CellphoneMessages", "CellphoneContacts", "CellphoneCalling", "CellphoneCallEnded"})
        strings.actions.push_back(Action{key, std::string(key), std::nullopt, {Line{std::string("T:") + key}}});
    Zone call;
    call.ident = "_CALL";
    call.actions = {answer("Empty", std::string(""), std::string("emptyanswered=1")),
                    answer("Always", std::nullopt, std::string("alwaysanswered=1")),
                    answer("Card1", std::string("CALL=577465992"), std::string("cardcalled=1")),
                    answer("Card2", std::string("CALL=577465992"), std::string("cardcalled=2")),
                    answer("Anna", std::string("CALL=577175369"), std::string("annacalled=1"))};
    Zone ended;
    ended.ident = "_CALLENDED";
    ended.actions = {answer("AnnaBye", std::string("CALL=577175369"), std::string("annaended=1"))};
    Scene s;
    s.zones = {strings, call, ended};
    return s;
}

// The screens of the program with the game's own dialogue player, which plays
// the lines' sounds.
class RealDialogueScreens : public runner_test::ScreensFactory {
public:
    explicit RealDialogueScreens(game_test::CallLog& log) : ScreensFactory(log, false) {}
};

template <class Factory = runner_test::ScreensFactory>
class CellphoneCallsRigOf : public runner_test::FlowRunnerRig<Factory> {
    using Base = runner_test::FlowRunnerRig<Factory>;

public:
    using Base::bundle;
    using Base::calls;
    using Base::clock;
    using Base::engine;
    using Base::flow;
    using Base::has;
    using Base::now;
    using Base::phone;
    using Base::player;
    using Base::run;
    using Base::show;
    using Base::sounds;
    using Base::writeScene;

    void SetUp() override {
        writeNodes();
        writeScene("Cellphone", cellphoneScene());
        heard = makeRef<PhoneSounds>(calls);
        engine->setSoundEngine(heard);
        show("Office", Scene{});
    }
    void TearDown() override {
        engine->setSoundEngine(sounds);
        heard.reset();
    }

    void writeNodes() {
        std::vector<Ref<mesh_test::Record>> childs;
        auto add = [&](const std::string& name, int w, int h) {
            childs.push_back(portrait_test::layerNode({name.c_str(), 0, 0, w, h, 0x8410}));
        };
        for (const char* name : {"Cellphone", "InfoView", "KeyboardView", "ContactView", "GlassEffect"}) add(name, 300, 400);
        add("KeyboardDigitHighlight", 65, 49);
        add("KeyboardCallHighlight", 65, 49);
        for (const std::string& c : kContacts) add("Contact" + c, 194, 60);
        for (int d = 0; d <= 9; ++d) add("Digit" + std::to_string(d), 14, 20);
        auto root = portrait_test::rootOf(childs);
        root->strings["RenderNodeName"] = "InterfaceCellphone";
        auto anchor = mesh_test::record("TEAnchor");
        anchor->floats = {{"AnchorSizeW", 320}, {"AnchorSizeH", 480}, {"AnchorScaleX", 1},
                          {"AnchorScaleY", 1},  {"AnchorRotation", -90}, {"AnchorDepthRatio", 1}};
        anchor->ints["AnchorDepth"] = 1;
        root->objects["RenderNodeAnchor"] = anchor;
        bundle.write("InterfaceCellphone.dat", portrait_test::containerOf(root.get()));
    }

    InterfaceCellphone& p() const { return *phone(); }
    std::string& typed() const { return CellphoneCallsTestSeam::keyboardInput(p()); }
    int lock() const { return engine->userInteraction(); }
    bool hasVariable(const std::string& name) const { return flow->allVariables().variables.count(name) > 0; }
    std::string variable(const std::string& name) const { return flow->variableValueString(name); }

    // Frames until `done` holds, at most `limit`; the frames it took, -1 when never.
    template <class F>
    int runUntilTrue(F&& done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            run(1);
        }
        return done() ? limit : -1;
    }
    // Out at the home screen, at rest, input free.
    void switchOnAtHome() {
        now([&] { p().switchOn(); });
        ASSERT_GE(runUntilTrue([&] { return p().state() == InterfaceCellphone::kStateOn && lock() == 0; }), 0);
    }
    // A tab of the home screen, and the change to its screen run to its end.
    void tab(int view) {
        TEView* v = engine->viewWithIdent(view);
        ASSERT_NE(v, nullptr);
        now([&] { p().viewTouchUpInside(v); });
        ASSERT_GE(runUntilTrue([&] { return !p().screenTransition().animating && lock() == 0; }), 0);
    }

    // The GL-view point of a phone-frame point, through the root's transform
    // as the phone maps touches.
    CGPoint glPoint(CGPoint phoneFrame) const {
        const CGAffineTransform t = p().rootNode()->anchor()->affineTransform();
        return CGPointApplyAffineTransform({320 - phoneFrame.x, 480 - phoneFrame.y}, CGAffineTransformInvert(t));
    }
    // The touch location (the view's own space) of a GL-view point.
    static CGPoint touchPoint(CGPoint gl) { return {gl.y, gl.x}; }

    // A finger down at a phone-frame point, then moved by GL-view x steps
    // (one frame each), then lifted after a last GL-view x move of `lastMove`.
    void swipe(CGPoint phoneFrame, const std::vector<float>& moves, float lastMove, int tapCount = 1,
               bool cancel = false) {
        CGPoint gl = glPoint(phoneFrame);
        Ref<Touch> t = makeRef<Touch>(touchPoint(gl), clock.now(), tapCount);
        auto event = makeRef<Event>(TouchSet{t});
        now([&] { engine->touchesBegan({t}, event.get()); });
        run(1);
        for (float m : moves) {
            gl.x -= m;  // each move adds m to the list's offset
            now([&] {
                t->moveTo(touchPoint(gl), clock.now());
                engine->touchesMoved({t}, event.get());
            });
            run(1);
        }
        gl.x -= lastMove;
        now([&] {
            if (cancel) {
                t->cancel(clock.now());
                engine->touchesCancelled({t}, event.get());
            } else {
                t->end(touchPoint(gl), clock.now());
                engine->touchesEnded({t}, event.get());
            }
        });
    }

    // A finger put down on a phone-frame point in one frame and lifted there
    // in the next, through the touch tracker.
    void pressWithFinger(CGPoint phoneFrame, int finger = 0) {
        const CGPoint gl = glPoint(phoneFrame);
        now([&] { fingers.down(finger, gl); });
        run(1);
        now([&] { fingers.up(finger, gl); });
        run(1);
    }

    Ref<PhoneSounds> heard;
    TrackedFingers fingers{[this] { return clock.now(); }};
};

using CellphoneCallsRig = CellphoneCallsRigOf<>;

}  // namespace phone_calls_test
