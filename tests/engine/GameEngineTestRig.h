/*
 * Assembles a real engine and renderer around recording fakes and a clock that moves only when
 * told to. EngineRig installs its clock and machine name globally, builds the menu, engine and
 * sound, and undoes the global changes when destroyed, so rigs must not overlap. Each frame
 * advances the clock and then updates the engine; the fakes append what reaches them to one log,
 * which tests compare as a whole. The touch helpers turn landscape points into portrait ones and
 * keep the event's list of fingers in step. Probe is a small callback target for timers and
 * delayed requests.
 */
#pragma once
// An engine on a stepped clock with a flow controller and a sound engine that
// write down what reaches them, and helpers to play touches in the landscape
// drawing space. No game code: the flow controller is a fake of the engine's
// FlowController.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "engine/FlowController.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "render/TEView.h"
#include "render/Texture2D.h"

using Log = std::vector<std::string>;

// A finger cursor whose magnifying glass the test switches on.
class FakeFinger : public MagnifyingGlassCursor {
public:
    bool needRenderWithMagGlass() const override { return magGlass; }
    CGPoint renderMagGlassTouchLocation() const override { return {0, 0}; }
    CGPoint renderMagGlassLocation() const override { return {0, 0}; }
    bool magGlass = false;
};

// Each entry carries a prefix and, for touches, the number of touches in the set, or for views the
// ident. The log is held by reference and has to outlive the menu.
class RecordingMenu : public FlowController {
public:
    explicit RecordingMenu(Log& log) : log_(log) {}
    void touchesBegan(const TouchSet& t, Event*) override { log_.push_back("began:" + std::to_string(t.size())); }
    void touchesMoved(const TouchSet& t, Event*) override { log_.push_back("moved:" + std::to_string(t.size())); }
    void touchesEnded(const TouchSet& t, Event*) override { log_.push_back("ended:" + std::to_string(t.size())); }
    void touchesCancelled(const TouchSet& t, Event*) override {
        log_.push_back("cancelled:" + std::to_string(t.size()));
    }
    void viewTouchMoved(TEView* v, CGPoint) override { log_.push_back("drag:" + std::to_string(v->ident())); }
    void viewTouchUpInside(TEView* v) override { log_.push_back("tap:" + std::to_string(v->ident())); }
    void update() override { log_.push_back("menu.update"); }
    void render() override {
        GameEngine* e = GameEngine::instance();
        // The flag is read while rendering, because the engine clears it later in the same frame.
        // The null test lets render run when no engine exists.
        log_.push_back(std::string("menu.render") + (e && e->needRefreshViews() ? "+views" : ""));
    }
    void loadSettings() override { log_.push_back("menu.loadSettings"); }
    void startMainMenu() override { log_.push_back("menu.startMainMenu"); }
    void applicationDidFinishLaunching() override { log_.push_back("menu.didFinishLaunching"); }
    void applicationDidBecomeActive() override { log_.push_back("menu.didBecomeActive"); }
    void applicationWillResignActive() override { log_.push_back("menu.willResignActive"); }
    void applicationDidEnterBackground() override { log_.push_back("menu.didEnterBackground"); }
    void applicationWillEnterForeground() override { log_.push_back("menu.willEnterForeground"); }
    void applicationWillTerminate() override { log_.push_back("menu.willTerminate"); }
    void didReceiveMemoryWarning() override { log_.push_back("menu.memoryWarning"); }
    // The movie callbacks leave no trace in the log, so a test cannot use it to see whether they
    // came.
    void moviePlayBackWillStart(const std::string&) override {}
    void moviePlayBackDidStart() override {}
    void moviePlayBackDidFinish() override {}
    std::string tellAFriend_gameName() override { return "0907 episode 02"; }
    std::string tellAFriend_gameAppId() override { return "33"; }
    std::string tellAFriend_message() override { return "Play it"; }
    std::optional<std::string> tellAFriend_moregames() override { return std::nullopt; }
    MagnifyingGlassCursor* interfaceFinger() const override { return &finger; }

    // Mutable because the const getter above hands out a pointer through which tests and engine
    // may change the finger. The pointer is valid as long as the menu is.
    mutable FakeFinger finger;

private:
    Log& log_;
};

class RecordingSound : public SoundEngine {
public:
    explicit RecordingSound(Log& log) : log_(log) {}
    // The base class is not called, so no sound is started; the ident is kept in played as well as
    // in the log.
    void startSoundIdent(int ident) override {
        played.push_back(ident);
        log_.push_back("sound:" + std::to_string(ident));
    }
    void update() override { log_.push_back("sound.update"); }
    void applicationDidFinishLaunching() override { log_.push_back("sound.didFinishLaunching"); }
    void applicationWillTerminate() override { log_.push_back("sound.willTerminate"); }
    void didReceiveMemoryWarning() override { log_.push_back("sound.memoryWarning"); }
    void setMute(int m) override {
        // The base class is called here, unlike in the other overrides, so that the mute state
        // really changes.
        SoundEngine::setMute(m);
        log_.push_back("mute:" + std::to_string(m));
    }
    std::vector<int> played;

private:
    Log& log_;
};

