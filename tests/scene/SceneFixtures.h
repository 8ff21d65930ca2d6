#pragma once
// Whole scenes built in memory from a short description (camera, layers,
// zones with their actions, exit hotspots), written into a bundle with their
// text table, and the doubles a scene talks to: the flow controller's scene
// services and the sound engine, each writing down what reaches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../engine/GameEngineTestRig.h"
#include "../support/TempDir.h"
#include "SceneRecordFixtures.h"
#include "engine/Utility.h"
#include "scene/SceneHost.h"
#include "scene/TEAnchor.h"

namespace scene_test {

struct CameraSpec {
    CGSize size{480, 320};
    CGPoint anchor{0, 0};
    CGPoint scale{1, 1};
    CGPoint position{0, 0};
    bool sizeKeys = true;  // NO: "AnchorSizeW" and "AnchorSizeH" left out
    bool scaleKeys = true;  // NO: the scale keys left out (scale 0)
};

// A direct child of the root whose anchor follows the camera by `depth`.
struct LayerSpec {
    std::string name;
    int depth = 1;
    CGPoint position{0, 0};
};

struct ActionSpec {
    std::string ident;
    std::optional<std::string> condition;  // none: always available
};

struct ZoneSpec {
    std::string ident;
    std::vector<CGPoint> points;
    std::vector<ActionSpec> actions{{"Look", std::nullopt}};
    std::optional<std::string> linkedMesh;
    std::optional<std::string> linkedExit;
    bool script = false;
};

struct ExitSpec {
    std::string name;
    CGPoint position;  // fractions of the scene size
};

struct SceneSpec {
    bool root = true;
    std::optional<CameraSpec> camera = CameraSpec{};
    std::vector<LayerSpec> layers;
    std::vector<ZoneSpec> zones;
    std::vector<ExitSpec> exits;
};

inline std::vector<CGPoint> rect(float x, float y, float w, float h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

inline Data sceneArchive(const SceneSpec& spec) {
    ArchiveBuilder b;
    Archived& scene = b.make("TEScene");
    Archived* cameraAnchor = nullptr;
    if (spec.root) {
        Archived& root = b.make("TERenderNode").set("RenderNodeName", std::string("Root"));
        if (spec.camera) {
            const CameraSpec& c = *spec.camera;
            Archived& a = b.make("TEAnchor").set("AnchorDepth", 1).set("AnchorDepthRatio", 1.0f);
            if (c.sizeKeys) a.set("AnchorSizeW", c.size.width).set("AnchorSizeH", c.size.height);
            a.set("AnchorAnchorX", c.anchor.x).set("AnchorAnchorY", c.anchor.y);
            if (c.scaleKeys) a.set("AnchorScaleX", c.scale.x).set("AnchorScaleY", c.scale.y);
            a.set("AnchorPositionX", c.position.x).set("AnchorPositionY", c.position.y);
            root.set("RenderNodeAnchor", &a);
            cameraAnchor = &a;
        }
        Archived::Objects layers;
        for (const LayerSpec& l : spec.layers) {
            Archived& a = b.make("TEAnchor")
                              .set("AnchorDepth", l.depth)
                              .set("AnchorDepthRatio", 1.0f)
                              .set("AnchorScaleX", 1.0f)
                              .set("AnchorScaleY", 1.0f)
                              .set("AnchorPositionX", l.position.x)
                              .set("AnchorPositionY", l.position.y);
            if (cameraAnchor) a.set("AnchorReferenceAnchor", static_cast<const Object*>(cameraAnchor));
            layers.push_back(&b.make("TERenderNode").set("RenderNodeName", l.name).set("RenderNodeAnchor", &a));
        }
        if (!layers.empty()) root.set("RenderNodeChilds", layers);
        scene.set("SceneRootNode", &root);
    }
    Archived::Objects zones;
    for (const ZoneSpec& z : spec.zones) {
        Archived& zone = b.make("TEZone").set("ZoneIdent", z.ident).set("ZoneScene", &scene);
        if (z.linkedMesh) zone.set("ZoneLinkedMeshName", *z.linkedMesh);
        if (z.linkedExit) zone.set("ZoneLinkedExitHotspotName", *z.linkedExit);
        zone.set("ZoneScript", z.script);
        Archived::Objects points;
        for (CGPoint p : z.points) points.push_back(&b.make("TEPoint").set("PointX", p.x).set("PointY", p.y));
        zone.set("ZonePoints", points);
        Archived::Objects actions;
        for (const ActionSpec& a : z.actions) {
            Archived& action = b.make("TEAction").set("ActionIdent", a.ident).set("ActionZone", &zone);
            if (a.condition)
                action.set("ActionCondition",
                           &b.make("TECondition").set("ConditionScene", &scene).set("ConditionContent", *a.condition));
            actions.push_back(&action);
        }
        zone.set("ZoneActions", actions);
        zones.push_back(&zone);
    }
    Archived::Objects exits;
    for (const ExitSpec& e : spec.exits)
        exits.push_back(&b.make("TEExitHotspot")
                             .set("ExitHotspotScene", &scene)
                             .set("ExitHotspotName", e.name)
                             .set("ExitHotspotPositionX", e.position.x)
                             .set("ExitHotspotPositionY", e.position.y));
    scene.set("SceneZones", zones).set("SceneExitHotspots", exits);
    return ArchiveBuilder::archive(scene);
}

inline std::string gameDataFile(const Data& payload) {
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, payload).view());
}

// The scene's "-French" text table: every zone is named after its ident
// unless `names` says otherwise.
inline std::string zoneNames(const SceneSpec& spec, const std::vector<std::pair<std::string, std::string>>& names) {
    PlistDict d;
    for (const ZoneSpec& z : spec.zones) d.set(z.ident + "_ZoneName", z.ident);
    for (const auto& [ident, name] : names) d.set(ident + "_ZoneName", name);
    return gameDataFile(Data(*PlistValue(std::move(d)).toBinary()));
}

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
        sceneMenu->resetGameState();
        SceneVariables::setCurrent(sceneMenu.get());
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
    HostDouble host{log};
    Ref<SceneMenu> sceneMenu;
    Ref<AmbienceSound> ambience;

private:
    std::string savedBundle_;
};

}  // namespace scene_test
