/*
 * Runs the pull-down menu as chains of timed steps: a touch turns the lever, openMenu finishes the
 * swing, openMenuDidStop makes the buttons and loads a panel, and closing or switching goes on
 * through its own DidStop callbacks. closed_, pulling_, buttonEnabled_ and currentMenu_ decide
 * what is drawn and which touches count. The lever's rotation is the measure of how far the menu
 * is open; the panel, the arrow and the blur follow from it. Steps that must not be interrupted
 * take the engine's interaction counter down, and a later step of the chain has to give it back.
 */
#include "interface/InterfaceMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/MiniGame.h"
#include "game/MiniScript.h"
#include "interface/InterfaceObjects.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

// Lever rotation in degrees when the menu is shut. Fully open is 0, so the rotation falls as the
// menu opens.
constexpr float kClosedRotation = 76;
constexpr float kOpenThreshold = 0.88f;
constexpr int kSoundGear1 = 5, kSoundGear2 = 6, kSoundSlide = 7;
// Where a touch the engine cannot place is taken to be.
constexpr CGPoint kOffScreen{-10000, -10000};

SoundEngine* sounds() {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->soundEngine() : nullptr;
}

// Null without a flow controller as well as without a scene script; callers here take null as no
// restriction.
MiniScript* script() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->sceneMiniScript() : nullptr;
}

void setRenderMode(int mode) {
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->setRenderMode(mode);
}

// Takes a point from the anchor's own space to the space its transform leads to; a and c weigh x
// and y for the new x, b and d for the new y.
CGPoint apply(const CGAffineTransform& t, CGPoint p) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

TEAnchor* anchorOf(const TERenderNode* node) { return node ? node->anchor() : nullptr; }

TERenderNode* child(const TERenderNode* parent, std::string_view name) {
    return parent ? parent->firstChildNamed(name) : nullptr;
}

TERenderMesh* meshChild(const TERenderNode* parent, std::string_view name) {
    return parent ? dynamic_cast<TERenderMesh*>(parent->firstChildMeshNamed(name)) : nullptr;
}

void setMeshAlpha(TERenderMesh* mesh, float alpha) {
    if (mesh) mesh->setAlphaFloat(alpha);
}

// Turns on from the present angle, so repeated switches carry a wheel further round instead of
// sending it back to a fixed angle.
void rotateBy(TERenderNode* node, float degrees, int curve, float duration) {
    if (TEAnchor* a = anchorOf(node)) a->rotateTo(a->rotation() + degrees, curve, duration);
}

}  // namespace

// Looks the art up by name under root. A name that is not found leaves its pointer null and the
// methods test for that, so a menu without its art still goes through its steps.
InterfaceMenu::InterfaceMenu(TERenderNode* root) : root_(root) {
    nodePanel_ = child(root, "Panel");
    static const char* const kButtons[4] = {"Button1", "Button2", "Button3", "Button4"};
    for (int i = 0; i < 4; ++i) {
        nodePanelButton_[i] = meshChild(nodePanel_, kButtons[i]);
        setMeshAlpha(nodePanelButton_[i], 0);
    }
    nodePanelButtonInventory_ = meshChild(nodePanel_, "ButtonInventory");
    nodePanelButtonInfos_ = meshChild(nodePanel_, "ButtonInfos");
    nodePanelButtonSave_ = meshChild(nodePanel_, "ButtonSave");
    nodePanelButtonLoad_ = meshChild(nodePanel_, "ButtonLoad");
    nodePanelButtonOption_ = meshChild(nodePanel_, "ButtonOption");
    nodePanelLock_ = meshChild(nodePanel_, "Lock");
    nodePanelTopGear_ = child(nodePanel_, "TopGear");
    nodePanelScreen_ = child(nodePanel_, "Screen");
    nodePanelScreenFront_ = meshChild(nodePanelScreen_, "Front");
    nodeGear_ = child(nodePanel_, "Gear");
    nodeGearGear_ = child(nodeGear_, "Gear");
    nodeGearRing1_ = child(nodeGear_, "Ring1");
    nodeGearRing2_ = child(nodeGear_, "Ring2");
    nodeGearScrew_ = child(nodeGear_, "Screw");
    nodeScreenFade_ = child(root, "ScreenFade");
    nodeScreenFadeBack_ = meshChild(nodeScreenFade_, "Back");
    nodePullCatch_ = meshChild(root, "PullCatch");
    nodePullMain_ = child(root, "PullMain");
    nodePullScrew_ = child(root, "PullScrew");
    nodePullCatchArrow_ = child(root, "PullCatchArrow");
    nodePullCatchGlass_ = child(root, "PullCatchGlass");
    nodePullCatchCorner_ = meshChild(root, "PullCatchCorner");

    // The lever is set to each end in turn only to measure the direction from its pivot to the
    // handle there; ratioAt later maps a touch between these two angles. The closed end comes last
    // because the menu starts closed.
    if (TEAnchor* lever = anchorOf(nodePullCatch_)) {
        lever->setRotation(0);
        pullAngleOpened_ = Utility::angleFromVectorA({0, 1}, {buttonLocation().x - lever->position().x,
                                                              buttonLocation().y - lever->position().y});
        lever->setRotation(kClosedRotation);
        pullAngleClosed_ = Utility::angleFromVectorA({0, 1}, {buttonLocation().x - lever->position().x,
                                                              buttonLocation().y - lever->position().y});
        // The screw shares the lever's own anchor object, so it turns with the lever without being
        // moved separately.
        if (nodePullScrew_) nodePullScrew_->setAnchor(Ref<TEAnchor>(lever));
        if (TEAnchor* panel = anchorOf(nodePanel_)) {
            // The panel is placed by a point 70% across and 10% down its size; the offset below is
            // worked out for that same point, so the two factors must change together.
            panel->setAnchor({0.7f, 0.1f});
            const CGSize ls = lever->size();
            const CGSize ps = panel->size();
            // The panel's point relative to the lever's unturned corner. With a panel 200 wide, a
            // lever 50 wide at x 30 and anchor 0.5, x is 140 - (30 - 25) = 135. updateBelow sends
            // this through the lever's transform.
            panelLocationClosed_ = {ps.width * 0.7f - (lever->position().x - lever->anchor().x * ls.width),
                                    ps.height * 0.1f - (lever->position().y - lever->anchor().y * ls.height)};
        }
    }
    if (nodeGearScrew_ && anchorOf(nodeGearGear_)) nodeGearScrew_->setAnchor(Ref<TEAnchor>(anchorOf(nodeGearGear_)));

    // An existing string 51 is kept as it is; a new one starts hidden until setPanelBoxString
    // shows it.
    if (TileStringEngine* strings = TileStringEngine::getInstance();
        strings && !strings->stringWithIdent(kPanelBoxStringIdent)) {
        if (TEString* box = strings->allocStringUsingPreRenderedFont(kPanelBoxStringIdent)) {
            box->setAnchor(1);
            box->setPosition({191, 304});
            box->setRenderOutline(true);
            box->setRenderShadow(false);
            box->setHidden(true);
        }
    }
}

