// The scene change: the old scene hides under the black layer and unloads,
// a queued movie may play, the new scene loads with its bound objects and its
// camera, its "_LOAD" script runs, the black layer fades away, its "_SHOW"
// script runs and the bound objects hear that the scene is shown.
//
// Each step is the completion of the one before (a fade, a next-frame call,
// the movie, the action runner). A new change may start while one runs: it
// takes over, and the completions the old one left behind find the sequence
// at another step and do nothing. The change holds at most one unit of the
// input lock, so every path gives it back exactly once.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Ascii.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEZone.h"

namespace {

struct Binding {
    const char* scene;
    const char* miniGame;
};

// Which object runs a scene's special behaviour, by exact scene name.
constexpr std::array<Binding, 8> kBindings = {{
    {"MainMenuStreet", "MiniGameMainMenu"},
    {"CashMachine", "MiniGameCashMachine"},
    {"SlotMachine", "MiniGameSlotMachine"},
    {"Sudoku", "MiniGameSudoku"},
    {"DigiScan", "MiniGameDigiScan"},
    {"DigiPad", "MiniGameDigiPad"},
    {"VuzirerPaintingsCover", "MiniGamePaintingsCover"},
    {"VuzirerPaintings", "MiniGamePaintings"},
}};

constexpr const char* kPaintingsCover = "VuzirerPaintingsCover";
// The cover opens zoomed in on the crate's lid.
constexpr CGPoint kPaintingsCoverCamera{-460, -300};
constexpr float kSceneFadeDuration = 0.5f;

}  // namespace

std::string GameEngine_Menu::sceneMiniGameClass(const std::string& sceneName) {
    for (const Binding& b : kBindings)
        if (sceneName == b.scene) return b.miniGame;
    return {};
}

void GameEngine_Menu::loadScene(const std::string& name, bool keepPreviousScene) {
    if (!TEScene::sceneExists(name)) return;
    if (!keepPreviousScene) {
        if (sceneName_.empty()) previousSceneName_.reset();
        else previousSceneName_ = sceneName_;
    }
    sceneShow(name);
}

void GameEngine_Menu::loadPreviousScene() {
    if (!previousSceneName_) return;
    const std::string previous = *previousSceneName_;
    loadScene(previous);
}

void GameEngine_Menu::goBackToMainMenu() { sceneShow(std::nullopt); }

void GameEngine_Menu::playMovie(const std::string& movie, const std::optional<std::string>& scene, bool skip) {
    const std::string target = scene ? *scene : sceneName_;
    // A movie queued for a change that cannot happen would play at a later one.
    if (!TEScene::sceneExists(target)) return;
    const size_t hash = movie.find('#');
    if (hash != std::string::npos && movie.find('#', hash + 1) == std::string::npos) {
        pendingMovieName_ = movie.substr(0, hash);
        const std::string seconds = movie.substr(hash + 1);
        char* end = nullptr;
        const float d = std::strtof(seconds.c_str(), &end);
        pendingMovieFadeDuration_ = std::isfinite(d) ? d : 0;
    } else {
        pendingMovieName_ = movie;
        pendingMovieFadeDuration_ = 0;
    }
    pendingMovieSkip_ = skip;
    loadScene(target);
}

void GameEngine_Menu::sceneChangeLock() {
    if (sceneChangeLocked_) return;
    sceneChangeLocked_ = true;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() - 1);
}

void GameEngine_Menu::sceneChangeUnlock() {
    if (!sceneChangeLocked_) return;
    sceneChangeLocked_ = false;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
}

bool GameEngine_Menu::fadeLayerBlack() const {
    // Up is not enough: a fade from black shows the scene from its first step
    // on, and its last frames are clear while the layer is still up.
    return needRenderFadeView_ && fadeTiming_.value.x >= 1.0f &&
           !(fadeTiming_.animating && fadeTiming_.distance.x < 0);
}

bool GameEngine_Menu::fadingToBlack() const {
    return needRenderFadeView_ && fadeTiming_.animating && fadeTiming_.distance.x > 0;
}

void GameEngine_Menu::cancelSceneShowSteps() {
    sceneShowWaitNext_ = nullptr;
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    for (SEL pending :
         {selector(&GameEngine_Menu::sceneShowDelayDidStop), selector(&GameEngine_Menu::sceneShowLoadDidStop),
          selector(&GameEngine_Menu::sceneShowFadeOut), selector(&GameEngine_Menu::sceneShowDidStop),
          selector(&GameEngine_Menu::sceneShowRunnerWait)})
        engine->cancelPreviousPerformRequestsWithTarget(this, pending);
}

