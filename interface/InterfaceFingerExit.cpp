// The exit-hotspot overlay's and the direct-touch zones' share of
// InterfaceFinger.
//
// Overlay: three fingers down and up within 0.2 s zoom the scene out and
// show a pulsing arrow over every exit the player can take now; pressing one
// and lifting the finger on it runs the zone action that leads through it.
// The overlay is one for the program. Hiding it leaves the scene zoomed out.
//
// Direct touch: in a scene with direct interaction a finger lights the TOUCH
// meshes of the zone under it ("inside") and dims the others ("outside");
// lifting it runs the zone's first allowed action, after the mesh's
// "touchupinside" when it has one.

#include "interface/InterfaceFinger.h"

#include <cmath>
#include <utility>

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "game/MiniGame.h"
#include "game/MiniScript.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

// Two flows meet here. Touch calls count a tap that toggles the overlay; the overlay zooms the
// scene out, and only once that has ended are its icons drawn and pressable. Direct touches are
// merely noted with a phase, and refreshFingerDirectTouch later turns them into mesh animations
// and, on release, an action. Steps that wait for a timer, a zoom or an animation go through a
// FingerWait held in a static slot, so clearing the slot cancels the step. Each flow has its own
// lock flag, which pairs one lowering of the engine's user interaction count with one raising.
bool InterfaceFinger::exitHotspotReady_ = false;
std::vector<Ref<TEExitHotspot>> InterfaceFinger::exitHotspotList_;
Ref<Touch> InterfaceFinger::exitHotspotTouch_;
Ref<TEExitHotspot> InterfaceFinger::exitHotspotPressed_;
// Set to zero when the zoom has ended, then advanced by exitHotspotUpdateBelow.
float InterfaceFinger::exitHotspotPulseTime_ = 0;
bool InterfaceFinger::exitHotspotTapPending_ = false;
uint32_t InterfaceFinger::exitHotspotTapCount_ = 0;
Ref<Object> InterfaceFinger::exitHotspotZoomWait_;
Ref<Object> InterfaceFinger::exitHotspotTapWait_;
// True while the overlay holds one count of the engine's user interaction: from the start of the
// zoom until it ends or the overlay is hidden.
bool InterfaceFinger::exitHotspotLocked_ = false;
Ref<TEAction> InterfaceFinger::directTouchAction_;
Ref<Object> InterfaceFinger::directTouchWait_;
bool InterfaceFinger::directTouchLocked_ = false;

namespace {

constexpr float kTapWindow = 0.2f;
// refreshFingerDirectTouch acts on any phase but kPhaseHandled and then sets that one, so a touch
// that has not changed costs no second walk over the zones.
constexpr int kPhaseBegan = 0;
constexpr int kPhaseMoved = 1;
constexpr int kPhaseHandled = 2;
constexpr int kPhaseEnded = 3;
constexpr int kPhaseCancelled = 4;

// One step of the finger that a camera, a mesh or the clock calls back. The
// finger keeps the wait in `slot`; once it lets go (or puts another there)
// the callback finds nobody, whatever the caller does with it.
class FingerWait : public Object {
public:
    FingerWait(InterfaceFinger* finger, Ref<Object>* slot, void (InterfaceFinger::*step)())
        : finger_(finger), slot_(slot), step_(step) {}
    void didStop() {
        // The weak finger is tested first, so a callback that outlives the finger does nothing.
        InterfaceFinger* finger = finger_.get();
        if (!finger || slot_->get() != this) return;
        // Clearing the slot may drop the last reference to this object, and step_ is still read
        // after that. The slot is cleared before the step runs so that the step can put a new wait
        // there.
        Ref<Object> keep(this);
        *slot_ = nullptr;
        (finger->*step_)();
    }

private:
    Weak<InterfaceFinger> finger_;
    // Points at one of the static wait members, so it stays valid when the finger is gone.
    Ref<Object>* slot_;
    void (InterfaceFinger::*step_)();
};

// The slot owns the wait and the returned pointer is only borrowed. Filling a slot that is in use
// disables the earlier wait, since its didStop no longer finds itself there.
FingerWait* startWait(InterfaceFinger* finger, Ref<Object>& slot, void (InterfaceFinger::*step)()) {
    Ref<FingerWait> wait = makeRef<FingerWait>(finger, &slot, step);
    slot = wait;
    return wait.get();
}

// Taking twice lowers the count once: from 1 it goes to 0 and stays there. Without an engine the
// flag stays false, so giveLock will not raise a count that was never lowered.
void takeLock(bool& held) {
    if (held) return;
    if (GameEngine* engine = GameEngine::instance()) {
        held = true;
        engine->setUserInteraction(engine->userInteraction() - 1);
    }
}

void giveLock(bool& held) {
    if (!held) return;
    // Cleared before the engine is called, so that a nested call cannot raise the count twice.
    held = false;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
}

TEScene* currentScene() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->scene() : nullptr;
}

