#include "minigames/MiniGameMainMenu.h"

#include "game/GameEngine_Menu.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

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
    TEScene* scene = menu ? menu->scene() : nullptr;
    if (!scene) return;
    scene->setNoMove(true);
    scene->setDirectInteraction(true);
    scene->setNoBackButton(true);
    scene->setForcePullMenu(true);
}

void MiniGameMainMenu::tellAFriendDidStop() {}
TERenderNode* MiniGameMainMenu::nodeScreenHeadphones() const { return nodeScreenHeadphones_.get(); }
TERenderNode* MiniGameMainMenu::nodeMoreGames() const { return nodeMoreGames_.get(); }
Texture2D* MiniGameMainMenu::textureCreditsMask() const { return textureCreditsMask_.get(); }