// Pending callbacks are cancelled first, since an animation ending later would call into a
// destroyed menu. The closing loop then gives back locks whose releasing step was cancelled;
// otherwise the counter would stay below 0 and touches would stay blocked.
InterfaceMenu::~InterfaceMenu() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    removeBackButton();
    unloadCurrentMenu();
    if (TileStringEngine* strings = TileStringEngine::getInstance())
        if (strings->stringWithIdent(kPanelBoxStringIdent)) strings->releaseString(kPanelBoxStringIdent);
    while (locks_ > 0) unlock();
}

// ---- Input lock: every asynchronous step holds one for its whole length

void InterfaceMenu::lock() {
    // The counter is 0 when input is free, and locks add up: two open locks make it -2. locks_
    // counts only what was really taken from an engine.
    if (GameEngine* engine = GameEngine::instance()) {
        engine->setUserInteraction(engine->userInteraction() - 1);
        ++locks_;
    }
}

// Without an engine (gone before the menu) the lock is only forgotten.
void InterfaceMenu::unlock() {
    if (locks_ <= 0) return;
    // Counted down before the engine is looked up, so the destructor's loop ends even when there
    // is no engine.
    --locks_;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
}

// ---- Geometry

CGPoint InterfaceMenu::buttonLocation() const {
    // The handle is a fixed point in the lever's own space, 228 short of its height: on a lever
    // 300 high it is (27, 72). The transform then carries it along the swing.
    TEAnchor* lever = anchorOf(nodePullCatch_);
    if (!lever) return {-10000, -10000};
    return apply(lever->affineTransform(), {27, lever->size().height - 228});
}

// Rotation 76 gives 0, 19 gives 0.75 and 0 gives exactly 1.
float InterfaceMenu::openRatio() const {
    TEAnchor* lever = anchorOf(nodePullCatch_);
    return lever ? (kClosedRotation - lever->rotation()) / kClosedRotation : 0;
}

// Tells how open the menu would be with the handle in the direction of p; the distance from the
// pivot plays no part. With a closed angle of 100 and an opened one of 20, a touch at 40 gives (40
// - 100) / (20 - 100) = 0.75. Angles past either end are held there, so the result stays within 0
// and 1.
float InterfaceMenu::ratioAt(CGPoint p) const {
    TEAnchor* lever = anchorOf(nodePullCatch_);
    // Equal end angles would make the division below one by zero.
    if (!lever || pullAngleOpened_ == pullAngleClosed_) return 0;
    const CGPoint pos = lever->position();
    const float lo = std::min(pullAngleClosed_, pullAngleOpened_), hi = std::max(pullAngleClosed_, pullAngleOpened_);
    const float a = std::clamp(Utility::angleFromVectorA({0, 1}, {p.x - pos.x, p.y - pos.y}), lo, hi);
    return (a - pullAngleClosed_) / (pullAngleOpened_ - pullAngleClosed_);
}

// ---- Who may touch the menu

