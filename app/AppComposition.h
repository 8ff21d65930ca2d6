#pragma once
// The program's wiring: the game's tables and objects handed to the engine.

#include "engine/FlowController.h"
#include "engine/Project0907e02AppDelegate.h"

// Installs the game description's tables where the engine reads them.
void installGameTables();
// Makes the game's flow controller, with its in-game interface objects.
FlowControllerFactory gameFlowControllerFactory();
// The application delegate of the whole game (the tables installed first).
Ref<Project0907e02AppDelegate> makeGameDelegate();
