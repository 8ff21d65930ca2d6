/*
 * Frees the textures of what is on show and later fills the same texture objects again, leaving
 * the live nodes in place. releaseResources walks those nodes and notes in releaseRegistry_ both
 * the textures to unload and the names of the archives that can supply them. reloadResources takes
 * that registry over, opens the archives by name a second time and lets each released texture copy
 * from a fresh one. Without a release before it, a reload does nothing.
 */
#include <algorithm>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/TEDialogCharacter.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"

namespace {

// Only a starting reservation: the lists may grow past it.
constexpr size_t kInitialCapacity = 10;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Keeps names unique in first-seen order, so an archive that supplies several textures is read
// once on reload.
void addName(std::vector<std::string>& names, const std::string& name) {
    if (!contains(names, name)) names.push_back(name);
}

}  // namespace

// Flag 0 collects for a release and takes textures that can be unloaded; flag 1 collects for a
// reload and takes those that can be copied. Any other flag adds nothing.
void GameEngine_Menu::addTexture(Texture2D* texture, std::vector<Ref<Texture2D>>& list, int flag) {
    if (!texture) return;
    // Compared by object, not by content: a texture shared by several meshes gets one entry, while
    // two equal copies get two.
    if (std::any_of(list.begin(), list.end(), [texture](const Ref<Texture2D>& t) { return t.get() == texture; }))
        return;
    const bool take = (flag == 0 && texture->canBeUnloaded()) || (flag == 1 && texture->canBeCopied());
    if (take) list.emplace_back(texture);
}

// Goes depth first through the whole subtree. A node that is not a TERenderMesh adds nothing
// itself, but its children are still visited.
void GameEngine_Menu::addTexturesNode(TERenderNode* node, std::vector<Ref<Texture2D>>& list, int flag) {
    if (!node) return;
    if (auto* mesh = dynamic_cast<TERenderMesh*>(node)) {
        for (const Ref<TEMesh>& frame : mesh->arrayOfMesh()) {
            if (!frame) continue;
            if (TEMeshSplit* split = frame->meshSplit1()) addTexture(split->texture(), list, flag);
            if (TEMeshSplit* split = frame->meshSplit2()) addTexture(split->texture(), list, flag);
        }
    }
    // The list is shared with the walk, so a child removed meanwhile stays alive.
    const TERenderNode::Childs& childs = node->childs();
    for (const Ref<TERenderNode>& child : childs) addTexturesNode(child.get(), list, flag);
}

// A nameless scene is passed over entirely: its textures stay loaded, because a reload would have
// no archive to read them from. The name is noted even when no texture qualifies.
void GameEngine_Menu::addTexturesScene(TEScene* scene, const std::string& name) {
    if (!scene || name.empty() || !releaseRegistry_) return;
    addName(releaseRegistry_->sceneNames, name);
    addTexturesNode(scene->rootNode(), releaseRegistry_->textures, 0);
}

// Same rules as for a scene, but the name goes to dataNames, which the reload opens as a plain
// node archive and not as a TEScene.
void GameEngine_Menu::addTexturesData(TERenderNode* node, const std::string& name) {
    if (!node || name.empty() || !releaseRegistry_) return;
    addName(releaseRegistry_->dataNames, name);
    addTexturesNode(node, releaseRegistry_->textures, 0);
}

void GameEngine_Menu::addTextureData(Texture2D* texture, const std::string& name) {
    if (!texture || name.empty() || !releaseRegistry_) return;
    addName(releaseRegistry_->dataNames, name);
    addTexture(texture, releaseRegistry_->textures, 0);
}

