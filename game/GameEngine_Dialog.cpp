/*
 * Plays an action's dialogue lines one after another, with portrait, speaker name, animated text
 * and an optional highlighted word. Control runs as a chain of delayed selectors:
 * startDialogFromAction loads the portrait, its entry ends in startLineAnimation, and a tap leads
 * through skipDialog and skipDialogDelayed to the next line or to stopDialog. stopDialogDidHide
 * then resets the state and reports to the caller. Input is locked while a step of the chain is
 * pending, and userInteractionHeld_ counts those locks so that they can be given back. update and
 * render do work only while dialog_ is set.
 */
#include "game/GameEngine_Dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/GL.h"
#include "platform/TextCase.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECharacter.h"
#include "scene/TESound.h"

namespace {

constexpr float kFontSize = 20;
constexpr int kTextLines = 10;
constexpr tagGLColor kGreenWordColor{0, 255, 0, 255};
constexpr tagGLColor kNameColor{255, 203, 41, 255};
// Curves of the easing table: 1 for fades, 9 for the moves.
constexpr int kCurveFade = 1;
constexpr int kCurveMove = 9;
constexpr float kDarkeningDuration = 0.3f;
constexpr float kCharacterMoveInDuration = 0.7f;
constexpr float kCharacterFadeOutDuration = 0.2f;
// Delay and duration of the name's entry add up to 0.1 + 0.6 = 0.7 s, the length of the portrait's
// entry, so both settle at about the same time. Change them together.
constexpr float kNameEntryDelay = 0.1f;
constexpr float kNameEntryDuration = 0.6f;
constexpr float kNameGlideDuration = 0.3f;
constexpr float kGreenWordFadeDuration = 0.3f;
constexpr int kGreenWordTapSound = 3;

// The portraits that fade in place instead of sliding in.
constexpr std::string_view kFadingPortraits[] = {"GameOverJail",    "GameOverKilled", "GameOverRIP",
                                                 "GuardWarehouse",  "PsychoGazStation", "PsychoHall",
                                                 "ReceptionistPhone", "UnknownPhone"};

GameEngine_Menu* flowController() { return GameEngine_Menu::instance(); }

// Without a flow controller or a pull-down menu there is nothing open, so that counts as closed.
bool menuClosed() {
    GameEngine_Menu* menu = flowController();
    PullDownMenu* pullDown = menu ? menu->interfaceMenu() : nullptr;
    return !pullDown || pullDown->closed();
}

TileStringEngine* stringEngine() { return TileStringEngine::getInstance(); }

struct Layout {
    CGPoint position;
    SVector rotation;
    float boxWidth;
};

// Start position, rotation and wrap width shared by the three strings. On a 480 by 320 screen the
// normal layout is (20, 20) with 440 to clamp; upright it is (460, 20), turned by -90, with 320 -
// 40 = 280, as the lines then run along the screen's height.
Layout layoutFor(bool upright) {
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    if (upright) return {{w - 20, 20}, {0, 0, -90}, TileStringEngine::clampBoxWidth(h - 40)};
    return {{20, 20}, {0, 0, 0}, TileStringEngine::clampBoxWidth(w - 40)};
}

}  // namespace

GameEngine_Dialog::GameEngine_Dialog()
    : mainCharacter_(TEDialogCharacter::initWithName(kMainCharacterName, true)) {}

GameEngine_Dialog::~GameEngine_Dialog() { teardown(); }

// Ends a dialogue at once, without fades and without calling the target. Pending selectors are
// cancelled first, since they would otherwise run on a player that is reset or being destroyed.
void GameEngine_Dialog::teardown() {
    GameEngine* engine = GameEngine::instance();
    if (engine) {
        engine->cancelPreviousPerformRequestsWithTarget(this);
        engine->removeViewWithIdent(kViewGreenWord);
        engine->removeViewWithIdent(kViewSkip);
        // Returns the locks still held in one step: with one held, the engine's count rises by 1.
        // Without this, input would stay locked after a dialogue is cut off in mid-entry.
        engine->setUserInteraction(engine->userInteraction() + userInteractionHeld_);
    }
    userInteractionHeld_ = 0;
    releaseStrings();
    dialogCharacters_.clear();
    hasCharacterCache_ = false;
    currentCharacter_.reset();
    touchSkip_.reset();
    currentAction_.reset();
    didStopInvocation_.clear();
    dialog_ = false;
}

