#pragma once
// The finger cursor with the action runner.
//
// The cursor is not drawn yet: it takes no touch of its own and shows
// nothing; code that drives the magnifying glass shows and places it through
// the setters. A tap on the scene (a touch that ends close to where it began,
// while the game takes gestures) runs the first action the zone under it
// offers, as the popup will.
//
// The runner carries out one action and whatever follows it, with input
// locked between its steps: the first line's sound and the entry animation,
// the dialogue, the exit animation, the crowbar when the action asks for it,
// the variables and the puzzle's and the script's hooks, then the first
// command present. A scene change, a movie, the game-over screen, a choice
// dialogue or a store page ends the chain and drops its completion; after
// anything else the chain goes on: a "_LOAD" or "_SHOW" loop with the zone's
// next action that holds, an action of the player's with the scene's "_AUTO"
// zone, until nothing qualifies and the completion runs. A following action
// always starts in the next frame, so even content whose conditions never
// change runs one action a frame until the chain is cut.
//
// The screens it hands over to are reached by their own classes through
// InterfaceObjects; a missing one (test doubles) counts as done in the next
// frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/GameInterface.h"

class InventoryItem;
class TEAction;
class TEExitHotspot;
class TERenderMesh;
class TERenderNode;
class TEZone;

class InterfaceFinger : public FingerCursor {
public:
    // The shared "Interface" tree (may be null); nothing is taken from it yet.
    explicit InterfaceFinger(TERenderNode* root);
    ~InterfaceFinger() override;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    // A chain waiting on the camera or a mesh of the scene that goes would
    // wait for ever, and one between two actions would go on in a scene that
    // is gone: either ends here, giving input back, without its completion.
    void sceneWillUnload() override;
    void sceneDidLoad() override;
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override;
    void render() override;

    bool needRenderWithMagGlass() const override { return needRenderWithMagGlass_; }
    CGPoint renderMagGlassTouchLocation() const override { return renderMagGlassTouchLocation_; }
    CGPoint renderMagGlassLocation() const override { return renderMagGlassLocation_; }
    void setNeedRenderWithMagGlass(bool shown) { needRenderWithMagGlass_ = shown; }
    void setRenderMagGlassTouchLocation(CGPoint point) { renderMagGlassTouchLocation_ = point; }
    void setRenderMagGlassLocation(CGPoint point) { renderMagGlassLocation_ = point; }

    bool needSceneBlur() const override;
    bool sceneMoveEnabled() const override;
    // One overlay for the whole process, whichever cursor asks.
    bool exitHotspotOverlayShown() const override { return exitHotspotOverlayShown_; }
    Touch* getTouch() const override;

    // ---- The finger cursor, magnifying glass and action popup (InterfaceFingerCursor.cpp)
    bool renderMagGlass() const { return needRenderWithMagGlass_; }
    bool renderFingerPopup() const;
    // The item carried under the glass; null when none.
    InventoryItem* inventoryItem() const;
    // The menu hands a dragged item to the scene: the touch holds the glass at once.
    void setInventoryItem(InventoryItem* item, Touch* touch);
    void hideMagGlass();
    // Glass and popup go, and the touch they followed; YES when an action
    // is about to run in their place.
    void hideMagGlassBeforeTriggerAction(bool trigger);
    // Where choice 1 to 4 of the shown popup can be touched (drawing space);
    // none without that choice.
    std::optional<CGPoint> popupChoiceLocation(unsigned index) const;

    // ---- Exit-hotspot overlay and direct-touch zones (InterfaceFingerExit.cpp)
    void exitHotspotShow();
    // Also called by the menu when the player starts pulling it down.
    void exitHotspotHide();
    void exitHotspotShowCancel();
    void exitHotspotShowZoomOutDidStop();
    bool exitHotspotEnabled() const;
    bool exitHotspotReady() const;
    // Where the icon of the named shown hotspot is drawn (drawing space);
    // none while the overlay is not ready or the hotspot is not listed.
    std::optional<CGPoint> exitHotspotIconLocation(const std::string& name) const;
    void refreshFingerDirectTouch(bool release);
    void directTouchUpInside();

