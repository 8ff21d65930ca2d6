/*
 * Runs a game action as a chain of steps: entry animation and sound, optional dialogue, exit
 * animation, then its variables and at most one command, after which a follow-up action may start
 * in the next frame. A step sets step_ before it hands a selector to whatever it waits for, and
 * the callback does nothing unless step_ still matches, so a late or repeated call falls away. The
 * steps share the current action, the loop name with its completion, and one input lock that is
 * given back while a dialogue or screen takes input. Touches and frames are passed on to the
 * cursor, direct touch and exit overlay. The lookups at the end tell which exits an action would
 * reach, playing "_AUTO" follow-ups on the variables and then restoring them.
 */
#include "interface/InterfaceFinger.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "scene/SceneVariables.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEMeshAnim.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TESound.h"
#include "scene/TEZone.h"

namespace {

constexpr const char* kActionCount = "actioncount";
constexpr const char* kNoSound = "---";

// A number as content writes it: leading blanks, a sign and the leading
// digits; 0 when it does not begin with one.
int leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is consumed once, so "-12abc" gives -12 while "+-5" has no digit after its sign and
    // gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value never grows far enough to overflow. "99999999999"
        // gives 2147483647; with a minus sign the limit is one higher, which makes -2147483648
        // reachable.
        if (value > INT_MAX) {
            value = static_cast<long long>(INT_MAX) + (negative ? 1 : 0);
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

// Gives at least one part, also for empty text: "a=b" gives two parts, "a=" gives "a" and an empty
// one. The parts are views into text, so the string behind it must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Only the exact text "1" counts; a missing variable or key, or a value such as "01", is false.
bool isOne(TECondition* variable, std::string_view key) {
    const std::optional<std::string> value = variable ? variable->action(key) : std::nullopt;
    return value && *value == "1";
}

// The line still belongs to the action, so the pointer is good only while the action keeps it.
// Null when there is no action or it has no lines.
TEDialogLine* firstLine(TEAction* action) {
    return action && !action->dialogLines().empty() ? action->dialogLines().front().get() : nullptr;
}

// The variables as a condition sees them, with "actioncount" answering a
// value of the trial's own: the trial then changes nothing it must put back.
class ActionCountTrial : public SceneVariables {
public:
    // Takes the place of the current variables for as long as the object lives. The store passed
    // in must be the one that was current, because the destructor makes it current again.
    ActionCountTrial(SceneVariables* store, std::string value) : store_(store), value_(std::move(value)) {
        SceneVariables::setCurrent(this);
    }
    ~ActionCountTrial() override { SceneVariables::setCurrent(store_); }
    ActionCountTrial(const ActionCountTrial&) = delete;
    ActionCountTrial& operator=(const ActionCountTrial&) = delete;

    std::string variableValueString(const std::string& name) const override {
        return name == kActionCount ? value_ : store_->variableValueString(name);
    }
    // Parsed from the same string the text read returns, so both kinds of read agree on the
    // trial's count.
    int variableValueInteger(const std::string& name) const override {
        return name == kActionCount ? leadingInteger(value_) : store_->variableValueInteger(name);
    }
    // Goes through variableValueInteger above instead of the store, so a true-or-false question
    // about "actioncount" also gets the trial's answer. Any value but 0 counts as true.
    bool variable(const std::string& name, bool equalsBoolean) const override {
        return (variableValueInteger(name) != 0) == equalsBoolean;
    }
    // Writes and removals reach the real store, even for "actioncount"; only the reads of that one
    // name are replaced.
    void setVariable(const std::string& name, const std::string& value) override { store_->setVariable(name, value); }
    void setVariable(const std::string& name, int value) override { store_->setVariable(name, value); }
    void removeVariable(const std::string& name) override { store_->removeVariable(name); }

private:
    SceneVariables* store_;
    std::string value_;
};

// An action without a condition is free to run.
bool holds(TECondition* condition) { return !condition || condition->evaluate(); }

bool zoneHasActionThatHolds(TEZone* zone) {
    if (!zone) return false;
    for (const Ref<TEAction>& action : zone->actions())
        if (action && holds(action->condition())) return true;
    return false;
}

std::optional<std::string> gotoOf(TECondition* condition) {
    return condition ? condition->actionGoto() : std::nullopt;
}

// A prefix test, not equality: "HALL_2" begins with "HALL", and an empty prefix matches any text.
bool beginsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// The camera move or mesh animation one step waits for. The scene calls it
// back; once the runner has let it go (a new wait, or its scene went), the
// callback finds nobody.
class InterfaceFinger::AnimationWait : public Object {
public:
    // The finger is held weakly, so a wait still referenced by the scene neither keeps it alive
    // nor calls it after it has gone.
    AnimationWait(InterfaceFinger* finger, SEL step) : finger_(finger), step_(step) {}
    void didStop() {
        InterfaceFinger* finger = finger_.get();
        // Only the wait the finger holds now may move the chain on. One replaced by a newer wait
        // fails this test and does nothing.
        if (!finger || finger->animationWait_.get() != this) return;
        // animationWait_ may hold the last reference, and step_ is still read after it is cleared.
        // It is cleared before the step runs because that step may store a wait of its own.
        Ref<Object> keep(this);
        finger->animationWait_ = nullptr;
        performSelector(finger, step_);
    }

private:
    Weak<InterfaceFinger> finger_;
    SEL step_;
};

InterfaceFinger::InterfaceFinger(TERenderNode* root) {
    cursorInit(root);
    exitInit(root);
}

InterfaceFinger::~InterfaceFinger() {
    // Scheduled calls are withdrawn first so that none reaches a destroyed object; unlock() at the
    // end gives back input if a chain still held it.
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    cursorRelease();
    exitRelease();
    unlock();
}

// ---- Each event and frame goes to the cursor, then the direct touch and the overlay

void InterfaceFinger::touchesBegan(const TouchSet& touches, Event* event) {
    cursorTouchesBegan(touches, event);
    exitHotspotTouchesBegan(touches, event);
    exitHotspotTapBegan(touches, event);
}

void InterfaceFinger::touchesMoved(const TouchSet& touches, Event* event) {
    cursorTouchesMoved(touches, event);
    directTouchMoved(touches);
    exitHotspotTouchesMoved(touches, event);
}

void InterfaceFinger::touchesEnded(const TouchSet& touches, Event* event) {
    cursorTouchesEnded(touches, event);
    directTouchEnded(touches);
    exitHotspotTouchesEnded(touches, event);
    exitHotspotTapEnded(touches, event);
}

void InterfaceFinger::touchesCancelled(const TouchSet& touches, Event* event) {
    cursorTouchesCancelled(touches, event);
    directTouchCancelled(touches);
    exitHotspotTouchesCancelled(touches, event);
}

// A chain that waits for a camera move or mesh animation would wait for something the old scene
// owned, so it is dropped. This check leaves other steps alone, such as a timed WAIT.
void InterfaceFinger::sceneWillUnload() {
    exitSceneWillUnload();
    cursorSceneWillUnload();
    // The next action of a chain between two frames would be the gone scene's too.
    if (animationWait_ || step_ == Step::Hop) abandonChain();
}

void InterfaceFinger::sceneDidLoad() { cursorSceneDidLoad(); }

// Lifted touches are cancelled before the overlay and cursor update, so both work with the state
// of this frame. The cancel handlers get a null event on this path.
void InterfaceFinger::updateBelow(TEMeshBatch* below, TEMeshBatch* above) {
    // A finger lifted while input was locked reaches no handler: the glass,
    // the popup, a direct-touch zone and the overlay let it go as cancelled.
    if (TouchSet lifted = GameEngine::liftedTouches(
            {fingerTouchTemp_, fingerTouch_, fingerPopupTouch_, fingerDirectTouch_, exitHotspotTouch_});
        !lifted.empty())
        touchesCancelled(lifted, nullptr);
    if (exitHotspotOverlayShown_) exitHotspotUpdateBelow(below, above);
    cursorUpdateBelow(below, above);
    if (hasDirectTouch()) refreshFingerDirectTouch(false);
}

void InterfaceFinger::render() { cursorRender(); }

// ---- Input lock and chain state

void InterfaceFinger::lock() {
    // userInteraction is a count shared through the engine. locked_ makes this object take at most
    // one from it however often lock() is called, and it stays false without an engine, so
    // unlock() never returns a count that was not taken.
    if (locked_) return;
    if (GameEngine* engine = GameEngine::instance()) {
        locked_ = true;
        engine->setUserInteraction(engine->userInteraction() - 1);
    }
}

void InterfaceFinger::unlock() {
    if (!locked_) return;
    locked_ = false;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
}

void InterfaceFinger::clearLoopAndCompletion() {
    triggerLoop_.reset();
    triggerDidStop_.clear();
}

// Outside Step::Hop this does nothing, so an action already running is not touched. Unlike
// abandonChain, it leaves the input lock, the loop and the completion as they are.
void InterfaceFinger::cancelHop() {
    if (step_ != Step::Hop) return;
    step_ = Step::Idle;
    if (GameEngine* engine = GameEngine::instance())
        engine->cancelPreviousPerformRequestsWithTarget(this, selector(&InterfaceFinger::triggerActionHop));
}

// Ends the chain in any step without performing its completion. Dropping animationWait_ turns a
// later animation callback into a no-op, and the withdrawn selectors cover the timers.
void InterfaceFinger::abandonChain() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    animationWait_ = nullptr;
    triggerActionTemp_ = nullptr;
    triggerPendingCount_ = 0;
    clearLoopAndCompletion();
    step_ = Step::Idle;
    unlock();
}

// ---- Start

void InterfaceFinger::triggerAction(TEAction* action) {
    // Whatever an earlier chain left stored is not this chain's.
    clearLoopAndCompletion();
    triggerAction(action, true);
}

void InterfaceFinger::triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) {
    // The loop name and completion are stored before the chain starts, because a chain without
    // waits can run through several steps inside the call below. The action is passed with false,
    // so no "_AUTO" action replaces it.
    triggerLoop_ = loop;
    triggerDidStop_ = Callback{Weak<Object>(target), selector};
    triggerAction(action, false);
}

