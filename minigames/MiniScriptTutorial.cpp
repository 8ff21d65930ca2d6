/*
 * Teaches the game's controls as a chain of steps held in state_, from 0 before the first step to
 * 15 at the end. Scene, finger, popup and menu callbacks compare state_ with the step they belong
 * to, move it on and start that step's explanation through startDialog. An explanation may carry a
 * follow-up selector, which runs after a short delay with input locked; with none, the chain waits
 * for the player's next gesture. The gates read the same state_, so controls open up as the steps
 * advance. A lock taken before a delayed call is given back by the method it leads to, and
 * update() repeats the current step when the player stays idle.
 */
#include "minigames/MiniScriptTutorial.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceObjects.h"
#include "interface/InventoryItem.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// May be null, so callers test it before use.
GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }

// Tells whether a zoom out in step 6 was done with the glass up; without a menu engine or a finger
// the answer is no.
bool glassShown() {
    GameEngine_Menu* f = flow();
    FingerCursor* finger = f ? f->interfaceFinger() : nullptr;
    return finger && finger->needRenderWithMagGlass();
}

// The squared step of a touch from its previous location.
float squaredStep(const Touch* touch) {
    return touch ? CGPointDistance2(touch->location(), touch->previousLocation()) : 0;
}

}  // namespace

MiniScriptTutorial::MiniScriptTutorial() = default;

// The kit's destructor cancels the delayed calls and gives back every unit
// still held, the menu's among them.
MiniScriptTutorial::~MiniScriptTutorial() = default;

// ---- Gates

bool MiniScriptTutorial::saveEnabled() { return false; }
// Refused before the first step and in step 5, where moving the finger is what counts.
bool MiniScriptTutorial::sceneZoomEnabled() { return state_ != 0 && state_ != 5; }
// Panning opens with step 4, closes during step 5 and is open again from step 6 on.
bool MiniScriptTutorial::sceneMoveEnabled() { return state_ >= 4 && state_ != 5; }
bool MiniScriptTutorial::fingerMagGlassEnabled() { return state_ >= 5; }
bool MiniScriptTutorial::fingerPopupEnabled() { return state_ >= 7; }
// The exit opens in the last step alone, so the scene's exit cannot be used halfway through the
// chain.
bool MiniScriptTutorial::exitHotspotEnabled() { return state_ == 15; }
bool MiniScriptTutorial::menuSliderEnabled() { return state_ >= 9; }
bool MiniScriptTutorial::menuButtonsEnabled() { return state_ >= 14; }
bool MiniScriptTutorial::menuCloseEnabled() { return state_ >= 14; }
bool MiniScriptTutorial::menuItemDragEnabled() { return state_ >= 12; }
// The item view is closed during steps 12 and 13, which deal with combining and using items, and
// open in the others.
bool MiniScriptTutorial::menuItem3dEnabled() { return state_ != 12 && state_ != 13; }
bool MiniScriptTutorial::menuUseWithEnabled() { return state_ >= 13; }

// ---- Explanations

const char* MiniScriptTutorial::stepKey(uint32_t step) {
    // The index is the value of state_, so the order here must match the numbers assigned in the
    // step methods; inserting a key shifts all those after it.
    static const char* const keys[] = {
        "",
        "_ZOOM_IN",
        "_ZOOM_OUT",
        "_MOVE_ZOOM_IN",
        "_MOVE",
        "_FINGER_MAGGLASS",
        "_FINGER_MULTITOUCH_ZOOM",
        "_FINGER_POPUP1",
        "_FINGER_POPUP2",
        "_MENU_SLIDER",
        "_INVENTORY_LIST",
        "_INVENTORY_ITEM3D",
        "_INVENTORY_COMBINE",
        "_INVENTORY_USEWITH",
        "_DIALOG_CHOICES",
        "_END_TUTORIAL",
    };
    // A step past the table, such as 16, gives an empty key instead of reading out of bounds.
    return step < std::size(keys) ? keys[step] : "";
}