void InterfaceMenu::refreshDetectTouchStatus() {
    // Works out three flags, each needing the one before: renderButtons_, then renderPullCath_,
    // then detectTouch_. It runs in each frame and again at a touch-down, so that a touch is not
    // judged by the previous frame's state.
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    MiniScript* s = script();
    const bool choice = flow && flow->interfaceDialog() && flow->interfaceDialog()->choice();
    const bool dialog = flow && flow->dialogEngine() && flow->dialogEngine()->dialog();
    renderButtons_ = !choice && !dialog && (!s || s->menuSliderEnabled());
    TEScene* scene = flow ? flow->scene() : nullptr;
    // Scenes with direct interaction do without the lever unless they force it; buttonBackUpdate
    // does not look at this flag, as such scenes are where the back button is used.
    const bool direct = scene && scene->directInteraction() && !scene->forcePullMenu();
    const bool crowbar = flow && flow->interfaceCrowbar() && flow->interfaceCrowbar()->started();
    renderPullCath_ = renderButtons_ && !direct && !crowbar;
    const bool alert = flow && flow->interfaceAlertView() && flow->interfaceAlertView()->active();
    const bool gameOver = flow && flow->interfaceGameOver() && flow->interfaceGameOver()->active();
    const bool phone = flow && flow->interfaceCellphone() && flow->interfaceCellphone()->isSwitchedOn();
    // Any lock, this menu's or another's, moves the counter away from 0 and so stops touches here.
    detectTouch_ = engine && engine->userInteraction() == 0 && !(flow && flow->zooming()) && renderPullCath_ &&
                   !alert && !gameOver && !phone;
    // buttonEnabled_ is false while the menu is shut, so it counts only once the menu has left
    // that state. It keeps touches out during both swings, when closed_ is already or still false.
    if (!closed_) detectTouch_ = detectTouch_ && buttonEnabled_;
}

// ---- Frame

void InterfaceMenu::updateBelow(TEMeshBatch* below, TEMeshBatch* above) {
    // Lifted fingers are dropped before the flags are worked out, and the flags come before
    // buttonBackUpdate, which reads renderButtons_.
    forgetLiftedMenuTouches();
    refreshDetectTouchStatus();
    buttonBackUpdate();
    pickedUpItemUpdate();
    const float dt = GameEngine::deltaTime();
    if (!closed_) {
        for (TERenderNode* n : {nodePanel_, static_cast<TERenderNode*>(nodePullCatch_), nodePullMain_, nodePullScrew_})
            if (n) n->update();
        const float r = openRatio();
        TEAnchor* lever = anchorOf(nodePullCatch_);
        // The panel hangs on the lever: its closed offset goes through the lever's present
        // transform, so it swings along without an animation of its own.
        if (TEAnchor* panel = anchorOf(nodePanel_); panel && lever) {
            CGPoint p = apply(lever->affineTransform(), panelLocationClosed_);
            // Whole coordinates are used only at rest; rounding during the swing would make the
            // panel move in steps. The exact comparison works because openMenuDidStop sets the
            // rotation to 0.
            if (r == 1) p = {std::round(p.x), std::round(p.y)};
            panel->setPosition(p);
        }
        // The main part turns less than the lever, from 50 degrees when shut to 0 when open; a
        // ratio of 0.75 gives 12.5.
        if (TEAnchor* main = anchorOf(nodePullMain_)) main->setRotation((1 - r) * 50);
        if (below) {
            if (nodePullCatch_) below->addNode(nodePullCatch_);
            if (nodePullMain_) below->addNode(nodePullMain_);
            if (nodePullScrew_) below->addNode(nodePullScrew_);
        }
        const CGPoint handle = buttonLocation();
        for (TERenderNode* n : {nodePullCatchArrow_, nodePullCatchGlass_}) {
            if (TEAnchor* a = anchorOf(n)) a->setPosition({handle.x, handle.y - 2});
        }
        // The arrow turns over during the last 12% of the swing: a ratio of 0.94 gives 0.06 / 0.12
        // * 180 = 90 degrees, and 1 gives 180.
        if (TEAnchor* arrow = anchorOf(nodePullCatchArrow_))
            arrow->setRotation(r >= kOpenThreshold ? (r - kOpenThreshold) / (1 - kOpenThreshold) * 180 : 0);
        if (below) {
            if (nodePullCatchArrow_) below->addNode(nodePullCatchArrow_);
            if (nodePullCatchGlass_) below->addNode(nodePullCatchGlass_);
        }
        // Lock and Front are made clear while the whole panel goes into the lower batch, then
        // opaque again for the upper one. They thus lie over the panel's content; with the order
        // changed they would show beneath it.
        setMeshAlpha(nodePanelLock_, 0);
        setMeshAlpha(nodePanelScreenFront_, 0);
        if (below && nodePanel_) below->addNode(nodePanel_);
        setMeshAlpha(nodePanelLock_, 1);
        setMeshAlpha(nodePanelScreenFront_, 1);
        screenFade_.step(dt);
        // The cover's value is taken after the step but before finishIfDone ends the animation, so
        // the last frame still draws what the step gave.
        const float cover = screenFade_.value.x;
        screenFade_.finishIfDone();
        if (cover > 0) {
            setMeshAlpha(nodeScreenFadeBack_, cover);
            if (above && nodeScreenFade_) above->addNode(nodeScreenFade_);
        }
        if (above && nodePanel_) {
            above->addNode(nodePanel_, "Front");
            above->addNode(nodePanel_, "Lock");
        }
        // Only these panels have work in each frame; the options panel, 7, lives on its views, and
        // 1 has nothing to show.
        switch (currentMenu_) {
            case 2: inventoryUpdate(below, above); break;
            case 3: item3dUpdate(below, above); break;
            case 5: slotsUpdate(below, above); break;
            case 6: charactersUpdate(below, above); break;
            default: break;
        }
    } else if (nodePullCatchCorner_) {
        if (renderPullCath_) {
            const float target = detectTouch_ ? 1.0f : 0.0f;
            // A fade starts only when none is running and the target differs. Without both tests
            // it would begin again in every frame and not get to its end.
            if (!nodePullCatchCorner_->alphaAnimating() && nodePullCatchCorner_->alphaAnimationTargetFloat() != target)
                nodePullCatchCorner_->alphaTo(target, 1, 0, 0.2f);
            nodePullCatchCorner_->update();
            if (below) below->addNode(nodePullCatchCorner_);
        } else {
            // Cleared at once rather than faded, so the corner comes in from 0 when the lever is
            // allowed again.
            nodePullCatchCorner_->setAlphaFloat(0);
            nodePullCatchCorner_->update();
        }
    }
    // The puzzle is stepped whether the menu is open or shut. The local reference keeps it alive
    // should its own call clear the member.
    if (Ref<MessagePuzzle> message = miniGameMessage_) message->updateBelow(below, above);
}