void InterfaceFinger::triggerAction(TEAction* action, bool triggerAuto) {
    hideMagGlassBeforeTriggerAction(true);
    // Read and cleared at once, so only the first action started from a hop continues the count;
    // any other start sets chainLength_ back to 0 and becomes action 1.
    const bool continuation = std::exchange(continuing_, false);
    Ref<TEAction> run(action);
    // An "_AUTO" action that qualifies takes the place of the given one. With a null action, as
    // from triggerActionHop, such a replacement is the only thing that can run.
    if (triggerAuto)
        if (TEAction* replacement = actionWillTriggerAutoAction(action)) run = Ref<TEAction>(replacement);
    GameEngine* engine = GameEngine::instance();
    // Left before anything is cancelled, so a call with nothing to run does not disturb the steps
    // another chain is waiting for.
    if (!run || !engine) return;

    // A new chain takes over: what the old one still waits for is dropped.
    engine->cancelPreviousPerformRequestsWithTarget(this);
    animationWait_ = nullptr;
    if (!continuation) chainLength_ = 0;
    ++chainLength_;

    lock();
    triggerActionTemp_ = run;
    // One count for the entry animation, which reports even when there is none; a sound in wait
    // mode makes it 2. With both, the first to end leaves 1 and the second leaves 0, which lets
    // the chain go on.
    triggerPendingCount_ = 1;
    step_ = Step::Start;

    TEDialogLine* line = firstLine(run.get());
    TESound* sound = line ? line->sound() : nullptr;
    if (sound && sound->name() != kNoSound) {
        SoundEngine* sounds = engine->soundEngine();
        switch (sound->modeInteger()) {
            case TESound::kModeWait:
                triggerPendingCount_ = 2;
                // Something must report for the second count, or the chain would stay in
                // Step::Start with input locked. Without a sound engine a one-second timer does
                // so.
                if (sounds)
                    sounds->startSound(sound->name(), sound->volumeFloat(), this,
                                       selector(&InterfaceFinger::triggerActionSoundInDidStop));
                else
                    engine->performTarget(this, selector(&InterfaceFinger::triggerActionSoundInDidStop), 1.0f);
                break;
            case TESound::kModeLoop:
                // Never stopped here: the next scene change stops every loop.
                if (sounds) sounds->startSoundVolumeLoop(sound->name(), sound->volumeFloat(), true);
                break;
            default:
                // With text and no entry animation the dialogue player speaks it with the line.
                if ((run->animationIn() || !run->hasValidDialog()) && sounds)
                    sounds->startSoundVolumeLoop(sound->name(), sound->volumeFloat(), false);
                break;
        }
    }
    // Comes last because without a playable animation the callback runs inside this call, and the
    // count and step must already be set by then.
    startAnim(run->animationIn(), selector(&InterfaceFinger::triggerActionAnimInDidStop));
}

