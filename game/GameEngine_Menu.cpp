#include "game/GameEngine_Menu.h"

#include <cstdlib>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "platform/Clock.h"
#include "platform/Url.h"
#include "render/Renderer.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "scene/TEZone.h"

namespace {

constexpr size_t roundUp32(size_t n) { return (n + 31) & ~size_t{31}; }

// The frozen picture's render target, its mip, and the portrait surface read back.
constexpr size_t kSnapshotSide = 512;
constexpr size_t kMipMapSide = 64;

}  // namespace

void GameEngine_Menu::AlignedFree::operator()(void* p) const noexcept { std::free(p); }

GameEngine_Menu::GameEngine_Menu(std::shared_ptr<GameObjectFactory> factory) : factory_(std::move(factory)) {
    instance_ = this;
    SceneVariables::setCurrent(this);
    fadeDidStopInvocation_.reserve(4);
}

GameEngine_Menu::~GameEngine_Menu() {
    if (instance_ == this) instance_ = nullptr;
    releaseGame();
    if (SceneVariables::current() == this) SceneVariables::setCurrent(nullptr);
}

void GameEngine_Menu::allocGame() {
    // The batches are made even without a renderer (and so without snapshot
    // textures): either marks a set of game objects to release first.
    if (textureSnapshot_ || interfaceMeshBatchBelow_) releaseGame();

    if (Renderer* renderer = Renderer::shared()) {
        textureSnapshot_ = renderer->createTextureFramebuffer({kSnapshotSide, kSnapshotSide});
        textureSnapshotMipMap_ = renderer->createTextureFramebufferMipMap({kMipMapSide, kMipMapSide});
    }

    // One block for every snapshot buffer, each on a 32-byte boundary: the
    // 565 read-back, the two halvings, the mip, and the RGBA read-back that
    // GL guarantees to deliver, all for the surface of this screen size.
    const auto w = static_cast<size_t>(GameEngine::screenWidth());
    const auto h = static_cast<size_t>(GameEngine::screenHeight());
    const size_t sizePixels = roundUp32(w * h * 2);
    const size_t sizePixels2 = roundUp32((w / 2 + w / 4) * h);
    const size_t sizePixels3 = roundUp32(kMipMapSide * kMipMapSide * 2);
    const size_t sizeRgba = roundUp32(w * h * 4);
    const size_t total = sizePixels + sizePixels2 + sizePixels3 + sizeRgba;
    if (!failScratchAllocation_ && total > 0)
        pixelsMemory_.reset(static_cast<uint8_t*>(std::aligned_alloc(32, total)));
    if (uint8_t* block = pixelsMemory_.get()) {
        pixels_ = reinterpret_cast<uint16_t*>(block);
        pixels2_ = reinterpret_cast<uint16_t*>(block + sizePixels);
        pixels3_ = reinterpret_cast<uint16_t*>(block + sizePixels + sizePixels2);
        pixelsRgba_ = block + sizePixels + sizePixels2 + sizePixels3;
        pixelsCapacity_ = w * h;
    }

    localizedMenuStringZone_ = nullptr;
    if (miscActions_) miscActions_->unload();
    miscActions_ = TEScene::sceneNamed("Misc");

    // The screens take the nodes they want; the tree itself is not kept.
    Ref<TERenderNode> root = loadNodeArchive<TERenderNode>("Interface");

    GameObjectFactory* f = factory_.get();
    dialogEngine_ = f ? f->makeDialogEngine() : GameObjectFactory::defaultDialogEngine();
    if (f) {
        interfaceAlertView_ = f->makeAlertView(root.get());
        interfaceGameOver_ = f->makeGameOver();
        interfaceFinger_ = f->makeFinger(root.get());
        interfaceDialog_ = f->makeDialog();
        interfaceCellphone_ = f->makeCellphone();
        interfaceCrowbar_ = f->makeCrowbar();
        interfaceMenu_ = f->makeMenu(root.get());
    }
    interfaceMeshBatchBelow_ = makeRef<TEMeshBatch>();
    interfaceMeshBatchAbove_ = makeRef<TEMeshBatch>();

    // Every view element is cut from the atlas of the filter mesh.
    if (root) {
        auto* filter = dynamic_cast<TERenderMesh*>(root->firstChildNamed("SceneFilter"));
        TEMesh* mesh = filter ? filter->currentMesh() : nullptr;
        TEMeshSplit* split = mesh ? mesh->meshSplit1() : nullptr;
        textureInterface_ = split ? Ref<Texture2D>(split->texture()) : nullptr;
    }
    // Without the atlas no view keeps drawing from an older one.
    if (Renderer* renderer = Renderer::shared())
        if (TileViewEngine* views = renderer->tileViewEngine()) views->setTexture(textureInterface_);
}

