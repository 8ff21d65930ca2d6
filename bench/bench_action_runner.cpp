// The action runner's own work, in percent of a 1/60 s frame ("frame%"):
// - the exit lookups of the exit-hotspot overlay on a scene with 20 exits,
//   each reached through a 20-step chain of "_AUTO" actions, with 1,000 game
//   variables (goal: under 100 %, the overlay opens within a frame);
// - one action without waits: variables, hooks, scene refresh and the
//   "_AUTO" scan of the same scene (goal: under 1 %).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceObjects.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"
#include "tests/support/RecordPool.h"

namespace {

// Each exit costs kSteps + 1 "_AUTO" actions, so 20 exits give 20 * 21 = 420 of them to scan.
constexpr int kExits = 20;
constexpr int kSteps = 20;
constexpr int kVariables = 1000;

using fixture::Record;

// "Exits": zone "DoorN" (N from 1) linked to "ExitN" sets trig=N,step=0; the
// "_AUTO" zone walks step 0 to 20 for each trig and then leads out through
// "ExitN". The zone "Desk" has one plain action.
std::string exitsScene() {
    // Keeps the records alive while they point at one another by plain address. Growing the vector
    // moves the Refs but not the records, so the references that make() hands out stay good until
    // the function returns.
    std::vector<Ref<Record>> pool;
    auto make = [&](std::string cls) -> Record& {
        pool.push_back(makeRef<Record>(std::move(cls)));
        return *pool.back();
    };
    Record& scene = make("TEScene");
    Record& camera = make("TEAnchor").num("AnchorDepth", 1).num("AnchorDepthRatio", 1).num("AnchorSizeW", 960)
                         .num("AnchorSizeH", 320).num("AnchorScaleX", 1).num("AnchorScaleY", 1);
    scene.obj("SceneRootNode", &make("TERenderNode").str("RenderNodeName", "Root").obj("RenderNodeAnchor", &camera));
    // One record class serves for tests and for assignments: "trig=1,step=0" under ActionCondition
    // is what must hold, under ActionVariable it is what gets set.
    auto condition = [&](std::string content) {
        return &make("TECondition").obj("ConditionScene", &scene).str("ConditionContent", std::move(content));
    };
    auto zone = [&](std::string ident, bool script) -> Record& {
        Record& z = make("TEZone").str("ZoneIdent", std::move(ident)).obj("ZoneScene", &scene).flag("ZoneScript", script);
        if (!script)
            z.list("ZonePoints", {&make("TEPoint").num("PointX", 0).num("PointY", 0),
                                  &make("TEPoint").num("PointX", 10).num("PointY", 0),
                                  &make("TEPoint").num("PointX", 10).num("PointY", 10)});
        return z;
    };
    // An empty cond or var leaves its key out of the record, so "Use" and "Open" carry no
    // condition.
    auto action = [&](Record& z, std::string ident, std::string cond, std::string var) -> const Object* {
        Record& a = make("TEAction").str("ActionIdent", std::move(ident)).obj("ActionZone", &z);
        if (!cond.empty()) a.obj("ActionCondition", condition(std::move(cond)));
        if (!var.empty()) a.obj("ActionVariable", condition(std::move(var)));
        return &a;
    };
    std::vector<const Object*> zones, exits, autoActions;
    // The desk has to stay the first zone and "Use" its first action: BM_OneActionWithoutWaits
    // picks them by index 0.
    Record& desk = zone("Desk", false);
    desk.list("ZoneActions", {action(desk, "Use", "", "used=1")});
    zones.push_back(&desk);
    for (int n = 1; n <= kExits; ++n) {
        const std::string exit = "Exit" + std::to_string(n);
        Record& door = zone("Door" + std::to_string(n), false).str("ZoneLinkedExitHotspotName", exit);
        door.list("ZoneActions", {action(door, "Open", "", "trig=" + std::to_string(n) + ",step=0")});
        zones.push_back(&door);
        exits.push_back(&make("TEExitHotspot").obj("ExitHotspotScene", &scene).str("ExitHotspotName", exit)
                             .num("ExitHotspotPositionX", 0.04 * n).num("ExitHotspotPositionY", 0.5));
    }
    Record& autoZone = zone("_AUTO", true);
    // For n=3 the chain reads: trig=3,step=0 sets step=1, and so on up to step=19, which sets
    // step=20; then "Out" holds at trig=3,step=20 and carries GOTO=Exit3Room. Each condition names
    // both variables, so the chains of two doors never mix.
    for (int n = 1; n <= kExits; ++n) {
        const std::string trig = "trig=" + std::to_string(n);
        for (int k = 0; k < kSteps; ++k)
            autoActions.push_back(action(autoZone, "Step", trig + ",step=" + std::to_string(k),
                                         "step=" + std::to_string(k + 1)));
        autoActions.push_back(action(autoZone, "Out", trig + ",step=" + std::to_string(kSteps),
                                     "GOTO=Exit" + std::to_string(n) + "Room"));
    }
    autoZone.list("ZoneActions", autoActions);
    zones.push_back(&autoZone);
    scene.list("SceneZones", zones).list("SceneExitHotspots", exits);
    // Runs while the pool still holds the records. A failed archive goes on as empty data without
    // a message, so the benchmarks themselves must check that they got a scene.
    const std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(&scene);
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, archive ? *archive : Data{}).view());
}