// ---- Speaker of a line

std::string GameEngine_Dialog::dialogCharacterIdentifier(const TEDialogLine* line) {
    // A missing line or a line without a character is spoken by the main character, so the result
    // is a usable portrait name in both cases.
    const TECharacter* character = line ? line->character() : nullptr;
    return character ? character->identifier() : std::string(kMainCharacterName);
}

std::string GameEngine_Dialog::dialogCharacterName(const TEDialogLine* line) {
    const TECharacter* character = line ? line->character() : nullptr;
    if (!character) return {};
    std::string name = upperCase(character->localizedName());
    // Tested after the upper-casing, so the marker matches in whatever case the localized text has
    // it. An empty name leaves the name string blank while the portrait still shows.
    if (name.starts_with("_NONAME")) return {};
    return name;
}

// Returns 1 for a portrait that fades in place and 0 for one that slides in; loadCharacterDidStop
// branches on it.
int GameEngine_Dialog::animationMode(const std::string& name) {
    return std::find(std::begin(kFadingPortraits), std::end(kFadingPortraits), name) != std::end(kFadingPortraits)
               ? 1
               : 0;
}

bool GameEngine_Dialog::readDialogOrientationIsPortrait() const {
    GameEngine_Menu* menu = flowController();
    return menu && menu->dialogOrientationIsPortrait();
}

// The name rests 10 points past the text block. With text at (20, 20) and 60 high it goes to (20,
// 90); upright, with text at (460, 20), to (390, 20), because the block's height then extends to
// the left.
CGPoint GameEngine_Dialog::nameRestPosition(CGPoint text, float textHeight) const {
    if (dialogOrientationIsPortrait_) return {text.x - textHeight - 10, text.y};
    return {text.x, text.y + textHeight + 10};
}

// Just outside the screen by the name's own height: below the bottom edge, or beyond the right
// edge when upright.
CGPoint GameEngine_Dialog::nameEntryPosition(CGPoint text, float nameHeight) const {
    if (dialogOrientationIsPortrait_) return {GameEngine::screenWidth() + nameHeight, text.y};
    return {text.x, -nameHeight};
}

// The strings belong to the string engine and are held weakly here, so they are given back by
// ident. One that is already gone is skipped, which makes a second call harmless.
void GameEngine_Dialog::releaseStrings() {
    TileStringEngine* strings = stringEngine();
    for (Weak<TEString>* s : {&dialogCharacterString_, &dialogTextString_, &dialogTextGreenWordString_}) {
        if (TEString* string = s->get(); string && strings) strings->releaseString(string->ident());
        s->reset();
    }
}

// Null once the index has passed the last line, which is how skipDialogDelayed notices the end. An
// action without lines gives null from the start.
TEDialogLine* GameEngine_Dialog::currentLine() const {
    if (!currentAction_) return nullptr;
    const auto& lines = currentAction_->dialogLines();
    return currentDialogLine_ < lines.size() ? lines[currentDialogLine_].get() : nullptr;
}

// The engine's value is a counter shared with other users, so it is changed by one and not
// overwritten. Pair a call with one unlockInput on the path that follows.
void GameEngine_Dialog::lockInput() {
    if (GameEngine* engine = GameEngine::instance()) {
        engine->setUserInteraction(engine->userInteraction() - 1);
        ++userInteractionHeld_;
    }
}

void GameEngine_Dialog::unlockInput() {
    // Only what the player took: a lock it never held is not given out.
    if (userInteractionHeld_ <= 0) return;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
    --userInteractionHeld_;
}

// ---- Start