void InterfaceMenu::render() {
    if (closed_ || currentMenu_ == 1) return;
    GameEngine* engine = GameEngine::instance();
    Renderer* renderer = engine ? engine->renderer() : nullptr;
    if (renderer) {
        // contentScissor_ is contentRect_ with its axes swapped, 213 by 307 against 307 by 213, so
        // a change to one needs the matching change to the other. It keeps scrolled content inside
        // the panel's screen.
        renderer->scissor(static_cast<int>(contentScissor_.origin.x), static_cast<int>(contentScissor_.origin.y),
                          static_cast<int>(contentScissor_.size.width), static_cast<int>(contentScissor_.size.height));
        renderer->enableScissorTest(true);
    }
    switch (currentMenu_) {
        case 2: inventoryRender(); break;
        case 3: item3dRender(); break;
        case 5: slotsRender(); break;
        case 6: charactersRender(); break;
        default: break;
    }
    if (renderer) {
        renderer->scissorRestore();
        renderer->enableScissorTest(false);
    }
}

// Called with the menu shut too, since a dragged or picked-up item outlives the panel. Later calls
// draw over earlier ones, so the picked-up item comes on top.
void InterfaceMenu::renderAbove() {
    if (Ref<MessagePuzzle> message = miniGameMessage_) message->render();
    inventoryRenderAbove();
    pickedUpItemRenderAbove();
}
bool InterfaceMenu::closed() const { return closed_; }
float InterfaceMenu::sceneFullBlur() const { return Utility::timing(openRatio(), 3); }

// ---- Pulling the lever

void InterfaceMenu::touchesBegan(const TouchSet& touches, Event* event) {
    forgetLiftedMenuTouches();
    // While the puzzle is up it takes new touches for itself: neither the lever nor a panel sees
    // them.
    if (Ref<MessagePuzzle> message = miniGameMessage_) {
        message->touchesBegan(touches, event);
        return;
    }
    refreshDetectTouchStatus();
    if (pulling_) return;
    // Counts the fingers on the screen, not just the new ones, so a second finger cannot start a
    // pull. Without an event only the new touches are known.
    const size_t onScreen = event ? event->allTouches().size() : touches.size();
    MiniScript* s = script();
    // A shut menu may be pulled open without asking the script; taking hold of the lever of an
    // open one needs its leave to close.
    if (detectTouch_ && onScreen == 1 && (closed_ || !s || s->menuCloseEnabled())) {
        const CGPoint handle = buttonLocation();
        for (const Ref<Touch>& t : touches) {
            if (CGPointDistance(GameEngine::touchLocation(t.get(), kOffScreen), handle) < pullButtonSize_) {
                startPulling(t.get());
                break;
            }
        }
    }
    if (pulling_) return;
    if (!buttonEnabled_ || !detectTouch_) return;
    // Save slots and options have no case, as their taps arrive through viewTouchUpInside.
    switch (currentMenu_) {
        case 2: inventoryTouchesBegan(touches, event); break;
        case 3: item3dTouchesBegan(touches, event); break;
        case 6: charactersTouchesBegan(touches, event); break;
        default: break;
    }
}

// The touch may be null, as when autoOpenMenu starts the swing. Clearing closed_ here makes
// updateBelow draw the lever and panel from the first moment of the pull.
void InterfaceMenu::startPulling(Touch* touch) {
    if (auto finger = InterfaceObjects::shared().finger.get()) finger->exitHotspotHide();
    pullingTouch_ = Ref<Touch>(touch);
    pulling_ = true;
    closed_ = false;
    setRenderMode(2);
}