// The zone names, by which the "_AUTO" zone is found.
std::string exitsTexts() {
    // A key is the zone's ident plus "_ZoneName", so the idents here must be kept in step with
    // those in exitsScene.
    PlistDict d;
    d.set("Desk_ZoneName", std::string("Desk"));
    d.set("_AUTO_ZoneName", std::string("_AUTO"));
    for (int n = 1; n <= kExits; ++n) d.set("Door" + std::to_string(n) + "_ZoneName", "Door" + std::to_string(n));
    return std::string(
        Utility::writeGameData(Utility::kGameDataIdentifier, Data(*PlistValue(std::move(d)).toBinary())).view());
}

struct Rig : DemoFlowRig {
    Rig() {
        char pattern[] = "/tmp/bench_action_runner.XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        platformSettings().bundlePath = dir;
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk before sceneNamed is called below.
        std::ofstream(dir + "/Exits.dat", std::ios::binary) << exitsScene();
        std::ofstream(dir + "/Exits-French.dat", std::ios::binary) << exitsTexts();
        flow->setSceneName("Exits");
        flow->setScene(TEScene::sceneNamed("Exits"));
        // Ballast for the variable lookups, with values 0 to 6. The names differ from trig, step
        // and used, so they cannot change which actions hold.
        for (int i = 0; i < kVariables; ++i) flow->setVariable("variable" + std::to_string(i), i % 7);
        flow->setVariable("actioncount", 3);
    }
    ~Rig() {
        // This body runs before the DemoFlowRig base is destroyed, so the flow is still there to
        // let go of the scene.
        flow->setScene(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

// The time per iteration as a share of the frame.
void frameShare(benchmark::State& state, std::chrono::steady_clock::duration spent) {
    // One second spent on 100 iterations is 0.01 s each, and 0.01 * 60 * 100 gives 60 % of a
    // frame.
    const double seconds = std::chrono::duration<double>(spent).count();
    state.counters["frame%"] = seconds / static_cast<double>(state.iterations()) * 60.0 * 100.0;
}

void BM_ExitHotspotArray(benchmark::State& state) {
    Rig rig;
    InterfaceFinger* runner = InterfaceObjects::shared().finger.get();
    if (!rig.flow->scene() || !runner) return state.SkipWithError("no scene or no runner");
    // Checked once before the clock starts: a chain that broke off early would shorten the lookup
    // and give a figure that looks good but measures less work.
    if (runner->exitHotspotArray().size() != static_cast<size_t>(kExits))
        return state.SkipWithError("not every exit leads out");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(runner->exitHotspotArray());
    frameShare(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_ExitHotspotArray)->Unit(benchmark::kMillisecond);

void BM_OneActionWithoutWaits(benchmark::State& state) {
    Rig rig;
    InterfaceFinger* runner = InterfaceObjects::shared().finger.get();
    TEScene* scene = rig.flow->scene();
    if (!scene || !runner) return state.SkipWithError("no scene or no runner");
    // "Use" sets used=1 and has no condition, dialogue line or GOTO, so it can be triggered again
    // and again without leaving the scene.
    TEAction* use = scene->zones()[0]->actions()[0].get();
    GameEngine* engine = GameEngine::instance();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        runner->triggerAction(use);
        // A nonzero count after the call means that the action has not finished within it; the
        // time would then cover only a part, so the run is dropped.
        if (engine->userInteraction() != 0) return state.SkipWithError("the action waited");
    }
    frameShare(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_OneActionWithoutWaits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
