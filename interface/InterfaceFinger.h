#pragma once
// The finger cursor with the action runner.
//
// Holding a finger on the scene for 0.2 s raises the magnifying glass above
// it, with the name of the zone beneath as its caption; the glass follows the
// finger and tilts away from the screen's sides and top. Lifting the finger
// opens the popup of up to four of the zone's actions around the glass (a
// quick tap opens both at once); lifting a finger on a choice runs it. An
// item dragged out of the menu is carried under the glass and offers the
// zone's one use for it.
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

#include "engine/Utility.h"
#include "game/GameInterface.h"
#include "interface/InventoryItem.h"
#include "scene/TEAnchor.h"
#include "scene/TERenderMesh.h"

class TEAction;
class TEExitHotspot;
class TERenderMesh;
class TERenderNode;
class TEZone;

class InterfaceFinger : public FingerCursor {
public:
    // The shared "Interface" tree (may be null): the cursor takes its
    // "Finger" and "FingerPopup" nodes.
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

    bool needRenderWithMagGlass() const override { return renderMagGlass_; }
    CGPoint renderMagGlassTouchLocation() const override { return renderMagGlassTouchLocation_; }
    CGPoint renderMagGlassLocation() const override { return renderMagGlassLocation_; }

    bool needSceneBlur() const override;
    bool sceneMoveEnabled() const override;
    // One overlay for the whole process, whichever cursor asks.
    bool exitHotspotOverlayShown() const override { return exitHotspotOverlayShown_; }
    Touch* getTouch() const override;

    // ---- The finger cursor, magnifying glass and action popup (InterfaceFingerCursor.cpp)
    bool renderMagGlass() const { return renderMagGlass_; }
    bool renderFingerPopup() const { return renderFingerPopup_; }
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

    // How far above the finger the glass goes, untilted.
    static constexpr float kGlassOffset = 70.0f;
    // Where the glass is going and the touch it follows (-1, -1 when none).
    CGPoint renderMagGlassTargetLocation() const { return renderMagGlassTargetLocation_; }
    CGPoint touchLocation() const { return touchLocation_; }
    // The glass's swing between two places.
    const KtTiming& fingerPosition() const { return fingerPosition_; }
    // The turn of the glass about the finger, degrees clockwise.
    float fingerTilt() const;
    // The action behind choice 1 to 4; null where there is none.
    TEAction* fingerPopupAction(unsigned index) const;
    // The choice under a drawing-space point: 1 to 4, none off the choices.
    std::optional<unsigned> fingerPopupIndexFromLocation(CGPoint location) const;
    // The angle at C between the directions to A and to B, in degrees (0 to 90:
    // the directions count without their sense).
    static float triangleAngleFromA(CGPoint a, CGPoint b, CGPoint c);
    static float triangleAngleFromVectorA(CGPoint a, CGPoint b);
    TERenderNode* fingerNode() const { return finger_.get(); }
    TERenderNode* fingerPopupNode() const { return fingerPopup_.get(); }

    // String idents: the caption and the labels of choices 1 to 4.
    static constexpr int kCaptionStringIdent = 55;
    static constexpr int kLabelStringIdent = 56;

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
    void cursorInit(TERenderNode* root);
    void cursorRelease();
    void renderMagGlassDelayed();
    void refreshMagGlassTouchLocation(CGPoint location, bool began);
    void showPopup();
    void showPopupDidStop(unsigned index);
    void showPopupDidStop1();
    void showPopupDidStop2();
    void showPopupDidStop3();
    void showPopupDidStop4();
    void hidePopup();
    void refreshFingerPopupHighlight(bool release);
    // Whether the finger may raise the glass now (one touch, no screen over the scene).
    bool cursorTakesTouches(const Event* event, const TouchSet& touches) const;
    // Box i's rectangle in the popup node's space (x0, y0, x1, y1: y up).
    std::optional<CGRect> popupBoxRect(unsigned index) const;
    void placePopupLabels();

    Ref<TERenderNode> finger_;
    Ref<TERenderMesh> fingerPendulum_, fingerRingBottom_, fingerGear_, fingerRingTop_, fingerGlass_, fingerBoxLeft_,
        fingerBoxRight_;
    Ref<TEAnchor> fingerAnchor_;
    Ref<TERenderNode> fingerPopup_;
    Ref<TERenderMesh> fingerPopupPopup_[4];
    Ref<TERenderMesh> fingerPopupPopupHighlight_[4];
    CGPoint fingerPopupOffset_[4]{};
    Ref<TEAction> fingerPopupAction_[4];
    bool renderFingerPopup_ = false;
    bool renderMagGlass_ = false;
    Ref<Touch> fingerTouch_;
    Ref<Touch> fingerTouchTemp_;
    Ref<Touch> fingerPopupTouch_;
    // 0 began, 1 moved, 3 ended, 2 handled.
    int fingerPopupTouchPhase_ = 2;
    KtTiming fingerPosition_;
    CGPoint touchLocation_{-1, -1};
    CGPoint renderMagGlassTouchLocation_{0, 0};
    CGPoint renderMagGlassLocation_{0, 0};
    CGPoint renderMagGlassTargetLocation_{0, 0};
    Ref<InventoryItem> inventoryItem_;
    // What the strings were last given, so that nothing is rewritten unchanged.
    std::optional<CGPoint> captionPosition_;
    std::optional<CGPoint> labelPosition_[4];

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
