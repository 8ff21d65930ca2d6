#pragma once
// A flow controller with the program's own game objects (its interface
// screens, puzzles and script, as the composition root makes them) on the
// compiled demo bundle, driven by an engine on a manual clock. GL calls go to
// a recorder and sound to a quiet engine, so the benchmarks measure the
// game's own work; a recorder that only counts keeps its own cost out of the
// figures, and one that forwards to a current context lets the game read real
// answers back (matrices, the viewport) while it sets up.

#include <memory>
#include <optional>
#include <string>

#include "app/AppGameObjects.h"
#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Clock.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "scene/SceneArchive.h"

class QuietSound : public SoundEngine {
public:
    void startSoundVolumeLoop(const std::string&, float, bool) override {}
    void loadSound(const std::string&) override {}
};

struct DemoFlowRig {
    explicit DemoFlowRig(GLRecorder::Mode mode = GLRecorder::Mode::Answer,
                         GLRecorder::Record record = GLRecorder::Record::Lines) {
        gl.emplace(mode, record);
        platformSettings().bundlePath = ADVENTURE_DEMO_BUNDLE;
        registerSceneArchiveClasses();
        Clock::setSource(&clock);
        flow = makeRef<GameEngine_Menu>(std::make_shared<AppGameObjects>());
        engine = std::make_unique<GameEngine>([this] { return Ref<FlowController>(flow); });
        engine->setSoundEngine(makeRef<QuietSound>());
        renderer = makeRef<Renderer>();
        engine->setRenderer(renderer.get());
        flow->allocGame();
        flow->resetGameState();
    }
    ~DemoFlowRig() {
        engine.reset();
        flow.reset();
        renderer.reset();
        RunLoop::main().reset();
        Clock::setSource(nullptr);
        gl.reset();
    }
    void frame() {
        clock.advance(1.0 / 60);
        engine->update();
    }
    // Another recorder in place of the one installed.
    void recordWith(GLRecorder::Mode mode, GLRecorder::Record record) {
        gl.reset();
        gl.emplace(mode, record);
    }

    std::optional<GLRecorder> gl;
    ManualClock clock{100.0};
    Ref<GameEngine_Menu> flow;
    std::unique_ptr<GameEngine> engine;
    Ref<Renderer> renderer;
};
