#pragma once
// The dialogue player as the flow controller, the interface and the tutorial
// script reach it. GameEngine_Dialog is the game's one; tests hand the flow
// controller recording doubles through the factory.

#include <map>
#include <string>

#include "game/GameInterface.h"
#include "game/TEDialogCharacter.h"
#include "platform/Object.h"

class TEAction;
class TEView;

class DialoguePlayer : public Object, public TouchReceiver {
public:
    // Plays the action's lines; target's selector runs once when it has ended.
    virtual void startDialogFromAction(TEAction* action, bool renderCharacter, bool renderBlur,
                                       bool startFirstSound, Object* target, SEL selector) = 0;
    // The same with portraits, blur and the first line's sound.
    void startDialogFromAction(TEAction* action, Object* target, SEL selector) {
        startDialogFromAction(action, true, true, true, target, selector);
    }
    virtual void update() = 0;
    virtual void render() = 0;
    virtual void viewTouchUpInside(TEView* view) = 0;
    // YES from the start of a dialogue until its fade-out has ended.
    virtual bool dialog() const = 0;
    // The blur behind the dialogue; 0 without one or with the gradient band.
    virtual float sceneBlur() const = 0;
    // The portraits, for the resource release and reload.
    virtual TEDialogCharacter* mainCharacter() const = 0;
    virtual const std::map<std::string, Ref<TEDialogCharacter>>& dialogCharacters() const = 0;
};