void GameEngine_Menu::releaseResources() {
    // A second trip out before the return keeps what the first released: its
    // textures cannot be unloaded again, so only this registry brings them back.
    if (!releaseRegistry_) {
        releaseRegistry_.emplace();
        releaseRegistry_->sceneNames.reserve(kInitialCapacity);
        releaseRegistry_->dataNames.reserve(kInitialCapacity);
        releaseRegistry_->textures.reserve(kInitialCapacity);
    }

    TEScene* scene = scene_.get();
    if (scene) addTexturesScene(scene, scene->fileName());
    // The names given here are what loadAndAddTexturesData later opens, so changing one means
    // changing the archive it stands for.
    if (GameEngine* engine = GameEngine::instance()) addTextureData(engine->magGlassMaskTexture(), "GlassMask");
    addTextureData(textureInterface_.get(), "Interface");
    if (interfaceDialog_) addTexturesData(interfaceDialog_->nodeInterface(), "InterfaceDialog");
    if (interfaceCellphone_) addTexturesData(interfaceCellphone_->rootNode(), "InterfaceCellphone");
    if (PullDownMenu* menu = interfaceMenu_.get()) {
        addTexturesData(menu->nodeItemHighlight(), "InterfaceItems");
        addTexturesScene(menu->menuInfo(), "MenuInfo");
        // Items go by their own node name; one with an empty name is skipped and keeps its
        // textures.
        if (TERenderNode* item = menu->item3d()) addTexturesData(item, item->name());
        if (TERenderNode* item = menu->inventoryItemPickedUp()) addTexturesData(item, item->name());
    }
    if (DialoguePlayer* dialog = dialogEngine_.get()) {
        if (TEDialogCharacter* main = dialog->mainCharacter())
            addTexturesData(main->rootNode(), "Character" + main->name());
        for (const auto& [key, character] : dialog->dialogCharacters())
            if (character) addTexturesData(character->rootNode(), "Character" + character->name());
    }
    if (scene) {
        // For a scene file "Sudoku" this gives "SudokuFlashLight". The five textures below share
        // it, so one archive read serves them all.
        const std::string torch = scene->fileName() + "FlashLight";
        addTextureData(scene->textureTorchPart1Dark(), torch);
        addTextureData(scene->textureTorchPart1Light(), torch);
        addTextureData(scene->textureTorchPart2Dark(), torch);
        addTextureData(scene->textureTorchPart2Light(), torch);
        addTextureData(scene->textureTorchMask(), torch);
    }
    if (interfaceMenu_)
        if (MessagePuzzle* message = interfaceMenu_->miniGameMessage())
            addTexturesData(message->background(), "MiniGameMessage");

    MiniGame* game = sceneMiniGame_.get();
    // At most one branch runs; with no bound object, or one of another class, nothing is added.
    if (auto* mainMenu = dynamic_cast<MainMenuGame*>(game)) {
        addTexturesData(mainMenu->nodeScreenHeadphones(), "ScreenHeadphones");
        addTexturesData(mainMenu->nodeMoreGames(), "MoreGames");
        addTextureData(mainMenu->textureCreditsMask(), "MainMenuFade");
    } else if (auto* slots = dynamic_cast<SlotMachineGame*>(game)) {
        if (TERenderNode* mesh = slots->mesh()) addTexturesData(mesh, mesh->name());
        addTexturesData(slots->arrow(), "ArrowSlotMachine");
    } else if (auto* cover = dynamic_cast<PaintingsCoverGame*>(game)) {
        if (TERenderNode* screwdriver = cover->screwdriver()) addTexturesData(screwdriver, screwdriver->name());
        addTexturesData(cover->arrow(), "ArrowCrate");
    } else if (auto* paintings = dynamic_cast<PaintingsGame*>(game)) {
        for (size_t i = 0, n = paintings->meshCount(); i < n; ++i)
            if (TERenderMesh* mesh = paintings->meshAtIndex(i)) addTexturesData(mesh, mesh->name());
    }

    // Unloading waits until all the collecting is done, since canBeUnloaded decides what gets
    // collected. After a second trip the loop also reaches the textures of the first, so unload
    // must bear a repeated call.
    for (const Ref<Texture2D>& texture : releaseRegistry_->textures) texture->unload();
}

void GameEngine_Menu::loadAndAddTexturesScene(const std::string& name, std::vector<Ref<Texture2D>>& list) {
    if (reloadReadHook_) reloadReadHook_(name, true);
    // Decoded and started only: the scene set-up (its text table, the
    // flashlight, the script marks) belongs to the scene shown, not to this copy.
    Ref<TEScene> scene = TEScene::openArchive(name);
    // An archive that does not open adds nothing, and the reload carries on with the next name.
    if (!scene) return;
    if (TERenderNode* root = scene->rootNode()) {
        root->start();
        addTexturesNode(root, list, 1);
    }
    scene->unload();
}

void GameEngine_Menu::loadAndAddTexturesData(const std::string& name, std::vector<Ref<Texture2D>>& list) {
    if (reloadReadHook_) reloadReadHook_(name, false);
    Ref<Object> root = unarchiveBundleArchive(name);
    if (auto* node = dynamic_cast<TERenderNode*>(root.get())) {
        node->start();
        addTexturesNode(node, list, 1);
    }
    // The nodes go; the list holds the textures.
    discardArchiveRoot(std::move(root));
}

void GameEngine_Menu::reloadResources() {
    std::optional<ReleaseRegistry> registry = std::move(releaseRegistry_);
    // A moved-from optional still counts as holding a value. The reset empties it, so that the
    // next release builds a new registry.
    releaseRegistry_.reset();
    if (!registry || registry->textures.empty()) return;

    // The uploads happen while the game stands still: they must not make a
    // later frame count as a long one.
    const bool uploadMarked = Texture2D::resetTextureUploaded();
    std::vector<Ref<Texture2D>> fresh;
    fresh.reserve(kInitialCapacity);
    for (const std::string& name : registry->sceneNames) loadAndAddTexturesScene(name, fresh);
    for (const std::string& name : registry->dataNames) loadAndAddTexturesData(name, fresh);
    // Drops the mark the loads above may have set; the next line puts back one that stood before
    // them.
    Texture2D::resetTextureUploaded();
    if (uploadMarked) Texture2D::textureUploaded();

    // Each fresh texture serves at most one released texture: once copied it leaves the list, and
    // the break is needed because erase invalidates the iterator. If A refuses the first fresh
    // entry and takes the second, B is then offered only the first. A released texture that finds
    // no match is left as it was.
    for (const Ref<Texture2D>& released : registry->textures) {
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            if (released->copyTexture(it->get())) {
                fresh.erase(it);
                break;
            }
        }
    }
    // The fresh textures nobody took delete their GL textures with the list.
}
