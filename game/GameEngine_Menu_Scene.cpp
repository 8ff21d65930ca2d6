/*
 * Starts a new game at the main menu, with the start-up picture over the screen.
 */
#include "game/GameEngine_Menu.h"

#include "render/Renderer.h"

void GameEngine_Menu::startMainMenu() {
    setFullScreenLogoTexture(nullptr);
    if (Renderer* renderer = Renderer::shared()) {
        Ref<Texture2D> logo = renderer->createTexture(kStartUpPicture, false);
        setFullScreenLogoTexture(logo.get());
    }
    // Nothing is saved from the main menu.
    saveDisabled_ = true;
    // A start scene name, if set, replaces the menu.
    newGame(startSceneName_.empty() ? sceneMainMenu() : startSceneName_);
}
