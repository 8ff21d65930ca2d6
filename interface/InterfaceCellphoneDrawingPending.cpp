// Weak do-nothing steps that the screen drawing calls in the shell, the keypad
// and contacts, and the camera, so that the drawing links and runs while those
// parts are still being written. Each real definition replaces its step here;
// once all of them are in, this file goes.
#include "interface/InterfaceCellphone.h"

#define PENDING __attribute__((weak))

PENDING CGPoint InterfaceCellphone::cellphoneTouchLocation(Touch*) const { return {-1, -1}; }
PENDING void InterfaceCellphone::addKeyboardHighlightToBatch(TEMeshBatch*, CGPoint) {}
PENDING void InterfaceCellphone::addKeyboardInputToBatch(TEMeshBatch*, float) {}
PENDING void InterfaceCellphone::addContactsToBatch(TEMeshBatch*) {}
PENDING void InterfaceCellphone::renderScreen(uint32_t) {}
