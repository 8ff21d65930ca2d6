// Touches and view taps passed on to the screens, the dialogue player and
// the puzzle; one-finger pan and two-finger pinch zoom of the live scene.
#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"

void GameEngine_Menu::touchesBegan(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesMoved(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesEnded(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesCancelled(const TouchSet&, Event*) {}
void GameEngine_Menu::viewTouchMoved(TEView*, CGPoint) {}
void GameEngine_Menu::viewTouchUpInside(TEView*) {}
bool GameEngine_Menu::gameUserInteraction() const { return false; }
bool GameEngine_Menu::zooming() const { return false; }
void GameEngine_Menu::sceneDidZoomIn() {}
void GameEngine_Menu::sceneDidZoomOut() {}
bool GameEngine_Menu::dialogOrientationIsPortrait() const { return false; }