void GameEngine_Menu::sceneShow(const std::optional<std::string>& name) {
    // A change under way is superseded: its pending next-frame steps go.
    cancelSceneShowSteps();
    if (sceneMiniGame_) sceneMiniGame_->sceneWillHide();

    SoundEngine* sound = SoundEngine::getInstance();
    float duration = kSceneFadeDuration;
    if (pendingMovieName_) {
        duration = std::max(pendingMovieFadeDuration_, kSceneFadeDuration);
        if (sound) {
            sound->stopAllSoundLooping();
            sound->musicChangeTrackVolume(0);
        }
    } else if (isMainMenu_ || !name) {
        if (sound) {
            sound->stopAllSoundLooping();
            sound->musicChangeTrackVolume(0);
        }
    } else {
        std::optional<std::string> current;
        if (!sceneName_.empty()) current = sceneName_;
        else current = previousSceneName_;
        if (current) {
            refreshMusicSceneWillLoad(*name, *current);
            refreshAmbianceSceneWillLoad(*name, *current);
        }
        startSoundFromOrTo(scene_ ? scene_->zoneScriptSoundTo() : nullptr, *name);
    }

    sceneName_ = name ? *name : std::string();
    sceneChangeLock();
    sceneShowStep_ = SceneShowStep::FadeToBlack;
    // Under a fully black layer, or a picture over everything, the old scene
    // can go at once. A fade to black on its way is joined; from anything
    // lighter the screen fades to black first.
    const Callback fadeInDidStop{Weak<Object>(this), selector(&GameEngine_Menu::sceneShowFadeInDidStop)};
    if (fadeLayerBlack() || fullScreenTexture_) {
        sceneShowFadeInDidStop();
    } else if (fadingToBlack()) {
        if (std::find(fadeDidStopInvocation_.begin(), fadeDidStopInvocation_.end(), fadeInDidStop) ==
            fadeDidStopInvocation_.end())
            fadeDidStopInvocation_.push_back(fadeInDidStop);
    } else {
        startFadeIn(this, fadeInDidStop.selector, duration);
    }
}

void GameEngine_Menu::unloadCurrentScene() {
    if (interfaceFinger_) interfaceFinger_->sceneWillUnload();
    if (interfaceMenu_) interfaceMenu_->sceneWillUnload();
    if (sceneMiniGame_) {
        Ref<MiniGame> game = std::move(sceneMiniGame_);
        game->unload();
    }
    sceneMiniScript_ = nullptr;
    if (scene_) {
        Ref<TEScene> scene = std::move(scene_);
        scene->unload();
    }
    setRenderMode(1);
}

void GameEngine_Menu::sceneShowFadeInDidStop() {
    if (sceneShowStep_ != SceneShowStep::FadeToBlack) return;
    sceneShowStep_ = SceneShowStep::Load;
    soundFromOnShow_ = true;
    if (scene_) unloadCurrentScene();

    GameEngine* engine = GameEngine::instance();
    SoundEngine* sound = SoundEngine::getInstance();
    if (pendingMovieName_) {
        if (sound) {
            sound->stopMusicNow();
            sound->stopAllSoundNow();
        }
        const std::string movie = *pendingMovieName_;
        pendingMovieName_.reset();
        if (engine) engine->playMovie(movie, pendingMovieSkip_, this, selector(&GameEngine_Menu::sceneShowDelayDidStop));
        else sceneShowDelayDidStop();
        return;
    }
    if ((isMainMenu_ || sceneName_.empty()) && sound) {
        sound->stopMusicNow();
        sound->stopAllSoundNow();
    }
    if (engine) engine->performTarget(this, selector(&GameEngine_Menu::sceneShowDelayDidStop), 0);
    else sceneShowDelayDidStop();
}