void GameEngine_Dialog::startDialogFromAction(TEAction* action, bool renderCharacter, bool renderBlur,
                                              bool startFirstSound, Object* target, SEL selector) {
    GameEngine* engine = GameEngine::instance();
    // The running dialogue is left untouched. The refused caller still gets its selector, on the
    // next frame, so a sequence waiting for the end of its dialogue does not hang.
    if (dialog_) {
        std::fprintf(stderr, "GameEngine_Dialog: a dialogue is running; the new one is refused\n");
        if (target && selector) Utility::performNextFrameTarget(target, selector);
        return;
    }
    GameEngine_Menu* menu = flowController();

    // An open menu leaves no room for portraits, and a snapshot would freeze it.
    if (!menuClosed()) {
        renderCharacter = false;
        renderGradient_ = true;
    } else {
        // Exactly one darkening is used per dialogue, the gradient band or the blur. The choice
        // stays fixed until the end, because stopDialog must fade out the same one.
        renderGradient_ = !renderBlur;
    }
    gradientBlack_ = KtTiming{};
    blur_ = KtTiming{};
    didStopInvocation_.clear();
    // The target is held weakly: a dialogue does not keep its caller alive.
    if (target && selector) didStopInvocation_ = Callback{Weak<Object>(target), selector};

    renderCharacter_ = renderCharacter;
    startFirstSound_ = startFirstSound;
    // The reference keeps the lines alive until stopDialogDidHide or teardown; currentLine hands
    // out bare pointers into them.
    currentAction_ = Ref<TEAction>(action);
    currentDialogLine_ = 0;
    currentPlayingSound_.clear();

    TEDialogLine* line = currentLine();
    const std::string portrait = dialogCharacterIdentifier(line);
    const std::string name = dialogCharacterName(line);
    const std::string text = line ? line->localizedDialog() : std::string();

    // Held through the whole entry and released by startLineAnimation, so no tap can skip a line
    // before it has begun.
    lockInput();
    dialog_ = true;
    // Read here once and kept for the dialogue, so that strings, views and bands agree on one
    // layout even if the controller's setting changes meanwhile.
    dialogOrientationIsPortrait_ = readDialogOrientationIsPortrait();
    touchSkip_.reset();

    if (engine) {
        // An invisible view over the whole screen: a tap on it arrives in viewTouchUpInside and
        // skips.
        if (TEView* view = engine->allocViewWithIdent(kViewSkip)) {
            view->setAnchor(8);
            view->setPosition({0, 0});
            view->setSize({GameEngine::screenWidth(), GameEngine::screenHeight()});
            view->setNoTexture(true);
            view->setEnabled(true);
            view->setRollover(true);
            view->removeAllSounds();
        }
    }
    if (!renderGradient_ && menu) menu->setRenderMode(2);

    const Layout layout = layoutFor(dialogOrientationIsPortrait_);
    TileStringEngine* strings = stringEngine();
    const char* font = TileStringEngine::kDefaultFontName;
    TEString* textString = strings ? strings->allocString(kStringText, font, kFontSize, layout.boxWidth, kTextLines)
                                   : nullptr;
    dialogTextString_ = textString;
    // The text gets its string and position before the name and the highlighted word are placed,
    // as both are measured from it.
    if (textString) {
        textString->setRenderOutline(true);
        textString->setRenderShadow(false);
        textString->setAnchor(8);
        textString->setString(text);
        textString->setPosition(layout.position);
        textString->setRotation(layout.rotation);
        textString->configureLineAnimation();
    }
    TEString* word = strings ? strings->allocString(kStringGreenWord, font, kFontSize, layout.boxWidth, 1) : nullptr;
    dialogTextGreenWordString_ = word;
    // Set up empty and hidden. extractGreenWordInfo fills it and showGreenWord reveals it when the
    // line has finished.
    if (word) {
        word->setRenderOutline(false);
        word->setRenderShadow(false);
        word->setAnchor(8);
        word->setString("");
        word->setPosition(layout.position);
        word->setRotation(layout.rotation);
        word->setHidden(true);
        word->setColor(kGreenWordColor);
    }
    TEString* nameString = strings ? strings->allocString(kStringName, font, kFontSize, layout.boxWidth, 1) : nullptr;
    dialogCharacterString_ = nameString;
    if (nameString) {
        nameString->setRenderOutline(true);
        nameString->setRenderShadow(false);
        nameString->setAnchor(8);
        nameString->setRotation(layout.rotation);
        nameString->setString(name);
        nameString->setColor(kNameColor);
    }
    // No callback: the portrait's entry starts the line.
    moveNameToRest(kNameEntryDelay, kNameEntryDuration, nullptr);

    extractGreenWordInfo();
    loadCharacter(portrait);

    // The x component runs from 0 to 1 here and back in stopDialog; render and sceneBlur read it
    // as the strength.
    KtTiming& darkening = renderGradient_ ? gradientBlack_ : blur_;
    darkening.start(kCurveFade, 0, kDarkeningDuration, {0, 0, 0}, {1, 0, 0});
}

