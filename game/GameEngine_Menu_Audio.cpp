// Scene music, ambience loops and passage sounds: content writes them as
// script zones whose actions carry conditions and sounds, and the flow
// controller turns them into sound-engine calls.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "engine/SoundEngine.h"
#include "game/GameEngine_GameDesc.h"
#include "game/GameEngine_Menu.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"

namespace {

// Decides which music, ambience and passage sounds fit a scene, and tells the sound engine to
// start, stop or fade them. The scripts read the scene's name from a menu variable, so each
// evaluation sets that variable for a short scope and removes it afterwards. Music takes the first
// action that holds and carries a music command; ambience sorts its actions into sounds to start
// and sounds to stop. The calls made before a scene change fade or stop what the next scene does
// not want, while the old scene is still the loaded one.
const std::string kSceneVariable = "SCENE";

// Names the scene the scripts are tested for while it lives; without a name
// they see "SCENE" unset. Removed again at the end either way.
class SceneVariableScope {
public:
    // Two scopes must not overlap on one menu: the destructor removes the variable instead of
    // restoring an earlier value, so an inner scope would leave the outer one without its name.
    SceneVariableScope(GameEngine_Menu& menu, const std::string& sceneName) : menu_(menu) {
        if (sceneName.empty())
            menu_.removeVariable(kSceneVariable);
        else
            menu_.setVariable(kSceneVariable, sceneName);
    }
    ~SceneVariableScope() { menu_.removeVariable(kSceneVariable); }
    SceneVariableScope(const SceneVariableScope&) = delete;
    SceneVariableScope& operator=(const SceneVariableScope&) = delete;

private:
    GameEngine_Menu& menu_;
};

// The leading decimal number of `s` (after blanks), 0 when there is none.
double leadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    // from_chars rejects a leading plus, so it is skipped here. "+-5" keeps its plus and therefore
    // reads as 0, not as -5.
    if (i < s.size() && s[i] == '+' && (i + 1 == s.size() || s[i + 1] != '-')) ++i;
    double value = 0;
    auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large to hold, or too small: its sign is all that matters here.
        return (i < s.size() && s[i] == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return error == std::errc() && !std::isnan(value) ? value : 0;
}

// A "MUSIC" command "<name or CURRENT>[#<percent>]".
void musicCommand(std::string_view command, int& ident, float& volume) {
    // "CURRENT#50" keeps the track now playing at volume 0.5. Without '#' the volume is 1; with
    // nothing readable after it, as in "CURRENT#", the volume is 0.
    const size_t hash = command.find('#');
    const std::string_view track = command.substr(0, hash);
    if (track == "CURRENT") {
        SoundEngine* sound = SoundEngine::getInstance();
        ident = sound ? sound->currentMusicIdent() : 0;
    } else {
        ident = GameEngine_GameDesc::musicIdentFromName(track);
    }
    volume = 1.0f;
    if (hash != std::string_view::npos) {
        std::string_view percent = command.substr(hash + 1);
        // A second '#' ends the percentage, so "40#7" reads as 40.
        percent = percent.substr(0, percent.find('#'));
        // Clamping happens after the division: 250 gives 1.0 and -20 gives 0.0.
        volume = static_cast<float>(std::clamp(leadingNumber(percent) / 100.0, 0.0, 1.0));
    }
}

// An action without a condition counts as holding. A false result therefore proves that a
// condition exists, which ambianceToStart relies on when it dereferences it.
bool holds(const TEAction& action) {
    const TECondition* condition = action.condition();
    return !condition || condition->evaluate();
}

template <class Visit>
void forEachSound(const TEAction& action, Visit&& visit) {
    for (const Ref<TEDialogLine>& line : action.dialogLines())
        if (line && line->sound()) visit(Ref<TESound>(line->sound()));
}

// Takes the zone getter as a member pointer. A missing scene or zone yields a shared empty vector,
// static so that the returned reference stays valid and callers can loop without null checks.
const std::vector<Ref<TEAction>>& actionsOf(const TEScene* scene, TEZone* (TEScene::*zone)() const) {
    static const std::vector<Ref<TEAction>> none;
    const TEZone* z = scene ? (scene->*zone)() : nullptr;
    return z ? z->actions() : none;
}

}  // namespace

// When no action qualifies, the result is ident 0 at volume 1. Either output pointer may be null.
void GameEngine_Menu::music(int* ident, float* volume, const std::string& sceneName) {
    int chosenIdent = 0;
    float chosenVolume = 1.0f;
    {
        SceneVariableScope scope(*this, sceneName);
        for (const Ref<TEAction>& action : actionsOf(miscActions_.get(), &TEScene::zoneScriptMusic)) {
            // Unlike the other scripts, an action without a condition never plays here.
            if (!action->condition() || !action->condition()->evaluate()) continue;
            const TECondition* variable = action->variable();
            std::optional<std::string> command = variable ? variable->actionMusic() : std::nullopt;
            // An action that holds but has no music command does not end the search; the next
            // action gets its turn.
            if (!command) continue;
            musicCommand(*command, chosenIdent, chosenVolume);
            break;
        }
    }
    if (ident) *ident = chosenIdent;
    if (volume) *volume = chosenVolume;
}

bool GameEngine_Menu::refreshMusicForceStartNow(bool force) {
    int ident = 0;
    float volume = 1.0f;
    // The choice has to be made before stopMusicNow below, because a "CURRENT" command asks the
    // engine what is playing at this moment.
    music(&ident, &volume, sceneName_);
    SoundEngine* sound = SoundEngine::getInstance();
    if (!sound) return false;
    bool newTrack = false;
    // Without force, or when the wanted track is already current, nothing is cut off and the
    // result stays false. A forced change to ident 0 stops the music but reports no new track.
    if (force && !sound->isCurrentMusic(ident)) {
        sound->stopMusicNow();
        newTrack = ident != 0;
    }
    sound->startMusic(ident);
    sound->musicChangeTrackVolume(volume);
    return newTrack;
}

