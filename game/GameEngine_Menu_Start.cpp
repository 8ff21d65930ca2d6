// The ways into play: the game's first scene at launch, a new game or a
// saved game chosen from the main menu (or the in-game menu), each handing
// over to the scene change at the step that fits.

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"

namespace {

constexpr float kStartWait = 0.5f;

// Met at the start of every new game, in this order.
constexpr const char* kStartingCharacters[] = {"Varer", "Anna", "Felicity", "Stranger", "Don", "Todd", "Vuzirer"};

}  // namespace

void GameEngine_Menu::newGame(const std::string& name) { startGameScene(name); }

void GameEngine_Menu::startGameScene(const std::string& name) {
    resetGameState();
    // The game objects are built once; building them again would drop the
    // state just reset.
    if (!interfaceMeshBatchBelow_) allocGame();
    sceneShow(name);
    playTimeLastReading_ = 0;
}

void GameEngine_Menu::newGameFromMainMenu() { loadGameStateSlotFromMainMenu(kSlotNewGame); }

void GameEngine_Menu::loadGameStateSlotFromMainMenu(int slot) {
    // A second request would take a second lock and leave a stale step
    // behind that could erase the game it was not asked for.
    if (startStep_ != StartStep::Idle) return;
    slotToLoad_ = slot;
    startStep_ = StartStep::Waiting;
    if (sceneMiniGame_) sceneMiniGame_->sceneWillHide();
    if (SoundEngine* sound = SoundEngine::getInstance()) {
        sound->stopAllSoundLooping();
        sound->musicChangeTrackVolume(0);
    }
    // The scene change's own unit: its load step gives it back.
    sceneChangeLock();

    GameEngine* engine = GameEngine::instance();
    const bool black = fadeLayerBlack();
    if (black || !engine) {
        loadGameStateFromMainMenuFadeDidStop();
    } else if (fullScreenTexture_) {
        // The slot picture stays over the screen while the old scene goes.
        engine->performTarget(this, selector(&GameEngine_Menu::loadGameStateFromMainMenuFadeDidStop), kStartWait);
    } else {
        startFadeIn(this, selector(&GameEngine_Menu::loadGameStateFromMainMenuFadeDidStop), kStartWait);
    }
}

void GameEngine_Menu::loadGameStateFromMainMenuFadeDidStop() {
    if (startStep_ != StartStep::Waiting) return;
    startStep_ = StartStep::Unloaded;
    unloadCurrentScene();
    if (SoundEngine* sound = SoundEngine::getInstance()) {
        sound->stopMusicNow();
        sound->stopAllSoundNow();
        sound->resetAllCurrentTime();
    }
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, selector(&GameEngine_Menu::loadGameStateFromMainMenuDelayDidStop), 0);
    else
        loadGameStateFromMainMenuDelayDidStop();
}

void GameEngine_Menu::loadGameStateFromMainMenuDelayDidStop() {
    if (startStep_ != StartStep::Unloaded) return;
    startStep_ = StartStep::Idle;
    const int slot = slotToLoad_;
    slotToLoad_ = kSlotNewGame;

    if (slot > kSlotCount) {
        eraseGameStateFiles();
        resetGameState();
        initGameStateForNewGame();
        sceneName_ = kFirstRoom;
        pendingMovieName_ = kNewGameMovie;
        pendingMovieSkip_ = false;
        pendingMovieFadeDuration_ = 0;
        // The movie plays on the black screen; the room follows it.
        enterSceneChange(SceneShowStep::FadeToBlack);
        sceneShowFadeInDidStop();
        playTimeLastReading_ = 0;
        saveDisabled_ = false;
        return;
    }

    if (loadGameStateSlot(slot) && !sceneToResume_.empty() && TEScene::sceneExists(sceneToResume_)) {
        sceneName_ = sceneToResume_;
        sceneToResume_.clear();
        playTimeLastReading_ = 0;
        saveDisabled_ = false;
    } else {
        // Nothing to resume: the main menu, with a fresh state that is not saved.
        saveDisabled_ = true;
        resetGameState();
        sceneName_ = sceneMainMenu();
    }
    soundFromOnShow_ = false;
    enterSceneChange(SceneShowStep::Load);
    sceneShowDelayDidStop();
}

void GameEngine_Menu::initGameStateForNewGame() {
    setVariable(itemVariable("VuzirerCard"), 1);
    for (const char* name : kStartingCharacters) dialogWithCharacter(name);
}

void GameEngine_Menu::enterSceneChange(SceneShowStep step) {
    // As a new show does: whatever an earlier change left pending goes.
    cancelSceneShowSteps();
    sceneShowStep_ = step;
}