void InterfaceMenu::touchesMoved(const TouchSet& touches, Event* event) {
    if (Ref<MessagePuzzle> message = miniGameMessage_) message->touchesMoved(touches, event);
    if (!pulling_) {
        switch (currentMenu_) {
            case 2: inventoryTouchesMoved(touches, event); break;
            case 3: item3dTouchesMoved(touches, event); break;
            case 6: charactersTouchesMoved(touches, event); break;
            default: break;
        }
        return;
    }
    // Other fingers do not move the lever.
    if (!pullingTouch_ || !touchSetContains(touches, pullingTouch_.get())) return;
    const CGPoint p = GameEngine::touchLocation(pullingTouch_.get(), kOffScreen);
    const CGPoint handle = buttonLocation();
    // A finger 48 points or more to the left of the handle, twice the grab distance, gives the
    // pull up and the menu swings shut.
    if (p.x <= handle.x - 2 * pullButtonSize_) {
        stopPulling(true);
        return;
    }
    TEAnchor* lever = anchorOf(nodePullCatch_);
    // At rotation 0 the menu is fully open, and a held handle does not follow the finger; letting
    // go or moving far left closes it.
    if (!lever || lever->rotation() == 0) return;
    const CGPoint previous = GameEngine::previousTouchLocation(pullingTouch_.get(), p);
    // Purely sideways moves leave the lever alone.
    if (p.y == previous.y) return;
    const float q = ratioAt(p);
    // openMenu ends the pull itself, so lifting the finger afterwards does not close the menu.
    if (q > kOpenThreshold) {
        openMenu();
        return;
    }
    const float target = (1 - q) * kClosedRotation;
    // The lever trails the finger at a steady pace, 0.3 s for the full swing: from 76 to a target
    // of 38 takes 0.15 s.
    lever->rotateTo(target, 1, std::fabs(lever->rotation() - target) * 0.6f / kClosedRotation * 0.5f);
    // The slide sound comes once per pull, after 30% of the way, so a light touch of the handle
    // stays silent; stopPulling clears the flag.
    if (q > 0.3f && !pullingSoundStarted_) {
        pullingSoundStarted_ = true;
        if (SoundEngine* snd = sounds(); snd && !snd->isSoundIdentPlaying(kSoundSlide)) snd->startSoundIdent(kSoundSlide);
    }
}

void InterfaceMenu::touchesEnded(const TouchSet& touches, Event* event) {
    if (Ref<MessagePuzzle> message = miniGameMessage_) message->touchesEnded(touches, event);
    // A pull still held here has not passed the threshold, or began on an open menu; both end in
    // closing.
    if (pulling_ && pullingTouch_ && touchSetContains(touches, pullingTouch_.get())) stopPulling(true);
    switch (currentMenu_) {
        case 2: inventoryTouchesEnded(touches, event); break;
        case 3: item3dTouchesEnded(touches, event); break;
        case 6: charactersTouchesEnded(touches, event); break;
        default: break;
    }
}

void InterfaceMenu::touchesCancelled(const TouchSet& touches, Event* event) {
    if (Ref<MessagePuzzle> message = miniGameMessage_) message->touchesCancelled(touches, event);
    // No check for the pulling finger: any cancelled touch ends a pull, and without one
    // stopPulling closes nothing.
    stopPulling(true);
    switch (currentMenu_) {
        case 2: inventoryTouchesCancelled(touches, event); break;
        case 3: item3dTouchesCancelled(touches, event); break;
        case 6: charactersTouchesCancelled(touches, event); break;
        default: break;
    }
}

// A finger lifted while input was locked reaches no handler: the lever, the
// item view and the character strip let it go as a cancelled one.
void InterfaceMenu::forgetLiftedMenuTouches() {
    if (pulling_ && !GameEngine::liftedTouches({pullingTouch_}).empty()) stopPulling(true);
    if (TouchSet lifted = GameEngine::liftedTouches({item3dTouch_}); !lifted.empty())
        item3dTouchesCancelled(lifted, nullptr);
    if (TouchSet lifted = GameEngine::liftedTouches({menuInfoTouch_}); !lifted.empty())
        charactersTouchesCancelled(lifted, nullptr);
}

// Remembers whether there was a pull before clearing its state, so a call without one cannot close
// the menu. closeMenu comes last and finds the pull already over.
void InterfaceMenu::stopPulling(bool close) {
    const bool wasPulling = pulling_;
    pullingTouch_ = nullptr;
    pulling_ = false;
    pullingSoundStarted_ = false;
    if (wasPulling && close) closeMenu();
}

// ---- Opening

void InterfaceMenu::openMenu() {
    closed_ = false;
    stopPulling(false);
    // A full swing takes 0.6 s and a shorter rest takes its share: 19 degrees left need 0.15 s.
    // Without a lever the end step runs at once, so the buttons and the panel still come.
    if (TEAnchor* lever = anchorOf(nodePullCatch_))
        lever->rotateTo(0, 3, std::fabs(lever->rotation()) * 0.6f / kClosedRotation, this,
                        ::selector(&InterfaceMenu::openMenuDidStop));
    else
        openMenuDidStop();
}

