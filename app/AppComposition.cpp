#include "app/AppComposition.h"

#include <memory>

#include "app/AppGameObjects.h"
#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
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