void GameEngine_Menu::releaseGame() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    localizedMenuStringZone_ = nullptr;
    if (miscActions_) miscActions_->unload();
    miscActions_ = nullptr;
    variables_.reset();
    miscDataDictionary_.reset();
    inventoryItemOrderArray_.reset();
    characterInfoOrderArray_.reset();
    previousSceneName_.reset();
    sceneName_.clear();
    clearRestoredCamera();
    sceneToResume_.clear();
    // The bound objects go with their scene: the puzzle gives up what it holds first.
    if (sceneMiniGame_) sceneMiniGame_->unload();
    sceneMiniGame_ = nullptr;
    sceneMiniScript_ = nullptr;
    if (scene_) scene_->unload();
    scene_ = nullptr;
    dialogEngine_ = nullptr;
    interfaceAlertView_ = nullptr;
    interfaceGameOver_ = nullptr;
    interfaceFinger_ = nullptr;
    interfaceDialog_ = nullptr;
    interfaceCellphone_ = nullptr;
    interfaceCrowbar_ = nullptr;
    interfaceMenu_ = nullptr;
    textureInterface_ = nullptr;
    interfaceMeshBatchBelow_ = nullptr;
    interfaceMeshBatchAbove_ = nullptr;
    textureSnapshot_ = nullptr;
    textureSnapshotMipMap_ = nullptr;
    pixelsMemory_.reset();
    pixels_ = pixels2_ = pixels3_ = nullptr;
    pixelsRgba_ = nullptr;
    pixelsCapacity_ = 0;
}

void GameEngine_Menu::update() {
    const float dt = GameEngine::deltaTime();
    playTime_update();
    if (needRenderFadeView_ && fadeTiming_.animating) fadeTiming_.update(dt);
    if (fullScreenTexture_) fullScreenTextureTiming_.update(dt);
    if (interfaceMeshBatchBelow_) interfaceMeshBatchBelow_->reset();
    if (interfaceMeshBatchAbove_) interfaceMeshBatchAbove_->reset();

    if (renderMode_ == 1) {
        // The scene also steps its puzzle.
        if (scene_) scene_->update();
    } else if (renderMode_ >= 2 && renderMode_ <= 4) {
        if (isMainMenu_ && sceneMiniGame_) sceneMiniGame_->update();
    }
    if (renderMode_ != 0 && sceneMiniScript_) sceneMiniScript_->update();

    if (dialogEngine_) dialogEngine_->update();
    if (interfaceDialog_) interfaceDialog_->update();
    if (interfaceMenu_) interfaceMenu_->updateBelow(interfaceMeshBatchBelow_.get(), interfaceMeshBatchAbove_.get());
    if (interfaceFinger_)
        interfaceFinger_->updateBelow(interfaceMeshBatchBelow_.get(), interfaceMeshBatchAbove_.get());
    if (interfaceAlertView_) interfaceAlertView_->update();
    if (interfaceGameOver_) interfaceGameOver_->update();
    if (interfaceCellphone_) interfaceCellphone_->update();
}

void GameEngine_Menu::setRenderMode(int mode) {
    if (mode == renderMode_) return;
    // The picture the new mode shows is frozen before it is entered.
    switch (mode) {
        case 2: takeSnapShot_scene(); break;
        case 3: takeSnapShot_scene_interface(); break;
        case 4: takeSnapShot_scene_interfacecontent(); break;
        default: break;
    }
    renderMode_ = mode;
}

void GameEngine_Menu::render() {
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    TileViewEngine* views = renderer->tileViewEngine();
    TileStringEngine* strings = renderer->tileStringEngine();

    if (renderMode_ == 0) {
        gl::Clear(GL_COLOR_BUFFER_BIT);
        renderer->loadOrthoProjection();
        renderer->enableAlphaTest(false);
        renderer->enableDepthTest(false, false);
        if (views) views->render();
        if (strings && !renderingMainMenuString_) strings->render();
    } else {
        renderer->loadOrthoProjection();
        renderer->enableAlphaTest(false);
        renderer->enableDepthTest(false, false);
        if (renderMode_ == 1) {
            // A scene narrower than the screen (zoomed out) leaves bands that
            // nothing draws: without a clear they would keep earlier frames
            // (and blended layers such as rain would pile up in them).
            gl::Clear(GL_COLOR_BUFFER_BIT);
            if (scene_) scene_->render();
        } else {
            renderSnapShot();
        }
        if (renderMode_ <= 3) renderInterfaceLayers(renderMode_ != 3);
        renderTopLayers();
    }

    if (fullScreenTexture_) renderFullScreenTexture();
    if (needRenderFadeView_) renderFadeView();
}

