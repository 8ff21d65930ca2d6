/*
 * Makes the game's screens, puzzles and scripts when the flow controller asks for them. Interface
 * screens go through one helper that also notes them in InterfaceObjects, while mini-games are
 * picked from a table by class name. The message puzzle and the tutorial script use neither path.
 */
#include "app/AppGameObjects.h"

#include "interface/InterfaceObjects.h"
#include "minigames/MiniGameCashMachine.h"
#include "minigames/MiniGameDigiPad.h"
#include "minigames/MiniGameDigiScan.h"
#include "minigames/MiniGameMainMenu.h"
#include "minigames/MiniGameMessage.h"
#include "minigames/MiniGamePaintings.h"
#include "minigames/MiniGamePaintingsCover.h"
#include "minigames/MiniGameSlotMachine.h"
#include "minigames/MiniGameSudoku.h"
#include "minigames/MiniScriptTutorial.h"

namespace {

// Makes the object and records it by its class.
template <class T, class... Args>
Ref<T> recorded(Weak<T>& slot, Args&&... args) {
    // The strong reference must be held here until it is returned, as the slot is only weak. The
    // slot is set after construction, so a constructor that reads it still finds the earlier
    // object, and a second call repoints it to the newest.
    Ref<T> made = makeRef<T>(std::forward<Args>(args)...);
    slot = made;
    return made;
}

template <class T>
Ref<MiniGame> makeGame() {
    // Returning the base reference gives every instantiation the same signature, which lets them
    // share one function pointer type in the table.
    return makeRef<T>();
}

struct MiniGameClass {
    std::string_view name;
    Ref<MiniGame> (*make)();
};

// A new mini-game needs a row here to be reachable by name. MiniGameMessage has none, so asking
// for it by name yields null; makeMessagePuzzle creates it instead.
constexpr MiniGameClass kMiniGameClasses[] = {
    {"MiniGameMainMenu", makeGame<MiniGameMainMenu>},
    {"MiniGameCashMachine", makeGame<MiniGameCashMachine>},
    {"MiniGameSlotMachine", makeGame<MiniGameSlotMachine>},
    {"MiniGameSudoku", makeGame<MiniGameSudoku>},
    {"MiniGameDigiScan", makeGame<MiniGameDigiScan>},
    {"MiniGameDigiPad", makeGame<MiniGameDigiPad>},
    {"MiniGamePaintingsCover", makeGame<MiniGamePaintingsCover>},
    {"MiniGamePaintings", makeGame<MiniGamePaintings>},
};

}  // namespace

Ref<AlertView> AppGameObjects::makeAlertView(TERenderNode* root) {
    // The concrete class is deduced from the slot's type, so changing that type in
    // InterfaceObjects changes what is built here.
    return recorded(InterfaceObjects::shared().alertView, root);
}
Ref<GameOverScreen> AppGameObjects::makeGameOver() { return recorded(InterfaceObjects::shared().gameOver); }
Ref<FingerCursor> AppGameObjects::makeFinger(TERenderNode* root) {
    return recorded(InterfaceObjects::shared().finger, root);
}
Ref<ChoiceDialog> AppGameObjects::makeDialog() { return recorded(InterfaceObjects::shared().dialog); }
Ref<Cellphone> AppGameObjects::makeCellphone() { return recorded(InterfaceObjects::shared().cellphone); }
Ref<CrowbarInteraction> AppGameObjects::makeCrowbar() { return recorded(InterfaceObjects::shared().crowbar); }
Ref<PullDownMenu> AppGameObjects::makeMenu(TERenderNode* root) {
    return recorded(InterfaceObjects::shared().menu, root);
}

Ref<MiniGame> AppGameObjects::makeMiniGame(std::string_view className) {
    for (const MiniGameClass& c : kMiniGameClasses)
        if (c.name == className) return c.make();
    return nullptr;
}

Ref<MessagePuzzle> AppGameObjects::makeMessagePuzzle() { return MiniGameMessage::make(); }

Ref<MiniScript> AppGameObjects::makeMiniScript(std::string_view className) {
    if (className == "MiniScriptTutorial") return makeRef<MiniScriptTutorial>();
    return nullptr;
}
