// A speaker portrait of the demo content ("CharacterVarer"): loading it
// (read, decode, start, layer lookup, pose) against decoding its archive
// alone (read and decode), and one dialogue frame of the loaded portrait
// (update and render, GL calls to a recorder). Goals: the load at most 1.5
// times the decoding; the frame a small part of the dialogue's 1 percent of
// 1/60 s (167 us). Textures go to the recorder too, so both sides measure the
// CPU work without the upload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "game/TEDialogCharacter.h"
#include "platform/Settings.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "tests/scene/MeshFixtures.h"

namespace {

constexpr const char* kPortrait = "Varer";

// The demo bundle next to this program's folder (build/<preset>/content/bundle).
bool useDemoBundle() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    std::filesystem::path bundle = exe.parent_path().parent_path() / "content" / "bundle";
    if (!std::filesystem::exists(bundle / (std::string("Character") + kPortrait + ".dat"))) return false;
    platformSettings().bundlePath = bundle.string();
    registerSceneArchiveClasses();
    return true;
}

struct Setup {
    Setup() : ready(useDemoBundle()) {}
    bool ready;
    mesh_test::EngineClock engine;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_DecodePortraitArchive(benchmark::State& state) {
    if (!setup().ready) return state.SkipWithError("the demo content is not compiled");
    const std::string name = std::string("Character") + kPortrait;
    for (auto _ : state) {
        Data payload = GameEngine::loadDataLocalized(false, true, name);
        Ref<Object> root = KeyedUnarchiver::unarchiveObjectWithData(payload, ClassRegistry::shared());
        benchmark::DoNotOptimize(root.get());
        discardArchiveRoot(std::move(root));
        setup().engine.gl.clear();
    }
}

void BM_LoadPortrait(benchmark::State& state) {
    if (!setup().ready) return state.SkipWithError("the demo content is not compiled");
    for (auto _ : state) {
        Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName(kPortrait, false);
        p->loadNode();
        benchmark::DoNotOptimize(p->rootNode());
        p.reset();
        setup().engine.gl.clear();
    }
}

void BM_PortraitFrame(benchmark::State& state) {
    if (!setup().ready) return state.SkipWithError("the demo content is not compiled");
    Ref<TEDialogCharacter> p = TEDialogCharacter::initWithName(kPortrait, true);
    p->setTalking(true);
    mesh_test::EngineClock& e = setup().engine;
    for (auto _ : state) {
        e.clock.advance(mesh_test::EngineClock::kFrame);
        e.engine->update();
        p->update();
        p->render();
        e.gl.clear();
    }
}

BENCHMARK(BM_DecodePortraitArchive)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadPortrait)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PortraitFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Console output plus the ratio of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.aggregate_name == "median" || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto decode = medians_.find("BM_DecodePortraitArchive");
        auto load = medians_.find("BM_LoadPortrait");
        auto frame = medians_.find("BM_PortraitFrame");
        if (decode != medians_.end() && load != medians_.end() && decode->second > 0)
            std::printf("\nportrait load %.1f us, archive decoding %.1f us, ratio load/decode %.2f (goal <= 1.5)\n",
                        load->second, decode->second, load->second / decode->second);
        if (frame != medians_.end())
            std::printf("portrait frame %.2f us, %.3f%% of the 1/60 s frame\n", frame->second,
                        frame->second / (1e6 / 60) * 100);
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
