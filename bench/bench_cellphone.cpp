// The phone during a screen change (the home screen sliding out, the contact
// list sliding in: four batches rebuilt, the titles, the status line and the
// clipped list), held at the change's half way: the phone's own update and
// drawing, GL to a counting recorder, in frame% of 1/60 s (goal under 2 %).
// On Mesa (llvmpipe, offscreen EGL), the whole game frame with the phone so,
// against the office's plain frame in render mode 1 in the same run: goal at
// most 1.5 times ("x_plain" is that ratio). Mesa times are medians in ms;
// frame% there is the median over 1/60 s. The Mesa pair skips when no
// offscreen GL context opens. (Loads write their times to the error stream:
// run with 2>/dev/null.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/DemoFlowRig.h"
#include "bench/MesaFlow.h"
#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceObjects.h"
#include "platform/EglOffscreen.h"
#include "tests/game/MagGlassRig.h"
#include "tests/support/TempDir.h"

// Holds a screen change of the phone where the figures want it.
struct CellphoneDrawingProbe {
    InterfaceCellphone& phone;
    // The change from home to the contacts entered as a tab enters it, then
    // held at half way for good (no end, so no completion).
    void holdChangeToContacts() {
        phone.previousscreen_ = InterfaceCellphone::kScreenHome;
        phone.currentscreen_ = InterfaceCellphone::kScreenContacts;
        phone.refreshScreen();
        phone.screentransition_.start(4, 0, 1e6f, {0.5f, 0, 0}, {1.5f, 0, 0});
    }
};

namespace {

// The office, then the phone out of the pocket at its home screen.
InterfaceCellphone* officeWithPhone(DemoFlowRig& rig, bool phoneOn) {
    rig.flow->loadScene("Room0907Day");
    for (int i = 0; i < 600 && rig.flow->sceneChangeRunning(); ++i) rig.frame();
    for (int i = 0; i < 30; ++i) rig.frame();
    InterfaceCellphone* phone = InterfaceObjects::shared().cellphone.get();
    if (!phone) return nullptr;
    if (!phoneOn) {
        // The scene alone, as it is drawn with nothing over it.
        rig.flow->setRenderMode(1);
        rig.frame();
        return rig.flow->renderMode() == 1 && !phone->isSwitchedOn() ? phone : nullptr;
    }
    phone->switchOn();
    for (int i = 0; i < 300 && phone->state() != InterfaceCellphone::kStateOn; ++i) rig.frame();
    if (phone->state() != InterfaceCellphone::kStateOn) return nullptr;
    CellphoneDrawingProbe{*phone}.holdChangeToContacts();
    rig.frame();
    return phone->screenTransition().animating ? phone : nullptr;
}

void BM_CellphoneChangeFrame(benchmark::State& state) {
    DemoFlowRig rig(GLRecorder::Mode::Answer, GLRecorder::Record::Counts);
    InterfaceCellphone* phone = officeWithPhone(rig, true);
    if (!phone) return state.SkipWithError("no demo bundle or the phone did not come out");
    const int before = rig.gl->total();
    for (auto _ : state) {
        phone->update();
        phone->render();
    }
    state.SetLabel(std::to_string((rig.gl->total() - before) / std::max<int64_t>(1, state.iterations())) +
                   " GL calls a frame");
    state.counters["frame%"] = benchmark::Counter(static_cast<double>(state.iterations()) / (100 * 60),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellphoneChangeFrame)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The office's plain median frame on Mesa in this run, for the ratio.
double plainMesaMedianMs = 0;

double mesaFrame(benchmark::State& state, bool phoneOn) {
    MesaFlow mesa;
    if (!mesa.rig) {
        state.SkipWithError("no offscreen GL context");
        return 0;
    }
    InterfaceCellphone* phone = officeWithPhone(*mesa.rig, phoneOn);
    if (!phone) {
        state.SkipWithError("no demo bundle or the phone did not come out");
        return 0;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mesa.rig->frame();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ms.push_back(took.count());
    }
    if (phoneOn != phone->screenTransition().animating) {
        state.SkipWithError("the phone left its screen change");
        return 0;
    }
    const double m = median(ms);
    state.counters["median_ms"] = m;
    state.counters["frame%"] = m / (1000.0 / 60) * 100;
    return m;
}

void BM_MesaOfficePlainFrame(benchmark::State& state) { plainMesaMedianMs = mesaFrame(state, false); }
BENCHMARK(BM_MesaOfficePlainFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_MesaCellphoneChangeFrame(benchmark::State& state) {
    const double m = mesaFrame(state, true);
    if (m > 0 && plainMesaMedianMs > 0) state.counters["x_plain"] = m / plainMesaMedianMs;
}
BENCHMARK(BM_MesaCellphoneChangeFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