void InterfaceFinger::triggerActionSoundInDidStop() { triggerActionAnimOrSoundInDidStop(); }
void InterfaceFinger::triggerActionAnimInDidStop() { triggerActionAnimOrSoundInDidStop(); }

// The sound and the animation may end in either order; only the one that brings the count to 0
// goes on.
void InterfaceFinger::triggerActionAnimOrSoundInDidStop() {
    if (step_ != Step::Start) return;
    if (--triggerPendingCount_ > 0) return;
    unlock();
    TECondition* variable = triggerActionTemp_ ? triggerActionTemp_->variable() : nullptr;
    if (std::optional<std::string> chance = variable ? variable->actionRandomDialog() : std::nullopt) {
        // The value is a percentage held against a random draw: "30" becomes 0.3, so a draw of 0.2
        // plays the dialogue and one of 0.5 skips it.
        const int percent = leadingInteger(*chance);
        // 0 or less never plays, even when the draw gives exactly 0.
        if (percent <= 0 || percent * 0.01 < static_cast<double>(Utility::randomPositiveFloat())) {
            // Skipping the dialogue joins the path taken after one has ended. That method insists
            // on Step::Dialog and takes the lock itself, which is why input was given back above.
            step_ = Step::Dialog;
            triggerActionDialogDidStop();
            return;
        }
    }
    lock();
    // A missing wait, or one that is not above 0, opens the dialogue within this call. step_ is
    // set first because triggerActionDialog checks it on both paths.
    const std::optional<std::string> wait = variable ? variable->actionDialogWait() : std::nullopt;
    const float seconds = wait ? GameEngine_Menu::movieFloatValue(*wait) : 0.0f;
    step_ = Step::DialogWait;
    GameEngine* engine = GameEngine::instance();
    if (seconds > 0 && engine)
        engine->performTarget(this, selector(&InterfaceFinger::triggerActionDialog), seconds);
    else
        triggerActionDialog();
}