// Looks through the zones named "_TUTORIAL" for the first action whose condition content equals
// the key and runs it, with dialogDidStop as its end callback. A null followUp means that the
// chain pauses there until a player's gesture moves it on.
void MiniScriptTutorial::startDialog(const std::string& key, SEL followUp) {
    // Stored before the action starts, since dialogDidStop reads it; it also replaces a follow-up
    // left by an earlier explanation.
    dialogDidStopInvocation_ = followUp;
    GameEngine_Menu* f = flow();
    TEScene* scene = f ? f->scene() : nullptr;
    FingerCursor* runner = f ? f->interfaceFinger() : nullptr;
    if (scene && runner) {
        for (const Ref<TEZone>& zone : scene->zones()) {
            if (zone->localizedName() != "_TUTORIAL") continue;
            for (const Ref<TEAction>& action : zone->actions()) {
                const TECondition* condition = action->condition();
                if (!condition || condition->content() != key) continue;
                // The condition only names the explanation: it is not evaluated.
                runner->triggerAction(action.get(), "---", this, ::selector(&MiniScriptTutorial::dialogDidStop));
                return;
            }
        }
    }
    // With no scene, finger or matching action, the explanation counts as finished at once, so a
    // follow-up still runs and the chain does not stall.
    dialogDidStop();
}

void MiniScriptTutorial::dialogDidStop() {
    if (!dialogDidStopInvocation_) return;
    // Keeps the player from acting between two chained explanations; dialogDidStopDelayed gives
    // this lock back.
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::dialogDidStopDelayed), kFollowUpDelay);
}

void MiniScriptTutorial::dialogDidStopDelayed() {
    kit_.unlockInput();
    SEL followUp = dialogDidStopInvocation_;
    // Cleared before the call, because the follow-up usually calls startDialog, which stores the
    // next one here; clearing afterwards would wipe it and break the chain.
    dialogDidStopInvocation_ = nullptr;
    performSelector(this, followUp);
}

void MiniScriptTutorial::restartCurrentTutorial() {
    if (state_ == 0) return;
    // Replays with no follow-up, so hearing a step again does not advance it.
    startDialog(stepKey(state_), nullptr);
}

// ---- Start

void MiniScriptTutorial::sceneDidShow() {
    for (std::string_view item : kInventoryItemNames)
        MiniGameKit::setVariable(GameEngine_Menu::itemVariable(std::string(item)), 0);
    // Set after the loop, so that emptying the inventory cannot undo it: the tutorial starts with
    // this one item.
    MiniGameKit::setVariable(GameEngine_Menu::itemVariable("WalletWithCard"), 1);
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::tutorialWelcome), 0.5f);
}

void MiniScriptTutorial::tutorialWelcome() {
    kit_.unlockInput();
    startDialog("_WELCOME", ::selector(&MiniScriptTutorial::tutorialZoomIn));
}

void MiniScriptTutorial::tutorialZoomIn() {
    // Leaving 0 opens the zoom gate and lets update() replay explanations.
    state_ = 1;
    startDialog(stepKey(1), nullptr);
}

// ---- Zooming and panning

void MiniScriptTutorial::sceneDidZoomIn() {
    // Step 1 goes on to 2, while step 3, entered by zooming out during step 4, returns to 4. In
    // other steps a zoom in changes nothing.
    if (state_ == 1) {
        state_ = 2;
        startDialog(stepKey(2), nullptr);
    } else if (state_ == 3) {
        tutorialMove();
    }
}

void MiniScriptTutorial::sceneDidZoomOut() {
    if (state_ == 2) {
        // state_ stays 2 through the two explanations that follow, until tutorialMove sets it to
        // 4.
        startDialog("_ZOOM_END", ::selector(&MiniScriptTutorial::tutorialMoveStart));
    } else if (state_ == 4) {
        // Panning needs a zoomed scene, so the player is sent back to step 3 to zoom in again.
        tutorialMoveZoomIn();
    } else if (state_ == 6) {
        // Step 6 is passed by zooming out with the glass shown; otherwise the scene is zoomed back
        // in and the step repeats.
        if (glassShown())
            tutorialFingerPopup1();
        else
            tutorialFingerMultitouchDidZoomOut();
    }
}