// Sends the name to its place above the current text, so the text must be set first. A delay above
// 0 means a fresh entry from off screen; with 0 the name glides from where it stands.
void GameEngine_Dialog::moveNameToRest(float delay, float duration, SEL didStop) {
    TEString* name = nameString();
    TEString* text = textString();
    const CGPoint textPosition = text ? text->position() : layoutFor(dialogOrientationIsPortrait_).position;
    const float textHeight = text ? text->actualStringSize().height : 0;
    const CGPoint rest = nameRestPosition(textPosition, textHeight);
    if (name) {
        // A delayed entry starts from below the box (or beyond the edge when upright).
        if (delay > 0) name->setPosition(nameEntryPosition(textPosition, name->actualStringSize().height));
        name->moveTo(rest, kCurveMove, delay, duration, didStop ? this : nullptr, didStop);
    } else if (didStop) {
        // Without a name string a timer of the same length takes the move's place. The callback
        // has to come either way, since it starts the line and releases the input lock.
        if (GameEngine* engine = GameEngine::instance()) engine->performTarget(this, didStop, delay + duration);
    }
}

// ---- Portrait entry

void GameEngine_Dialog::loadCharacter(const std::string& name) {
    GameEngine* engine = GameEngine::instance();
    if (GameEngine_Menu* menu = flowController()) menu->dialogWithCharacter(name);
    // The cache is filled on the first portrait of a dialogue and emptied at its end, so a speaker
    // who returns within one dialogue reuses the portrait already made.
    if (!hasCharacterCache_) {
        dialogCharacters_.clear();
        if (mainCharacter_) dialogCharacters_.emplace(mainCharacter_->name(), mainCharacter_);
        hasCharacterCache_ = true;
    }
    TEDialogCharacter* character = nullptr;
    if (auto found = dialogCharacters_.find(name); found != dialogCharacters_.end()) {
        character = found->second.get();
    } else if (Ref<TEDialogCharacter> made = TEDialogCharacter::initWithName(name, false)) {
        character = made.get();
        dialogCharacters_.emplace(name, std::move(made));
    } else {
        character = mainCharacter_.get();
    }
    currentCharacter_ = character;

    if (renderCharacter_ && character) {
        character->loadNode();
        // A portrait whose archive is missing or has no body shows nothing:
        // its line comes as without portraits.
        if (TERenderNode* root = character->rootNode()) {
            // Placed one width to the left of its final position, out of view, before the first
            // frame is drawn. loadCharacterDidStop moves it in on the next frame.
            if (TEAnchor* anchor = root->anchor()) anchor->setPosition({-anchor->size().width, 0});
            Utility::performNextFrameTarget(this, selector(&GameEngine_Dialog::loadCharacterDidStop));
            return;
        }
    }
    // Without a portrait the line still waits the 0.7 s that an entry takes, which also gives the
    // name time to arrive.
    if (engine)
        engine->performTarget(this, selector(&GameEngine_Dialog::characterMoveInDidStop), kCharacterMoveInDuration);
}