void GameEngine_Menu::refreshMusicSceneWillLoad(const std::string& nextSceneName, const std::string&) {
    int ident = 0;
    music(&ident, nullptr, nextSceneName);
    SoundEngine* sound = SoundEngine::getInstance();
    // A track that both scenes share is left alone here, volume included.
    if (sound && !sound->isCurrentMusic(ident)) sound->musicChangeTrackVolume(0);
}

void GameEngine_Menu::refreshAmbianceSceneWillLoad(const std::string& nextSceneName,
                                                   const std::string& currentSceneName) {
    SoundEngine* sound = SoundEngine::getInstance();
    if (!sound) return;
    std::vector<Ref<TESound>> looping, start, stop;
    loopingSounds(looping, currentSceneName);
    // The current scene is passed as the previous one and testCurrentScene is false, so the
    // current scene's own zone is not consulted; its sounds come from loopingSounds above.
    ambianceToStart(start, stop, currentSceneName, nextSceneName, false);
    std::unordered_set<std::string_view> starting;
    for (const Ref<TESound>& s : start) starting.insert(s->name());
    for (const Ref<TESound>& s : looping)
        if (!starting.count(s->name())) sound->stopSound(s->name());
    for (const Ref<TESound>& s : stop) sound->stopSound(s->name());
    // A loop both scenes play runs on, only lowered to the next scene's
    // volume; the next scene's own refresh starts the rest once it is shown.
    for (const Ref<TESound>& s : start) {
        const std::string& name = s->name();
        // A loop at target volume 0.8 drops to 0.5 if the next scene wants 0.5, but stays at 0.8
        // if it wants 0.9.
        if (sound->isSoundPlaying(name) && sound->isSoundLooping(name) &&
            sound->soundTargetVolume(name) > s->volumeFloat())
            sound->startSoundVolumeLoop(name, s->volumeFloat(), true);
    }
}

// Lists the sounds of the loaded scene's zone without testing conditions, so it can include sounds
// that are not playing.
void GameEngine_Menu::loopingSounds(std::vector<Ref<TESound>>& sounds, const std::string&) {
    sounds.clear();
    for (const Ref<TEAction>& action : actionsOf(scene_.get(), &TEScene::zoneScriptSounds))
        forEachSound(*action, [&](Ref<TESound> s) { sounds.push_back(std::move(s)); });
}

void GameEngine_Menu::ambianceToStart(std::vector<Ref<TESound>>& start, std::vector<Ref<TESound>>& stop,
                                      const std::optional<std::string>& previousSceneName,
                                      const std::string& sceneName, bool testCurrentScene) {
    start.clear();
    stop.clear();
    std::unordered_set<std::string_view> stopping;
    auto select = [&](const std::vector<Ref<TEAction>>& actions) {
        for (const Ref<TEAction>& action : actions) {
            if (holds(*action)) {
                forEachSound(*action, [&](Ref<TESound> s) { start.push_back(std::move(s)); });
                continue;
            }
            // A sound that does not hold stops only where it belongs: in a
            // scene named by its tag, or untagged in the current scene.
            std::optional<std::string> tag = action->condition()->action(kSceneVariable);
            // Going from "hall" to "garden", a failed action tagged "hall" or "garden" stops its
            // sounds, while one tagged "cellar" is ignored.
            const bool ours = tag ? (*tag == sceneName || (previousSceneName && *tag == *previousSceneName))
                                  : testCurrentScene;
            if (!ours) continue;
            forEachSound(*action, [&](Ref<TESound> s) {
                if (stopping.insert(s->name()).second) stop.push_back(std::move(s));
            });
        }
    };
    {
        // The scope must cover both select calls, since the conditions are evaluated inside them.
        SceneVariableScope scope(*this, sceneName);
        select(actionsOf(miscActions_.get(), &TEScene::zoneScriptSounds));
        if (testCurrentScene) select(actionsOf(scene_.get(), &TEScene::zoneScriptSounds));
    }
    if (stop.empty() || start.empty()) return;
    // Start wins over stop: a sound wanted by one action and rejected by another stays out of the
    // stop list, so callers may process the lists in either order.
    std::unordered_set<std::string_view> starting;
    for (const Ref<TESound>& s : start) starting.insert(s->name());
    std::erase_if(stop, [&](const Ref<TESound>& s) { return starting.count(s->name()) != 0; });
}

// Plays at most one sound, without looping: that of the first action that holds and whose first
// dialog line has a sound. Later lines of that action are not looked at.
void GameEngine_Menu::startSoundFromOrTo(TEZone* zone, const std::optional<std::string>& otherSceneName) {
    if (!zone || !otherSceneName || otherSceneName->empty()) return;
    SceneVariableScope scope(*this, *otherSceneName);
    for (const Ref<TEAction>& action : zone->actions()) {
        if (!holds(*action)) continue;
        const std::vector<Ref<TEDialogLine>>& lines = action->dialogLines();
        const TESound* s = !lines.empty() && lines.front() ? lines.front()->sound() : nullptr;
        if (!s) continue;
        if (SoundEngine* sound = SoundEngine::getInstance()) sound->startSoundVolumeLoop(s->name(), s->volumeFloat(), false);
        return;
    }
}