    // ---- The action runner
    // An action the player chose: an "_AUTO" action may take its place. A
    // chain without loop or completion.
    void triggerAction(TEAction* action);
    // Runs the action as it is (no "_AUTO" in its place). The completion is
    // performed once, when the chain ends normally; never after a command
    // that hands the game over. A call while a chain runs takes its place
    // and drops the earlier completion. The target is not kept alive.
    void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) override;
    // The start step. The magnifying glass is hidden even when nothing runs.
    void triggerAction(TEAction* action, bool triggerAuto);

    // YES for no action, an action of a plain zone, or of the "_AUTO" zone.
    static bool canTriggerAutoAction(TEAction* action);
    // The first "_AUTO" action that may take the place of, or follow, the
    // given one; null when none qualifies.
    TEAction* actionWillTriggerAutoAction(TEAction* action) const;

    // Plays an animation spec, then performs the step: "OFFSET=x:y" moves the
    // camera, "ZOOM=x:y" moves and zooms in, "Mesh#Anim" plays an animation
    // of a direct child mesh of the scene root. Anything else, no spec, or a
    // missing mesh, animation or scene: the step at once.
    void startAnim(const std::optional<std::string>& spec, SEL didStop);

    // ---- Exit lookups for the exit-hotspot overlay. Trials that apply
    // variables put every variable and the inventory order back.
    // The zone's first action that leads out through its linked exit, at
    // once or through "_AUTO" actions (at most kMaxAutoSteps of them).
    TEAction* exitHotspotActionFromZone(TEZone* zone);
    // The first such action over the zones linked to the hotspot.
    TEAction* exitHotspotActionFromExitHotspot(TEExitHotspot* hotspot);
    // Per linked zone in zone order, each hotspot of its name that the zone
    // leads through (a hotspot linked from two zones is listed twice); empty
    // for none.
    std::vector<Ref<TEExitHotspot>> exitHotspotArray();

    // Longer chains are cut (with a log line and the completion): content
    // whose actions never change what their conditions test would otherwise
    // run for ever.
    static constexpr int kMaxChainLength = 100;
    static constexpr int kMaxAutoSteps = 100;

    // ---- Runner state, as the steps see it
    TEAction* triggerActionTemp() const { return triggerActionTemp_.get(); }
    const std::optional<std::string>& triggerLoop() const { return triggerLoop_; }
    int triggerPendingCount() const { return triggerPendingCount_; }
    // The runner's unit of the input lock is taken.
    bool holdsInputLock() const { return locked_; }
    // Actions run by the current chain so far.
    int chainLength() const { return chainLength_; }

