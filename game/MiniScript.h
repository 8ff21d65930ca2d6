#pragma once
// The contract of the tutorial script: gates that open the game's features
// one by one, and notifications of what the player did. Without a bound
// script every gate counts as open and nothing is notified, so each caller
// asks the flow controller for the script first.

#include "platform/Object.h"
#include "platform/Touch.h"

class TEAction;

class MiniScript : public Object {
public:
    // ---- Gates: NO blocks the feature.
    // The autosave of the game in progress.
    virtual bool saveEnabled() = 0;
    // The pinch zoom.
    virtual bool sceneZoomEnabled() = 0;
    // The one-finger pan (the move still reaches the puzzle).
    virtual bool sceneMoveEnabled() = 0;
    // The magnifying glass at a touch-down on the scene.
    virtual bool fingerMagGlassEnabled() = 0;
    // The action popup when the finger is lifted.
    virtual bool fingerPopupEnabled() = 0;
    virtual bool exitHotspotEnabled() = 0;
    // The menu's pull tab.
    virtual bool menuSliderEnabled() = 0;
    virtual bool menuButtonsEnabled() = 0;
    virtual bool menuCloseEnabled() = 0;
    virtual bool menuItemDragEnabled() = 0;
    virtual bool menuItem3dEnabled() = 0;
    // Using a dragged item on the scene.
    virtual bool menuUseWithEnabled() = 0;

    // ---- Notifications
    // Every frame while the render mode is not 0.
    virtual void update() = 0;
    // After the scene's object's sceneDidShow.
    virtual void sceneDidShow() = 0;
    virtual void sceneDidZoomIn() = 0;
    virtual void sceneDidZoomOut() = 0;
    // After each pan step of the flow controller.
    virtual void sceneDidMove(Touch* touch) = 0;
    virtual void fingerDidAppear() = 0;
    virtual void fingerDidMove(Touch* touch) = 0;
    // After the action's variables and the puzzle's triggerActionVariables.
    virtual void fingerPopupDidTriggerAction(TEAction* action) = 0;
    virtual void fingerUseWithDidCancel() = 0;
    virtual void menuInventoryListDidAppear() = 0;
    virtual void menuInventoryItem3dDidAppear() = 0;
};
