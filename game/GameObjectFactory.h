#pragma once
// How the flow controller gets the objects of the layers above it: the
// program hands it a factory that makes the real interface screens, puzzles,
// main menu and tutorial script; tests hand it one that makes doubles. A
// factory that makes nothing (null) leaves the flow controller without that
// object, which every step tolerates.

#include <string_view>

#include "game/DialoguePlayer.h"
#include "game/GameInterface.h"
#include "game/MiniGame.h"
#include "game/MiniScript.h"
#include "platform/Object.h"

class TERenderNode;

class GameObjectFactory {
public:
    virtual ~GameObjectFactory() = default;

    // The dialogue player; by default the game's own.
    virtual Ref<DialoguePlayer> makeDialogEngine() { return defaultDialogEngine(); }
    static Ref<DialoguePlayer> defaultDialogEngine();
    // The seven screens. Those built from the shared "Interface" tree get its
    // root (started; null when the archive is missing) and keep the nodes
    // they take.
    virtual Ref<AlertView> makeAlertView(TERenderNode* root) = 0;
    virtual Ref<GameOverScreen> makeGameOver() = 0;
    virtual Ref<FingerCursor> makeFinger(TERenderNode* root) = 0;
    virtual Ref<ChoiceDialog> makeDialog() = 0;
    virtual Ref<Cellphone> makeCellphone() = 0;
    virtual Ref<CrowbarInteraction> makeCrowbar() = 0;
    virtual Ref<PullDownMenu> makeMenu(TERenderNode* root) = 0;
    // The object bound to a scene, by its class name ("MiniGameCashMachine");
    // null for a name it does not know. Made right after the scene is loaded,
    // so it may read the flow controller's scene while it builds.
    virtual Ref<MiniGame> makeMiniGame(std::string_view className) = 0;
    virtual Ref<MiniScript> makeMiniScript(std::string_view className) = 0;
    // The torn-message puzzle the menu runs; none by default.
    virtual Ref<MessagePuzzle> makeMessagePuzzle() { return nullptr; }
};
