#include "minigames/MiniGameMainMenu.h"

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "render/TEView.h"
#include "scene/TEScene.h"

namespace {

void addButton(GameEngine& engine, int ident, CGPoint at) {
    TEView* view = engine.allocViewWithIdent(ident);
    if (!view) return;
    view->setAnchor(1);
    view->setPosition(at);
    view->setSize(MiniGameMainMenu::kButtonSize);
    view->setNoTexture(true);
    view->setEnabled(true);
    view->setRollover(true);
    view->removeAllSounds();
}

}  // namespace

MiniGameMainMenu::MiniGameMainMenu() {
    GameEngine_Menu* menu = GameEngine_Menu::instance();
    if (TEScene* scene = menu ? menu->scene() : nullptr) {
        scene->setNoMove(true);
        scene->setDirectInteraction(true);
        scene->setNoBackButton(true);
        scene->setForcePullMenu(true);
    }
    if (GameEngine* engine = GameEngine::instance()) {
        addButton(*engine, kViewNewGame, kNewGameAt);
        addButton(*engine, kViewContinue, kContinueAt);
        loaded_ = true;
    }
}

MiniGameMainMenu::~MiniGameMainMenu() { unload(); }

void MiniGameMainMenu::unload() {
    if (!loaded_) return;
    loaded_ = false;
    if (GameEngine* engine = GameEngine::instance()) {
        engine->removeViewWithIdent(kViewNewGame);
        engine->removeViewWithIdent(kViewContinue);
    }
}

void MiniGameMainMenu::viewTouchUpInside(TEView* view) {
    GameEngine_Menu* menu = GameEngine_Menu::instance();
    if (!view || !menu || !loaded_) return;
    if (view->ident() == kViewNewGame) menu->newGameFromMainMenu();
    else if (view->ident() == kViewContinue) menu->loadGameStateSlotFromMainMenu(0);
}

void MiniGameMainMenu::tellAFriendDidStop() {}
TERenderNode* MiniGameMainMenu::nodeScreenHeadphones() const { return nullptr; }
TERenderNode* MiniGameMainMenu::nodeMoreGames() const { return nullptr; }
Texture2D* MiniGameMainMenu::textureCreditsMask() const { return nullptr; }
