// The scene-audio selection on made-up scripts: 150 "_SOUNDS" actions in
// "Misc" and 50 in the current scene (200 in all), each tagged for one of 50
// scenes and tested against a game variable, and 50 "_MUSIC" actions of
// which the last decides. Cases: the ambience of the scene's own sound
// refresh, the music choice, the scene refresh's audio as a whole (both),
// and the two will-load steps of a scene change, handed to a sound engine.
// Goal: each below 1 percent of the 1/60 s frame, on one core.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"
#include "tests/scene/SceneArchiveFixtures.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kScenes = 50;
constexpr int kMiscSounds = 150;
constexpr int kSceneSounds = 50;
constexpr int kMusic = 50;
constexpr double kFrameSeconds = 1.0 / 60.0;

std::string sceneName(int i) { return "Room09" + std::to_string(i); }

scene_test::ZoneSpec script(const std::string& name) {
    scene_test::ZoneSpec zone;
    zone.ident = name;
    zone.script = true;
    zone.actions.clear();
    return zone;
}

scene_test::ActionSpec loopAction(const std::string& ident, int scene, int i) {
    // Every other action also needs its flag, so both rules of the selection run.
    std::string condition = "SCENE=" + sceneName(scene % kScenes);
    if (i % 2) condition += ",ambience" + std::to_string(i) + "=1";
    return {ident, condition, std::nullopt, {{"loop" + std::to_string(i % 40), "NORMAL", "LOOP"}}};
}

void writeScene(const TempDir& bundle, const std::string& name, const scene_test::SceneSpec& spec) {
    bundle.write(name + ".dat", scene_test::gameDataFile(scene_test::sceneArchive(spec)));
    for (const char* locale : {"-French.dat", "-English.dat"})
        bundle.write(name + locale, scene_test::zoneNames(spec, {}));
}

// "Misc" and the current scene in a bundle, loaded by a flow controller.
class Game {
public:
    Game() {
        saved_ = platformSettings();
        platformSettings().bundlePath = bundle_.path();
        registerSceneArchiveClasses();

        scene_test::SceneSpec misc;
        scene_test::ZoneSpec sounds = script("_SOUNDS");
        for (int i = 0; i < kMiscSounds; ++i) sounds.actions.push_back(loopAction("Sound" + std::to_string(i), i, i));
        scene_test::ZoneSpec music = script("_MUSIC");
        for (int i = 0; i < kMusic; ++i)
            music.actions.push_back(
                {"Music" + std::to_string(i), "SCENE=" + sceneName(i), "MUSIC=MusicOffice#" + std::to_string(i)});
        misc.zones = {sounds, music};
        writeScene(bundle_, "Misc", misc);

        scene_test::SceneSpec room;
        scene_test::ZoneSpec own = script("_SOUNDS");
        for (int i = 0; i < kSceneSounds; ++i)
            own.actions.push_back(loopAction("Own" + std::to_string(i), i, kMiscSounds + i));
        room.zones = {own};
        writeScene(bundle_, sceneName(kScenes - 1), room);

        menu = makeRef<GameEngine_Menu>();
        menu->allocGame();
        menu->resetGameState();
        for (int i = 0; i < kMiscSounds + kSceneSounds; i += 3) menu->setVariable("ambience" + std::to_string(i), "1");
        menu->setScene(TEScene::sceneNamed(sceneName(kScenes - 1)));
        menu->setSceneName(sceneName(kScenes - 1));
    }
    ~Game() {
        menu = nullptr;
        platformSettings() = saved_;
    }
    bool ready() const {
        TEScene* misc = menu->miscActions();
        return misc && misc->zoneScriptSounds() && misc->zoneScriptMusic() && menu->scene() &&
               misc->zoneScriptSounds()->actions().size() == kMiscSounds &&
               misc->zoneScriptMusic()->actions().size() == kMusic;
    }

    Ref<GameEngine_Menu> menu;

private:
    TempDir bundle_;
    PlatformSettings saved_;
};

void frameShare(benchmark::State& state) {
    state.counters["frame%"] = benchmark::Counter(
        kFrameSeconds / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// With the engine (not launched) the calls reach it and find no sound to
// play; a start would look for the file on disk, so the cases with starts
// run without one and measure the choice alone.
template <class Body>
void run(benchmark::State& state, bool withSoundEngine, Body&& body) {
    Game game;
    if (!game.ready()) {
        state.SkipWithError("the scripts did not load");
        return;
    }
    Ref<SoundEngine> sound = withSoundEngine ? makeRef<SoundEngine>() : nullptr;
    for (auto _ : state) body(*game.menu);
    frameShare(state);
}

void BM_AmbienceOfTheCurrentScene(benchmark::State& state) {
    std::vector<Ref<TESound>> start, stop;
    run(state, false, [&](GameEngine_Menu& menu) {
        menu.ambianceToStart(start, stop, std::nullopt, menu.sceneName(), true);
        benchmark::DoNotOptimize(start.data());
    });
}

void BM_MusicChoice(benchmark::State& state) {
    run(state, false, [](GameEngine_Menu& menu) {
        int ident = 0;
        float volume = 0;
        menu.music(&ident, &volume, menu.sceneName());
        benchmark::DoNotOptimize(ident);
    });
}

// What the scene's variable refresh asks: its ambience, then the music.
void BM_SceneRefreshAudio(benchmark::State& state) {
    run(state, false, [](GameEngine_Menu& menu) {
        menu.scene()->refreshSounds();
        menu.refreshMusic();
    });
}

void BM_SceneWillLoad(benchmark::State& state) {
    const std::string next = sceneName(7);
    run(state, true, [&](GameEngine_Menu& menu) {
        menu.refreshMusicSceneWillLoad(next, menu.sceneName());
        menu.refreshAmbianceSceneWillLoad(next, menu.sceneName());
    });
}

BENCHMARK(BM_AmbienceOfTheCurrentScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneRefreshAudio)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneWillLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