void GameEngine_Menu::renderInterfaceLayers(bool withLowerBatch) {
    if (withLowerBatch && interfaceMeshBatchBelow_) interfaceMeshBatchBelow_->render();
    if (interfaceDialog_) interfaceDialog_->render();
    if (interfaceMenu_) interfaceMenu_->render();
    // The lens lies over the menu and under the cursor's own meshes.
    if (interfaceFinger_ && interfaceFinger_->needRenderWithMagGlass())
        if (GameEngine* engine = GameEngine::instance()) engine->renderMagGlassMesh();
    if (interfaceFinger_) interfaceFinger_->render();
    if (interfaceMeshBatchAbove_) interfaceMeshBatchAbove_->render();
}

// What lies above the interface layers in every mode with a scene, and alone over the mode 4 picture.
void GameEngine_Menu::renderTopLayers() {
    Renderer* renderer = Renderer::shared();
    if (interfaceMenu_) interfaceMenu_->renderAbove();
    if (interfaceCellphone_) interfaceCellphone_->render();
    if (dialogEngine_) dialogEngine_->render();
    if (TileViewEngine* views = renderer->tileViewEngine()) views->render();
    if (interfaceGameOver_) interfaceGameOver_->render();
    if (interfaceAlertView_) interfaceAlertView_->render();
    if (!renderingMainMenuString_)
        if (TileStringEngine* strings = renderer->tileStringEngine()) strings->render();
}

void GameEngine_Menu::renderScene() {
    if (scene_) scene_->render();
}

void GameEngine_Menu::clearDepth() {
    // A clear honours the depth mask, and the frame draws its 2D layers with
    // writes off: open it for the clear, then put back what the caller had.
    Renderer* renderer = Renderer::shared();
    const bool mask = renderer && renderer->depthMaskEnabled;
    if (renderer && !mask) renderer->enableDepthMask(true);
    gl::Clear(GL_DEPTH_BUFFER_BIT);
    if (renderer && !mask) renderer->enableDepthMask(false);
}

void GameEngine_Menu::setScene(Ref<TEScene> scene) {
    if (scene_ == scene) return;
    // Its records hold it: only an unload lets the scene go.
    if (scene_) scene_->unload();
    scene_ = std::move(scene);
}

void GameEngine_Menu::playTime_update() {
    if (!GameEngine::isAppActive()) return;
    const double now = Clock::absoluteTime();
    if (playTimeLastReading_ != 0) playTime_ += now - playTimeLastReading_;
    playTimeLastReading_ = now;
}

void GameEngine_Menu::applicationDidFinishLaunching() {}
void GameEngine_Menu::applicationDidBecomeActive() {
    playTime_applicationDidBecomeActive();
    moviePlayBack_applicationDidBecomeActive();
}
void GameEngine_Menu::applicationWillResignActive() {
    playTime_applicationWillResignActive();
    moviePlayBack_applicationWillResignActive();
}
void GameEngine_Menu::applicationDidEnterBackground() { releaseResources(); }
void GameEngine_Menu::applicationWillEnterForeground() {
    reloadResources();
    if (interfaceCellphone_) interfaceCellphone_->resetSwitchOnTimer();
}
void GameEngine_Menu::applicationWillTerminate() {}
void GameEngine_Menu::didReceiveMemoryWarning() {}

std::string GameEngine_Menu::tellAFriend_gameName() { return "0907 episode 02"; }
std::string GameEngine_Menu::tellAFriend_gameAppId() { return storeSettings().thisGameId; }
// The mail's texts are menu texts of "Misc"; a missing message leaves the body empty.
std::string GameEngine_Menu::tellAFriend_message() {
    return localizedMenuString("MainMenuTellAFriendMessage").value_or(std::string());
}
std::optional<std::string> GameEngine_Menu::tellAFriend_moregames() {
    return localizedMenuString("MainMenuTellAFriendMore");
}