private:
    // Where the chain waits; a callback of another step is stale and ignored.
    enum class Step { Idle, Start, DialogWait, Dialog, AnimOut, Crowbar, Cellphone, Continue, LoadDialog, Hop };
    class AnimationWait;

    // The steps, each the completion of the one before.
    void triggerActionSoundInDidStop();
    void triggerActionAnimInDidStop();
    void triggerActionAnimOrSoundInDidStop();
    void triggerActionDialog();
    void triggerActionDialogDidStop();
    // The effects: crowbar, variables, hooks, "actioncount", the command.
    void triggerActionAnimOutDidStop();
    void triggerActionCrowbarDidStop();
    void triggerActionCellphoneMessageDidStop();
    void triggerActionLoadDialogDidStop();
    // The crowbar was given up: nothing applies, the completion is dropped.
    void triggerActionCancel();
    void triggerActionDidStop();
    void triggerActionLoop();

    void lock();
    void unlock();
    // Loop name and completion go without being performed.
    void clearLoopAndCompletion();
    // After an action: the loop's or "_AUTO"'s next action in the next frame,
    // or the end of the chain (the completion, for a loop) now.
    void continueChain();
    void triggerActionHop();
    void cancelHop();
    // Leaves every wait: pending steps are dropped, input comes back.
    void abandonChain();

    // ---- The cursor's share of each event and frame (InterfaceFingerCursor.cpp).
    void cursorTouchesBegan(const TouchSet& touches, Event* event);
    void cursorTouchesMoved(const TouchSet& touches, Event* event);
    void cursorTouchesEnded(const TouchSet& touches, Event* event);
    void cursorTouchesCancelled(const TouchSet& touches, Event* event);
    void cursorUpdateBelow(TEMeshBatch* below, TEMeshBatch* above);
    void cursorSceneWillUnload();
    void cursorSceneDidLoad();
    void cursorRender();

    // ---- The overlay's and the direct touch's share (InterfaceFingerExit.cpp).
    // The cursor's single-touch path in a scene with direct interaction.
    void directTouchBegan(Touch* touch);
    void directTouchMoved(const TouchSet& touches);
    void directTouchEnded(const TouchSet& touches);
    void directTouchCancelled(const TouchSet& touches);
    bool hasDirectTouch() const;
    void exitHotspotTouchesBegan(const TouchSet& touches, Event* event);
    void exitHotspotTouchesMoved(const TouchSet& touches, Event* event);
    void exitHotspotTouchesEnded(const TouchSet& touches, Event* event);
    void exitHotspotTouchesCancelled(const TouchSet& touches, Event* event);
    // The three-finger tap window, after the rest of a touch-down or touch-up.
    void exitHotspotTapBegan(const TouchSet& touches, Event* event);
    void exitHotspotTapEnded(const TouchSet& touches, Event* event);
    void exitHotspotUpdateBelow(TEMeshBatch* below, TEMeshBatch* above);
    void exitSceneWillUnload();
    // The icon art from the interface tree; the overlay and the direct touch
    // let go of everything when the cursor goes.
    void exitInit(TERenderNode* root);
    void exitRelease();

    static inline bool exitHotspotOverlayShown_ = false;

    bool needRenderWithMagGlass_ = false;
    CGPoint renderMagGlassTouchLocation_{0, 0};
    CGPoint renderMagGlassLocation_{0, 0};

    // The chain.
    Ref<TEAction> triggerActionTemp_;
    std::optional<std::string> triggerLoop_;
    Callback triggerDidStop_;
    int triggerPendingCount_ = 0;
    bool triggerAutoAllowed_ = false;
    Step step_ = Step::Idle;
    bool locked_ = false;
    int chainLength_ = 0;
    // Set while a hop hands the chain its next action.
    bool continuing_ = false;
    // The camera move or mesh animation waited for; dropping it silences its callback.
    Ref<Object> animationWait_;

    // ---- Cursor state (InterfaceFingerCursor.cpp)
    // The touch that may end as a tap, and where it began (drawing space).
    Ref<Touch> tapTouch_;
    CGPoint tapStart_{0, 0};

    // ---- Overlay and direct-touch state (InterfaceFingerExit.cpp)
    // The interface tree's "ExitHotspot" and its icon at rest (1) and pressed
    // (2); any of them may be missing, and then draws nothing.
    Ref<TERenderNode> exitHotspotNode_;
    Ref<TERenderMesh> exitHotspotMesh_frame1_, exitHotspotMesh_arrow1_, exitHotspotMesh_glass1_;
    Ref<TERenderMesh> exitHotspotMesh_frame2_, exitHotspotMesh_arrow2_, exitHotspotMesh_glass2_;
    // The direct touch and its phase: 0 began, 1 moved, 3 ended, 4
    // cancelled, 2 handled (nothing to refresh).
    Ref<Touch> fingerDirectTouch_;
    int fingerDirectTouchPhase_ = 2;

    // One overlay for the program. The zoom-out and the tap window call back
    // through waits of their own, so that a hide (or a new chain cancelling
    // the cursor's requests) can drop them.
    static bool exitHotspotReady_;
    static std::vector<Ref<TEExitHotspot>> exitHotspotList_;
    static Ref<Touch> exitHotspotTouch_;
    static Ref<TEExitHotspot> exitHotspotPressed_;
    static float exitHotspotPulseTime_;
    static bool exitHotspotTapPending_;
    static uint32_t exitHotspotTapCount_;
    static Ref<Object> exitHotspotZoomWait_;
    static Ref<Object> exitHotspotTapWait_;
    // The overlay's unit of the input lock, held while it zooms out.
    static bool exitHotspotLocked_;
    // The direct touch's chosen action, waiting for its mesh's
    // "touchupinside", with its unit of the lock.
    static Ref<TEAction> directTouchAction_;
    static Ref<Object> directTouchWait_;
    static bool directTouchLocked_;
};
