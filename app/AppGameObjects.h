#pragma once
// The factory the program hands to the flow controller: the game's own
// interface screens, puzzles, main menu and tutorial script. Each interface
// screen it makes is also recorded in InterfaceObjects, where the screens and
// puzzles find each other by their own classes.

#include <string_view>

#include "game/GameObjectFactory.h"

class AppGameObjects : public GameObjectFactory {
public:
    Ref<AlertView> makeAlertView(TERenderNode* root) override;
    Ref<GameOverScreen> makeGameOver() override;
    Ref<FingerCursor> makeFinger(TERenderNode* root) override;
    Ref<ChoiceDialog> makeDialog() override;
    Ref<Cellphone> makeCellphone() override;
    Ref<CrowbarInteraction> makeCrowbar() override;
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override;
    // "MiniGameMainMenu", "MiniGameCashMachine", "MiniGameSlotMachine",
    // "MiniGameSudoku", "MiniGameDigiScan", "MiniGameDigiPad",
    // "MiniGamePaintingsCover", "MiniGamePaintings"; null for any other name.
    Ref<MiniGame> makeMiniGame(std::string_view className) override;
    // "MiniScriptTutorial"; null for any other name.
    Ref<MiniScript> makeMiniScript(std::string_view className) override;
    Ref<MessagePuzzle> makeMessagePuzzle() override;
};