void MiniScriptTutorial::tutorialMoveStart() {
    startDialog("_MOVE_START", ::selector(&MiniScriptTutorial::tutorialMoveAutoZoomIn));
}

void MiniScriptTutorial::tutorialMoveAutoZoomIn() {
    GameEngine_Menu* f = flow();
    if (TEScene* scene = f ? f->scene() : nullptr)
        scene->zoom(true, {GameEngine::screenWidth() / 2, GameEngine::screenHeight() / 2}, false);
    // Called directly because state_ is still 2 here, a value sceneDidZoomIn does not act on.
    tutorialMove();
}

void MiniScriptTutorial::tutorialMove() {
    // Panning starts again from zero each time step 4 is entered, also after a detour through step
    // 3.
    distance_ = 0;
    state_ = 4;
    startDialog(stepKey(4), nullptr);
}

void MiniScriptTutorial::tutorialMoveZoomIn() {
    state_ = 3;
    startDialog(stepKey(3), nullptr);
}

void MiniScriptTutorial::sceneDidMove(Touch* touch) {
    // Once the sum has reached the threshold further moves are ignored, so "_MOVE_END" is not
    // started again by the same drag.
    if (state_ != 4 || distance_ >= 19600) return;
    // Adds squared steps, not lengths, so fast drags count for more: one step of 140 units reaches
    // 19600 alone, while steps of 10 add 100 each and take 196.
    distance_ += squaredStep(touch);
    if (distance_ >= 19600) startDialog("_MOVE_END", ::selector(&MiniScriptTutorial::tutorialFinger));
}

void MiniScriptTutorial::tutorialFinger() {
    startDialog("_FINGER_START", ::selector(&MiniScriptTutorial::tutorialFingerMagGlass));
}

void MiniScriptTutorial::tutorialFingerMagGlass() {
    // The sum is shared with the panning step and must be cleared, or its 19600 would already
    // exceed the 6400 tested in fingerDidMove.
    distance_ = 0;
    state_ = 5;
    startDialog(stepKey(5), nullptr);
}

void MiniScriptTutorial::fingerDidAppear() {}

void MiniScriptTutorial::fingerDidMove(Touch* touch) {
    // Same scheme as sceneDidMove with a lower threshold: one step of 80 units, or 64 steps of 10,
    // gives 6400.
    if (state_ != 5 || distance_ >= 6400) return;
    distance_ += squaredStep(touch);
    if (distance_ >= 6400)
        startDialog("_FINGER_MULTITOUCH", ::selector(&MiniScriptTutorial::tutorialFingerMultitouchZoom));
}

// Step 6 zoomed out without the glass: the scene zooms back in by itself and
// the step is explained again; input stays locked until 0.5 s after the zoom.
void MiniScriptTutorial::tutorialFingerMultitouchDidZoomOut() {
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerMultitouchDidZoomOutDelayed), 0.5f);
}

void MiniScriptTutorial::tutorialFingerMultitouchDidZoomOutDelayed() {
    GameEngine_Menu* f = flow();
    TEScene* scene = f ? f->scene() : nullptr;
    if (!scene) {
        // Without a scene there is no zoom to wait for; going straight on still reaches the method
        // that unlocks input.
        tutorialFingerMultitouchDidZoomIn();
        return;
    }
    scene->zoom(true, {GameEngine::screenWidth() / 2, GameEngine::screenHeight() / 2}, false, this,
                ::selector(&MiniScriptTutorial::tutorialFingerMultitouchDidZoomIn));
}

void MiniScriptTutorial::tutorialFingerMultitouchDidZoomIn() {
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerMultitouchDidZoomInDelayed), 0.5f);
}

void MiniScriptTutorial::tutorialFingerMultitouchDidZoomInDelayed() {
    // Gives back the lock taken in tutorialFingerMultitouchDidZoomOut, before step 6 is explained
    // again.
    kit_.unlockInput();
    tutorialFingerMultitouchZoom();
}

void MiniScriptTutorial::tutorialFingerMultitouchZoom() {
    state_ = 6;
    startDialog(stepKey(6), nullptr);
}

// ---- Popup actions