// Screen (drawing-space) point to scene point through the camera; none when
// the camera cannot be inverted (a scale of 0), so that nothing is hit.
std::optional<CGPoint> scenePoint(TEScene* scene, CGPoint p) {
    TEAnchor* camera = scene ? scene->anchor() : nullptr;
    // With no scene or no camera the two spaces are taken as the same.
    if (!camera) return p;
    const CGAffineTransform t = camera->affineTransform();
    const float det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    // With a scale of 2 and a shift of (10, 0) the determinant is 4, and the screen point (110,
    // 40) becomes the scene point (50, 20).
    return CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
}

// The event knows all its touches, while the set holds only those of this call. Without an event
// the set's size has to do.
size_t touchCount(const TouchSet& touches, Event* event) { return event ? event->allTouches().size() : touches.size(); }

TERenderMesh* meshChild(TERenderNode* node, const char* name) {
    // A missing node, a missing name or a mesh of another type all give null, which the drawing
    // code skips.
    TERenderMesh* mesh = node ? dynamic_cast<TERenderMesh*>(node->firstChildMeshNamed(name)) : nullptr;
    // Placed by its own anchor each frame; art without one gets a plain one.
    if (mesh) mesh->ensureAnchor();
    return mesh;
}

}  // namespace

// ---- Life

void InterfaceFinger::exitInit(TERenderNode* root) {
    // Without this node all six meshes are null and no icon is drawn. The meshes ending in 1 are
    // for icons at rest, those ending in 2 for the pressed one.
    exitHotspotNode_ = Ref<TERenderNode>(root ? root->firstChildNamed("ExitHotspot") : nullptr);
    TERenderNode* node = exitHotspotNode_.get();
    exitHotspotMesh_frame1_ = Ref<TERenderMesh>(meshChild(node, "frame1"));
    exitHotspotMesh_arrow1_ = Ref<TERenderMesh>(meshChild(node, "arrow1"));
    exitHotspotMesh_glass1_ = Ref<TERenderMesh>(meshChild(node, "glass1"));
    exitHotspotMesh_frame2_ = Ref<TERenderMesh>(meshChild(node, "frame2"));
    exitHotspotMesh_arrow2_ = Ref<TERenderMesh>(meshChild(node, "arrow2"));
    exitHotspotMesh_glass2_ = Ref<TERenderMesh>(meshChild(node, "glass2"));
}

// The overlay's lists, waits and lock flags are static and would outlive this finger, so they are
// cleared just as for a scene that goes.
void InterfaceFinger::exitRelease() { exitSceneWillUnload(); }

void InterfaceFinger::exitSceneWillUnload() {
    exitHotspotHide();
    // A "touchupinside" of the scene that goes never ends: its action is
    // dropped and input comes back. The touch was on that scene too.
    directTouchWait_ = nullptr;
    directTouchAction_ = nullptr;
    giveLock(directTouchLocked_);
    fingerDirectTouch_ = nullptr;
    // Leaves refreshFingerDirectTouch nothing to do until a new touch is noted.
    fingerDirectTouchPhase_ = kPhaseHandled;
}

// ---- Gates

bool InterfaceFinger::exitHotspotEnabled() const {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    MiniScript* script = flow ? flow->sceneMiniScript() : nullptr;
    // Only a scene script can forbid the overlay; without one it is allowed.
    return !script || script->exitHotspotEnabled();
}

bool InterfaceFinger::exitHotspotReady() const { return exitHotspotReady_; }