void GameEngine_Dialog::loadCharacterDidStop() {
    TEDialogCharacter* character = currentCharacter_.get();
    TERenderNode* root = character ? character->rootNode() : nullptr;
    TEAnchor* anchor = root ? root->anchor() : nullptr;
    const SEL didStop = selector(&GameEngine_Dialog::characterMoveInDidStop);
    // A fading portrait first has to undo the off-screen position set by loadCharacter, or it
    // would fade in out of view.
    if (character && animationMode(character->name()) == 1) {
        if (anchor) anchor->setPosition({0, 0});
        character->setAlphaFloat(0);
        character->alphaTo(1, kCurveFade, 0, kCharacterMoveInDuration, this, didStop);
    } else if (anchor) {
        anchor->positionTo({0, 0}, kCurveMove, kCharacterMoveInDuration, this, didStop);
    } else if (GameEngine* engine = GameEngine::instance()) {
        // Nothing to move: the line starts when the slide would have ended.
        engine->performTarget(this, didStop, kCharacterMoveInDuration);
    }
}

void GameEngine_Dialog::characterMoveInDidStop() { startLineAnimation(); }

// ---- Line start

void GameEngine_Dialog::startLineAnimation() {
    if (currentDialogLine_ != 0 || startFirstSound_) {
        TEDialogLine* line = currentLine();
        TESound* sound = line ? line->sound() : nullptr;
        if (sound && !sound->name().empty()) {
            if (GameEngine* engine = GameEngine::instance())
                if (SoundEngine* sounds = engine->soundEngine())
                    sounds->startSoundVolumeLoop(sound->name(), sound->volumeFloat(), false);
            // Remembered so that skipDialog can stop the sound when the player moves on early.
            currentPlayingSound_ = sound->name();
        }
    }
    if (TEString* text = textString()) text->startLineAnimationSlow();
    // Releases the lock taken by startDialogFromAction or skipDialogDelayed. From here on taps
    // count.
    unlockInput();
}

// ---- Taps

void GameEngine_Dialog::touchesBegan(const TouchSet& touches, Event*) {
    // Must come before the test of touchSkip_: a finger whose lift was missed would otherwise
    // block new ones.
    forgetLiftedSkipTouch();
    if (!dialog_ || touchSkip_ || touches.empty()) return;
    GameEngine* engine = GameEngine::instance();
    // While the engine reports view selection the touch is not taken here, and a skip can still
    // come through viewTouchUpInside.
    if (engine && engine->viewSelectionDetection()) return;
    touchSkip_ = touches.front();
}

void GameEngine_Dialog::touchesEnded(const TouchSet& touches, Event*) {
    if (!touchSkip_ || !touchSetContains(touches, touchSkip_.get())) return;
    touchSkip_.reset();
    touchPerformSkip();
}

void GameEngine_Dialog::touchesCancelled(const TouchSet& touches, Event*) {
    if (touchSkip_ && touchSetContains(touches, touchSkip_.get())) touchSkip_.reset();
}

// A finger lifted while input was locked reaches no handler: it skips
// nothing, and the next touch may skip again.
void GameEngine_Dialog::forgetLiftedSkipTouch() {
    if (!GameEngine::liftedTouches({touchSkip_}).empty()) touchSkip_.reset();
}

void GameEngine_Dialog::viewTouchUpInside(TEView* view) {
    if (!view) return;
    if (view->ident() == kViewSkip) {
        touchPerformSkip();
    } else if (view->ident() == kViewGreenWord) {
        // Drops the tracked finger, so that a touchesEnded following for the same touch does not
        // skip the line whose word was just taken.
        touchSkip_.reset();
        greenWordAnimation();
    }
}

void GameEngine_Dialog::touchPerformSkip() {
    // While the player holds input no tap reaches it; one that does anyway
    // (a caller passing it round the lock) would unbalance the lock.
    if (!dialog_ || userInteractionHeld_ > 0) return;
    TEString* text = textString();
    // Two taps per line: the first completes the running text and offers the highlighted word, the
    // second goes on to the next line.
    if (text && text->lineAnimating()) {
        text->stopLineAnimation();
        showGreenWord();
    } else {
        skipDialog();
    }
}

void GameEngine_Dialog::skipDialog() {
    hideGreenWord();
    // Held until skipDialogDelayed on the next frame, so a second tap in between cannot advance
    // the index twice.
    lockInput();
    if (!currentPlayingSound_.empty()) {
        if (GameEngine* engine = GameEngine::instance())
            if (SoundEngine* sounds = engine->soundEngine()) sounds->stopSound(currentPlayingSound_);
        currentPlayingSound_.clear();
    }
    Utility::performNextFrameTarget(this, selector(&GameEngine_Dialog::skipDialogDelayed));
}

