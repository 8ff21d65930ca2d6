/*
 * Does a puzzle's common work with the engine, the sound engine and the current scene, and
 * remembers what it has taken: lock units, loops, the accelerometer and kept objects. unload gives
 * these back and the destructor calls it, so a puzzle can be left at any moment. The engine and
 * the flow are looked up anew on each use; without them setters do nothing and readers answer 0 or
 * an empty string.
 */
#include "minigames/MiniGameKit.h"

#include <algorithm>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "scene/TEAction.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

TEScene* currentScene() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->scene() : nullptr;
}

SoundEngine* sounds() {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->soundEngine() : nullptr;
}

}  // namespace

MiniGameKit::MiniGameKit(Object* owner) : owner_(owner) {}

MiniGameKit::~MiniGameKit() { unload(); }

// The engine's lock is a count, lowered by one per unit, so locks of several holders add up: from
// 0, two calls give -2 and need two unlocks. Without an engine no unit is recorded, so none is
// given back later.
void MiniGameKit::lockInput() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    engine->setUserInteraction(engine->userInteraction() - 1);
    ++lockUnits_;
}

void MiniGameKit::unlockInput() {
    // With no unit of its own the kit leaves the count alone, which may be held down by another.
    if (lockUnits_ == 0) return;
    --lockUnits_;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
}

void MiniGameKit::unlockAllInput() {
    while (lockUnits_ > 0) unlockInput();
}

void MiniGameKit::perform(SEL selector, float delay) {
    if (GameEngine* engine = GameEngine::instance()) engine->performTarget(owner_, selector, delay);
}

void MiniGameKit::cancel(SEL selector) {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(owner_, selector);
}

// Returns the first zone in scene order with this name and an action to run. Namesakes without
// actions are passed over, as are those with several when ExactlyOne is asked.
TEZone* MiniGameKit::reservedZone(std::string_view name, Actions actions) {
    TEScene* scene = currentScene();
    if (!scene) return nullptr;
    for (const Ref<TEZone>& zone : scene->zones()) {
        if (zone->localizedName() != name) continue;
        size_t count = zone->actions().size();
        if (count == 0) continue;
        if (actions == Actions::ExactlyOne && count != 1) continue;
        return zone.get();
    }
    return nullptr;
}

// True means the runner was given the zone's first action along with the completion. On false, the
// completion has already run if `missing` is Complete; otherwise it is not called and the caller
// must carry on itself.
bool MiniGameKit::triggerReservedZone(std::string_view name, SEL completion, IfMissing missing, Actions actions) {
    TEZone* zone = reservedZone(name, actions);
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    FingerCursor* runner = flow ? flow->interfaceFinger() : nullptr;
    // Our own units go first: the runner takes its own for its steps, and a
    // chain that leaves the scene never comes back to give ours.
    unlockAllInput();
    if (!zone || !runner) {
        if (missing == IfMissing::Complete) performSelector(owner_, completion);
        return false;
    }
    // The reference keeps the action alive through the call, even if the zone's list changes
    // meanwhile.
    Ref<TEAction> action = zone->actions().front();
    runner->triggerAction(action.get(), "---", owner_, completion);
    return true;
}

void MiniGameKit::startLoop(const std::string& sound, float volume) {
    if (SoundEngine* s = sounds()) s->startSoundVolumeLoop(sound, volume, true);
    // Listed once however often it is started, so a single stopLoop is enough.
    if (std::find(loops_.begin(), loops_.end(), sound) == loops_.end()) loops_.push_back(sound);
}

void MiniGameKit::stopLoop(const std::string& sound) {
    auto it = std::find(loops_.begin(), loops_.end(), sound);
    // A sound this kit did not start as a loop is not stopped.
    if (it == loops_.end()) return;
    loops_.erase(it);
    if (SoundEngine* s = sounds()) s->stopSound(sound);
}

// The flag pairs one start with one stop, so repeated calls do not reach the engine twice.
void MiniGameKit::startAccelerometer() {
    if (accelerometer_) return;
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    engine->startAccelerometer();
    accelerometer_ = true;
}

void MiniGameKit::stopAccelerometer() {
    if (!accelerometer_) return;
    accelerometer_ = false;
    if (GameEngine* engine = GameEngine::instance()) engine->stopAccelerometer();
}

// Holds the object until unload; null is ignored.
void MiniGameKit::keep(Ref<Object> resource) {
    if (resource) kept_.push_back(std::move(resource));
}

// A missing scene also reads 0, the same as a variable that is 0.
int MiniGameKit::variableInteger(const std::string& name) {
    TEScene* scene = currentScene();
    return scene ? scene->variableValueInteger(name) : 0;
}

std::string MiniGameKit::variableString(const std::string& name) {
    TEScene* scene = currentScene();
    return scene ? scene->variableValueString(name) : std::string();
}

void MiniGameKit::setVariable(const std::string& name, int value) {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->setVariable(name, value);
}

void MiniGameKit::setVariable(const std::string& name, const std::string& value) {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->setVariable(name, value);
}

// Makes the scene take up changed variables; the fingerprint puzzles set a group of them first and
// then call this once.
void MiniGameKit::refreshScene() {
    if (TEScene* scene = currentScene()) scene->refreshFromVariables();
}

void MiniGameKit::loadPreviousScene() {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->loadPreviousScene();
}

void MiniGameKit::loadScene(const std::string& name) {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->loadScene(name, true);
}

// Pending calls are cancelled first, so none reaches the owner after its resources are gone. A
// second run finds the lists empty and the flags down, which lets both the puzzle and the
// destructor call it.
void MiniGameKit::unload() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(owner_);
    // The calls just cancelled would have given these back.
    unlockAllInput();
    std::vector<std::string> loops;
    loops.swap(loops_);
    if (SoundEngine* s = sounds())
        for (const std::string& loop : loops) s->stopSound(loop);
    stopAccelerometer();
    kept_.clear();
}
