#include "minigames/MiniGameMainMenu.h"

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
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
    // ---- Archives
    nodeScreenHeadphones_ = loadNodeArchive("ScreenHeadphones");
    nodeMoreGames_ = loadNodeArchive("MoreGames");
    // The mask is the picture of the archive's mesh of the same name; the tree goes.
    if (Ref<TERenderNode> fade = loadNodeArchive("MainMenuFade")) {
        auto* mesh = dynamic_cast<TERenderMesh*>(fade->firstChildMeshNamed("MainMenuFade"));
        TEMesh* frame = mesh ? mesh->currentMesh() : nullptr;
        TEMeshSplit* split = frame ? frame->meshSplit1() : nullptr;
        textureCreditsMask_ = split ? Ref<Texture2D>(split->texture()) : nullptr;
        fade->unload();
    }

    // ---- Scene flags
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
        addButton(*engine, kViewPreviously, kPreviouslyAt);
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
        engine->removeViewWithIdent(kViewPreviously);
    }
}

void MiniGameMainMenu::viewTouchUpInside(TEView* view) {
    GameEngine_Menu* menu = GameEngine_Menu::instance();
    if (!view || !menu || !loaded_) return;
    if (view->ident() == kViewNewGame) menu->newGameFromMainMenu();
    else if (view->ident() == kViewContinue) menu->loadGameStateSlotFromMainMenu(0);
    // The story so far is the new game's movie, skippable; without a scene
    // the menu is shown again after it.
    else if (view->ident() == kViewPreviously) menu->playMovie(GameEngine_Menu::kNewGameMovie, std::nullopt, true);
}

void MiniGameMainMenu::tellAFriendDidStop() {}
TERenderNode* MiniGameMainMenu::nodeScreenHeadphones() const { return nodeScreenHeadphones_.get(); }
TERenderNode* MiniGameMainMenu::nodeMoreGames() const { return nodeMoreGames_.get(); }
Texture2D* MiniGameMainMenu::textureCreditsMask() const { return textureCreditsMask_.get(); }
