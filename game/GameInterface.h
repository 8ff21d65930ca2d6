#pragma once
// What the flow controller, the dialogue player and the scene call of the
// in-game interface above them: one contract per screen, with exactly the
// operations they use. The interface's classes implement these; the program
// makes them through the factory it hands to the flow controller.

#include <string>

#include "engine/FlowController.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Touch.h"
#include "scene/SceneHost.h"

class MessagePuzzle;
class TEAction;
class TEMeshBatch;
class TERenderNode;
class TEScene;
class TEView;

// The touch handlers every screen that takes raw touches answers.
class TouchReceiver {
public:
    virtual ~TouchReceiver() = default;
    virtual void touchesBegan(const TouchSet& touches, Event* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, Event* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, Event* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, Event* event) = 0;
};

// The modal alert (built on the shared "Interface" tree).
class AlertView : public Object {
public:
    virtual void update() = 0;
    virtual void render() = 0;
    // YES while an alert is up.
    virtual bool active() const = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
    // Type 0: one continue button; type 1: yes and no. Once the alert has
    // closed, continue and yes call target's yes selector, no its no selector
    // (nothing for a null one), each with the context. While another alert is
    // up nothing shows and target's no selector runs at once.
    virtual void showWithType(int type, const std::string& message, Object* target, SEL1 selectorYes,
                              SEL1 selectorNo, Object* context) = 0;
};

// The game-over screen.
class GameOverScreen : public Object {
public:
    virtual void update() = 0;
    virtual void render() = 0;
    virtual bool active() const = 0;
    // Its blur animation while active, else 0.
    virtual float sceneBlur() const = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
};

// The finger cursor with its magnifying glass, action popup, exit-hotspot
// overlay and the action runner.
class FingerCursor : public Object, public MagnifyingGlassCursor, public TouchReceiver {
public:
    // Hides the exit-hotspot overlay; the first step of every scene unload.
    virtual void sceneWillUnload() = 0;
    // Makes its caption and popup strings when missing.
    virtual void sceneDidLoad() = 0;
    // The frame's step; adds the meshes it wants drawn to the two batches.
    virtual void updateBelow(TEMeshBatch* below, TEMeshBatch* above) = 0;
    virtual void render() = 0;
    // YES while the action popup is shown (blur 1 in the snapshot rule).
    virtual bool needSceneBlur() const = 0;
    // NO while the exit-hotspot overlay is shown and a finger rests on a hotspot.
    virtual bool sceneMoveEnabled() const = 0;
    // YES while the exit-hotspot overlay is shown.
    virtual bool exitHotspotOverlayShown() const = 0;
    // The touch it is tracking; null when none.
    virtual Touch* getTouch() const = 0;
    // Runs the action with input locked. Unless it ends in a scene change, a
    // movie, the game-over screen, a dialogue or a store link, it asks the
    // flow controller again with the same loop name, so a script zone runs
    // until no action qualifies and then target performs selector.
    virtual void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) = 0;
};

// The choice dialogue.
class ChoiceDialog : public Object, public TouchReceiver {
public:
    virtual void update() = 0;
    virtual void render() = 0;
    // YES while a choice is shown.
    virtual bool choice() const = 0;
    // Its fade value while a choice is shown, else 0.
    virtual float sceneBlur() const = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
    // A drag on its scrolling list (view ident 61).
    virtual void viewTouch(TEView* view, CGPoint moved) = 0;
    // The node of its own archive; null when not loaded.
    virtual TERenderNode* nodeInterface() const = 0;
};

// The cellphone.
class Cellphone : public Object, public TouchReceiver {
public:
    virtual void update() = 0;
    virtual void render() = 0;
    // YES while the phone is out.
    virtual bool isSwitchedOn() const = 0;
    // Its blur animation while switched on, else 0.
    virtual float sceneBlur() const = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
    // The switch-on countdown back to 3 seconds.
    virtual void resetSwitchOnTimer() = 0;
    // The root of its own archive; null when not loaded.
    virtual TERenderNode* rootNode() const = 0;
};

// The crowbar interaction; the scene updates and draws it while it runs.
class CrowbarInteraction : public SceneCrowbar {
public:
    // Uses the crowbar once (while started). Its own frame update asks for it
    // a frame after a sample far from its shake filter; it registers nothing
    // with the engine.
    virtual void didShake() = 0;
};

// The pull-down menu with the inventory.
class PullDownMenu : public Object, public TouchReceiver {
public:
    // Removes its back button; right after the finger cursor's.
    virtual void sceneWillUnload() = 0;
    // Sets up the slot page and the back button for the new scene.
    virtual void sceneDidLoad() = 0;
    virtual void updateBelow(TEMeshBatch* below, TEMeshBatch* above) = 0;
    virtual void render() = 0;
    virtual void renderAbove() = 0;
    // YES while fully closed.
    virtual bool closed() const = 0;
    // The opacity of an item flying into the inventory, else 0.
    virtual float sceneBlur() const = 0;
    // 0 with the menu closed, 1 fully open.
    virtual float sceneFullBlur() const = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
    // Reloads the summary of slot 1 to 6 and plays its change animation.
    virtual void saveSlotDidChange(int slot) = 0;
    // Scrolls the inventory strip back to its start.
    virtual void resetItemOffset() = 0;

    // What the resource release and reload reach; each null when not loaded.
    virtual TERenderNode* nodeItemHighlight() const = 0;
    virtual TEScene* menuInfo() const = 0;
    virtual TERenderNode* item3d() const = 0;
    virtual TERenderNode* inventoryItemPickedUp() const = 0;
    virtual MessagePuzzle* miniGameMessage() const = 0;
};