void InterfaceMenu::openMenuDidStop() {
    // Set to exactly 0 so that openRatio is exactly 1; closeMenu and updateBelow compare with
    // equality.
    if (TEAnchor* lever = anchorOf(nodePullCatch_)) lever->setRotation(0);
    if (GameEngine* engine = GameEngine::instance()) {
        const bool all = script() == nullptr;
        static const float kX[4] = {88, 140, 192, 243};
        // Without a script all four buttons, 102 to 105, are made; with one only 102, the
        // inventory. sceneDidLoad clears the art of the others in the same case.
        for (int i = 0; i < (all ? 4 : 1); ++i) {
            if (TEView* view = engine->allocViewWithIdent(102 + i)) {
                view->setAnchor(8);
                view->setPosition({kX[i], 0});
                view->setSize({58, 58});
                view->setTextureMapping({{0, 704}, {58, 58}});
                view->setTouchSizeOffset({-4, 4});
                view->setNormalStateNoTexture(true);
                view->setRollover(true);
                view->setEnabled(true);
            }
        }
    }
    enableMenuButton(true);
    // A switch asked for while the lever turned loads its own panel at its
    // end; loading the inventory now would also drop the switch's cover fade.
    if (nextMenu_ == 1) loadMenu(2);
    setRenderMode(3);
}

bool InterfaceMenu::autoOpenMenu() {
    auto finger = InterfaceObjects::shared().finger.get();
    if (!closed_ || (finger && finger->inventoryItem())) return false;
    // A pull without a touch only sets the open state and render mode; openMenu ends it straight
    // away and runs the swing.
    startPulling(nullptr);
    openMenu();
    return true;
}

void InterfaceMenu::enableMenuButton(bool flag) {
    // Follows the flag alone, not the script's ban: with the buttons hidden, touches on the
    // panel's content still work.
    buttonEnabled_ = flag;
    MiniScript* s = script();
    const bool forbidden = s && !s->menuButtonsEnabled();
    if (GameEngine* engine = GameEngine::instance())
        for (int ident = 102; ident <= 105; ++ident)
            if (TEView* view = engine->viewWithIdent(ident)) {
                // The inventory button is the 3D view's only way back to the
                // list, so a script that hides the buttons leaves it there.
                const bool shown = flag && (!forbidden || (ident == 102 && currentMenu_ == 3));
                view->setEnabled(shown);
                view->setHidden(!shown);
            }
}

// ---- Closing

void InterfaceMenu::closeMenu() {
    // Held through the fade, and given back first thing in closeMenuFadeDidStop on either branch.
    lock();
    // Only a fully open menu has a panel to fade; a lever let go halfway swings back at once.
    if (openRatio() == 1)
        fadeOutCurrentMenu(::selector(&InterfaceMenu::closeMenuFadeDidStop));
    else
        closeMenuFadeDidStop();
}

// Content and views go before the lever moves, so nothing can be tapped on the way. The lock is
// already given back here; during the swing buttonEnabled_ being false keeps touches out.
void InterfaceMenu::closeMenuFadeDidStop() {
    unlock();
    unloadCurrentMenu();
    setRenderMode(2);
    enableMenuButton(false);
    if (GameEngine* engine = GameEngine::instance())
        for (int ident = 102; ident <= 105; ++ident) engine->removeViewWithIdent(ident);
    TEAnchor* lever = anchorOf(nodePullCatch_);
    if (!lever) {
        closeMenuDidStop();
        return;
    }
    // The sound is for a long way back only; a lever let go below 70% returns silently unless the
    // pull's own sound is still playing.
    if (ratioAt(buttonLocation()) > 0.7f)
        if (SoundEngine* snd = sounds(); snd && !snd->isSoundIdentPlaying(kSoundSlide)) snd->startSoundIdent(kSoundSlide);
    lever->rotateTo(kClosedRotation, 2, std::fabs(lever->rotation() - kClosedRotation) * 0.6f / kClosedRotation, this,
                    ::selector(&InterfaceMenu::closeMenuDidStop));
}

void InterfaceMenu::requestCellphone(const std::string* callNumber) {
    triggerCellphone_ = true;
    if (callNumber) {
        triggerCellphoneCallNumber_ = *callNumber;
        lock();  // given back when the menu has closed
    }
}

// Carries out at most one deferred request, in this order: a carried item drops them all, then the
// phone comes before the main menu.
void InterfaceMenu::closeMenuDidStop() {
    if (TEAnchor* lever = anchorOf(nodePullCatch_)) lever->setRotation(kClosedRotation);
    closed_ = true;
    stopPulling(false);
    auto finger = InterfaceObjects::shared().finger.get();
    // The scene stays in mode 2 while the carried item needs its blur, else it returns to mode 1.
    setRenderMode(finger && finger->needSceneBlur() ? 2 : 1);
    const bool callLocked = triggerCellphone_ && triggerCellphoneCallNumber_.has_value();
    if (finger && finger->inventoryItem()) {
        // The dropped call gives back the lock its request took.
        if (callLocked) unlock();
    } else if (triggerCellphone_) {
        auto phone = InterfaceObjects::shared().cellphone.get();
        if (triggerCellphoneCallNumber_) {
            // Given back before the call starts, which then finds the counter as it was before the
            // request.
            unlock();
            if (phone) phone->callNumber(*triggerCellphoneCallNumber_);
        } else if (phone) {
            phone->switchOn();
        }
    } else if (triggerGoBackToMainMenu_) {
        if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->goBackToMainMenu();
    }
    // Cleared on every branch, so a request dropped for a carried item does not come back at the
    // next closing.
    triggerCellphoneCallNumber_.reset();
    triggerCellphone_ = false;
    triggerGoBackToMainMenu_ = false;
}

