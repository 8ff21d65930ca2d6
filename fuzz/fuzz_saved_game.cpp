// The saved files of a game as the flow controller reads them back from
// Documents: the game in progress or a slot, a slot's summary with its
// picture, the phone photo, and the settings. The first byte chooses the
// file; the rest is its content. The bundle is the compiled demo bundle, so
// a saved game naming a demo scene is loaded, and that scene shown. A first
// byte from 0xF0 up loads the game in progress and opens the sudoku on it,
// which reads its grid and clock from the state, then takes a few pad taps.
// A slot loaded from the main menu also has the inventory list built from it.
// A first byte from 0xE0 to 0xEF cuts the rest into the six slot summaries
// and opens the main menu's load menu over them, drawing its frames.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzFlowRig.h"
#include "FuzzInput.h"
#include "app/AppGameObjects.h"
#include "engine/GameEngine.h"
#include "game/TEGameStateSlotInfo.h"
#include "interface/InterfaceMenu.h"
#include "minigames/MiniGameMainMenu.h"
#include "minigames/MiniGameSudoku.h"
#include "render/TEView.h"

namespace {

FuzzFlowRig& rig() {
    static FuzzFlowRig* r = new FuzzFlowRig("fuzz_saved_game");  // lives for the whole run
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput in{bytes, size};
    const uint8_t first = in.byte();
    const int which = first >= 0xF0 ? 4 : first >= 0xE0 ? 5 : first % 4;
    FuzzFlowRig& r = rig();
    const char* names[] = {"gameState1", "gameState1Info", "gameState0Camera", "settings", "gameState1"};
    if (which == 5) {
        const size_t part = in.size / 6;
        for (int n = 1; n <= 6; ++n) {
            const size_t at = part * static_cast<size_t>(n - 1);
            const size_t length = n == 6 ? in.size - at : part;
            std::ofstream file(r.documents + "/" + GameEngine_Menu::gameStateSlotInfoFileName(n),
                               std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(in.data + at), static_cast<std::streamsize>(length));
        }
    } else {
        std::ofstream file(r.documents + "/" + names[which], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(in.data), static_cast<std::streamsize>(in.size));
    }
    // The sudoku and the main menu need the program's own puzzle objects.
    if (which == 4 || which == 5)
        r.start(std::make_shared<AppGameObjects>());
    else
        r.start();
    GameEngine_Menu& menu = *r.flow;
    switch (which) {
        case 0: {
            // As the main menu loads a slot: the saved scene is shown.
            menu.loadGameStateSlotFromMainMenu(1);
            r.settle();
            r.frame();
            // The inventory list built from the variables and order read.
            auto inventory = makeRef<InterfaceMenu>(nullptr);
            inventory->loadMenu(2);
            const float offset = inventory->clampedOffset(-1e6f);
            for (uint32_t i = 0; i < inventory->arrayOfInventoryItem().size(); ++i)
                (void)inventory->closestInventoryItemFromLocation(InterfaceMenu::itemPosition(i, offset));
            inventory->unloadCurrentMenu();
            break;
        }
        case 1: {
            auto info = makeRef<TEGameStateSlotInfo>();
            menu.loadGameStateSlotInfo(info.get(), 1);
            break;
        }
        case 2: (void)menu.loadGameStateCameraShot(); break;
        case 4:
            if (menu.loadGameStateSlot(1)) {
                menu.loadScene("Sudoku");
                r.settle();
                auto* sudoku = dynamic_cast<MiniGameSudoku*>(menu.sceneMiniGame());
                GameEngine* engine = GameEngine::instance();
                for (size_t i = 0; sudoku && engine && i < 6 && i < in.size; ++i) {
                    sudoku->setCursor(in.data[i] % 81 / 9, in.data[i] % 9);
                    sudoku->viewTouchUpInside(engine->viewWithIdent(MiniGameSudoku::kViewFirstDigit + in.data[i] % 10));
                }
                r.frame();
            }
            break;
        case 5:
            menu.startGameScene(GameEngine_Menu::sceneMainMenu());
            r.settle();
            if (auto* main = dynamic_cast<MiniGameMainMenu*>(menu.sceneMiniGame())) {
                main->removeMenu();
                main->showLoadMenu();
                // The blur and the slots' fade, then a frame of the open menu.
                for (int i = 0; i < 30; ++i) r.frame();
                for (int n = 1; n <= 6; ++n) main->slotMenuSlotDidSelect(n);
                r.frame();
            }
            break;
        default: menu.loadSettings(); break;
    }
    r.stop();
    return 0;
}