void GameEngine_Menu::sceneShowDelayDidStop() {
    if (sceneShowStep_ != SceneShowStep::Load) return;
    sceneShowStep_ = SceneShowStep::LoadDidStop;
    if (sceneName_.empty()) {
        saveDisabled_ = true;
        resetGameState();
        sceneName_ = sceneMainMenu();
    }
    std::fprintf(stderr, "scene change: %s\n", sceneName_.c_str());
    setScene(TEScene::sceneNamed(sceneName_));

    bool cameraRestored = false;
    if (restoreCamera_) {
        restoreCamera_ = false;
        cameraRestored = true;
        if (scene_) scene_->initialZoom(restoredCameraZoom_, restoredCameraPosition_);
        restoredCameraZoom_ = false;
        restoredCameraPosition_ = {0, 0};
    } else if (previousSceneName_ && scene_) {
        // Centre the zone that leads back where the player came from.
        TEZone* back = nullptr;
        for (const Ref<TEZone>& zone : scene_->zones()) {
            if (!zone || zone->script()) continue;
            for (const Ref<TEAction>& action : zone->actions()) {
                std::optional<std::string> target =
                    action && action->variable() ? action->variable()->actionGoto() : std::nullopt;
                if (target && equalsIgnoringAsciiCase(*target, *previousSceneName_)) {
                    back = zone.get();
                    break;
                }
            }
            if (back) break;
        }
        const CGRect bounds = back ? back->pathBounds() : CGRectNull;
        if (back && !CGRectIsNull(bounds)) {
            const CGAffineTransform t =
                scene_->anchor() ? scene_->anchor()->affineTransform() : CGAffineTransform::identity();
            // The camera's x after the move is W/2 - a (x + width/2); the
            // translation takes the current tx off.
            const float x = GameEngine::screenWidth() * 0.5f - t.tx -
                            t.a * (bounds.origin.x + bounds.size.width * 0.5f);
            scene_->initialPosition({x, 0});
        }
    }

    isMainMenu_ = false;
    sceneMiniGame_ = nullptr;
    const std::string miniGame = sceneMiniGameClass(sceneName_);
    if (!miniGame.empty() && factory_) sceneMiniGame_ = factory_->makeMiniGame(miniGame);
    if (sceneName_ == sceneMainMenu()) isMainMenu_ = true;
    if (sceneName_ == kPaintingsCover && scene_) {
        if (!cameraRestored) scene_->initialZoom(true, kPaintingsCoverCamera);
        scene_->setNoMove(true);
    }
    sceneMiniScript_ = nullptr;
    if (sceneName_ == sceneTutorial() && factory_) sceneMiniScript_ = factory_->makeMiniScript("MiniScriptTutorial");

    if (interfaceFinger_) interfaceFinger_->sceneDidLoad();
    if (interfaceMenu_) interfaceMenu_->sceneDidLoad();

    setVariable("actioncount", 0);
    setVariable(sceneName_ + "Visited", 1);
    if (soundFromOnShow_) startSoundFromOrTo(scene_ ? scene_->zoneScriptSoundFrom() : nullptr, previousSceneName_);
    soundFromOnShow_ = true;
    if (scene_) scene_->refreshFromVariables();

    // A new track for this scene starts a frame later.
    if (refreshMusicForceStartNow(true)) {
        if (GameEngine* engine = GameEngine::instance()) {
            engine->performTarget(this, selector(&GameEngine_Menu::sceneShowLoadDidStop), 0);
            return;
        }
    }
    sceneShowLoadDidStop();
}

void GameEngine_Menu::sceneShowLoadDidStop() {
    if (sceneShowStep_ != SceneShowStep::LoadDidStop) return;
    sceneShowStep_ = SceneShowStep::LoadScript;
    sceneChangeUnlock();
    setRenderMode(1);
    triggerZoneAllAction(scene_ ? scene_->zoneScriptLoad() : nullptr, "_LOAD", this,
                         selector(&GameEngine_Menu::sceneShowFadeOut));
}

void GameEngine_Menu::sceneShowFadeOut() {
    if (sceneShowStep_ != SceneShowStep::LoadScript && sceneShowStep_ != SceneShowStep::LogoFade) return;
    sceneShowStep_ = SceneShowStep::FadeOut;
    sceneChangeLock();
    if (!fullScreenTexture_) {
        startFadeOut(this, selector(&GameEngine_Menu::sceneShowFadeOutDidStop), kSceneFadeDuration);
    } else if (fullScreenTextureBlended_) {
        // The picture fades off the scene, and a black layer raised over it
        // goes with it.
        if (needRenderFadeView_) startFadeOut(nullptr, nullptr, kSceneFadeDuration);
        fullScreenTextureTiming_.start(1, 0, kSceneFadeDuration, {1, 0, 0}, {0, 0, 0}, this,
                                       selector(&GameEngine_Menu::sceneShowFadeOutTextureFadeOut));
    } else {
        // The start-up logo goes under black first.
        sceneShowStep_ = SceneShowStep::LogoFade;
        startFadeIn(this, selector(&GameEngine_Menu::sceneShowLoadLogoFadeInDidStop), kSceneFadeDuration);
    }
}

void GameEngine_Menu::sceneShowLoadLogoFadeInDidStop() {
    if (sceneShowStep_ != SceneShowStep::LogoFade) return;
    setFullScreenTexture(nullptr);
    sceneChangeUnlock();
    sceneShowFadeOut();
}

void GameEngine_Menu::sceneShowFadeOutTextureFadeOut() {
    if (sceneShowStep_ != SceneShowStep::FadeOut) return;
    setFullScreenTexture(nullptr);
    sceneShowFadeOutDidStop();
}

void GameEngine_Menu::sceneShowFadeOutDidStop() {
    if (sceneShowStep_ != SceneShowStep::FadeOut) return;
    sceneShowStep_ = SceneShowStep::ShowScript;
    sceneChangeUnlock();
    // A choice or a game over that the "_LOAD" script opened has the player
    // first; "_SHOW" waits until it has closed.
    GameEngine* engine = GameEngine::instance();
    if (engine && scriptScreenShown()) {
        sceneShowWaitNext_ = selector(&GameEngine_Menu::sceneShowScript);
        sceneShowWaitStep_ = SceneShowStep::ShowScript;
        sceneShowWaitForScreen_ = true;
        engine->performTarget(this, selector(&GameEngine_Menu::sceneShowRunnerWait), 0);
        return;
    }
    sceneShowScript();
}

