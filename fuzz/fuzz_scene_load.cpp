// A scene archive taken through the whole load path of the game: the scene
// change that reads it and runs its post-load steps (camera, bound objects,
// variables, "_LOAD" and "_SHOW"), frames, hit tests, a pan, a two-finger
// spread and pinch, a trip to the background and back, a save into a slot
// and the reload of that slot, which reads the scene again. Every upload and
// draw goes through the checking GL table. The first byte chooses the slot,
// whether the scene starts zoomed in and whether a zone is tapped; the rest
// is the archive, written as the bundle's "FuzzRoom.dat".
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "FuzzFlowRig.h"
#include "FuzzInput.h"
#include "engine/Utility.h"
#include "scene/TEAnchor.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

constexpr const char* kScene = "FuzzRoom";

FuzzFlowRig& rig() {
    static FuzzFlowRig* r = new FuzzFlowRig("fuzz_scene_load");  // lives for the whole run
    return *r;
}

// The zone queries over a grid of the screen, and the exit hotspots' tests.
void hitTests(TEScene& scene) {
    for (float y = 20; y < 320; y += 70) {
        for (float x = 20; x < 480; x += 90) {
            const CGPoint p{x, y};
            if (TEZone* zone = scene.zoneUnderLocation(p)) (void)scene.zoneActions(zone);
            (void)scene.zoneNameUnderLocation(p);
            for (const Ref<TEExitHotspot>& exit : scene.exitHotspots())
                if (exit) (void)exit->containsPoint(p, x > 240);
        }
    }
}

// The middle of the first zone that is no script, on the screen.
bool zoneToTap(TEScene& scene, CGPoint& at) {
    for (const Ref<TEZone>& zone : scene.zones()) {
        if (!zone || zone->script()) continue;
        const CGRect b = zone->pathBounds();
        if (CGRectIsNull(b)) continue;
        const CGAffineTransform t = scene.anchor() ? scene.anchor()->affineTransform() : CGAffineTransform::identity();
        at = CGPointApplyAffineTransform({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, t);
        return at.x >= 0 && at.x < 480 && at.y >= 0 && at.y < 320;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput in{bytes, size};
    const uint8_t choice = in.byte();
    const int slot = 1 + choice % GameEngine_Menu::kSlotCount;
    const bool zoomedIn = choice & 0x08;
    const bool tap = choice & 0x10;
    FuzzFlowRig& r = rig();
    {
        const Data file = Utility::writeGameData(Utility::kGameDataIdentifier, Data(in.data, in.size));
        std::ofstream out(r.bundle + "/" + kScene + ".dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes()), static_cast<std::streamsize>(file.length()));
    }
    r.start();
    GameEngine_Menu& flow = *r.flow;
    if (zoomedIn) flow.setRestoredCamera(true, {-40, -20});
    flow.loadScene(kScene);
    r.settle();
    if (TEScene* scene = flow.scene()) {
        for (int i = 0; i < 3; ++i) r.frame();
        hitTests(*scene);

        // One finger pans.
        Ref<Touch> a = r.down({240, 160});
        r.move({{a, {200, 150}}});
        r.frame();
        r.move({{a, {120, 140}}});
        r.up(a);
        r.frame();

        // Two fingers spread, then pinch, each step one event.
        a = r.down({200, 160});
        Ref<Touch> b = r.down({280, 160});
        r.move({{a, {150, 160}}, {b, {330, 160}}});
        for (int i = 0; i < 10; ++i) r.frame();
        r.move({{a, {230, 160}}, {b, {250, 160}}});
        for (int i = 0; i < 10; ++i) r.frame();
        r.up(a);
        r.up(b);

        if (CGPoint at; tap && flow.scene() && zoneToTap(*flow.scene(), at)) {
            r.up(r.down(at));
            for (int i = 0; i < 20; ++i) r.frame();
            r.settle();
        }

        // To the background and back.
        r.engine->applicationWillResignActive();
        r.engine->applicationDidEnterBackground();
        r.engine->applicationWillEnterForeground();
        r.engine->applicationDidBecomeActive();
        for (int i = 0; i < 3; ++i) r.frame();
        if (flow.scene()) hitTests(*flow.scene());

        // A save into the slot, and that slot loaded as the menu loads it:
        // the scene is read again, with the saved camera.
        flow.saveGameStateSlot(slot);
        flow.loadGameStateSlotFromMainMenu(slot);
        r.settle();
        for (int i = 0; i < 3; ++i) r.frame();
        if (flow.scene()) hitTests(*flow.scene());
    }
    r.stop();
    return 0;
}
