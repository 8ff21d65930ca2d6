#pragma once
// The program's wiring: the game's tables and objects handed to the engine.

#include <optional>
#include <string>

#include "app/walk/Walkthrough.h"
#include "engine/FlowController.h"
#include "engine/Project0907e02AppDelegate.h"

// Installs the game description's tables, the scene model's archive classes
// and its magnifying-glass assets where the engine reads them.
void installGameTables();
// Makes the game's flow controller, with its in-game interface objects; it
// shows `startScene` when given, else the demo's first scene.
FlowControllerFactory gameFlowControllerFactory(std::optional<std::string> startScene = std::nullopt);
// The application delegate of the whole game (the tables installed first).
Ref<Project0907e02AppDelegate> makeGameDelegate(std::optional<std::string> startScene = std::nullopt);
// The walkthrough's view of the main menu shown by the running flow controller.
WalkMainMenu walkMainMenu();
// The walkthrough's view of the torn message running in the menu.
WalkTornMessage walkTornMessage();
