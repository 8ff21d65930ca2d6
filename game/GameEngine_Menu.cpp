#include "game/GameEngine_Menu.h"

#include "interface/InterfaceFinger.h"

GameEngine_Menu::GameEngine_Menu() : interfaceFinger_(makeRef<InterfaceFinger>()) {}
GameEngine_Menu::~GameEngine_Menu() = default;

void GameEngine_Menu::touchesBegan(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesMoved(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesEnded(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesCancelled(const TouchSet&, Event*) {}
void GameEngine_Menu::viewTouchMoved(TEView*, CGPoint) {}
void GameEngine_Menu::viewTouchUpInside(TEView*) {}
void GameEngine_Menu::update() {}
void GameEngine_Menu::render() {}
void GameEngine_Menu::loadSettings() {}
void GameEngine_Menu::startMainMenu() {}
void GameEngine_Menu::applicationDidFinishLaunching() {}
void GameEngine_Menu::applicationDidBecomeActive() {}
void GameEngine_Menu::applicationWillResignActive() {}
void GameEngine_Menu::applicationDidEnterBackground() {}
void GameEngine_Menu::applicationWillEnterForeground() {}
void GameEngine_Menu::applicationWillTerminate() {}
void GameEngine_Menu::didReceiveMemoryWarning() {}
