#pragma once
// The contract of the object bound to a puzzle scene or to the main-menu
// scene. Every operation is required: an implementation with nothing to do
// leaves it empty, answers 0 or answers YES. The scene calls update and
// render (SceneMiniGame); the flow controller, the touch routing, the menu,
// the action runner and the finger cursor call the rest.

#include "platform/Geometry.h"
#include "platform/Touch.h"
#include "scene/SceneHost.h"

class TEAction;
class TEView;

class MiniGame : public SceneMiniGame {
public:
    // Blur amount 0 to 1 for the snapshot blur rule, used unscaled.
    virtual float sceneBlur() = 0;
    // The scene is about to change; the screen fades with the object still running.
    virtual void sceneWillHide() = 0;
    // The scene unloads; the object is released right after.
    virtual void unload() = 0;
    // The scene's "_SHOW" script has finished.
    virtual void sceneDidShow() = 0;

    virtual void touchesBegan(const TouchSet& touches, Event* event) = 0;
    virtual void touchesMoved(const TouchSet& touches, Event* event) = 0;
    virtual void touchesEnded(const TouchSet& touches, Event* event) = 0;
    virtual void touchesCancelled(const TouchSet& touches, Event* event) = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
    // Sent before the menu's own handling of its back button.
    virtual void buttonBackTouchUpInside() = 0;

    // An action has run and its variables are applied.
    virtual void triggerActionVariables(TEAction* action) = 0;
    // NO passes a direct-touch action over for the next qualifying one.
    virtual bool isTriggerActionAllowed(TEAction* action, CGPoint touchLocation) = 0;
};
