// Testing scene conditions against the game variables: 2,000 conditions of
// four variable pieces each against 1,000 variables, all true so that every
// piece is compared. Goal: one pass under 5 percent of the 1/60 s frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/GameEngine_Menu.h"
#include "tests/scene/ConditionFixtures.h"

namespace {

constexpr int kVariables = 1000;
constexpr int kConditions = 2000;
constexpr double kFrameSeconds = 1.0 / 60.0;

std::string nameOf(int i) { return (i % 10 == 0 ? "ItemThing" : "Room0908Flag") + std::to_string(i); }
std::string valueOf(int i) { return std::to_string(i % 7); }

void BM_EvaluateConditions(benchmark::State& state) {
    auto menu = makeRef<GameEngine_Menu>();
    menu->resetGameState();
    for (int i = 0; i < kVariables; ++i) menu->setVariable(nameOf(i), valueOf(i));

    std::vector<std::optional<std::string>> contents;
    for (int c = 0; c < kConditions; ++c) {
        std::string content;
        for (int p = 0; p < 4; ++p) {
            int v = (c * 7 + p * 251) % kVariables;
            content += (p ? "," : "") + nameOf(v) + "=" + valueOf(v);
        }
        contents.push_back(content);
    }
    auto scene = condition_test::decodeScene(contents);
    if (!scene || scene->conditions.size() != kConditions) {
        state.SkipWithError("conditions did not decode");
        return;
    }

    for (auto _ : state) {
        int passed = 0;
        for (const Ref<TECondition>& condition : scene->conditions) passed += condition->evaluate();
        benchmark::DoNotOptimize(passed);
        if (passed != kConditions) state.SkipWithError("a condition did not hold");
    }
    // Time per pass as a percentage of one frame.
    state.counters["frame%"] = benchmark::Counter(
        kFrameSeconds / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pieces/s"] =
        benchmark::Counter(double(kConditions) * 4, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EvaluateConditions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