void GameEngine_Menu::sceneShowScript() {
    if (sceneShowStep_ != SceneShowStep::ShowScript) return;
    triggerZoneAllAction(scene_ ? scene_->zoneScriptShow() : nullptr, "_SHOW", this,
                         selector(&GameEngine_Menu::sceneShowDidStop));
}

void GameEngine_Menu::sceneShowDidStop() {
    if (sceneShowStep_ != SceneShowStep::ShowScript) return;
    sceneShowStep_ = SceneShowStep::Idle;
    if (sceneMiniGame_) sceneMiniGame_->sceneDidShow();
    if (sceneMiniScript_) sceneMiniScript_->sceneDidShow();
}

void GameEngine_Menu::triggerZoneAllAction(TEZone* zone, const std::string& loop, Object* target, SEL sel) {
    if (zone) {
        for (const Ref<TEAction>& action : zone->actions()) {
            if (!action) continue;
            TECondition* condition = action->condition();
            if (condition && !condition->evaluate()) continue;
            // Without an action runner nothing can run it: the script is over.
            if (!interfaceFinger_) break;
            Ref<TEAction> keep = action;
            interfaceFinger_->triggerAction(keep.get(), loop, target, sel);
            continueWhenRunnerWillNot(keep.get(), target, sel);
            return;
        }
    }
    if (target && sel) performSelector(target, sel);
}

void GameEngine_Menu::continueWhenRunnerWillNot(TEAction* action, Object* target, SEL sel) {
    // Only the change's own script steps: anyone else's completion is theirs.
    const bool loadStep = target == this && sel == selector(&GameEngine_Menu::sceneShowFadeOut) &&
                          sceneShowStep_ == SceneShowStep::LoadScript;
    const bool showStep = target == this && sel == selector(&GameEngine_Menu::sceneShowDidStop) &&
                          sceneShowStep_ == SceneShowStep::ShowScript;
    if (!loadStep && !showStep) return;
    TECondition* commands = action->variable();
    if (!commands) return;
    const std::optional<TECondition::Command> command = commands->runnerCommand();
    if (!command) return;
    const std::string& value = command->value;
    bool dropsCompletion = false;
    if (command->key == "GAMEOVER" || command->key == "DIALOG" || command->key == "ITUNES") {
        dropsCompletion = true;
    } else if (command->key == "GOTO") {
        // A scene that does not exist changes nothing.
        dropsCompletion = !TEScene::sceneExists(value);
    } else if (command->key == "MOVIE") {
        std::optional<std::string> next = commands->actionGoto();
        dropsCompletion = !TEScene::sceneExists(next ? *next : sceneName_);
    }
    if (!dropsCompletion) return;
    // The runner may still take many frames over the action (its lines, a
    // sound, an animation) before the command: the step waits for it.
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    sceneShowWaitNext_ = sel;
    sceneShowWaitStep_ = sceneShowStep_;
    sceneShowWaitForScreen_ = false;
    engine->performTarget(this, selector(&GameEngine_Menu::sceneShowRunnerWait), 0);
}

void GameEngine_Menu::sceneShowRunnerWait() {
    if (!sceneShowWaitNext_) return;
    if (sceneShowStep_ != sceneShowWaitStep_) {
        sceneShowWaitNext_ = nullptr;
        return;
    }
    const bool over = sceneShowWaitForScreen_ ? !scriptScreenShown() : runnerDone();
    if (!over) {
        if (GameEngine* engine = GameEngine::instance())
            engine->performTarget(this, selector(&GameEngine_Menu::sceneShowRunnerWait), 0);
        return;
    }
    const SEL next = std::exchange(sceneShowWaitNext_, nullptr);
    performSelector(this, next);
}

bool GameEngine_Menu::runnerDone() const {
    // The command's own screen is up: the runner has handed the game to it.
    if (scriptScreenShown()) return true;
    // Until its command the runner holds input, except while what it waits on
    // governs input itself: its lines, the crowbar. The command comes in the
    // call that gives input back.
    const GameEngine* engine = GameEngine::instance();
    if (engine && engine->userInteraction() < 0) return false;
    if (dialogEngine_ && dialogEngine_->dialog()) return false;
    return !(interfaceCrowbar_ && interfaceCrowbar_->started());
}

bool GameEngine_Menu::scriptScreenShown() const {
    return (interfaceDialog_ && interfaceDialog_->choice()) || (interfaceGameOver_ && interfaceGameOver_->active());
}
