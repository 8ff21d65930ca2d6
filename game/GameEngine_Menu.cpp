#include "game/GameEngine_Menu.h"

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "render/Renderer.h"
#include "render/TileStringEngine.h"
#include "render/TileViewEngine.h"
#include "platform/Url.h"

GameEngine_Menu::GameEngine_Menu(FingerCursorFactory makeFinger) {
    if (makeFinger) interfaceFinger_ = makeFinger();
    SceneVariables::setCurrent(this);
}
GameEngine_Menu::~GameEngine_Menu() {
    // Its records hold it: only an unload lets the scene go.
    if (scene_) scene_->unload();
    if (SceneVariables::current() == this) SceneVariables::setCurrent(nullptr);
}

void GameEngine_Menu::touchesBegan(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesMoved(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesEnded(const TouchSet&, Event*) {}
void GameEngine_Menu::touchesCancelled(const TouchSet&, Event*) {}
void GameEngine_Menu::viewTouchMoved(TEView*, CGPoint) {}
void GameEngine_Menu::viewTouchUpInside(TEView*) {}
void GameEngine_Menu::render() {
    Renderer* renderer = Renderer::shared();
    if (!renderer || (!renderSceneTree_ && !scene_)) return;
    renderer->loadOrthoProjection();
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, false);
    renderScene();
    // Where the menu ends and the finger cursor begins: the lens lies over
    // the menu and under the cursor's own meshes.
    if (interfaceFinger_ && interfaceFinger_->needRenderWithMagGlass())
        if (GameEngine* engine = GameEngine::instance()) engine->renderMagGlassMesh();
    // The shown scene lies under the view elements and the strings.
    if (scene_) {
        if (TileViewEngine* views = renderer->tileViewEngine()) views->render();
        if (TileStringEngine* strings = renderer->tileStringEngine()) strings->render();
    }
}

void GameEngine_Menu::renderScene() {
    if (scene_) {
        if (renderMode_ == 1) scene_->render();
    } else if (renderSceneTree_) {
        renderSceneTree_->render();
    }
}

void GameEngine_Menu::loadSettings() {}
void GameEngine_Menu::applicationDidFinishLaunching() {}
void GameEngine_Menu::applicationDidBecomeActive() {}
void GameEngine_Menu::applicationWillResignActive() {}
void GameEngine_Menu::applicationDidEnterBackground() {}
void GameEngine_Menu::applicationWillEnterForeground() {}
void GameEngine_Menu::applicationWillTerminate() {}
void GameEngine_Menu::didReceiveMemoryWarning() {}
void GameEngine_Menu::moviePlayBackWillStart(const std::string&) {}
void GameEngine_Menu::moviePlayBackDidStart() {}
void GameEngine_Menu::moviePlayBackDidFinish() {}

std::string GameEngine_Menu::tellAFriend_gameName() { return "0907 episode 02"; }
std::string GameEngine_Menu::tellAFriend_gameAppId() { return storeSettings().thisGameId; }
std::string GameEngine_Menu::tellAFriend_message() {
    GameEngine_Localization* l = GameEngine_Localization::instance();
    return l ? l->localizedStringMenu("MainMenuTellAFriendMessage") : std::string("---");
}
std::optional<std::string> GameEngine_Menu::tellAFriend_moregames() {
    GameEngine_Localization* l = GameEngine_Localization::instance();
    if (!l) return std::nullopt;
    return l->localizedStringMenu("MainMenuTellAFriendMore");
}