// The scene is held still only while an icon is pressed. A finger beside the icons does not block
// moving it.
bool InterfaceFinger::sceneMoveEnabled() const { return !(exitHotspotOverlayShown_ && exitHotspotPressed_); }

// ---- The three-finger tap

void InterfaceFinger::exitHotspotTapBegan(const TouchSet& touches, Event* event) {
    const size_t n = touchCount(touches, event);
    // A fourth finger ends the tap, and the lifts that follow find nothing pending.
    if (n > 3) {
        exitHotspotShowCancel();
        return;
    }
    // Only the touch that arms the tap starts the clock. Fingers landing one after another share
    // that window instead of extending it.
    if (!exitHotspotTapPending_) {
        exitHotspotTapPending_ = true;
        if (GameEngine* engine = GameEngine::instance())
            engine->performTarget(startWait(this, exitHotspotTapWait_, &InterfaceFinger::exitHotspotShowCancel),
                                  selector(&FingerWait::didStop), kTapWindow);
    }
    // Replaced, not added to, because the event's number already covers the fingers down before:
    // three landing singly give 1, 2, 3.
    exitHotspotTapCount_ = static_cast<uint32_t>(n);
}

void InterfaceFinger::exitHotspotTapEnded(const TouchSet& touches, Event* event) {
    // Once the window has run out, exitHotspotShowCancel has cleared this flag and late lifts are
    // ignored.
    if (!exitHotspotTapPending_) return;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    TEScene* scene = flow ? flow->scene() : nullptr;
    // These conditions govern opening only. An overlay already shown can be closed by the tap
    // without them.
    const bool mayShow = !renderMagGlass() && !(scene && scene->directInteraction()) && flow &&
                         flow->gameUserInteraction();
    // With three touches in the event and one in this set the tap stays pending; with one in each,
    // the last finger has gone and the overlay toggles.
    if (exitHotspotTapCount_ == 3 && (exitHotspotOverlayShown_ || mayShow)) {
        // Fingers still down: the tap goes on.
        if (touchCount(touches, event) > touches.size()) return;
        if (exitHotspotOverlayShown_) exitHotspotHide();
        else exitHotspotShow();
        return;
    }
    // Reached with a count other than three, or when the overlay may not open now.
    exitHotspotShowCancel();
}

// Also the step the timer calls when the window ends. Dropping the wait does not stop the timer
// itself, but its callback then finds an empty slot.
void InterfaceFinger::exitHotspotShowCancel() {
    exitHotspotTapWait_ = nullptr;
    exitHotspotTapPending_ = false;
    exitHotspotTapCount_ = 0;
}

// ---- Show and hide

void InterfaceFinger::exitHotspotShow() {
    if (exitHotspotOverlayShown_) {
        exitHotspotHide();
        return;
    }
    if (!exitHotspotEnabled()) return;
    exitHotspotShowCancel();
    exitHotspotList_ = exitHotspotArray();
    // This and the cleared ready flag must be set before the zoom starts, since the zoom may
    // answer within the call and its step tests both.
    exitHotspotOverlayShown_ = true;
    exitHotspotReady_ = false;
    // Input stays lowered while the camera moves; the end of the zoom or exitHotspotHide gives it
    // back.
    takeLock(exitHotspotLocked_);
    hideMagGlass();
    TEScene* scene = currentScene();
    if (scene && !scene->noZoom()) {
        const CGPoint centre{GameEngine::screenWidth() / 2, GameEngine::screenHeight() / 2};
        // Answered at once when the scene is out already.
        scene->zoom(false, centre, false,
                    startWait(this, exitHotspotZoomWait_, &InterfaceFinger::exitHotspotShowZoomOutDidStop),
                    selector(&FingerWait::didStop));
    } else {
        // A scene that does not zoom takes the same step directly, so the ready flag, the pulse
        // and the lock are handled in one place.
        exitHotspotShowZoomOutDidStop();
    }
}

void InterfaceFinger::exitHotspotShowZoomOutDidStop() {
    // Only the zoom of the overlay being shown ends it.
    if (!exitHotspotOverlayShown_ || exitHotspotReady_) return;
    exitHotspotZoomWait_ = nullptr;
    exitHotspotPulseTime_ = 0;
    // From here on icons are drawn, located and pressed.
    exitHotspotReady_ = true;
    giveLock(exitHotspotLocked_);
    // With no exit to show, the overlay closes again at once. The lock has been given back by
    // then, so hiding does not raise the count a second time.
    if (exitHotspotList_.empty()) exitHotspotHide();
}