std::optional<int> MiniScriptTutorial::popupValue(TEAction* action) {
    // An action without the "tutorialpopup" entry yields no value and is ignored by the caller,
    // unlike unreadable text, which yields 0.
    const TECondition* variable = action ? action->variable() : nullptr;
    std::optional<std::string> value = variable ? variable->action("tutorialpopup") : std::nullopt;
    if (!value) return std::nullopt;
    // The leading integer, as a number's text is read; no digits read 0.
    const char* text = value->c_str();
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    // "3x" gives 3 and "abc" gives 0. The range test also catches strtol's saturated result on
    // overflow and keeps the cast to int exact.
    if (end == text || parsed < -1000000 || parsed > 1000000) return 0;
    return static_cast<int>(parsed);
}

// Matches the action's number to the current step. In step 13 the value 3 completes the step, and
// any other number, 0 included, counts as a wrong use and reopens the menu; actions without a
// number do nothing.
void MiniScriptTutorial::fingerPopupDidTriggerAction(TEAction* action) {
    std::optional<int> p = popupValue(action);
    if (!p) return;
    if (state_ == 7 && *p == 1)
        tutorialFingerPopupTrigger1();
    else if (state_ == 8 && *p == 2)
        tutorialFingerPopupTrigger2();
    else if (state_ == 13 && *p == 3)
        tutorialFingerPopupTrigger3a();
    else if (state_ == 13)
        tutorialFingerPopupTrigger3b();
    else if (state_ == 14 && *p == 5)
        tutorialFingerPopupTrigger5();
}

void MiniScriptTutorial::tutorialFingerPopup1() {
    state_ = 7;
    startDialog(stepKey(7), nullptr);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger1() {
    kit_.lockInput();
    // The step changes in a delayed call, even with delay 0, and not inside the popup's own
    // callback; the other popup triggers do the same.
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerPopupTrigger1Delayed), 0);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger1Delayed() {
    kit_.unlockInput();
    startDialog("_FINGER_POPUP1_END", ::selector(&MiniScriptTutorial::tutorialFingerPopup2));
}

void MiniScriptTutorial::tutorialFingerPopup2() {
    state_ = 8;
    startDialog(stepKey(8), nullptr);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger2() {
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerPopupTrigger2Delayed), 0);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger2Delayed() {
    kit_.unlockInput();
    tutorialMenuSlider();
}