// ---- Switching panels

void InterfaceMenu::switchPanel(uint32_t panel, bool animate) {
    // Tested before the lock is taken, as an early return after it would leave input blocked.
    if (panel == currentMenu_) return;
    // Held across the whole chain and given back in switchPanelShowDidStop, which the unanimated
    // way calls directly.
    lock();
    nextMenu_ = panel;
    if (!animate) {
        unloadCurrentMenu();
        switchPanelShowDidStop();
    } else {
        fadeOutCurrentMenu(::selector(&InterfaceMenu::switchPanelFadeOutDidStop));
    }
}

// The old content is gone before the screen turns. The wheels run 0.6 s, as long as the screen's
// two turns of 0.3 s, there and back.
void InterfaceMenu::switchPanelFadeOutDidStop() {
    unloadCurrentMenu();
    setRenderMode(2);
    if (SoundEngine* snd = sounds()) {
        snd->startSoundIdent(kSoundGear1, true, 0.6f, 1.2f);
        snd->startSoundIdent(kSoundGear2, true, 0.4f, 0.8f);
    }
    rotateBy(nodePanelTopGear_, 133.33333f, 3, 0.6f);
    rotateBy(nodeGearGear_, 100, 3, 0.6f);
    rotateBy(nodeGearRing1_, 91.666664f, 3, 0.6f);
    rotateBy(nodeGearRing2_, -75, 3, 0.6f);
    if (TEAnchor* a = anchorOf(nodePanelLock_)) a->rotateTo(-90, 1, 0.1f);
    if (TEAnchor* a = anchorOf(nodePanelScreen_))
        a->rotateTo(90, 1, 0.3f, this, ::selector(&InterfaceMenu::switchPanelHideDidStop));
    else
        switchPanelHideDidStop();
}

// Halfway: the screen stands at 90 degrees and turns back to 0, and the lock piece returns with
// it. The new panel is loaded only once the screen is back.
void InterfaceMenu::switchPanelHideDidStop() {
    if (SoundEngine* snd = sounds()) {
        snd->stopSoundIdent(kSoundGear1);
        snd->stopSoundIdent(kSoundGear2);
    }
    if (TEAnchor* a = anchorOf(nodePanelLock_)) a->rotateTo(0, 3, 0.3f);
    if (TEAnchor* a = anchorOf(nodePanelScreen_))
        a->rotateTo(0, 3, 0.3f, this, ::selector(&InterfaceMenu::switchPanelShowDidStop));
    else
        switchPanelShowDidStop();
}

void InterfaceMenu::switchPanelShowDidStop() {
    for (TERenderNode* n : {nodePanelTopGear_, nodeGearGear_, nodeGearRing1_, nodeGearRing2_})
        if (TEAnchor* a = anchorOf(n)) a->setAutoRotation(0);
    // Loads nextMenu_, the panel noted when the switch was asked for; the lock goes back only
    // after loading, so no touch meets a half-made panel.
    loadMenu(nextMenu_);
    setRenderMode(3);
    unlock();
}

// ---- View taps

void InterfaceMenu::viewTouchUpInside(TEView* view) {
    // The options and slots panels are asked first and may claim the view; otherwise it is taken
    // as a frame button.
    if (!view) return;
    if (currentMenu_ == 7 && optionsViewTouchUpInside(view)) return;
    if (currentMenu_ == 5 && slotsViewTouchUpInside(view)) return;
    switch (view->ident()) {
        // Going back from the 3D view to the inventory skips the fade and the turning screen. With
        // the inventory already shown, switchPanel does nothing.
        case 102: switchPanel(2, currentMenu_ != 3); break;
        case 103: switchPanel(6); break;
        case 104: switchPanel(5); break;
        case 105: switchPanel(7); break;
        case kViewBack: buttonBackTouchUpInside(); break;
        default: break;
    }
}

// ---- Panel box text

void InterfaceMenu::setPanelBoxString(const std::string& text, bool fade) {
    TileStringEngine* strings = TileStringEngine::getInstance();
    TEString* box = strings ? strings->stringWithIdent(kPanelBoxStringIdent) : nullptr;
    if (!box) return;
    // The same visible text is left alone, so setting it again does not restart its fade.
    if (!box->hidden() && box->string() == text) return;
    box->setString(text);
    box->setHidden(false);
    if (fade) {
        box->setAlpha(0);
        box->alphaTo(1, 1, 0, 0.2f, nullptr, nullptr);
    } else {
        box->setAlpha(1);
    }
}

void InterfaceMenu::hidePanelBoxString() {
    TileStringEngine* strings = TileStringEngine::getInstance();
    // Hiding also lets the same text be set again later, since setPanelBoxString skips only a
    // visible one.
    if (TEString* box = strings ? strings->stringWithIdent(kPanelBoxStringIdent) : nullptr) {
        box->setAlpha(0);
        box->setHidden(true);
    }
}

// ---- Back button