// Can be called in any state: hidden, zooming or ready. It empties exitHotspotList_, so a caller
// that still needs a hotspot must take what it needs first.
void InterfaceFinger::exitHotspotHide() {
    exitHotspotShowCancel();
    exitHotspotTouch_ = nullptr;
    exitHotspotPressed_ = nullptr;
    exitHotspotList_.clear();
    exitHotspotReady_ = false;
    exitHotspotOverlayShown_ = false;
    // Hidden while it zooms out: the zoom's end is not waited for.
    exitHotspotZoomWait_ = nullptr;
    giveLock(exitHotspotLocked_);
}

// ---- Icons

std::optional<CGPoint> InterfaceFinger::exitHotspotIconLocation(const std::string& name) const {
    // While the scene still zooms there is no location, as the icons are not drawn yet.
    if (!exitHotspotOverlayShown_ || !exitHotspotReady_) return std::nullopt;
    TEScene* scene = currentScene();
    TEAnchor* camera = scene ? scene->anchor() : nullptr;
    const CGAffineTransform t = camera ? camera->affineTransform() : CGAffineTransform::identity();
    for (const Ref<TEExitHotspot>& hotspot : exitHotspotList_) {
        if (hotspot->name() != name) continue;
        // The same transform and rounding as in exitHotspotUpdateBelow, so the result is where the
        // icon is drawn. The first hotspot with the name wins.
        const CGPoint p = CGPointApplyAffineTransform(hotspot->positionInScene(), t);
        return CGPoint{std::round(p.x), std::round(p.y)};
    }
    return std::nullopt;
}

void InterfaceFinger::exitHotspotUpdateBelow(TEMeshBatch* below, TEMeshBatch*) {
    // The pulse time stands still while there is nothing to draw.
    if (!exitHotspotReady_ || exitHotspotList_.empty()) return;
    TEScene* scene = currentScene();
    TEAnchor* camera = scene ? scene->anchor() : nullptr;
    const CGAffineTransform t = camera ? camera->affineTransform() : CGAffineTransform::identity();
    const float dt = GameEngine::deltaTime();
    for (const Ref<TEExitHotspot>& hotspot : exitHotspotList_) {
        const bool pressed = hotspot == exitHotspotPressed_;
        // All icons share these two sets of meshes, so each turn of the loop places the meshes and
        // adds them to the batch before the next turn moves them.
        TERenderMesh* frame = (pressed ? exitHotspotMesh_frame2_ : exitHotspotMesh_frame1_).get();
        TERenderMesh* arrow = (pressed ? exitHotspotMesh_arrow2_ : exitHotspotMesh_arrow1_).get();
        TERenderMesh* glass = (pressed ? exitHotspotMesh_glass2_ : exitHotspotMesh_glass1_).get();
        CGPoint p = CGPointApplyAffineTransform(hotspot->positionInScene(), t);
        p = {std::round(p.x), std::round(p.y)};
        // Once per icon, so that more icons pulse faster.
        exitHotspotPulseTime_ += dt;
        // The sine runs from -1 to 1, so the scale runs from 0.9 to 1.1. One pulse takes about
        // 1.57 s of pulse time; three icons advance that time threefold, which makes it about 0.52
        // s on the clock.
        const float s = 0.9f + 0.1f * (std::sin(4 * exitHotspotPulseTime_) + 1);
        if (frame) frame->anchor()->setPosition(p);
        if (arrow) {
            arrow->anchor()->setPosition(p);
            // Only the arrow turns and pulses; the frame and the glass are just moved.
            arrow->anchor()->setRotation(hotspot->rotation());
            arrow->anchor()->setScale({s, s});
        }
        if (glass) glass->anchor()->setPosition(p);
        // Without a batch the meshes are still placed and the pulse still advances.
        if (!below) continue;
        if (frame) below->addNode(frame);
        if (arrow) below->addNode(arrow);
        if (glass) below->addNode(glass);
    }
}

// ---- Pressing an icon