// ---- Next line

void GameEngine_Dialog::skipDialogDelayed() {
    unlockInput();
    // With two lines the index goes 0, 1, 2; at 2 currentLine returns null and the dialogue ends.
    ++currentDialogLine_;
    TEDialogLine* line = currentLine();
    if (!line) {
        stopDialog();
        return;
    }
    // Taken anew for the next line's entry; startLineAnimation releases it.
    lockInput();
    const std::string portrait = dialogCharacterIdentifier(line);
    const std::string name = dialogCharacterName(line);
    const std::string text = line->localizedDialog();
    // The new text goes in before moveNameToRest, which measures its height to find where the name
    // rests.
    if (TEString* textString = this->textString()) {
        textString->setString(text);
        textString->configureLineAnimation();
    }
    TEDialogCharacter* current = currentCharacter_.get();
    // The same speaker needs no new entry: the line follows after the 0.3 s glide. A new speaker's
    // line waits for the portrait, and the name comes in from off screen again.
    if (current && portrait == current->name()) {
        // The name keeps its text and glides to the new text's height; the line follows.
        moveNameToRest(0, kNameGlideDuration, selector(&GameEngine_Dialog::skipDialogDidStop));
        extractGreenWordInfo();
    } else {
        if (TEString* nameString = this->nameString()) nameString->setString(name);
        moveNameToRest(kNameEntryDelay, kNameEntryDuration, nullptr);
        extractGreenWordInfo();
        loadCharacter(portrait);
    }
}

void GameEngine_Dialog::skipDialogDidStop() { startLineAnimation(); }

// ---- End

void GameEngine_Dialog::stopDialog() {
    GameEngine* engine = GameEngine::instance();
    hideGreenWord();
    lockInput();
    currentPlayingSound_.clear();
    if (engine) engine->removeViewWithIdent(kViewSkip);
    releaseStrings();
    if (TEDialogCharacter* current = currentCharacter_.get(); current && renderCharacter_)
        current->alphaTo(0, kCurveFade, 0, kCharacterFadeOutDuration);
    KtTiming& darkening = renderGradient_ ? gradientBlack_ : blur_;
    darkening.start(kCurveFade, 0, kDarkeningDuration, {1, 0, 0}, {0, 0, 0});
    if (engine) engine->performTarget(this, selector(&GameEngine_Dialog::stopDialogDidHide), kDarkeningDuration);
}

void GameEngine_Dialog::stopDialogDidHide() {
    unlockInput();
    // Every portrait but the main one goes, with its tree.
    dialogCharacters_.clear();
    hasCharacterCache_ = false;
    currentCharacter_.reset();
    // The menu's state is asked for now, not taken from the start, because it decides which mode
    // the scene returns to.
    if (!renderGradient_)
        if (GameEngine_Menu* menu = flowController()) menu->setRenderMode(menuClosed() ? 1 : 2);
    touchSkip_.reset();
    currentAction_.reset();
    dialog_ = false;
    // The callback is moved out and dialog_ cleared before it runs. It may start another dialogue
    // at once: that one is not refused, and the callback it stores is not wiped by this function.
    Callback done = std::move(didStopInvocation_);
    didStopInvocation_.clear();
    done.perform();
}

// ---- Highlighted word