class EngineRig {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit EngineRig(const char* machine = "iPhone3,1", bool displayLink = true) {
        // The clock goes in before the engine is built, so that any time taken during construction
        // comes from it.
        Clock::setSource(&clock);
        RunLoop::main().reset();
        RunLoop::main().setDisplayLinkAvailable(displayLink);
        savedMachine_ = platformSettings().machineName;
        platformSettings().machineName = machine;
        // The machine name has to be in place before this reset, and both before the engine is
        // built, because the choice of frame rate depends on the model.
        Utility::OS_resetForTesting();
        menu = makeRef<RecordingMenu>(log);
        // The menu is created first because the engine gets it through this factory. The lambda
        // captures the rig itself, so the rig must stay at its address.
        engine = std::make_unique<GameEngine>([this] { return Ref<FlowController>(menu); });
        sound = makeRef<RecordingSound>(log);
        engine->setSoundEngine(sound);
        // The engine gets a plain pointer, while the rig's Ref owns the renderer and lets a test
        // release it early.
        engine->setRenderer(renderer.get());
        // Left over from other tests, or the string texture's upload at set-up.
        Texture2D::resetTextureUploaded();
        event = makeRef<Event>();
    }
    ~EngineRig() {
        // The engine goes first, while the main loop and the clock are still usable. The clock
        // source is cleared only after the loop, and before the clock member itself is destroyed.
        engine.reset();
        RunLoop::main().reset();
        // The main loop is shared by the whole process, so a rig made without a display link must
        // not pass that on to the next test.
        RunLoop::main().setDisplayLinkAvailable(true);
        Clock::setSource(nullptr);
        platformSettings().machineName = savedMachine_;
        Utility::OS_resetForTesting();
    }

    // The launch, without the long first frame that its capture texture's
    // upload would give the frame loop.
    void launch() {
        engine->applicationDidFinishLaunching();
        Texture2D::resetTextureUploaded();
    }

    // One frame after `dt` seconds of wall-clock time.
    void frame(double dt = kFrame) {
        // The clock moves before the update, so the engine sees dt seconds since the frame before.
        clock.advance(dt);
        engine->update();
    }
    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    // Frames until game time of at least `seconds` has passed.
    void runFor(double seconds) {
        // Adds up the step the engine used in each frame, not the clock time. For 0.3 s at 1/60 s
        // that is about 18 frames; zero or less runs none.
        for (double t = 0; t < seconds; t += GameEngine::deltaTime()) frame();
    }

    TEView* button(int ident, float x, float y, float w = 40, float h = 40) {
        TEView* v = engine->allocViewWithIdent(ident);
        v->setPosition({x, y});
        v->setSize({w, h});
        v->setEnabled(true);
        v->setRollover(true);
        return v;
    }

    // Touches in drawing-space points (landscape right: the portrait location is (y, x)).
    static CGPoint portrait(float x, float y) { return {y, x}; }
    // Handler and event get different sets: the engine receives just the new touch, while the
    // event lists each finger still down. With a second finger the handler gets one touch and the
    // event two.
    Ref<Touch> down(float x, float y, int taps = 1) {
        // The axes are swapped, so down(100, 10) makes a touch at portrait (10, 100).
        auto t = makeRef<Touch>(portrait(x, y), clock.now(), taps);
        onScreen_.push_back(t);
        event->setAllTouches(onScreen_);
        engine->touchesBegan({t}, event.get());
        return t;
    }
    void move(const Ref<Touch>& t, float x, float y) {
        t->moveTo(portrait(x, y), clock.now());
        event->setAllTouches(onScreen_);
        engine->touchesMoved({t}, event.get());
    }
    void up(const Ref<Touch>& t, float x, float y) {
        t->end(portrait(x, y), clock.now());
        event->setAllTouches(onScreen_);
        // The finger is still in the event's list while its end is delivered, and it is forgotten
        // only afterwards.
        engine->touchesEnded({t}, event.get());
        forget(t);
    }
    // Lifts the finger where it is. The stored location is portrait, so it is swapped back: (10,
    // 100) is passed on as x = 100, y = 10.
    void up(const Ref<Touch>& t) { up(t, t->location().y, t->location().x); }
    void cancel(const Ref<Touch>& t) {
        t->cancel(clock.now());
        event->setAllTouches(onScreen_);
        engine->touchesCancelled({t}, event.get());
        forget(t);
    }

    bool logged(const std::string& entry) const {
        for (const auto& e : log)
            if (e == entry) return true;
        return false;
    }
    bool loggedPrefix(const std::string& prefix) const {
        // Searching from position 0 only makes this a prefix test. A prefix such as "tap:1" also
        // matches "tap:12", so idents need logged with the full entry.
        for (const auto& e : log)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Declared first and so destroyed last, which means the recorder is in place before the
    // renderer is made and until after it is gone.
    GLRecorder gl;  // the renderer's GL state goes to a recorder, no driver needed
    ManualClock clock{1000.0};
    // Stands before the engine, the menu and the sound because those fakes hold references to it
    // and must be destroyed before it.
    Log log;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer = makeRef<Renderer>();
    Ref<RecordingMenu> menu;
    Ref<RecordingSound> sound;
    Ref<Event> event;

private:
    void forget(const Ref<Touch>& t) {
        // Removes one finger and leaves the others down, so gestures with several fingers can end
        // one by one.
        std::erase_if(onScreen_, [&](const Ref<Touch>& x) { return x == t; });
    }
    TouchSet onScreen_;
    std::string savedMachine_;
};

// A target whose callbacks write down their name and may run a hook.
class Probe : public Object {
public:
    Probe(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void a() {
        // The entry is written before the hook runs, so anything the hook triggers appears after
        // it in the log.
        log_.push_back(name_ + ".a");
        if (onA) onA();
    }
    void b() {
        log_.push_back(name_ + ".b");
        if (onB) onB();
    }
    // Both hooks start empty and are skipped then; calling an empty std::function would throw.
    std::function<void()> onA, onB;

private:
    Log& log_;
    std::string name_;
};
