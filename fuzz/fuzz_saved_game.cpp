// The saved files of a game as the flow controller reads them back from
// Documents: the game in progress or a slot, a slot's summary with its
// picture, the phone photo, and the settings. The first byte chooses the
// file; the rest is its content. The bundle is the compiled demo bundle, so
// a saved game naming a demo scene is loaded, and that scene shown.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzFlowRig.h"
#include "FuzzInput.h"
#include "game/TEGameStateSlotInfo.h"

namespace {

FuzzFlowRig& rig() {
    static FuzzFlowRig* r = new FuzzFlowRig("fuzz_saved_game");  // lives for the whole run
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput in{bytes, size};
    const int which = in.byte() % 4;
    FuzzFlowRig& r = rig();
    const char* names[] = {"gameState1", "gameState1Info", "gameState0Camera", "settings"};
    {
        std::ofstream file(r.documents + "/" + names[which], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(in.data), static_cast<std::streamsize>(in.size));
    }
    r.start();
    GameEngine_Menu& menu = *r.flow;
    switch (which) {
        case 0:
            // As the main menu loads a slot: the saved scene is shown.
            menu.loadGameStateSlotFromMainMenu(1);
            r.settle();
            r.frame();
            break;
        case 1: {
            auto info = makeRef<TEGameStateSlotInfo>();
            menu.loadGameStateSlotInfo(info.get(), 1);
            break;
        }
        case 2: (void)menu.loadGameStateCameraShot(); break;
        default: menu.loadSettings(); break;
    }
    r.stop();
    return 0;
}
