#include "app/AppComposition.h"

#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"
#include "scene/MagGlassSceneAssets.h"
#include "scene/SceneArchive.h"

void installGameTables() {
    SoundTables::install(&GameEngine_GameDesc::soundTables());
    // The bundle's archives are read with the program's one class registry.
    registerSceneArchiveClasses();
    MagGlassAssets::install(&MagGlassSceneAssets::shared());
}

FlowControllerFactory gameFlowControllerFactory() {
    return [] {
        return Ref<FlowController>(
            makeRef<GameEngine_Menu>([] { return Ref<FingerCursor>(makeRef<InterfaceFinger>()); }));
    };
}

Ref<Project0907e02AppDelegate> makeGameDelegate() {
    installGameTables();
    return makeRef<Project0907e02AppDelegate>(gameFlowControllerFactory());
}