// ---- Dialogue and exit animation

void InterfaceFinger::triggerActionDialog() {
    if (step_ != Step::DialogWait) return;
    unlock();
    Ref<TEAction> action = triggerActionTemp_;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    DialoguePlayer* player = flow ? flow->dialogEngine() : nullptr;
    // Set before the player starts, so a callback that comes from inside startDialogFromAction
    // already passes the check in triggerActionDialogDidStop.
    step_ = Step::Dialog;
    if (action && action->hasValidDialog() && player) {
        TECondition* variable = action->variable();
        // The blur goes with the character: on the main menu or with NOCHARACTER set to "1"
        // neither is drawn, whatever NOBLUR says.
        const bool renderCharacter = !isOne(variable, "NOCHARACTER") && !flow->isMainMenu();
        const bool renderBlur = renderCharacter && !isOne(variable, "NOBLUR");
        TESound* sound = firstLine(action.get())->sound();
        // A line without sound counts as NOWAIT; "---" is no sound the player may play either.
        const bool noWait = !sound || sound->modeInteger() == TESound::kModeNoWait;
        // An action with an entry animation already had this sound started in triggerAction, so
        // the player must not start it a second time.
        const bool startFirstSound = noWait && !action->animationIn() && !(sound && sound->name() == kNoSound);
        // The dialogue player holds input itself while its lines play.
        player->startDialogFromAction(action.get(), renderCharacter, renderBlur, startFirstSound, this,
                                      selector(&InterfaceFinger::triggerActionDialogDidStop));
        return;
    }
    // Without a valid dialogue or a player the chain goes straight on to the exit animation.
    triggerActionDialogDidStop();
}

void InterfaceFinger::triggerActionDialogDidStop() {
    if (step_ != Step::Dialog) return;
    // Input is held again for the exit animation; triggerActionAnimOutDidStop gives it back.
    lock();
    step_ = Step::AnimOut;
    std::optional<std::string> spec = triggerActionTemp_ ? triggerActionTemp_->animationOut() : std::nullopt;
    startAnim(spec, selector(&InterfaceFinger::triggerActionAnimOutDidStop));
}

// ---- Effects and the command

