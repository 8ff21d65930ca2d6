#include "app/AppComposition.h"

#include <memory>

#include "app/AppGameObjects.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "minigames/MiniGameMainMenu.h"
#include "scene/MagGlassSceneAssets.h"
#include "scene/SceneArchive.h"

void installGameTables() {
    SoundTables::install(&GameEngine_GameDesc::soundTables());
    // The bundle's archives are read with the program's one class registry.
    registerSceneArchiveClasses();
    MagGlassAssets::install(&MagGlassSceneAssets::shared());
}

FlowControllerFactory gameFlowControllerFactory(std::optional<std::string> startScene) {
    return [startScene] {
        auto menu = makeRef<GameEngine_Menu>(std::make_shared<AppGameObjects>());
        if (startScene) menu->setStartSceneName(*startScene);
        return Ref<FlowController>(menu);
    };
}

Ref<Project0907e02AppDelegate> makeGameDelegate(std::optional<std::string> startScene) {
    installGameTables();
    return makeRef<Project0907e02AppDelegate>(gameFlowControllerFactory(std::move(startScene)));
}

namespace {

MiniGameMainMenu* shownMainMenu() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? dynamic_cast<MiniGameMainMenu*>(flow->sceneMiniGame()) : nullptr;
}

}  // namespace

WalkMainMenu walkMainMenu() {
    WalkMainMenu menu;
    menu.state = []() -> std::optional<unsigned> {
        if (MiniGameMainMenu* m = shownMainMenu()) return static_cast<unsigned>(m->state());
        return std::nullopt;
    };
    menu.skippable = [] { return shownMainMenu() && MiniGameMainMenu::introSkippable(); };
    menu.inputOpen = [] {
        MiniGameMainMenu* m = shownMainMenu();
        return m && m->menuInputOpen();
    };
    menu.optionLocation = [](const std::string& key) -> std::optional<CGPoint> {
        if (MiniGameMainMenu* m = shownMainMenu()) return m->optionLocation(key);
        return std::nullopt;
    };
    return menu;
}
