#include "app/AppComposition.h"

#include "engine/SoundTables.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceFinger.h"

void installGameTables() { SoundTables::install(&GameEngine_GameDesc::soundTables()); }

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
