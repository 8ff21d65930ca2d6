#pragma once
// The dialogue player: plays the lines of an action one after the other. The
// speaker's portrait slides in from the left (a few fade in place), the name
// in gold rises above the text box, the voice plays and the text reveals line
// by line; a tap shows the whole line, the next goes on. One highlighted word
// per line may be tapped to set its variable to 1. Behind the dialogue the
// scene is darkened by a black band or shown as a blurred snapshot.
//
// Views 8 (the word's tap area) and 9 (the whole screen) and strings 48 (name),
// 49 (word) and 50 (text) are the player's own. Every step that must not be
// interrupted holds the engine's input lock; the player counts what it holds,
// so that a teardown mid-dialogue gives exactly that back.

#include <map>
#include <string>

#include "engine/Utility.h"
#include "game/DialoguePlayer.h"
#include "platform/Geometry.h"
#include "platform/Touch.h"
#include "render/TEString.h"

class TEDialogLine;

class GameEngine_Dialog : public DialoguePlayer {
public:
    // Portraits on, no dialogue; the main portrait "Varer" is read at once.
    GameEngine_Dialog();
    // Cancels the pending steps, removes views 8 and 9, releases the strings
    // and gives back the input lock a running dialogue holds.
    ~GameEngine_Dialog() override;

    static constexpr const char* kMainCharacterName = "Varer";
    static constexpr int kViewGreenWord = 8;
    static constexpr int kViewSkip = 9;
    static constexpr int kStringName = 48;
    static constexpr int kStringGreenWord = 49;
    static constexpr int kStringText = 50;

    // A start while a dialogue runs is refused: the caller's completion runs
    // in the next frame and the running dialogue goes on untouched.
    using DialoguePlayer::startDialogFromAction;
    void startDialogFromAction(TEAction* action, bool renderCharacter, bool renderBlur, bool startFirstSound,
                               Object* target, SEL selector) override;
    void update() override;
    void render() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void viewTouchUpInside(TEView* view) override;
    bool dialog() const override { return dialog_; }
    float sceneBlur() const override;
    TEDialogCharacter* mainCharacter() const override { return mainCharacter_.get(); }
    // Empty while no dialogue runs; during one it also holds the main portrait.
    const std::map<std::string, Ref<TEDialogCharacter>>& dialogCharacters() const override {
        return dialogCharacters_;
    }

    // ---- Read-outs
    bool renderCharacter() const { return renderCharacter_; }
    bool renderGradient() const { return renderGradient_; }
    bool startFirstSound() const { return startFirstSound_; }
    bool dialogOrientationIsPortrait() const { return dialogOrientationIsPortrait_; }
    bool hasCharacterCache() const { return hasCharacterCache_; }
    TEDialogCharacter* currentCharacter() const { return currentCharacter_.get(); }
    TEAction* currentAction() const { return currentAction_.get(); }
    unsigned currentDialogLine() const { return currentDialogLine_; }
    const std::string& currentPlayingSound() const { return currentPlayingSound_; }
    const std::string& greenWordVariableName() const { return greenWordVariableName_; }
    Touch* touchSkip() const { return touchSkip_.get(); }
    const KtTiming& gradientBlack() const { return gradientBlack_; }
    const KtTiming& blur() const { return blur_; }
    // How much of the engine's input lock the player holds now.
    int userInteractionHeld() const { return userInteractionHeld_; }

    // ---- Rules of a line's speaker
    // The portrait of the line's character; the main portrait without one.
    static std::string dialogCharacterIdentifier(const TEDialogLine* line);
    // The localized name in upper case; none without a character or when the
    // upper-case name begins with "_NONAME".
    static std::string dialogCharacterName(const TEDialogLine* line);
    // 1: the portrait fades in place; 0: it slides in from the left.
    static int animationMode(const std::string& name);

    // Where the name rests above a text at `text` of height `textHeight`, and
    // where it enters from, for a name of height `nameHeight`.
    CGPoint nameRestPosition(CGPoint text, float textHeight) const;
    CGPoint nameEntryPosition(CGPoint text, float nameHeight) const;

protected:
    // The flow controller's answer at the start; tests turn the phone upright here.
    virtual bool readDialogOrientationIsPortrait() const;

private:
    void loadCharacter(const std::string& name);
    void loadCharacterDidStop();
    void characterMoveInDidStop();
    void startLineAnimation();
    void touchPerformSkip();
    void forgetLiftedSkipTouch();
    void skipDialog();
    void skipDialogDelayed();
    void skipDialogDidStop();
    void stopDialog();
    void stopDialogDidHide();
    void extractGreenWordInfo();
    void showGreenWord();
    void hideGreenWord();
    void greenWordAnimation();
    void greenWordAnimationDidStop();

    // The line at the current index; null past the end (an action without
    // lines has none, and an unloaded action has lost them).
    TEDialogLine* currentLine() const;
    // Places the name at its entry point or moves it to its rest; without a
    // name string the move's end is scheduled after the time it would take.
    void moveNameToRest(float delay, float duration, SEL didStop);
    void lockInput();
    void unlockInput();
    // Views, strings and the lock of a dialogue that is torn down.
    void teardown();
    // Strings 48 to 50, those the player still holds.
    void releaseStrings();
    // One band: a 4-vertex strip of black from alpha `a0` at (x0, y0) side to
    // `a1` at the far side, along x when `horizontal`.
    static void renderBand(float x0, float y0, float x1, float y1, uint8_t alphaStart, uint8_t alphaEnd,
                           bool horizontal);

    TEString* nameString() const { return dialogCharacterString_.get(); }
    TEString* textString() const { return dialogTextString_.get(); }
    TEString* greenWordString() const { return dialogTextGreenWordString_.get(); }

    bool renderCharacter_ = true;
    bool renderGradient_ = false;
    bool startFirstSound_ = false;
    Ref<TEDialogCharacter> mainCharacter_;
    std::map<std::string, Ref<TEDialogCharacter>> dialogCharacters_;
    bool hasCharacterCache_ = false;
    Weak<TEDialogCharacter> currentCharacter_;
    bool dialog_ = false;
    bool dialogOrientationIsPortrait_ = false;
    Ref<Touch> touchSkip_;
    // Owned by the string engine, which may release them first.
    Weak<TEString> dialogCharacterString_;
    Weak<TEString> dialogTextString_;
    Weak<TEString> dialogTextGreenWordString_;
    std::string greenWordVariableName_;
    Ref<TEAction> currentAction_;
    unsigned currentDialogLine_ = 0;
    std::string currentPlayingSound_;
    Callback didStopInvocation_;
    KtTiming gradientBlack_;
    KtTiming blur_;
    int userInteractionHeld_ = 0;
};
