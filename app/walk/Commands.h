#pragma once
// The makers of the table's commands, one group per screen they drive. Each
// makes its command from the words after its name, or answers null with the
// line's refusal.
#include <memory>
#include <string>

#include "app/walk/Script.h"

namespace walk {

using Maker = std::unique_ptr<WalkCommand>(const Words& a, std::string* error);

// Gestures.cpp: touches at given points, for any screen and the puzzles.
Maker makeTap, makeHold, makeDrag, makeThreeFingerTap, makePress, makeLift, makeMove, makeSlide, makeCircle,
    makeDrag2, makeDrag2To, makePinch, makePinchBeside, makeShake;

// Waits.cpp: waits, and checks read at once.
Maker makeIdle, makeSettle, makeExpect, makeExpectScene, makeExpectFile, makeDump;

// SceneCommands.cpp: the scene, its popup and exit overlay, and its views.
Maker makeAct, makeUse, makeTakeExit, makeTapView;
// use over the zone, for the menu's use-item once the menu has closed.
std::unique_ptr<WalkCommand> useOnZone(const std::string& zone);
// tap-view of that ident, for the menu's panel buttons.
std::unique_ptr<WalkCommand> tapView(int ident);

// MainMenuCommands.cpp: the main menu.
Maker makeSkipIntro, makeMenuOption;

// MenuCommands.cpp: the pull-down menu, its inventory, save and 3D item panels.
Maker makePull, makeCloseMenu, makeOpenInventory, makeViewItem, makeCombine, makeUseItem, makeSaveSlot, makeTurn,
    makeTapItem;

// DialogueCommands.cpp: the dialogue that plays, alerts, and the choice
// dialogue with its keyboard.
Maker makeTalk, makeAlert, makeAsk, makeKeyboard, makeType, makeLeaveDialog;

// PhoneCommands.cpp: the cellphone.
Maker makePhoneKey, makePhoneHome, makePhoneTab, makePhoneContact, makePhoneShutter;

// PuzzleCommands.cpp: the puzzles' zones and the torn message.
Maker makeTouchZone, makePlacePiece;

}  // namespace walk
