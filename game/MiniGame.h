#pragma once
// The contract of the object bound to a puzzle scene or to the main-menu
// scene. Every operation is required: an implementation with nothing to do
// leaves it empty, answers 0 or answers YES. The scene calls update and
// render (SceneMiniGame); the flow controller, the touch routing, the menu,
// the action runner and the finger cursor call the rest.
//
// Below it, what the game needs of single puzzle classes beyond the
// contract: the callbacks the engine makes and what the resource release and
// reload reads. The flow controller finds them on its bound object by these
// contracts, never by the puzzle's own class.

#include <cstddef>

#include "game/GameInterface.h"
#include "platform/Geometry.h"
#include "platform/Touch.h"
#include "scene/SceneHost.h"

class TEAction;
class TERenderMesh;
class TERenderNode;
class TEView;
class Texture2D;

class MiniGame : public SceneMiniGame, public TouchReceiver {
public:
    // Blur amount 0 to 1 for the snapshot blur rule, used unscaled.
    virtual float sceneBlur() = 0;
    // The scene is about to change; the screen fades with the object still running.
    virtual void sceneWillHide() = 0;
    // The scene unloads; the object is released right after.
    virtual void unload() = 0;
    // The scene's "_SHOW" script has finished.
    virtual void sceneDidShow() = 0;

    virtual void viewTouchUpInside(TEView* view) = 0;
    // Sent before the menu's own handling of its back button.
    virtual void buttonBackTouchUpInside() = 0;

    // An action has run and its variables are applied.
    virtual void triggerActionVariables(TEAction* action) = 0;
    // NO passes a direct-touch action over for the next qualifying one.
    virtual bool isTriggerActionAllowed(TEAction* action, CGPoint touchLocation) = 0;
};

// The animated main menu on "MainMenuStreet".
class MainMenuGame : public MiniGame {
public:
    // The completion of the tell-a-friend mail; called once.
    virtual void tellAFriendDidStop() = 0;
    virtual TERenderNode* nodeScreenHeadphones() const = 0;
    virtual TERenderNode* nodeMoreGames() const = 0;
    virtual Texture2D* textureCreditsMask() const = 0;
};

// The sudoku: shaking the device is one of its moves.
class SudokuGame : public MiniGame {
public:
    virtual void didShake() = 0;
};

class SlotMachineGame : public MiniGame {
public:
    virtual TERenderNode* mesh() const = 0;
    virtual TERenderNode* arrow() const = 0;
};

class PaintingsCoverGame : public MiniGame {
public:
    virtual TERenderNode* screwdriver() const = 0;
    virtual TERenderNode* arrow() const = 0;
};

class PaintingsGame : public MiniGame {
public:
    virtual size_t meshCount() const = 0;
    // Null when i is not below the count.
    virtual TERenderMesh* meshAtIndex(size_t i) const = 0;
};

// The torn-message puzzle the menu holds; it takes every touch while it runs.
class MessagePuzzle : public Object, public TouchReceiver {
public:
    virtual TERenderNode* background() const = 0;
    // Comes up; target performs selector once it is shown.
    virtual void startDidEndTarget(Object* target, SEL selector) = 0;
    // Goes away; target performs selector once it is gone.
    virtual void stopDidEndTarget(Object* target, SEL selector) = 0;
    virtual void updateBelow(TEMeshBatch* below, TEMeshBatch* above) = 0;
    virtual void render() = 0;
};