void InterfaceFinger::triggerActionAnimOutDidStop() {
    if (step_ != Step::AnimOut) return;
    // A completion or a scene change may release the cursor.
    Ref<InterfaceFinger> keep(this);
    // Keeps the action alive for the rest of this method, since triggerActionTemp_ is cleared
    // before the command is carried out.
    Ref<TEAction> action = triggerActionTemp_;
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!action) {
        step_ = Step::Idle;
        unlock();
        return;
    }
    // Remembered here because continueChain asks for it after the action has been let go, possibly
    // many frames later.
    triggerAutoAllowed_ = canTriggerAutoAction(action.get());
    TEZone* zone = action->zone();
    const bool scriptZone = zone && zone->script();
    TECondition* variable = action->variable();

    // The crowbar comes before any effect; once used, this step runs again
    // while it is still started.
    Ref<InterfaceCrowbar> crowbar(InterfaceObjects::shared().crowbar.get());
    if (std::optional<std::string> kind = variable ? variable->actionCrowbar() : std::nullopt) {
        // Input is freed so that the crowbar can be used, and no effect has been applied yet.
        // Without a crowbar the callback still comes in the next frame, finds none, and cancels
        // the action.
        if (!crowbar || !crowbar->started()) {
            unlock();
            step_ = Step::Crowbar;
            if (crowbar)
                crowbar->start(*kind, this, selector(&InterfaceFinger::triggerActionCrowbarDidStop));
            else if (engine)
                engine->performTarget(this, selector(&InterfaceFinger::triggerActionCrowbarDidStop), 0);
            return;
        }
    }

    // Read before the variables apply, as the flow controller reads them.
    std::optional<TECondition::Command> command;
    std::optional<std::string> gotoScene;
    if (variable) {
        command = variable->runnerCommand();
        gotoScene = variable->actionGoto();
        variable->apply();
    }
    Ref<MiniGame> puzzle(flow ? flow->sceneMiniGame() : nullptr);
    Ref<MiniScript> script(flow ? flow->sceneMiniScript() : nullptr);
    // The puzzle and the script are told after the variables have changed, and the scene is
    // refreshed after both, so it shows what any of the three set.
    if (puzzle) puzzle->triggerActionVariables(action.get());
    if (script) script->fingerPopupDidTriggerAction(action.get());
    if ((variable || puzzle || script) && flow && flow->scene()) flow->scene()->refreshFromVariables();
    triggerActionTemp_ = nullptr;
    unlock();
    // Actions of script zones do not count. The number goes up before continueChain, so an "_AUTO"
    // condition on it sees the new value: after 7, the follow-up is tested against 8.
    if (!scriptZone && flow) flow->setVariable(kActionCount, flow->variableValueInteger(kActionCount) + 1);

    if (!command) {
        continueChain();
        return;
    }
    const std::string& key = command->key;
    const std::string& value = command->value;
    InterfaceObjects& screens = InterfaceObjects::shared();
    // A screen that is not there counts as closed again in the next frame.
    auto nextFrame = [&](SEL step) {
        if (engine) engine->performTarget(this, step, 0);
    };
    if (key == "CELLPHONEMESSAGE") {
        // The phone and the choice screen open with input free, and their callbacks take the lock
        // again. ITEM and WAIT instead hold it until triggerActionDidStop.
        step_ = Step::Cellphone;
        if (Ref<InterfaceCellphone> phone{screens.cellphone.get()})
            phone->messageReceived(value, this, selector(&InterfaceFinger::triggerActionCellphoneMessageDidStop));
        else
            nextFrame(selector(&InterfaceFinger::triggerActionCellphoneMessageDidStop));
    } else if (key == "ITEM") {
        lock();
        step_ = Step::Continue;
        if (Ref<InterfaceMenu> menu{screens.menu.get()})
            menu->pickedUpItem(value, this, selector(&InterfaceFinger::triggerActionDidStop));
        else
            nextFrame(selector(&InterfaceFinger::triggerActionDidStop));
    } else if (key == "WAIT") {
        lock();
        step_ = Step::Continue;
        // Without an engine there is no timer, so the wait is skipped and the chain goes on at
        // once.
        if (engine)
            engine->performTarget(this, selector(&InterfaceFinger::triggerActionDidStop),
                                  GameEngine_Menu::movieFloatValue(value));
        else
            triggerActionDidStop();
    } else if (key == "DIALOG") {
        // The choice screen takes over the loop and the completion; once it
        // closes, the chain goes on without them.
        clearLoopAndCompletion();
        step_ = Step::LoadDialog;
        if (Ref<InterfaceDialog> dialog{screens.dialog.get()})
            dialog->loadDialog(value, this, selector(&InterfaceFinger::triggerActionLoadDialogDidStop));
        else
            nextFrame(selector(&InterfaceFinger::triggerActionLoadDialogDidStop));
    } else {
        // The game goes elsewhere: the chain ends here, its completion unperformed.
        clearLoopAndCompletion();
        // Idle before the call, so a scene change that starts inside it finds no step of this
        // chain waiting. A key that matches none of the cases below also ends the chain here.
        step_ = Step::Idle;
        if (key == "MOVIE") {
            // Only MOVIE uses gotoScene, which may be empty; a GOTO command carries its scene in
            // value.
            if (flow) flow->playMovie(value, gotoScene, false);
        } else if (key == "GAMEOVER") {
            if (Ref<InterfaceGameOver> gameOver{screens.gameOver.get()}) gameOver->start(value);
        } else if (key == "GOTO") {
            if (flow) flow->loadScene(value);
        } else if (key == "ITUNES") {
            if (flow) flow->launchiTunes(value, 1);
        }
    }
}

