#pragma once
// The game's flow controller for the fuzz targets: an engine on a manual
// clock drawing into a GL recorder under the checking table, quiet sound, a
// Documents folder of its own and a bundle folder that links every file of the
// compiled demo bundle, so that saved games and scene changes find real
// scenes, the interface and the misc actions. A target may add files of its
// own to the bundle folder. Made once per process and never destroyed; each
// input runs between start() and stop().

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CheckingGL.h"
#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Touch.h"
#include "render/Renderer.h"
#include "scene/SceneArchive.h"

#include "ScratchFolder.h"

#ifndef ADVENTURE_DEMO_BUNDLE
#error "the flow rig runs on the compiled demo bundle"
#endif

class FuzzQuietSound : public SoundEngine {
public:
    void startSoundVolumeLoop(const std::string&, float, bool) override {}
    void loadSound(const std::string&) override {}
};

struct FuzzFlowRig {
    explicit FuzzFlowRig(const char* name) {
        root = makeScratchFolder(name);
        documents = root + "/Documents";
        bundle = root + "/bundle";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(bundle);
        for (const auto& entry : std::filesystem::directory_iterator(ADVENTURE_DEMO_BUNDLE))
            std::filesystem::create_symlink(entry.path(), bundle + "/" + entry.path().filename().string());
        platformSettings().documentsPath = documents;
        platformSettings().bundlePath = bundle;
        registerSceneArchiveClasses();
    }

    // A new engine and flow controller with the game's objects, on no scene:
    // nothing one input leaves behind (a lock, a fade, a queued call) reaches
    // the next.
    // A factory gives the flow controller its screens and bound objects.
    void start(std::shared_ptr<GameObjectFactory> factory = {}) {
        Clock::setSource(&clock);
        flow = makeRef<GameEngine_Menu>(std::move(factory));
        engine = std::make_unique<GameEngine>([this] { return Ref<FlowController>(flow); });
        engine->setSoundEngine(makeRef<FuzzQuietSound>());
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        flow->allocGame();
        flow->resetGameState();
        event = makeRef<Event>();
    }
    // Takes it all apart again and removes the saved files.
    void stop() {
        onScreen.clear();
        event.reset();
        flow->releaseGame();
        engine.reset();
        flow.reset();
        renderer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(documents, error))
            std::filesystem::remove_all(entry.path(), error);
        gl.clear();
    }

    void frame(double seconds = 1.0 / 20) {
        clock.advance(seconds);
        engine->update();
        gl.clear();
    }
    // Frames until a start path and the scene change it hands over to have
    // run their course (or the cap is reached).
    void settle(int most = 200) {
        for (int i = 0; i < most && (flow->startPathRunning() || flow->sceneChangeRunning()); ++i) frame();
    }

    // Fingers, in drawing-space points (landscape: the portrait location is (y, x)).
    static CGPoint portrait(CGPoint p) { return {p.y, p.x}; }
    Ref<Touch> down(CGPoint p, int taps = 1) {
        auto t = makeRef<Touch>(portrait(p), clock.now(), taps);
        onScreen.push_back(t);
        event->setAllTouches(onScreen);
        engine->touchesBegan({t}, event.get());
        return t;
    }
    // Moves several fingers in one event, as a pinch arrives.
    void move(const std::vector<std::pair<Ref<Touch>, CGPoint>>& moves) {
        TouchSet moved;
        for (const auto& [t, p] : moves) {
            t->moveTo(portrait(p), clock.now());
            moved.push_back(t);
        }
        event->setAllTouches(onScreen);
        engine->touchesMoved(moved, event.get());
    }
    void up(const Ref<Touch>& t) {
        t->end(t->location(), clock.now());
        event->setAllTouches(onScreen);
        engine->touchesEnded({t}, event.get());
        std::erase(onScreen, t);
    }

    GLRecorder gl;
    CheckingGL check;
    ManualClock clock{100.0};
    std::string root, documents, bundle;
    Ref<GameEngine_Menu> flow;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
    Ref<Event> event;
    TouchSet onScreen;
};
