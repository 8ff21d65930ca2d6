// The pull-down menu driven whole over a game read back from hostile saved
// files, on the compiled demo bundle with the program's own screens. The
// saved game is loaded as the main menu loads a slot (the office when it
// shows no scene), the six slot summaries are what the slots panel reads,
// and the menu opens in the first frame; then 100 frames of 1/20 s, with
// what the input asks for in its frames. Touches go through the platform's
// touch tracker, as a backend delivers them.
//
// Input (FuzzMenu.h): a flags byte; a little-endian u16 length and that many
// bytes of saved game; a u16 length and the bytes cut into six slot
// summaries; the rest, steps of four bytes (frame, kind, x, y).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFlowRig.h"
#include "FuzzInput.h"
#include "FuzzMenu.h"
#include "app/AppGameObjects.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceMenu.h"
#include "interface/InterfaceObjects.h"
#include "render/TEView.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"
#include "tests/support/TrackedFingers.h"

namespace {

using fuzz_menu::Step;

FuzzFlowRig& rig() {
    static FuzzFlowRig* r = new FuzzFlowRig("fuzz_menu");  // lives for the whole run
    return *r;
}

void writeDocument(const std::string& path, const uint8_t* bytes, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// The next u16-counted run of bytes, cut to what is left.
std::vector<uint8_t> counted(FuzzInput& in) {
    const size_t length = std::min<size_t>(in.u16(), in.size);
    std::vector<uint8_t> out(in.data, in.data + length);
    in.data += length;
    in.size -= length;
    return out;
}

struct StepRecord {
    int frame;
    Step kind;
    uint8_t x, y;
};

CGPoint pointOf(uint8_t x, uint8_t y) { return {x * 480.0f / 256, y * 320.0f / 256}; }

// The centre of a view, where a finger taps it.
bool viewCentre(int ident, CGPoint& at) {
    GameEngine* engine = GameEngine::instance();
    const TEView* view = engine ? engine->viewWithIdent(ident) : nullptr;
    if (!view) return false;
    const CGRect r = InterfaceDialog::rectFromPosition(view->position(), view->getFrame(), {1, 1});
    at = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    return std::isfinite(at.x) && std::isfinite(at.y);
}

// Where the handle is at opening ratio q along the lever's arc.
CGPoint onArc(const InterfaceMenu& menu, float q) {
    const TEAnchor* lever = menu.nodePullCatch() ? menu.nodePullCatch()->anchor() : nullptr;
    const CGPoint handle = menu.buttonLocation();
    if (!lever) return handle;
    const CGPoint pivot = lever->position();
    const float side = handle.x < pivot.x ? -1.0f : 1.0f;
    const float a = (menu.pullAngleClosed() + q * (menu.pullAngleOpened() - menu.pullAngleClosed())) *
                    static_cast<float>(M_PI) / 180.0f;
    const float radius = std::hypot(handle.x - pivot.x, handle.y - pivot.y);
    return {pivot.x + side * radius * std::sin(a), pivot.y + radius * std::cos(a)};
}

void play(const StepRecord& s, InterfaceMenu& menu, TrackedFingers& fingers) {
    const CGPoint p = pointOf(s.x, s.y);
    switch (s.kind) {
        case Step::Down:
            if (!fingers.isDown(0)) fingers.down(0, p);
            break;
        case Step::Move: fingers.move(0, p); break;
        case Step::Up: fingers.up(0, p); break;
        case Step::Tap: fingers.tap(1, p); break;
        case Step::Drag: {
            // Level, by y - 128 points, in six moves of one frame.
            fingers.down(1, p);
            for (int i = 1; i <= 6; ++i) fingers.move(1, {p.x + (s.y - 128) * i / 6.0f, p.y});
            fingers.up(1, {p.x + (s.y - 128), p.y});
            break;
        }
        case Step::TapView: {
            const auto& idents = fuzz_menu::viewIdents();
            if (CGPoint at; viewCentre(idents[s.x % idents.size()], at)) fingers.tap(1, at);
            break;
        }
        case Step::Pull: {
            // The handle grabbed and swung to ratio y / 255; lifted when x is odd.
            const CGPoint handle = menu.buttonLocation();
            fingers.down(2, handle);
            for (int i = 1; i <= 4; ++i) fingers.move(2, onArc(menu, s.y / 255.0f * static_cast<float>(i) / 4));
            if (s.x % 2) fingers.up(2, onArc(menu, s.y / 255.0f));
            break;
        }
        case Step::Switch: menu.switchPanel(fuzz_menu::panel(s.x), s.y % 2 == 0); break;
        case Step::Open: menu.openMenu(); break;
        case Step::Count: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput in{bytes, size};
    const uint8_t flags = in.byte();
    FuzzFlowRig& r = rig();
    const std::vector<uint8_t> saved = counted(in);
    writeDocument(r.documents + "/gameState1", saved.data(), saved.size());
    const std::vector<uint8_t> slots = counted(in);
    const size_t part = slots.size() / 6;
    for (int n = 1; n <= 6; ++n) {
        const size_t at = part * static_cast<size_t>(n - 1);
        writeDocument(r.documents + "/" + GameEngine_Menu::gameStateSlotInfoFileName(n), slots.data() + at,
                      n == 6 ? slots.size() - at : part);
    }
    std::vector<StepRecord> steps;
    while (in.size >= 4 && steps.size() < fuzz_menu::kMaxSteps) {
        StepRecord s;
        s.frame = in.byte() % fuzz_menu::kFrames;
        s.kind = static_cast<Step>(in.byte() % static_cast<uint8_t>(Step::Count));
        s.x = in.byte();
        s.y = in.byte();
        steps.push_back(s);
    }

    r.start(std::make_shared<AppGameObjects>());
    GameEngine_Menu& flow = *r.flow;
    if (flags & fuzz_menu::kTutorial) {
        flow.loadScene(GameEngine_Menu::sceneTutorial());
    } else {
        flow.loadGameStateSlotFromMainMenu(1);
        r.settle();
        if (!flow.scene()) flow.loadScene("Room0907Day");
    }
    r.settle();
    Ref<InterfaceMenu> menu(InterfaceObjects::shared().menu.get());
    if (flow.scene() && menu) {
        TrackedFingers fingers([&r] { return r.clock.now(); });
        for (int frame = 0; frame < fuzz_menu::kFrames; ++frame) {
            if (frame == 0) menu->autoOpenMenu();
            // While the lever's opening turn runs (0.6 s from closed).
            if (frame == fuzz_menu::kOpeningFrame && fuzz_menu::panel(flags) != 1)
                menu->switchPanel(fuzz_menu::panel(flags), !(flags & fuzz_menu::kAtOnce));
            if (frame == fuzz_menu::kReopenFrame && (flags & fuzz_menu::kReopen)) menu->openMenu();
            for (const StepRecord& s : steps)
                if (s.frame == frame) play(s, *menu, fingers);
            r.frame();
        }
        fingers.cancelAll();
        if (flags & fuzz_menu::kClose) {
            menu->closeMenu();
            for (int i = 0; i < 30; ++i) r.frame();
        }
    }
    menu.reset();
    r.stop();
    return 0;
}
