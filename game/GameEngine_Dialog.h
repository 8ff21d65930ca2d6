#pragma once
// The dialogue player. Until dialogues are played it never runs one: it
// answers no dialogue and no blur, and a start calls nothing back.

#include <map>
#include <string>

#include "game/DialoguePlayer.h"

class GameEngine_Dialog : public DialoguePlayer {
public:
    using DialoguePlayer::startDialogFromAction;
    void startDialogFromAction(TEAction* action, bool renderCharacter, bool renderBlur, bool startFirstSound,
                               Object* target, SEL selector) override {}
    void update() override {}
    void render() override {}
    void touchesBegan(const TouchSet& touches, Event* event) override {}
    void touchesMoved(const TouchSet& touches, Event* event) override {}
    void touchesEnded(const TouchSet& touches, Event* event) override {}
    void touchesCancelled(const TouchSet& touches, Event* event) override {}
    void viewTouchUpInside(TEView* view) override {}
    bool dialog() const override { return false; }
    float sceneBlur() const override { return 0; }
    TEDialogCharacter* mainCharacter() const override { return nullptr; }
    const std::map<std::string, Ref<TEDialogCharacter>>& dialogCharacters() const override { return characters_; }

private:
    std::map<std::string, Ref<TEDialogCharacter>> characters_;
};
