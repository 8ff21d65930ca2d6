#include "minigames/MiniScriptTutorial.h"

MiniScriptTutorial::MiniScriptTutorial() = default;

bool MiniScriptTutorial::saveEnabled() { return false; }
bool MiniScriptTutorial::sceneZoomEnabled() { return true; }
bool MiniScriptTutorial::sceneMoveEnabled() { return true; }
bool MiniScriptTutorial::fingerMagGlassEnabled() { return true; }
bool MiniScriptTutorial::fingerPopupEnabled() { return true; }
bool MiniScriptTutorial::exitHotspotEnabled() { return true; }
bool MiniScriptTutorial::menuSliderEnabled() { return true; }
bool MiniScriptTutorial::menuButtonsEnabled() { return true; }
bool MiniScriptTutorial::menuCloseEnabled() { return true; }
bool MiniScriptTutorial::menuItemDragEnabled() { return true; }
bool MiniScriptTutorial::menuItem3dEnabled() { return true; }
bool MiniScriptTutorial::menuUseWithEnabled() { return true; }

void MiniScriptTutorial::update() {}
void MiniScriptTutorial::sceneDidShow() {}
void MiniScriptTutorial::sceneDidZoomIn() {}
void MiniScriptTutorial::sceneDidZoomOut() {}
void MiniScriptTutorial::sceneDidMove(Touch*) {}
void MiniScriptTutorial::fingerDidAppear() {}
void MiniScriptTutorial::fingerDidMove(Touch*) {}
void MiniScriptTutorial::fingerPopupDidTriggerAction(TEAction*) {}
void MiniScriptTutorial::fingerUseWithDidCancel() {}
void MiniScriptTutorial::menuInventoryListDidAppear() {}
void MiniScriptTutorial::menuInventoryItem3dDidAppear() {}