void InterfaceFinger::exitHotspotTouchesBegan(const TouchSet& touches, Event* event) {
    // A press starts with a single finger. Another one landing later leaves the press under way as
    // it is.
    if (!exitHotspotOverlayShown_ || !exitHotspotReady_ || touchCount(touches, event) != 1 || touches.empty()) return;
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    // Kept even when no icon is hit, so the finger can slide onto one afterwards.
    exitHotspotTouch_ = touches.front();
    exitHotspotPressed_ = nullptr;
    const std::optional<CGPoint> at = scenePoint(currentScene(), engine->locationInGLView(exitHotspotTouch_.get()));
    if (!at) return;
    for (const Ref<TEExitHotspot>& hotspot : exitHotspotList_) {
        // Where icons overlap, the first in the list is pressed.
        if (hotspot->containsPoint(*at, false)) {
            exitHotspotPressed_ = hotspot;
            return;
        }
    }
}

void InterfaceFinger::exitHotspotTouchesMoved(const TouchSet& touches, Event*) {
    if (!exitHotspotTouch_ || !touchSetContains(touches, exitHotspotTouch_.get())) return;
    GameEngine* engine = GameEngine::instance();
    // The old icon is remembered for the wider test below, while the member starts empty so that a
    // finger off every icon leaves none pressed.
    const Ref<TEExitHotspot> was = std::move(exitHotspotPressed_);
    exitHotspotPressed_ = nullptr;
    const std::optional<CGPoint> at =
        engine ? scenePoint(currentScene(), engine->locationInGLView(exitHotspotTouch_.get())) : std::nullopt;
    if (!at) return;
    for (const Ref<TEExitHotspot>& hotspot : exitHotspotList_) {
        // The icon pressed stays pressed within twice its radius.
        if (hotspot->containsPoint(*at, hotspot == was)) {
            exitHotspotPressed_ = hotspot;
            return;
        }
    }
}

void InterfaceFinger::exitHotspotTouchesEnded(const TouchSet& touches, Event*) {
    if (!exitHotspotTouch_ || !touchSetContains(touches, exitHotspotTouch_.get())) return;
    // Running the action may release the finger, so it holds itself until the method ends.
    Ref<InterfaceFinger> keep(this);
    // Looked up before the pressed icon is cleared and the list emptied, as both hold the hotspot
    // it is read from.
    Ref<TEAction> action(exitHotspotPressed_ ? exitHotspotActionFromExitHotspot(exitHotspotPressed_.get()) : nullptr);
    exitHotspotTouch_ = nullptr;
    exitHotspotPressed_ = nullptr;
    // Lifting beside the icons, or on one that gives no action, leaves the overlay open.
    if (!action) return;
    exitHotspotHide();
    // Saved after the overlay is gone and before the action runs, so the save comes ahead of
    // whatever the action changes.
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->saveGameState();
    triggerAction(action.get());
}

void InterfaceFinger::exitHotspotTouchesCancelled(const TouchSet& touches, Event*) {
    // A cancelled touch runs no action, and the overlay stays open.
    if (!exitHotspotTouch_ || !touchSetContains(touches, exitHotspotTouch_.get())) return;
    exitHotspotTouch_ = nullptr;
    exitHotspotPressed_ = nullptr;
}

// ---- Direct touch

void InterfaceFinger::directTouchBegan(Touch* touch) {
    // Only noted here. The next refreshFingerDirectTouch does the walk, so several moves before it
    // cost just one.
    fingerDirectTouch_ = Ref<Touch>(touch);
    fingerDirectTouchPhase_ = kPhaseBegan;
}

void InterfaceFinger::directTouchMoved(const TouchSet& touches) {
    if (fingerDirectTouch_ && touchSetContains(touches, fingerDirectTouch_.get())) fingerDirectTouchPhase_ = kPhaseMoved;
}

void InterfaceFinger::directTouchEnded(const TouchSet& touches) {
    if (!fingerDirectTouch_ || !touchSetContains(touches, fingerDirectTouch_.get())) return;
    // The refresh returns at once on a handled phase, so without this a finger lifted after the
    // last refresh would run nothing.
    fingerDirectTouchPhase_ = kPhaseEnded;
    refreshFingerDirectTouch(true);
}