void GameEngine_Dialog::extractGreenWordInfo() {
    // Needs the text already set and positioned. Either the word is placed and its variable
    // remembered, or both are cleared, so nothing is left over from the line before.
    TEString* text = textString();
    TEString* word = greenWordString();
    if (text && word) {
        const CGRect rect = text->splitGreenWordRect();
        const std::string& variable = text->splitGreenWordVariable();
        const std::string& wordText = text->splitGreenWordText();
        GameEngine_Menu* menu = flowController();
        // A word is offered only while its variable is 0; greenWordAnimationDidStop sets it to 1,
        // so a word already taken is not offered again. A rectangle that is not finite means there
        // is no word to place.
        const bool offered = std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && !variable.empty() &&
                             !wordText.empty() && (!menu || menu->variableValueInteger(variable) == 0);
        if (offered) {
            word->setString(wordText);
            // The rectangle counts down from the block's top, positions count up. With text at
            // (20, 20), 60 high in three lines of 20, and a word at x 50 in the first line, the
            // offset is (50, 60 - 0 - 20 = 40) and the word lands at (70, 60). Upright, from (460,
            // 20), it lands at (420, 70).
            const CGPoint t = text->position();
            const float th = text->actualStringSize().height;
            const float lineHeight =
                text->lineCount() > 0 ? text->textureMapping().size.height / static_cast<float>(text->lineCount()) : 0;
            // The word's place in the text block, from the text's position.
            const CGPoint offset{rect.origin.x, th - rect.origin.y - lineHeight};
            // Upright both strings turn about their own positions: the offset
            // turns with them, or the word would lie beyond the screen's edge.
            word->setPosition(dialogOrientationIsPortrait_ ? CGPoint{t.x - offset.y, t.y + offset.x}
                                                           : CGPoint{t.x + offset.x, t.y + offset.y});
            word->setAlpha(1);
            text->setGreenWord(word);
            greenWordVariableName_ = variable;
            return;
        }
    }
    // Detaches the word from the text, which may still refer to the one of the previous line.
    if (text) text->setGreenWord(nullptr);
    hideGreenWord();
}

void GameEngine_Dialog::showGreenWord() {
    TEString* word = greenWordString();
    GameEngine* engine = GameEngine::instance();
    // update calls this on each frame after the line has finished; the test for an existing view
    // lets the setup run once. An empty string means no word is on offer.
    if (!word || word->string().empty() || !engine || engine->viewWithIdent(kViewGreenWord)) return;
    word->setRenderOutline(false);
    word->setHidden(false);
    word->setRenderRatio(1);
    word->setAlpha(1);
    TEView* view = engine->allocViewWithIdent(kViewGreenWord);
    if (!view) return;
    const CGSize size = word->actualStringSize();
    const CGPoint at = word->position();
    // Upright the word runs up the screen from its position, its height to the left.
    view->setPosition(dialogOrientationIsPortrait_ ? CGPoint{at.x - size.height, at.y} : at);
    view->setAnchor(8);
    // Width and height swap with the turn: a word of 80 by 20 at (420, 70) gets a view of 20 by 80
    // at (400, 70).
    view->setSize(dialogOrientationIsPortrait_ ? CGSize{size.height, size.width} : size);
    view->setTouchSizeOffset({size.height, size.height});
    view->setNoTexture(true);
    view->setEnabled(true);
    view->setRollover(true);
    view->removeAllSounds();
    view->setSoundViewTouchUpInside(kGreenWordTapSound);
}

// Emptying the string matters as much as hiding it: showGreenWord, called again on the next frame,
// would otherwise bring the word back.
void GameEngine_Dialog::hideGreenWord() {
    if (TEString* word = greenWordString()) {
        word->setString("");
        word->setHidden(true);
        word->setRenderOutline(false);
    }
    greenWordVariableName_.clear();
    if (GameEngine* engine = GameEngine::instance()) engine->removeViewWithIdent(kViewGreenWord);
}

void GameEngine_Dialog::greenWordAnimation() {
    // One take per offer: the fade holds input, so a second tap does nothing.
    if (!dialog_ || greenWordVariableName_.empty() || userInteractionHeld_ > 0) return;
    // The word's view stays in place during the fade. It keeps showGreenWord from setting the
    // alpha back to 1 on the next frame.
    lockInput();
    const SEL didStop = selector(&GameEngine_Dialog::greenWordAnimationDidStop);
    if (TEString* word = greenWordString())
        word->alphaTo(0, kCurveFade, 0, kGreenWordFadeDuration, this, didStop);
    else if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, didStop, kGreenWordFadeDuration);
}

void GameEngine_Dialog::greenWordAnimationDidStop() {
    // The variable is set before hideGreenWord, which clears its name.
    if (GameEngine_Menu* menu = flowController(); menu && !greenWordVariableName_.empty())
        menu->setVariable(greenWordVariableName_, 1);
    hideGreenWord();
    unlockInput();
}

