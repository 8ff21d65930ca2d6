// Per-frame cost of the sound engine's update with every one of the 32 sources
// playing (one fading loop and 31 overlapping one-shots) and one music track streaming. The mixing
// itself (OpenAL Soft's own thread on a real device) is rendered outside the
// timed part.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/SoundEngine.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "platform/Settings.h"

namespace {

bool makeLevel(const std::string& path, double seconds, int rate) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i 'aevalsrc=0.25:s=" +
                          std::to_string(rate) + ":d=" + std::to_string(seconds) + "' -c:a pcm_s16le '" + path + "'";
    return std::system(command.c_str()) == 0;
}

void BM_SoundEngineUpdate(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "bench-sound").string();
    if (!makeLevel(dir + "/Data/Sounds/Loop.wav", 2, 44100) || !makeLevel(dir + "/Data/Sounds/Shot.wav", 30, 44100) ||
        !makeLevel(dir + "/Music1.wav", 120, 44100)) {
        state.SkipWithError("ffmpeg could not make the fixtures");
        return;
    }
    platformSettings().bundlePath = dir;
    platformSettings().audioDriver = "loopback";
    {
        SoundTables::install(&GameEngine_GameDesc::soundTables());
        auto sound = makeRef<SoundEngine>();
        sound->applicationDidFinishLaunching();
        sound->setMute(0);
        sound->startMusic(1);
        sound->startSoundLoop("Loop", true);
        // One-shots overlap, each on its own source: the other 31.
        for (int i = 0; i < 31; ++i) sound->startSound("Shot");
        AudioDevice* device = sound->openALDevice();
        const float dt = 1.0f / 60;
        const size_t frames = 735;
        std::vector<int16_t> heard(frames * 2);
        for (auto _ : state) {
            state.PauseTiming();
            device->render(heard.data(), frames);
            // Keep every source busy: ended one-shots are started again.
            while (sound->arrayOfUsedSource().size() < SoundEngine::kSourceCount && !sound->arrayOfFreeSource().empty())
                sound->startSound("Shot");
            state.ResumeTiming();
            sound->step(dt);
        }
        state.counters["used_sources"] = static_cast<double>(sound->arrayOfUsedSource().size());
        state.counters["music"] = sound->musicPlayer() ? 1 : 0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SoundEngineUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
