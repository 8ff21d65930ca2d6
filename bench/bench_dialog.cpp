// One frame of a running dialogue: the player's update (its fades, the
// speaker's talking, the portrait's fade, layers, anchors and mesh
// animations) and its drawing (the band or the blur band and the portrait),
// with the demo content's portraits and every GL call going to a recorder.
// The view and string batchers are left out: they have benchmarks of their
// own. Goal: under 1 percent of the 1/60 s frame (167 us). The portrait's load
// against decoding its archive is bench_portrait's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/game/DialogFixtures.h"

namespace {

// The demo bundle next to this program's folder (build/<preset>/content/bundle).
std::string demoBundle() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::filesystem::path bundle = exe.parent_path().parent_path() / "content" / "bundle";
    return std::filesystem::exists(bundle / "CharacterSecretary.dat") ? bundle.string() : std::string();
}

// The first line of "Talk" revealing, the speaker talking.
void dialogueFrame(benchmark::State& state, bool blur) {
    const std::string bundle = demoBundle();
    if (bundle.empty()) return state.SkipWithError("the demo content is not compiled");
    dialog_test::DialogRig rig(nullptr, "iPhone3,1", bundle);
    rig.start("Talk", true, blur);
    if (!rig.runUntilInputOpen() || !rig.lineRevealing()) return state.SkipWithError("the line did not start");
    rig.frame();
    GameEngine_Dialog& player = rig.player();
    if (!player.currentCharacter() || !player.currentCharacter()->rootNode())
        return state.SkipWithError("no portrait tree");
    for (auto _ : state) {
        player.update();
        player.render();
        rig.gl()->clear();
    }
}

void BM_DialogueFrameBlur(benchmark::State& state) { dialogueFrame(state, true); }
void BM_DialogueFrameGradient(benchmark::State& state) { dialogueFrame(state, false); }

BENCHMARK(BM_DialogueFrameBlur)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DialogueFrameGradient)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Console output, then each median as a share of the frame.
class FrameShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.aggregate_name == "median" || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, us] : medians_)
            std::printf("%s: %.2f us, %.3f%% of the 1/60 s frame (goal < 1%%)\n", name.c_str(), us,
                        us / (1e6 / 60) * 100);
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FrameShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