void InterfaceFinger::triggerActionCrowbarDidStop() {
    if (step_ != Step::Crowbar) return;
    Ref<InterfaceFinger> keep(this);
    // The step that runs again expects input to be held, as it is after an exit animation, and
    // both branches below give it back.
    lock();
    Ref<InterfaceCrowbar> crowbar(InterfaceObjects::shared().crowbar.get());
    if (crowbar && crowbar->triggerAction()) {
        step_ = Step::AnimOut;
        triggerActionAnimOutDidStop();
    } else {
        triggerActionCancel();
    }
    // Stopped last: triggerActionAnimOutDidStop looks at started() to tell that the crowbar has
    // been used, and would otherwise ask for it again.
    if (crowbar) crowbar->stop();
}

// Ends the chain with none of the action's effects: no variables, no command, no "actioncount",
// and the completion is dropped unperformed. The scene is only redrawn from the variables as they
// stand.
void InterfaceFinger::triggerActionCancel() {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance())
        if (TEScene* scene = flow->scene()) scene->refreshFromVariables();
    triggerActionTemp_ = nullptr;
    step_ = Step::Idle;
    unlock();
    clearLoopAndCompletion();
}

// Takes the lock and moves to Step::Continue so that triggerActionDidStop can end a closed screen
// just as it ends a timed wait.
void InterfaceFinger::triggerActionCellphoneMessageDidStop() {
    if (step_ != Step::Cellphone) return;
    lock();
    step_ = Step::Continue;
    triggerActionDidStop();
}

void InterfaceFinger::triggerActionLoadDialogDidStop() {
    if (step_ != Step::LoadDialog) return;
    lock();
    step_ = Step::Continue;
    triggerActionDidStop();
}

// ---- Continuation

void InterfaceFinger::triggerActionDidStop() {
    if (step_ != Step::Continue) return;
    unlock();
    continueChain();
}

void InterfaceFinger::continueChain() {
    step_ = Step::Idle;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    bool next = false;
    // A loop goes on while its own script zone still has an action that holds; a name other than
    // "_LOAD" or "_SHOW" finds no zone and ends. Without a loop, the question is whether an
    // "_AUTO" action qualifies.
    if (triggerLoop_) {
        TEZone* zone = !scene ? nullptr
                       : *triggerLoop_ == "_LOAD" ? scene->zoneScriptLoad()
                       : *triggerLoop_ == "_SHOW" ? scene->zoneScriptShow()
                                                  : nullptr;
        next = zoneHasActionThatHolds(zone);
    } else {
        // Used only as a yes or no. The hop looks the action up again in the next frame, when the
        // variables may have changed.
        next = triggerAutoAllowed_ && actionWillTriggerAutoAction(nullptr);
    }
    // An action whose condition stays true after it ran would follow itself without end. Cutting
    // the chain still leads to the normal ending below, so a loop's completion runs.
    if (next && chainLength_ >= kMaxChainLength) {
        std::fprintf(stderr, "InterfaceFinger: a chain of %d actions (%s) in %s was cut\n", chainLength_,
                     triggerLoop_ ? triggerLoop_->c_str() : "_AUTO", flow ? flow->sceneName().c_str() : "-");
        next = false;
    }
    if (next) {
        // Never from inside this call: one action a frame, input held across.
        GameEngine* engine = GameEngine::instance();
        // Without an engine there is no next frame to wait for, so the chain ends as if nothing
        // followed.
        if (engine) {
            lock();
            step_ = Step::Hop;
            engine->performTarget(this, selector(&InterfaceFinger::triggerActionHop), 0);
            return;
        }
    }
    // The chain is over: a loop's completion runs now (taken out first, it may start another chain).
    chainLength_ = 0;
    Callback done = triggerDidStop_;
    clearLoopAndCompletion();
    done.perform();
}