void InterfaceFinger::directTouchCancelled(const TouchSet& touches) {
    if (!fingerDirectTouch_ || !touchSetContains(touches, fingerDirectTouch_.get())) return;
    // Cleared before the refresh, which then has no point and plays "outside" on all the touch
    // meshes.
    fingerDirectTouch_ = nullptr;
    fingerDirectTouchPhase_ = kPhaseCancelled;
    refreshFingerDirectTouch(false);
}

bool InterfaceFinger::hasDirectTouch() const { return fingerDirectTouch_ != nullptr; }

void InterfaceFinger::refreshFingerDirectTouch(bool release) {
    if (fingerDirectTouchPhase_ == kPhaseHandled) return;
    // Set before the walk, so a nested call returns at once.
    fingerDirectTouchPhase_ = kPhaseHandled;
    Ref<InterfaceFinger> keep(this);
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    Ref<TEScene> scene(flow ? flow->scene() : nullptr);
    GameEngine* engine = GameEngine::instance();

    // No touch, or a camera that cannot be inverted: inside no zone.
    std::optional<CGPoint> at;
    if (fingerDirectTouch_ && engine) at = scenePoint(scene.get(), engine->locationInGLView(fingerDirectTouch_.get()));
    // The fallback point is never tested: both the zone test and the puzzle's test need a real
    // point first.
    const CGPoint sp = at.value_or(CGPoint{-1, -1});
    // A new walk drops an action still waiting for its mesh. directTouchUpInside then only gives
    // the lock back.
    directTouchAction_ = nullptr;
    Ref<TEAction> chosen;
    Ref<TERenderMesh> chosenMesh;
    Ref<MiniGame> puzzle(flow ? flow->sceneMiniGame() : nullptr);
    TERenderNode* root = scene ? scene->rootNode() : nullptr;
    if (scene) {
        // The lists may not change under the walk: a mesh or the puzzle could.
        const std::vector<Ref<TEZone>> zones = scene->zones();
        for (const Ref<TEZone>& zone : zones) {
            if (!zone) continue;
            const bool inside = at && zone->containsPoint(sp);
            const std::vector<Ref<TEAction>> actions = zone->actions();
            for (const Ref<TEAction>& action : actions) {
                if (!action) continue;
                TECondition* condition = action->condition();
                const bool ok = !condition || condition->evaluate();
                // The condition names the mesh to light. An action without a condition has no mesh
                // but can still be chosen.
                const std::optional<std::string> name = condition ? condition->action("TOUCH") : std::nullopt;
                Ref<TERenderMesh> mesh(name && root ? dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(*name))
                                                    : nullptr);
                // Needs both the finger in the zone and a condition that holds, so a mesh whose
                // action is not allowed stays dimmed under the finger.
                if (mesh) mesh->startAnimForKey(ok && inside ? "inside" : "outside");
                // The first match in zone order, then action order, is chosen. The walk goes on
                // after that because the remaining meshes still need their animation. A puzzle can
                // refuse an action, and then the next candidate is tried.
                if (release && inside && ok && !chosen &&
                    (!puzzle || puzzle->isTriggerActionAllowed(action.get(), sp))) {
                    chosen = action;
                    chosenMesh = mesh;
                }
            }
        }
    }
    // While the finger is down only the meshes change.
    if (!release) return;
    fingerDirectTouch_ = nullptr;
    if (!chosen) return;
    takeLock(directTouchLocked_);
    // Stored before the animation starts, so that directTouchUpInside finds it however soon it is
    // called.
    directTouchAction_ = chosen;
    if (chosenMesh)
        chosenMesh->startAnimForKey("touchupinside",
                                    startWait(this, directTouchWait_, &InterfaceFinger::directTouchUpInside),
                                    selector(&FingerWait::didStop));
    else
        directTouchUpInside();
}

void InterfaceFinger::directTouchUpInside() {
    directTouchWait_ = nullptr;
    // Given back before the action runs, so the action does not start under this lock.
    giveLock(directTouchLocked_);
    // Moved to a local and cleared first, so that whatever the action sets off finds no old action
    // waiting here.
    Ref<TEAction> action = std::move(directTouchAction_);
    directTouchAction_ = nullptr;
    if (action) triggerAction(action.get());
}
