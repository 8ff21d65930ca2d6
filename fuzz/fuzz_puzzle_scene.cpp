// A puzzle driven on a scene of its own: the first byte picks a class of the
// table in FuzzPuzzles.h, the rest gives touches, the class's extra bundle
// files (the cash machine's settings) and the scene archive, written under the
// scene name the flow controller binds the class to. The scene change makes
// the puzzle through the program's own factory and shows it; then 120 frames
// of update and render into the GL recorder under the checking table, with
// the touches delivered in their frames, every zone's actions offered to the
// puzzle's gate, and the puzzle told to hide and unload. The torn message is
// opened by the menu over its scene instead, with its archive from the input.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "FuzzFlowRig.h"
#include "FuzzInput.h"
#include "FuzzPuzzles.h"
#include "app/AppGameObjects.h"
#include "engine/Utility.h"
#include "game/MiniGame.h"
#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameMessage.h"
#include "game/MiniScript.h"
#include "minigames/MiniGameMainMenu.h"
#include "minigames/MiniGamePaintingsCover.h"
#include "minigames/MiniGameSlotMachine.h"
#include "platform/Motion.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

using fuzz_puzzles::TouchKind;

// The device's tilt as the records set it; still and upright at each start.
ManualAcceleration& tilt() {
    static ManualAcceleration* source = new ManualAcceleration;  // lives for the whole run
    return *source;
}

FuzzFlowRig& rig() {
    static FuzzFlowRig* r = new FuzzFlowRig("fuzz_puzzle_scene");  // lives for the whole run
    return *r;
}