void InterfaceFinger::triggerActionHop() {
    if (step_ != Step::Hop) return;
    Ref<InterfaceFinger> keep(this);
    step_ = Step::Idle;
    unlock();
    // Tells the next triggerAction that it carries on this chain. It is reset afterwards because
    // the call may start no action and leave the flag unread, and a later fresh chain would then
    // inherit the old length.
    continuing_ = true;
    if (triggerLoop_) triggerActionLoop();
    else triggerAction(nullptr, triggerAutoAllowed_);
    continuing_ = false;
}

void InterfaceFinger::triggerActionLoop() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    // A copy, since clearLoopAndCompletion empties triggerLoop_ before the name is passed on.
    const std::string loop = triggerLoop_.value_or(std::string());
    TEZone* zone = !scene ? nullptr
                   : loop == "_LOAD" ? scene->zoneScriptLoad()
                   : loop == "_SHOW" ? scene->zoneScriptShow()
                                     : nullptr;
    // Taken out before the call, so that whatever starts inside it can store a loop and completion
    // of its own without their being cleared afterwards.
    Callback done = triggerDidStop_;
    clearLoopAndCompletion();
    if (flow) flow->triggerZoneAllAction(zone, loop, done.target.get(), done.selector);
    else done.perform();
}

// ---- "_AUTO"

bool InterfaceFinger::canTriggerAutoAction(TEAction* action) {
    // Only the actions of script zones other than "_AUTO", such as "_LOAD" and "_SHOW", rule out a
    // follow-up. A null action or one without a zone allows it.
    if (!action) return true;
    TEZone* zone = action->zone();
    return !zone || !zone->script() || zone->isScript("_AUTO");
}

TEAction* InterfaceFinger::actionWillTriggerAutoAction(TEAction* action) const {
    if (!canTriggerAutoAction(action)) return nullptr;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    TEZone* autoZone = scene ? scene->zoneScriptAuto() : nullptr;
    if (!autoZone) return nullptr;
    // True when the action itself goes to another scene; this decides below which candidates may
    // stand in for it. A null action never leaves.
    const bool leaves = action && gotoOf(action->variable()).has_value();
    for (const Ref<TEAction>& candidate : autoZone->actions()) {
        if (!candidate) continue;
        TECondition* condition = candidate->condition();
        const std::optional<std::string> g = gotoOf(condition);
        // The candidates are tried in the zone's order and the first that qualifies wins. One
        // whose condition has no goto is judged by that condition alone, whether or not the action
        // leaves.
        if (!g) {
            if (holds(condition)) return candidate.get();
            continue;
        }
        // Here the condition's goto is a number that picks the kind. 0, or text without leading
        // digits, serves only actions that stay; 1 serves both, with a different test when the
        // action leaves; other numbers never match.
        const int kind = leadingInteger(*g);
        if (kind == 0 || (kind == 1 && !leaves)) {
            if (!leaves && condition->evaluate()) return candidate.get();
            continue;
        }
        if (kind != 1) continue;
        // It stands in for a way out: its "actioncount" is taken as met.
        const std::optional<std::string> count = condition->action(kActionCount);
        // For example, a condition with goto "1" and "actioncount" "5" while the store holds 3:
        // for an action that leaves, the trial answers 5, and for one that stays the real 3 is
        // read. Without a count in the condition it cannot replace a leaving action.
        if (!count) continue;
        bool held;
        if (SceneVariables* store = SceneVariables::current()) {
            // The trial ends with this block, so the real variables are current again before the
            // candidate is returned.
            ActionCountTrial trial(store, *count);
            held = condition->evaluate();
        } else {
            held = condition->evaluate();
        }
        if (held) return candidate.get();
    }
    return nullptr;
}

// ---- Animation specs

