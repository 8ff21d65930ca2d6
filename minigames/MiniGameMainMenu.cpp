#include "minigames/MiniGameMainMenu.h"

#include "game/GameEngine_Menu.h"
#include "scene/TEScene.h"

MiniGameMainMenu::MiniGameMainMenu() {
    GameEngine_Menu* menu = GameEngine_Menu::instance();
    TEScene* scene = menu ? menu->scene() : nullptr;
    if (!scene) return;
    scene->setNoMove(true);
    scene->setDirectInteraction(true);
    scene->setNoBackButton(true);
    scene->setForcePullMenu(true);
}

void MiniGameMainMenu::tellAFriendDidStop() {}
TERenderNode* MiniGameMainMenu::nodeScreenHeadphones() const { return nullptr; }
TERenderNode* MiniGameMainMenu::nodeMoreGames() const { return nullptr; }
Texture2D* MiniGameMainMenu::textureCreditsMask() const { return nullptr; }
