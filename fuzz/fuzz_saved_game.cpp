// The saved files of a game as the flow controller reads them back from
// Documents: the game in progress or a slot, a slot's summary with its
// picture, the phone photo, and the settings. The first byte chooses the
// file; the rest is its content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/TEGameStateSlotInfo.h"
#include "platform/GLRecorder.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "scene/SceneArchive.h"

namespace {

struct Rig {
    Rig() {
        char pattern[] = "/tmp/fuzz_saved_game.XXXXXX";
        const char* dir = mkdtemp(pattern);
        root = dir ? dir : "/tmp";
        platformSettings().documentsPath = root + "/Documents";
        platformSettings().bundlePath = root + "/bundle";
        std::filesystem::create_directories(platformSettings().documentsPath);
        registerSceneArchiveClasses();
        engine = std::make_unique<GameEngine>([this] {
            menu = makeRef<GameEngine_Menu>();
            return Ref<FlowController>(menu);
        });
    }
    std::string root;
    Ref<GameEngine_Menu> menu;
    std::unique_ptr<GameEngine> engine;
};

Rig& rig() {
    static Rig* r = new Rig;  // lives for the whole run
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput in{bytes, size};
    const int which = in.byte() % 4;
    Rig& r = rig();
    GLRecorder gl;  // pictures become textures
    GameEngine_Menu& menu = *r.menu;
    menu.resetGameState();
    const char* names[] = {"gameState1", "gameState1Info", "gameState0Camera", "settings"};
    {
        std::ofstream file(platformSettings().documentsPath + "/" + names[which], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(in.data), static_cast<std::streamsize>(in.size));
    }
    switch (which) {
        case 0: (void)menu.loadGameStateSlot(1); break;
        case 1: {
            auto info = makeRef<TEGameStateSlotInfo>();
            menu.loadGameStateSlotInfo(info.get(), 1);
            break;
        }
        case 2: (void)menu.loadGameStateCameraShot(); break;
        default: menu.loadSettings(); break;
    }
    RunLoop::main().reset();
    return 0;
}