void InterfaceFinger::startAnim(const std::optional<std::string>& spec, SEL didStop) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    if (spec && scene) {
        // "OFFSET=120:40" gives the point (120, 40), and "ZOOM=2" gives (2, 0) because a missing
        // second number counts as 0.
        const std::vector<std::string_view> camera = split(*spec, '=');
        if (camera.size() == 2 && (camera[0] == "OFFSET" || camera[0] == "ZOOM")) {
            const std::vector<std::string_view> xy = split(camera[1], ':');
            const CGPoint to{GameEngine_Menu::movieFloatValue(xy[0]),
                             xy.size() > 1 ? GameEngine_Menu::movieFloatValue(xy[1]) : 0.0f};
            Ref<AnimationWait> wait = makeRef<AnimationWait>(this, didStop);
            // Stored before the scene gets the callback: a move that ends inside the call would
            // otherwise fail the identity test in didStop, and the chain would stall. The mesh
            // branch below keeps the same order.
            animationWait_ = wait;
            if (camera[0] == "OFFSET") scene->moveTo(to, wait.get(), selector(&AnimationWait::didStop));
            else scene->zoomAndMoveTo(to, wait.get(), selector(&AnimationWait::didStop));
            return;
        }
        // "door#open" asks for the animation "open" on the mesh "door"; anything after a second
        // '#' is ignored.
        const std::vector<std::string_view> mesh = split(*spec, '#');
        TERenderNode* root = scene->rootNode();
        if (mesh.size() > 1 && root) {
            auto* node = dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(mesh[0]));
            if (TEMeshAnim* anim = node ? node->meshAnimForKey(mesh[1]) : nullptr) {
                Ref<AnimationWait> wait = makeRef<AnimationWait>(this, didStop);
                animationWait_ = wait;
                node->startAnim(anim, wait.get(), selector(&AnimationWait::didStop));
                return;
            }
        }
    }
    // A missing spec, scene, mesh or animation counts as ended at once, so content that cannot be
    // played does not hold up the chain.
    performSelector(this, didStop);
}

// ---- Exit lookups

TEAction* InterfaceFinger::exitHotspotActionFromZone(TEZone* zone) {
    // Finds the first action whose condition holds and that leads to the zone's linked exit,
    // either by its own goto or through the "_AUTO" actions that would follow it.
    if (!zone || !zone->linkedExitHotspotName()) return nullptr;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    const std::string& exit = *zone->linkedExitHotspotName();
    for (const Ref<TEAction>& action : zone->actions()) {
        if (!action || !holds(action->condition())) continue;
        TECondition* variable = action->variable();
        if (const std::optional<std::string> g = gotoOf(variable)) {
            if (beginsWith(*g, exit)) return action.get();
            // An action that goes somewhere else is out at once: its own goto decides, so no
            // follow-ups are tried.
            continue;
        }
        if (!variable || !variable->content() || variable->content()->empty() || !canTriggerAutoAction(action.get()) ||
            !scene || !scene->zoneScriptAuto() || !flow)
            continue;
        // Play the follow-ups on the variables, then put everything back.
        const GameVariablesSnapshot before = flow->allVariables();
        variable->apply();
        bool leads = false;
        // The limit ends a run of follow-ups whose conditions stay true. Of each one only the
        // variables are applied; no sound, dialogue or command is started.
        for (int step = 0; step < kMaxAutoSteps && !leads; ++step) {
            TEAction* next = actionWillTriggerAutoAction(action.get());
            if (!next) break;
            const std::optional<std::string> g = gotoOf(next->variable());
            if (g && beginsWith(*g, exit)) leads = true;
            else if (next->variable()) next->variable()->apply();
        }
        flow->restorVariablesFrom(before);
        if (leads) return action.get();
    }
    return nullptr;
}

TEAction* InterfaceFinger::exitHotspotActionFromExitHotspot(TEExitHotspot* hotspot) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    if (!hotspot || !scene) return nullptr;
    for (const Ref<TEZone>& zone : scene->zones()) {
        // A zone without a linked exit compares unequal to any name and is skipped. Several zones
        // may link to the same hotspot, and the first with a fitting action answers.
        if (!zone || zone->linkedExitHotspotName() != hotspot->name()) continue;
        if (TEAction* action = exitHotspotActionFromZone(zone.get())) return action;
    }
    return nullptr;
}

// The result follows the order of the zones, and a hotspot is listed twice when two zones that
// lead out both link to it.
std::vector<Ref<TEExitHotspot>> InterfaceFinger::exitHotspotArray() {
    std::vector<Ref<TEExitHotspot>> found;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    if (!scene || scene->exitHotspots().empty()) return found;
    for (const Ref<TEZone>& zone : scene->zones()) {
        if (!zone || !zone->linkedExitHotspotName()) continue;
        const std::string& name = *zone->linkedExitHotspotName();
        std::optional<bool> leads;  // asked once, and only when a hotspot has the name
        for (const Ref<TEExitHotspot>& hotspot : scene->exitHotspots()) {
            if (!hotspot || hotspot->name() != name) continue;
            // The lookup may play follow-ups on the variables and restore them, so its answer is
            // kept for other hotspots with the same name.
            if (!leads) leads = exitHotspotActionFromZone(zone.get()) != nullptr;
            if (*leads) found.push_back(hotspot);
        }
    }
    return found;
}