void MiniScriptTutorial::tutorialMenuSlider() {
    state_ = 9;
    startDialog(stepKey(9), nullptr);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger3a() {
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerPopupTrigger3aDelayed), 0);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger3aDelayed() {
    kit_.unlockInput();
    state_ = 14;
    startDialog(stepKey(14), nullptr);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger3b() {
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerPopupTrigger3bDelayed), 0);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger3bDelayed() {
    kit_.unlockInput();
    // state_ stays 13: the menu is reopened and the step explained again once the list appears.
    tutorialUseWithOpenMenu(true);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger5() {
    kit_.lockInput();
    kit_.perform(::selector(&MiniScriptTutorial::tutorialFingerPopupTrigger5Delayed), 0);
}

void MiniScriptTutorial::tutorialFingerPopupTrigger5Delayed() {
    kit_.unlockInput();
    state_ = 15;
    startDialog(stepKey(15), nullptr);
}

// ---- The menu

void MiniScriptTutorial::menuInventoryListDidAppear() {
    // The list appearing means something different by step: 9 to 10, 11 to 12 and, on its next
    // appearance, 12 to 13. In step 13 it matters only when the tutorial opened the menu itself.
    if (state_ == 9) {
        state_ = 10;
        startDialog(stepKey(10), nullptr);
    } else if (state_ == 11) {
        state_ = 12;
        startDialog(stepKey(12), nullptr);
    } else if (state_ == 12) {
        tutorialUseWithOpenMenu(false);
    } else if (state_ == 13 && menuAutoOpened_) {
        menuAutoOpened_ = false;
        // Gives back the lock autoOpenMenu took while waiting for the list.
        kit_.unlockInput();
        tutorialUseWithOpenMenu(false);
    }
}

void MiniScriptTutorial::menuInventoryItem3dDidAppear() {
    if (state_ != 10) return;
    state_ = 11;
    startDialog(stepKey(11), nullptr);
}

void MiniScriptTutorial::fingerUseWithDidCancel() {
    // A cancelled use leaves the player without the item list that step 13 needs, so the menu is
    // opened again.
    if (state_ == 13) tutorialUseWithOpenMenu(true);
}

// With false, enters or repeats step 13 at once; with true, asks for the menu first, and the
// explanation follows from menuInventoryListDidAppear or from giving up.
void MiniScriptTutorial::tutorialUseWithOpenMenu(bool open) {
    if (!open) {
        state_ = 13;
        startDialog(stepKey(13), nullptr);
        return;
    }
    // A request already waiting keeps its own lock and its own count.
    if (menuAutoOpened_ || autoOpenPending_) return;
    kit_.lockInput();
    autoOpenPending_ = true;
    autoOpenWaited_ = 0;
    kit_.perform(::selector(&MiniScriptTutorial::autoOpenMenu), 0);
}

// False both when there is no menu and when the menu declines, which autoOpenMenu treats alike by
// trying again.
bool MiniScriptTutorial::openMenu() {
    InterfaceMenu* menu = InterfaceObjects::shared().menu.get();
    return menu && menu->autoOpenMenu();
}

// The lock passes from the request to the wait for the list without a gap;
// a menu that will not open is given up after a while, so that the player
// can open it.
void MiniScriptTutorial::autoOpenMenu() {
    // Releases the lock of the request or of the previous try; each path that keeps waiting takes
    // a new one, so one lock at most is held here.
    kit_.unlockInput();
    if (openMenu()) {
        autoOpenPending_ = false;
        menuAutoOpened_ = true;
        kit_.lockInput();
        return;
    }
    // Tested after the attempt, so the menu gets a last try once the limit is reached. Giving up
    // leaves input unlocked and menuAutoOpened_ false.
    if (autoOpenWaited_ >= kAutoOpenMenuLimit) {
        std::fprintf(stderr, "MiniScriptTutorial: the menu did not open in %.0f s; the player opens it\n",
                     static_cast<double>(kAutoOpenMenuLimit));
        autoOpenPending_ = false;
        autoOpenWaited_ = 0;
        tutorialUseWithOpenMenu(false);
        return;
    }
    kit_.lockInput();
    // Counts the requested delays, not measured time; autoOpenPending_ stays true meanwhile, so a
    // second request is turned away.
    autoOpenWaited_ += kAutoOpenMenuRetry;
    kit_.perform(::selector(&MiniScriptTutorial::autoOpenMenu), kAutoOpenMenuRetry);
}

// ---- Idle replay

bool MiniScriptTutorial::idle() const {
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* f = flow();
    if (!engine || !f) return false;
    if (engine->viewSelectionDetection() || engine->userInteraction() != 0 || !engine->dictOfTouches().empty())
        return false;
    if (glassShown()) return false;
    if (ChoiceDialog* choice = f->interfaceDialog(); choice && choice->choice()) return false;
    if (DialoguePlayer* dialog = f->dialogEngine(); dialog && dialog->dialog()) return false;
    if (AlertView* alert = f->interfaceAlertView(); alert && alert->active()) return false;
    if (GameOverScreen* over = f->interfaceGameOver(); over && over->active()) return false;
    if (CrowbarInteraction* crowbar = f->interfaceCrowbar(); crowbar && crowbar->started()) return false;
    if (Cellphone* phone = f->interfaceCellphone(); phone && phone->isSwitchedOn()) return false;
    return !f->zooming();
}

void MiniScriptTutorial::update() {
    if (!idle()) {
        // One busy frame restarts the count, so the replay needs kIdleReplay seconds of unbroken
        // idleness.
        timer_ = 0;
        return;
    }
    timer_ += GameEngine::deltaTime();
    if (timer_ < kIdleReplay) return;
    // Reset before the replay, so the next one needs a full wait again.
    timer_ = 0;
    restartCurrentTutorial();
}