// ---- Per frame

float GameEngine_Dialog::sceneBlur() const { return dialog_ && !renderGradient_ ? blur_.value.x : 0.0f; }

void GameEngine_Dialog::update() {
    if (!dialog_) return;
    forgetLiftedSkipTouch();
    const float dt = GameEngine::deltaTime();
    gradientBlack_.update(dt);
    blur_.update(dt);
    TEString* text = textString();
    if (TEDialogCharacter* current = currentCharacter_.get(); current && renderCharacter_) {
        const bool animating = text && text->lineAnimating();
        // Passed on only when it changes, so setTalking is not called anew on each frame of a
        // line.
        if (current->talking() != animating) current->setTalking(animating);
        current->update();
    }
    // Catches the line that ran to its end without a tap. A line still waiting for its portrait is
    // configured but not animating, hence both tests.
    if (text && !text->lineAnimationConfigured() && !text->lineAnimating()) showGreenWord();
}

void GameEngine_Dialog::render() {
    if (!dialog_) return;
    const float w = GameEngine::screenWidth(), h = GameEngine::screenHeight();
    // The gradient band is drawn before the portrait and so lies behind it; the band of the blur
    // mode further down is drawn over it.
    if (renderGradient_ && gradientBlack_.value.x > 0) {
        // Full strength gives 240, half gives 120. The clamp keeps the cast to a byte defined if
        // the easing leaves the range from 0 to 1.
        const auto a = static_cast<uint8_t>(std::clamp(gradientBlack_.value.x * 240.0f, 0.0f, 255.0f));
        if (dialogOrientationIsPortrait_)
            renderBand(w - 0.4f * w, 0, w, h, 0, a, true);
        else
            renderBand(0, 0, w, (menuClosed() ? 0.3f : 0.6f) * h, a, 0, false);
    }
    TEDialogCharacter* current = currentCharacter_.get();
    if (current && renderCharacter_) current->render();
    // This extra band is left out when the frame rate is low.
    if (!renderGradient_ && renderCharacter_ && !GameEngine::lowFPS()) {
        const auto a = static_cast<uint8_t>(std::clamp(std::trunc(blur_.value.x * 240.0f), 0.0f, 255.0f));
        renderBand(0, 0, w, 0.3f * h, a, 0, false);
    }
}

void GameEngine_Dialog::renderBand(float x0, float y0, float x1, float y1, uint8_t alphaStart, uint8_t alphaEnd,
                                   bool horizontal) {
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    // Coordinates are cut to whole points: the vertices are sent as shorts.
    const auto sx0 = static_cast<GLshort>(x0), sy0 = static_cast<GLshort>(y0);
    const auto sx1 = static_cast<GLshort>(x1), sy1 = static_cast<GLshort>(y1);
    // Strip order: (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    const GLshort positions[12] = {sx0, sy0, 0, sx1, sy0, 0, sx0, sy1, 0, sx1, sy1, 0};
    // One alpha per corner in strip order. A vertical band from 240 to 0 gives 240, 240, 0, 0; a
    // horizontal one from 0 to 240 gives 0, 240, 0, 240.
    const uint8_t a[4] = {alphaStart, horizontal ? alphaEnd : alphaStart, horizontal ? alphaStart : alphaEnd,
                          alphaEnd};
    // Black premultiplied: only the alpha carries the band.
    const GLubyte colors[16] = {0, 0, 0, a[0], 0, 0, 0, a[1], 0, 0, 0, a[2], 0, 0, 0, a[3]};
    renderer->enableBlendNormalPremultipliedAlpha();
    renderer->enableTexture(false);
    renderer->enableClientStateVertexArray(true, false, true, false);
    // Smooth shading blends the corner alphas across the band; with flat shading each triangle
    // would have a single alpha. It is set back to flat after the draw.
    gl::ShadeModel(GL_SMOOTH);
    gl::VertexPointer(3, GL_SHORT, 0, positions);
    gl::ColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl::ShadeModel(GL_FLAT);
}
