/*
 * Builds the game's own dialogue player, GameEngine_Dialog, for the factory's default.
 */
#include "game/GameObjectFactory.h"

#include "game/GameEngine_Dialog.h"

Ref<DialoguePlayer> GameObjectFactory::defaultDialogEngine() { return makeRef<GameEngine_Dialog>(); }
