// The inventory panel's frame while a finger scrolls the list of all 27
// items (the demo's pictures): the move, the scroll's clamp and the refill of
// the item batch with the pictures inside the content rectangle, as part of
// the menu's own frame, in percent of a 1/60 s frame ("frame%"). Goal: under
// 0.5 %.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/DemoFlowRig.h"
#include "interface/InterfaceObjects.h"
#include "interface/InventoryItem.h"
#include "platform/Touch.h"
#include "scene/TEMeshBatch.h"

namespace {

void BM_InventoryScrollRefill(benchmark::State& state) {
    DemoFlowRig rig;
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    if (!menu) return state.SkipWithError("no menu");
    for (std::string_view name : kInventoryItemNames)
        rig.flow->setVariable(GameEngine_Menu::itemVariable(std::string(name)), 1);
    menu->autoOpenMenu();
    for (int i = 0; i < 120 && (menu->currentMenu() != 2 || rig.engine->userInteraction() != 0); ++i) rig.frame();
    if (menu->currentMenu() != 2 || menu->arrayOfInventoryItem().size() != kInventoryItemCount)
        return state.SkipWithError("the inventory did not open with 27 items");
    // A finger down between the rows (landscape right: the portrait point is (y, x)).
    auto touch = makeRef<Touch>(CGPoint{195, 300}, 0.0);
    auto event = makeRef<Event>(TouchSet{touch});
    rig.engine->touchesBegan({touch}, event.get());
    if (menu->inventoryMoveTouch() != touch.get()) return state.SkipWithError("the list did not take the finger");
    TEMeshBatch* below = rig.flow->interfaceMeshBatchBelow();
    TEMeshBatch* above = rig.flow->interfaceMeshBatchAbove();
    unsigned pictures = 0;
    float x = 300, step = -7;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Back and forth over the whole list.
        x += step;
        if (x < 60 || x > 420) step = -step;
        touch->moveTo({195, x}, 0.0);
        menu->touchesMoved({touch}, event.get());
        below->reset();
        above->reset();
        menu->updateBelow(below, above);
        pictures = menu->itemBatch()->primitiveCount() / 6;
        benchmark::DoNotOptimize(pictures);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frame%"] = seconds / static_cast<double>(state.iterations()) * 60.0 * 100.0;
    state.counters["pictures"] = pictures;
    state.counters["offset"] = menu->inventoryOffset();
    menu->unloadCurrentMenu();
}
BENCHMARK(BM_InventoryScrollRefill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