// Replaces the bundle's entry (a link into the demo bundle) by a file of its own.
void writeBundleFile(const std::string& path, const uint8_t* bytes, size_t size) {
    std::error_code error;
    std::filesystem::remove(path, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

struct TouchRecord {
    int frame;
    TouchKind kind;
    uint8_t x, y;
};

// The middle of a zone's outline on the screen, in drawing points as the rig takes them.
bool zoneMiddle(TEScene& scene, size_t index, CGPoint& at) {
    const auto& zones = scene.zones();
    if (zones.empty()) return false;
    const Ref<TEZone>& zone = zones[index % zones.size()];
    if (!zone || zone->script()) return false;
    const CGRect b = zone->pathBounds();
    if (CGRectIsNull(b)) return false;
    const CGAffineTransform t = scene.anchor() ? scene.anchor()->affineTransform() : CGAffineTransform::identity();
    at = CGPointApplyAffineTransform({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, t);
    return at.x >= 0 && at.x < 480 && at.y >= 0 && at.y < 320;
}

// One of the script's events, with a touch at p or an action of the zone
// whose index is x, then every gate read.
void scriptEvent(MiniScript& script, TEScene* scene, const CGPoint& p, uint8_t x, uint8_t y) {
    auto touch = makeRef<Touch>(CGPoint{240, 160}, 0.0);
    touch->moveTo(p, 0.0);
    TEAction* action = nullptr;
    if (scene && !scene->zones().empty()) {
        const auto& actions = scene->zones()[x % scene->zones().size()]->actions();
        if (!actions.empty()) action = actions[(x / 16) % actions.size()].get();
    }
    switch (y % 10) {
        case 0: script.sceneDidZoomIn(); break;
        case 1: script.sceneDidZoomOut(); break;
        case 2: script.sceneDidMove(touch.get()); break;
        case 3: script.fingerDidAppear(); break;
        case 4: script.fingerDidMove(touch.get()); break;
        case 5: script.fingerPopupDidTriggerAction(action); break;
        case 6: script.fingerUseWithDidCancel(); break;
        case 7: script.menuInventoryListDidAppear(); break;
        case 8: script.menuInventoryItem3dDidAppear(); break;
        case 9: script.sceneDidShow(); break;
    }
    (void)(script.saveEnabled() + script.sceneZoomEnabled() + script.sceneMoveEnabled() +
           script.fingerMagGlassEnabled() + script.fingerPopupEnabled() + script.exitHotspotEnabled() +
           script.menuSliderEnabled() + script.menuButtonsEnabled() + script.menuCloseEnabled() +
           script.menuItemDragEnabled() + script.menuItem3dEnabled() + script.menuUseWithEnabled());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput in{bytes, size};
    const auto& table = fuzz_puzzles::classes();
    const fuzz_puzzles::PuzzleClass& chosen = table[in.byte() % table.size()];
    const uint8_t counts = in.byte();
    std::vector<TouchRecord> touches(counts & fuzz_puzzles::kMaxTouches);
    for (TouchRecord& t : touches) {
        t.frame = in.byte() % fuzz_puzzles::kFrames;
        t.kind = static_cast<TouchKind>(in.byte() % static_cast<uint8_t>(TouchKind::Count));
        t.x = in.byte();
        t.y = in.byte();
    }
    FuzzFlowRig& r = rig();
    for (const char* file : chosen.files) {
        const size_t length = std::min<size_t>(in.u16(), in.size);
        writeBundleFile(r.bundle + "/" + file, in.data, length);
        in.data += length;
        in.size -= length;
    }
    const Data scene = Utility::writeGameData(Utility::kGameDataIdentifier, Data(in.data, in.size));
    writeBundleFile(r.bundle + "/" + chosen.scene + ".dat", scene.bytes(), scene.length());

    // Every input starts a run of its own: the main menu's intro is due again.
    MiniGameMainMenu::resetIntroForTesting();
    r.start(std::make_shared<AppGameObjects>());
    GameEngine_Menu& flow = *r.flow;
    if ((counts & 0x10) && chosen.toolInUse) flow.setVariable(chosen.toolInUse, 1);
    if (counts & 0x20) {
        flow.setVariable("slotmachinecoverremoved", 1);
        flow.setVariable("slotmachineusinggloves", 1);
    }
    tilt().hold(Acceleration{});
    Accelerometer::shared().setSource(&tilt());
    flow.loadScene(chosen.scene);
    r.settle();
    Ref<MiniGameMessage> message;
    if (std::string_view(chosen.className) == "MiniGameMessage" && flow.scene())
        if (InterfaceMenu* menu = InterfaceObjects::shared().menu.get(); menu && menu->startMiniGameMessage())
            message = Ref<MiniGameMessage>(dynamic_cast<MiniGameMessage*>(menu->miniGameMessage()));
    if (flow.scene() && (flow.sceneMiniGame() || flow.sceneMiniScript() || message)) {
        Ref<MiniGame> puzzle(flow.sceneMiniGame());
        Ref<Touch> finger;
        for (int frame = 0; frame < fuzz_puzzles::kFrames; ++frame) {
            for (const TouchRecord& t : touches) {
                if (t.frame != frame || !flow.scene()) continue;
                const CGPoint p{t.x * 480.0f / 256, t.y * 320.0f / 256};
                if (MiniScript* script = flow.sceneMiniScript()) scriptEvent(*script, flow.scene(), p, t.x, t.y);
                if (!flow.scene()) continue;
                switch (t.kind) {
                    case TouchKind::Down:
                        if (!finger) finger = r.down(p);
                        break;
                    case TouchKind::Move:
                        if (finger) r.move({{finger, p}});
                        break;
                    case TouchKind::Up:
                        if (finger) r.up(finger);
                        finger.reset();
                        break;
                    case TouchKind::TapZone:
                        if (CGPoint at; !finger && zoneMiddle(*flow.scene(), t.x, at)) r.up(r.down(at));
                        break;
                    case TouchKind::DoubleTap:
                        if (!finger) {
                            r.up(r.down(p));
                            r.up(r.down(p, 2));
                        }
                        break;
                    case TouchKind::Circle:
                        if (!finger) {
                            CGPoint c = p;
                            TERenderMesh* ring = message ? message->rotationRingPiece() : nullptr;
                            if (t.x < 128) {
                                if (auto* slots = dynamic_cast<MiniGameSlotMachine*>(puzzle.get()))
                                    c = slots->arrowLocation();
                                else if (auto* cover = dynamic_cast<MiniGamePaintingsCover*>(puzzle.get()))
                                    c = cover->arrowLocation();
                                else if (ring && ring->anchor())
                                    c = ring->anchor()->position();
                            }
                            const float turn = t.y % 2 == 0 ? 1.0f : -1.0f;
                            auto round = [&](int step) {
                                const float a = turn * static_cast<float>(step) * static_cast<float>(M_PI) / 12;
                                return CGPoint{c.x + 60 * std::cos(a), c.y + 60 * std::sin(a)};
                            };
                            Ref<Touch> f = r.down(round(0));
                            for (int step = 1; step <= 24; ++step) r.move({{f, round(step)}});
                            r.up(f);
                        }
                        break;
                    case TouchKind::TwoFingers:
                        if (!finger) {
                            const float y = p.y, gap = 100 + static_cast<float>(t.x % 40);
                            const float from = std::fabs(240 - p.x);
                            auto pair = [&](float half) {
                                return std::pair{CGPoint{240 - half, y}, CGPoint{240 + half, y}};
                            };
                            const auto [l0, r0] = pair(from);
                            Ref<Touch> left = r.down(l0), right = r.down(r0);
                            for (int step = 1; step <= 12; ++step) {
                                const auto [l, rr] = pair(from + (gap / 2 - from) * static_cast<float>(step) / 12);
                                r.move({{left, l}, {right, rr}});
                            }
                            r.up(left);
                            r.up(right);
                        }
                        break;
                    case TouchKind::Accelerometer:
                        tilt().hold({(t.x - 128) / 64.0, (t.y - 128) / 64.0, -0.5});
                        break;
                    case TouchKind::Count: break;
                }
            }
            r.frame();
        }
        if (finger) r.up(finger);
        if (TEScene* shown = flow.scene(); shown && puzzle)
            for (const Ref<TEZone>& zone : shown->zones())
                for (const Ref<TEAction>& action : zone->actions()) (void)puzzle->isTriggerActionAllowed(action.get(), {0, 0});
        r.frame();
        if (puzzle) {
            puzzle->sceneWillHide();
            puzzle->unload();
        } else if (message) {
            // Given up half-way, or after its end: the lock comes back either way.
            message->unload();
        }
        r.frame();
    }
    r.stop();
    Accelerometer::shared().setSource(nullptr);
    return 0;
}