void InterfaceMenu::addBackButton() {
    // Views from an earlier call go first, so the two idents are not made twice.
    removeBackButton();
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    // The button is two views: the icon carries the picture and takes no taps, while the area over
    // it takes them and shows no picture in its normal state. The icon starts at alpha 0 and
    // buttonBackUpdate fades it in.
    TEView* icon = engine->allocViewWithIdent(kViewBackIcon);
    TEView* area = engine->allocViewWithIdent(kViewBack);
    const CGPoint corner{GameEngine::screenWidth(), GameEngine::screenHeight()};
    if (icon) {
        icon->setAnchor(7);
        icon->setPosition(corner);
        icon->setSize({58, 58});
        icon->setTextureMapping({{908, 334}, {58, 58}});
        icon->setEnabled(false);
        icon->setAlpha(0);
    }
    if (area) {
        area->setParent(icon);
        area->setAnchor(7);
        area->setPosition(corner);
        area->setSize({58, 58});
        area->setTextureMapping({{0, 704}, {58, 58}});
        area->setNormalStateNoTexture(true);
        area->setRollover(true);
        area->setEnabled(true);
    }
    // True when either view was made, so removeBackButton knows there is something to take away.
    backButton_ = icon || area;
}

void InterfaceMenu::removeBackButton() {
    if (!backButton_) return;
    if (GameEngine* engine = GameEngine::instance()) {
        engine->removeViewWithIdent(kViewBackIcon);
        engine->removeViewWithIdent(kViewBack);
    }
    backButton_ = false;
}

void InterfaceMenu::buttonBackUpdate() {
    if (!backButton_) return;
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!engine) return;
    const bool choice = flow && flow->interfaceDialog() && flow->interfaceDialog()->choice();
    const bool dialog = flow && flow->dialogEngine() && flow->dialogEngine()->dialog();
    const bool alert = flow && flow->interfaceAlertView() && flow->interfaceAlertView()->active();
    const bool gameOver = flow && flow->interfaceGameOver() && flow->interfaceGameOver()->active();
    const bool phone = flow && flow->interfaceCellphone() && flow->interfaceCellphone()->isSwitchedOn();
    // Does not use detectTouch_, which is false in direct scenes and while the crowbar runs, the
    // very places where this button is needed.
    const bool usable = engine->userInteraction() == 0 && !(flow && flow->zooming()) && !choice && !dialog &&
                        !alert && !gameOver && !phone && renderButtons_;
    const float wanted = usable ? 1.0f : 0.0f;
    // The icon fades over 0.2 s, starting only when it is at rest and not at its goal; the tap
    // area below switches at once.
    if (TEView* icon = engine->viewWithIdent(kViewBackIcon); icon && !icon->animating() && icon->alpha() != wanted)
        icon->alphaTo(wanted, 1, 0, 0.2f, nullptr, nullptr);
    if (TEView* area = engine->viewWithIdent(kViewBack)) {
        area->setEnabled(usable);
        area->setHidden(!usable);
    }
}

// The scene's mini game is told of the tap in every case. After that the first match takes it: a
// started crowbar, then a direct scene that allows going back, then the torn message.
void InterfaceMenu::buttonBackTouchUpInside() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow) return;
    if (MiniGame* game = flow->sceneMiniGame()) game->buttonBackTouchUpInside();
    if (auto crowbar = InterfaceObjects::shared().crowbar.get(); crowbar && crowbar->started()) {
        crowbar->buttonBackTouchUpInside();
        return;
    }
    TEScene* scene = flow->scene();
    if (scene && scene->directInteraction() && !scene->noBackButton()) {
        flow->loadPreviousScene();
        return;
    }
    if (Ref<MessagePuzzle> message = miniGameMessage_)
        message->stopDidEndTarget(this, ::selector(&InterfaceMenu::miniGameMessageDidStop));
}

// ---- Scene hooks

void InterfaceMenu::sceneDidLoad() {
    if (TEMesh* m = nodePanelButtonSave_ ? nodePanelButtonSave_->currentMesh() : nullptr) m->setAlpha(255);
    if (TEMesh* m = nodePanelButtonLoad_ ? nodePanelButtonLoad_->currentMesh() : nullptr) m->setAlpha(0);
    // With a script these four are cleared and the inventory button's art is left as it is, in
    // step with the one view openMenuDidStop makes.
    const float alpha = script() ? 0.0f : 1.0f;
    for (TERenderMesh* m : {nodePanelButtonInfos_, nodePanelButtonSave_, nodePanelButtonLoad_, nodePanelButtonOption_})
        setMeshAlpha(m, alpha);
    // The corner starts clear; updateBelow fades it in once the lever may be touched.
    setMeshAlpha(nodePullCatchCorner_, 0);
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    // The same test as in buttonBackTouchUpInside, so a button added here leads to the previous
    // scene; keep the two alike.
    if (scene && scene->directInteraction() && !scene->noBackButton()) addBackButton();
}

// Called while the scene goes, so the back button and the panels' ties to it do not last into the
// next one.
void InterfaceMenu::sceneWillUnload() {
    removeBackButton();
    inventorySceneWillUnload();
    item3dSceneWillUnload();
}

MessagePuzzle* InterfaceMenu::miniGameMessage() const { return miniGameMessage_.get(); }
