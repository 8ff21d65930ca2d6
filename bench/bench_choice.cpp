// The choice dialogue's own work, in percent of a 1/60 s frame ("frame%"):
// - the matching of a typed word (trim, then the 20 questions, then a synonym
//   table of 300 words whose last one answers, redirected to the character's
//   keyword reply), as enter runs it (goal: under 5 %);
// - the same enter with the slide-out it starts;
// - the frame that builds the panel with 20 rows (goal: under 100 %).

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
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/TEAction.h"
#include "tests/support/RecordPool.h"

namespace {

// The table holds 30 * 10 = 300 synonyms, numbered 0 to 299. kTyped spells out the last number, so
// it must change along with these two counts.
constexpr int kQuestions = 20;
constexpr int kSynonymActions = 30;
constexpr int kSynonymsEach = 10;

using fixture::Record;

// Wraps the scene archives and the text plists alike in the game's data format.
std::string container(const Data& bytes) {
    return std::string(Utility::writeGameData(Utility::kGameDataIdentifier, bytes).view());
}

// A scene of one picture mesh, zone "Ask" with the questions (each with one
// line), and a "_CUSTOM" zone with the neutral replies and the reply "Last".
// The synonym table is the same shape: its "_CUSTOM" actions carry verbs of
// ten words and redirect with CUSTOM.
std::string sceneArchive(bool synonyms) {
    // Owns the records until the archive is written, as they refer to one another by plain
    // address; the references from make() survive the vector's growth because only the Refs move.
    std::vector<Ref<Record>> pool;
    auto make = [&](std::string cls) -> Record& {
        pool.push_back(makeRef<Record>(std::move(cls)));
        return *pool.back();
    };
    Record& scene = make("TEScene");
    Record& camera = make("TEAnchor").num("AnchorDepth", 1).num("AnchorDepthRatio", 1).num("AnchorSizeW", 200)
                         .num("AnchorSizeH", 300).num("AnchorScaleX", 1).num("AnchorScaleY", 1);
    Record& picture = make("TERenderMesh").str("RenderNodeName", "Picture");
    scene.obj("SceneRootNode", &make("TERenderNode").str("RenderNodeName", "Root").obj("RenderNodeAnchor", &camera)
                                    .list("RenderNodeChilds", {&picture}));
    auto condition = [&](std::string content) {
        return &make("TECondition").obj("ConditionScene", &scene).str("ConditionContent", std::move(content));
    };
    auto zone = [&](std::string ident) -> Record& {
        return make("TEZone").str("ZoneIdent", std::move(ident)).obj("ZoneScene", &scene).flag("ZoneScript", true);
    };
    // The ident is copied, not moved, and the optional line is always called "Line1", which is the
    // name the text keys in sceneTexts are built with. The line points back to its action.
    auto action = [&](Record& z, std::string ident, std::string cond, std::string var, bool line) -> const Object* {
        Record& a = make("TEAction").str("ActionIdent", ident).obj("ActionZone", &z);
        if (!cond.empty()) a.obj("ActionCondition", condition(std::move(cond)));
        if (!var.empty()) a.obj("ActionVariable", condition(std::move(var)));
        if (line) a.list("ActionDialogLines", {&make("TEDialogLine").str("DialogLineIdent", "Line1").obj("DialogLineAction", &a)});
        return &a;
    };
    std::vector<const Object*> zones;
    Record& custom = zone("_CUSTOM");
    std::vector<const Object*> customs;
    if (synonyms) {
        // Only S29 redirects to LAST. The others name NONE, for which the dialogue scene has no
        // reply, so a match on a wrong entry cannot pass for the right one.
        for (int i = 0; i < kSynonymActions; ++i)
            customs.push_back(action(custom, "S" + std::to_string(i), "", "CUSTOM=" + std::string(i + 1 == kSynonymActions ? "LAST" : "NONE"), false));
    } else {
        Record& ask = zone("Ask");
        std::vector<const Object*> questions;
        // Q0 to Q19 must match the "Ask_Q…" keys of sceneTexts, where their wording is kept.
        for (int i = 0; i < kQuestions; ++i) questions.push_back(action(ask, "Q" + std::to_string(i), "", "", true));
        ask.list("ZoneActions", questions);
        zones.push_back(&ask);
        // Here CUSTOM=LAST is the condition of a reply, while in the synonym table it is the
        // variable an action sets; the redirect joins the two by this text.
        for (const char* n : {"NEUTRAL1", "NEUTRAL2", "NEUTRAL3", "LAST"})
            customs.push_back(action(custom, n, std::string("CUSTOM=") + n, "", true));
    }
    custom.list("ZoneActions", customs);
    zones.push_back(&custom);
    scene.list("SceneZones", zones);
    const std::optional<Data> archive = KeyedArchiver::archivedDataWithRootObject(&scene);
    return container(archive ? *archive : Data{});
}

std::string sceneTexts(bool synonyms) {
    PlistDict d;
    d.set("_CUSTOM_ZoneName", std::string("_CUSTOM"));
    if (synonyms) {
        for (int i = 0; i < kSynonymActions; ++i) {
            std::string verb;
            // S0 gets "Wérd-0, Wérd-1" up to "Wérd-9", and S29 ends with 29 * 10 + 9 = 299. The
            // bytes C3 A9 are "é" in UTF-8; the escape ends before the "r" because that is no hex
            // digit.
            for (int k = 0; k < kSynonymsEach; ++k)
                verb += (k ? ", " : "") + std::string("W\xC3\xA9rd-") + std::to_string(i * kSynonymsEach + k);
            d.set("_CUSTOM_S" + std::to_string(i) + "_ActionVerb", verb);
        }
    } else {
        d.set("Ask_ZoneName", std::string("Ask"));
        for (int i = 0; i < kQuestions; ++i) {
            // None of these contains the typed word, so the search of the questions finds no match
            // and the synonym table has to answer.
            d.set("Ask_Q" + std::to_string(i) + "_ActionVerb", "Question number " + std::to_string(i) + "?");
            d.set("Ask_Q" + std::to_string(i) + "_Line1_DialogLine_Dialog", std::string("Yes."));
        }
        // The replies get a spoken line but no verb, so they are reached by their keyword and not
        // by their own wording.
        for (const char* n : {"NEUTRAL1", "NEUTRAL2", "NEUTRAL3", "LAST"})
            d.set(std::string("_CUSTOM_") + n + "_Line1_DialogLine_Dialog", std::string("Hm."));
    }
    return container(Data(*PlistValue(std::move(d)).toBinary()));
}

struct Rig : DemoFlowRig {
    Rig() {
        char pattern[] = "/tmp/bench_choice.XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        // The bundle path is about to point at the run's folder, so the panel's own data file has
        // to be there beside the generated ones.
        std::filesystem::copy_file(std::string(ADVENTURE_DEMO_BUNDLE) + "/InterfaceDialog.dat", dir + "/InterfaceDialog.dat");
        platformSettings().bundlePath = dir;
        // The name "Bench" given to loadDialog stands for these DialogBench files; the synonym
        // table goes into a pair of its own.
        std::ofstream(dir + "/DialogBench.dat", std::ios::binary) << sceneArchive(false);
        std::ofstream(dir + "/DialogBench-French.dat", std::ios::binary) << sceneTexts(false);
        std::ofstream(dir + "/DialogCustomWords.dat", std::ios::binary) << sceneArchive(true);
        std::ofstream(dir + "/DialogCustomWords-French.dat", std::ios::binary) << sceneTexts(true);
        dialog = InterfaceObjects::shared().dialog.get();
    }
    ~Rig() { std::filesystem::remove_all(dir); }
    // Opened, with the list taking taps; false when it never did.
    bool openList() {
        dialog->loadDialog("Bench", nullptr, nullptr);
        // Being shown is not enough: the list may still be sliding in, so the wait also needs the
        // interaction count back at zero. It gives up after 600 frames.
        for (int i = 0; i < 600 && (!dialog->interfaceShown() || engine->userInteraction() != 0); ++i) frame();
        return dialog->interfaceShown() && engine->userInteraction() == 0;
    }
    std::string dir;
    // Borrowed from the shared interface objects and possibly null, which the benchmarks test
    // before use.
    InterfaceDialog* dialog = nullptr;
};

void frameShare(benchmark::State& state, std::chrono::steady_clock::duration spent) {
    // With 0.05 s spent on 200 iterations, each takes 0.00025 s, and 0.00025 * 60 * 100 gives 1.5
    // % of a frame.
    const double seconds = std::chrono::duration<double>(spent).count();
    state.counters["frame%"] = seconds / static_cast<double>(state.iterations()) * 60.0 * 100.0;
}

// The last synonym of the table ("Wérd-299"), typed.
constexpr const char* kTyped = "WERD299";

void BM_KeyboardEnterMatching(benchmark::State& state) {
    Rig rig;
    if (!rig.dialog || !rig.openList()) return state.SkipWithError("the list did not open");
    InterfaceDialog* d = rig.dialog;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The typed "WERD299" differs from the stored "Wérd-299" in case, accent and hyphen, so a
        // hit also shows that the matching bridges these.
        const std::string word = InterfaceDialog::keyboardTrimmedString(kTyped);
        TEAction* a = d->actionDialogFromSceneForInput(word);
        if (!a) a = d->actionDialogFromCustomWordsForInput(word);
        benchmark::DoNotOptimize(a);
        // The ident must be LAST and not S29: the lookup has to return the reply redirected to,
        // not the table entry that matched. The test is cheap enough to sit inside the timed loop.
        if (!a || a->ident() != "LAST") return state.SkipWithError("the word found no reply");
    }
    frameShare(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_KeyboardEnterMatching)->Unit(benchmark::kMicrosecond);

void BM_KeyboardEnterWithSlideOut(benchmark::State& state) {
    Rig rig;
    if (!rig.dialog) return state.SkipWithError("no dialogue");
    // Summed around keyboardEnter alone, since opening the list takes many frames that must stay
    // out of "frame%". The pauses keep them out of the library's own time as well.
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        if (!rig.openList()) return state.SkipWithError("the list did not open");
        // Puts the word straight into the input string, in place of typing it key by key.
        TileStringEngine::getInstance()->stringWithIdent(InterfaceDialog::kStringWord)->setString(kTyped);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rig.dialog->keyboardEnter();
        spent += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        if (rig.dialog->sentences().empty()) return state.SkipWithError("no reply");
        // Entering the word uses up the open list, so the dialogue is dropped and the next
        // iteration opens it afresh.
        rig.dialog->unload();
        state.ResumeTiming();
    }
    frameShare(state, spent);
}
// The count is fixed because the library would otherwise choose it from the timed part alone, and
// each iteration carries a far longer untimed opening.
BENCHMARK(BM_KeyboardEnterWithSlideOut)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The frame in which the 0.1 s pause ends and the panel is built: each
// iteration opens the dialogue and times only that frame.
void BM_PanelBuildFrame(benchmark::State& state) {
    Rig rig;
    if (!rig.dialog) return state.SkipWithError("no dialogue");
    // Only "frame%" is about the building frame. Nothing is paused here, so the library's own time
    // covers the whole iteration with its unload, load and waiting frames.
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        rig.dialog->unload();
        rig.dialog->loadDialog("Bench", nullptr, nullptr);
        bool built = false;
        for (int i = 0; i < 60 && !built; ++i) {
            // Which frame builds the panel is known only afterwards, so each one is timed and only
            // the one that ends with the interface shown is added.
            const auto start = std::chrono::steady_clock::now();
            rig.frame();
            const auto end = std::chrono::steady_clock::now();
            built = rig.dialog->interfaceShown();
            if (built) spent += end - start;
        }
        if (!built || rig.dialog->sentences().size() != kQuestions) return state.SkipWithError("no panel of 20 rows");
    }
    // The last iteration leaves its dialogue loaded, so it is dropped here while the rig still
    // exists.
    rig.dialog->unload();
    frameShare(state, spent);
}
BENCHMARK(BM_PanelBuildFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
