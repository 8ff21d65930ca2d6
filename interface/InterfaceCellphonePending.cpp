// Weak do-nothing steps of the phone's keypad, contacts, calls, message,
// camera and drawing, so that the shell links and runs while those parts are
// still being written. Each real definition replaces its step here; once all
// of them are in, this file goes.
#include "interface/InterfaceCellphone.h"

#include "engine/GameEngine.h"

#define PENDING __attribute__((weak))

PENDING void InterfaceCellphone::keyboardPress(CGPoint) {}
PENDING void InterfaceCellphone::updateContacts() {}
PENDING void InterfaceCellphone::loadContacts() {}
PENDING void InterfaceCellphone::unloadContacts() {}
PENDING void InterfaceCellphone::startCallFromKeyboard() {}
PENDING void InterfaceCellphone::contactsTouchInit() {}
PENDING void InterfaceCellphone::contactsTouchUnload() {}
PENDING void InterfaceCellphone::contactsTouchBegan(Touch*) {}
PENDING void InterfaceCellphone::contactsTouchMoved() {}
PENDING void InterfaceCellphone::contactsTouchEndedCancel(bool) {}
PENDING TEAction* InterfaceCellphone::firstMessageEvaluate(bool) const { return nullptr; }
PENDING void InterfaceCellphone::messageArrival() {}
PENDING void InterfaceCellphone::cameraShutter() {}
PENDING void InterfaceCellphone::reloadCameraShot() {}
PENDING void InterfaceCellphone::releaseCameraShot() {}
PENDING void InterfaceCellphone::loadBatches() {}
PENDING void InterfaceCellphone::unloadBatches() {}
// The screen changes still end while nothing is drawn.
PENDING void InterfaceCellphone::updateScreens() { screentransition_.update(GameEngine::deltaTime()); }
