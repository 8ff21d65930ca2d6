#pragma once
// Scenes written into a bundle with their text table and opened by name on an
// engine with the fixed-step clock, and the doubles a scene talks to: the
// flow controller's scene services and the sound engine, each writing down
// what reaches them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../engine/GameEngineTestRig.h"
#include "../support/TempDir.h"
#include "ConditionFixtures.h"
#include "SceneArchiveFixtures.h"
#include "engine/Utility.h"
#include "scene/SceneHost.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"

namespace scene_test {

// The flow controller's side, writing down what the scene asks.
class HostDouble : public SceneHost {
public:
    explicit HostDouble(Log& log) : log_(log) {}
    std::string sceneName() const override { return name; }
    int renderMode() const override { return mode; }
    SceneMiniGame* sceneMiniGame() const override { return miniGame; }
    SceneCrowbar* interfaceCrowbar() const override { return crowbar; }
    void ambianceToStart(std::vector<Ref<TESound>>& s, std::vector<Ref<TESound>>& t,
                         const std::optional<std::string>& previous, const std::string& scene,
                         bool testCurrent) override {
        log_.push_back("ambiance:" + previous.value_or("-") + ">" + scene + (testCurrent ? "+current" : ""));
        s = start;
        t = stop;
    }
    void refreshMusic() override { log_.push_back("refreshMusic"); }

    std::string name = "Room";
    int mode = 1;
    SceneMiniGame* miniGame = nullptr;
    SceneCrowbar* crowbar = nullptr;
    std::vector<Ref<TESound>> start, stop;

private:
    Log& log_;
};

class MiniGameDouble : public SceneMiniGame {
public:
    explicit MiniGameDouble(Log& log) : log_(log) {}
    void update() override { log_.push_back("puzzle.update"); }
    void render() override { log_.push_back("puzzle.render"); }

private:
    Log& log_;
};

class CrowbarDouble : public SceneCrowbar {
public:
    explicit CrowbarDouble(Log& log) : log_(log) {}
    bool started() const override { return running; }
    void update() override { log_.push_back("crowbar.update"); }
    void render() override { log_.push_back("crowbar.render"); }
    bool running = false;

private:
    Log& log_;
};

class AmbienceSound : public SoundEngine {
public:
    explicit AmbienceSound(Log& log) : log_(log) {}
    void stopSound(const std::string& name) override { log_.push_back("stop:" + name); }
    void startSoundVolumeLoop(const std::string& name, float volume, bool loop) override {
        char v[16];
        std::snprintf(v, sizeof v, "%.1f", volume);
        log_.push_back("start:" + name + "@" + v + (loop ? "+loop" : ""));
    }
    void loadSound(const std::string& name) override { log_.push_back("load:" + name); }

private:
    Log& log_;
};

// A node that writes down its hooks.
class LoggingNode : public TERenderNode {
public:
    static inline Log* log = nullptr;
    void selfUpdate() override { write("node.update"); }
    void selfRender() override { write("node.render"); }
    void selfRefresh() override { write("node.refresh"); }
    void selfStart() override { write("node.start"); }
    void selfUnloadResources() override { write("node.unloadResources"); }

private:
    void write(const char* what) {
        if (log && name() == "Root") log->push_back(what);
    }
};

inline const ClassRegistry& loggingRegistry() {
    static const ClassRegistry r = [] {
        ClassRegistry r = countingRegistry();
        r.registerClass<Counted<LoggingNode>>("TERenderNode");
        r.registerClass<Counted<TERenderMesh>>("TERenderMesh");
        return r;
    }();
    return r;
}

// An engine on the fixed-step clock whose flow controller steps one scene,
// a bundle for scene archives, and the doubles installed in place of the
// flow controller's scene services and the sound engine.
class SceneRig : public ::testing::Test, public EngineRig {
public:
    class SceneMenu : public RecordingMenu {
    public:
        explicit SceneMenu(Log& log) : RecordingMenu(log) {}
        void update() override {
            if (scene) scene->update();
        }
        TEScene* scene = nullptr;
    };

    SceneRig() {
        sceneMenu = makeRef<SceneMenu>(log);
        engine->setGameEngineMenu(sceneMenu);
        SceneHost::setCurrent(&host);
        ambience = makeRef<AmbienceSound>(log);
        savedBundle_ = platformSettings().bundlePath;
        platformSettings().bundlePath = bundle.path();
        Live::count = 0;
        LoggingNode::log = &log;
    }
    ~SceneRig() {
        LoggingNode::log = nullptr;
        SceneHost::setCurrent(nullptr);
        platformSettings().bundlePath = savedBundle_;
    }

    void write(const std::string& name, const SceneSpec& spec,
               const std::vector<std::pair<std::string, std::string>>& names = {}) {
        bundle.write(name + ".dat", gameDataFile(sceneArchive(spec)));
        bundle.write(name + "-French.dat", zoneNames(spec, names));
    }
    Ref<TEScene> open(const std::string& name, const SceneSpec& spec,
                      const std::vector<std::pair<std::string, std::string>>& names = {}) {
        write(name, spec, names);
        return TEScene::sceneNamed(name, loggingRegistry());
    }
    // Unloads and releases; every record of the scene must be gone then.
    static void release(Ref<TEScene>& scene) {
        if (scene) scene->unload();
        scene.reset();
    }
    void step(TEScene* scene) { sceneMenu->scene = scene; }

    TempDir bundle;
    condition_test::RecordingVariables variables;
    HostDouble host{log};
    Ref<SceneMenu> sceneMenu;
    Ref<AmbienceSound> ambience;

private:
    std::string savedBundle_;
};

}  // namespace scene_test
