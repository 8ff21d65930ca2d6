// The choice dialogue's word keyboard: keys lit under the finger, the typed
// word in the title box, and the three matching stages that turn the word
// into a reply of the questioned character.

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceDialog.h"
#include "platform/TextMatch.h"
#include "platform/Touch.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

constexpr int kCurveLinear = 1;
constexpr int kCurveOut = 2;
constexpr int kCurveIn = 3;
constexpr float kToggleDuration = 0.6f;
// A text that fades in waits 0.5 s and then takes 0.1 s, so it is fully visible at 0.6 s, just as
// the panels finish their kToggleDuration slide. Changing one of the three values breaks that
// match.
constexpr float kTextFadeDuration = 0.1f;
constexpr float kTextFadeDelay = 0.5f;
constexpr float kBlinkPeriod = 0.5f;
constexpr int kSoundKey = 4;
constexpr float kTitleBoxWidth = 295;
constexpr unsigned kMinInput = 8, kMaxInput = 32;

// Keys of the fallback replies, looked up in the scene's "_CUSTOM" zones when a typed word matches
// nothing.
constexpr const char* kNeutral[] = {"NEUTRAL1", "NEUTRAL2", "NEUTRAL3"};

GameEngine* engine() { return GameEngine::instance(); }
TileStringEngine* strings() { return TileStringEngine::getInstance(); }
// Null without an engine or without such a view, so callers test the result before using it.
TEView* view(int ident) { return engine() ? engine()->viewWithIdent(ident) : nullptr; }
TEString* string(int ident) { return strings() ? strings()->stringWithIdent(ident) : nullptr; }

void playSound(int ident) {
    if (GameEngine* e = engine())
        if (SoundEngine* sounds = e->soundEngine()) sounds->startSoundIdent(ident);
}

// An action without a condition counts as available.
bool holds(const TECondition* condition) { return !condition || condition->evaluate(); }

// The node's anchor, made when the archive gave it none; none without a node.
TEAnchor* anchorOf(TERenderNode* node) { return node ? node->ensureAnchor() : nullptr; }
// Reads the size without making an anchor, unlike anchorOf; a missing mesh or anchor measures 0.
float widthOf(TERenderMesh* mesh) { return mesh && mesh->anchor() ? mesh->anchor()->size().width : 0; }
float heightOf(TERenderMesh* mesh) { return mesh && mesh->anchor() ? mesh->anchor()->size().height : 0; }

// A position and extent in screen units, as refreshButtons hands them to a key's view.
struct KeyRect {
    CGPoint at;
    CGSize size;
};

// Where key `ident` lies on the keyboard shown, H being the screen height.
KeyRect keyRect(int ident, float h) {
    constexpr CGSize key{41, 36};
    // The index follows kKeyCharacters: three rows of ten, then U V W and X Y Z on either side of
    // the space bar. Ident 30 gives i = 12, the letter C, at x = 23 + 41 * 2 = 105 and y = h -
    // 175. Reordering that string would put letters on the wrong keys.
    const int i = ident - InterfaceDialog::kViewKeyFirst;
    if (i < 10) return {{2 + 41.0f * static_cast<float>(i), h - 139}, key};
    if (i < 20) return {{23 + 41.0f * static_cast<float>(i - 10), h - 175}, key};
    if (i < 30) return {{44 + 41.0f * static_cast<float>(i - 20), h - 211}, key};
    if (i < 33) return {{24 + 41.0f * static_cast<float>(i - 30), h - 247}, key};
    if (i < 36) return {{351 + 41.0f * static_cast<float>(i - 33), h - 247}, key};
    if (ident == InterfaceDialog::kViewKeySpace) return {{146, h - 264}, {205, 36}};
    if (ident == InterfaceDialog::kViewKeyDelete) return {{420, h - 145}, {54, 36}};
    // Whatever is left over gets the enter key's place, so the function expects idents 18 to 56
    // only.
    return {{356, h - 283}, {67, 36}};
}

std::string keyNodeName(int ident) {
    if (ident == InterfaceDialog::kViewKeySpace) return "keySpace";
    if (ident == InterfaceDialog::kViewKeyDelete) return "keyDelete";
    if (ident == InterfaceDialog::kViewKeyEnter) return "keyEnter";
    // Space has been answered above although it is also in kKeyCharacters, so this index covers
    // idents 18 to 53; ident 28 gives "keyA".
    return std::string("key") + InterfaceDialog::kKeyCharacters[static_cast<size_t>(ident - InterfaceDialog::kViewKeyFirst)];
}

}  // namespace

// ---- Words

std::string InterfaceDialog::keyboardTrimmedString(std::string_view text) { return lettersAndDigitsUpperCase(text); }

// Takes the whole number of widths in the box, less one for room: a width of 20 gives 275 / 20 =
// 13.75, so 13. A width of 50 gives 4, raised to 8, and a width of 5 gives 58, cut to 32.
unsigned InterfaceDialog::keyboardInputMaxCountForWidth(float width) {
    // Clamped while still a float: a zero width gives infinity, which no
    // integer holds.
    const float count = std::floor((kTitleBoxWidth - width) / width);
    // NaN has no order, so clamp could not bring it into range and converting it to an integer
    // would be undefined.
    if (std::isnan(count)) return kMinInput;
    return static_cast<unsigned>(std::clamp(count, static_cast<float>(kMinInput), static_cast<float>(kMaxInput)));
}

std::string InterfaceDialog::keyboardWord() const {
    const TEString* word = string(kStringWord);
    return word ? word->string() : std::string();
}

// Judges a key against the word as it stands, both for lighting it and for accepting enter.
// Characters need room left, a space may not come first, delete needs something to remove, and
// enter needs at least one character that is not a space.
bool InterfaceDialog::keyboardKeyIsValid(int ident) const {
    const std::string word = keyboardWord();
    const size_t length = word.size();
    if (ident >= kViewKeyFirst && ident <= kViewKeySpace)
        return length < keyboardInputMaxCount_ && (ident != kViewKeySpace || length > 0);
    if (ident == kViewKeyDelete) return length > 0;
    if (ident == kViewKeyEnter) return length > 0 && word.find_first_not_of(' ') != std::string::npos;
    return false;
}

// ---- Keys under the finger

void InterfaceDialog::gatherKeyNodes() {
    // Starting afresh keeps a second call from appending another 39 entries, which keyNode would
    // never reach.
    keyboardKeyNodes_.clear();
    TERenderNode* root = nodeInterface_.get();
    if (!root) return;
    for (int k = kViewKeyFirst; k <= kViewKeyLast; ++k) {
        Ref<TERenderMesh> key(dynamic_cast<TERenderMesh*>(root->firstChildMeshNamed(keyNodeName(k))));
        if (key) {
            // Key pictures stay invisible until refreshKeys lights the one under the finger.
            key->setAlphaFloat(0);
            anchorOf(key.get())->setScale({2, 2});
        }
        // A missing key is stored as null rather than skipped, because keyNode finds its entry by
        // ident - 18 and a gap would shift all later keys.
        keyboardKeyNodes_.push_back(std::move(key));
    }
}

TERenderMesh* InterfaceDialog::keyNode(int ident) const {
    const int i = ident - kViewKeyFirst;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. Before gatherKeyNodes has run, every ident answers null.
    if (i < 0 || static_cast<size_t>(i) >= keyboardKeyNodes_.size()) return nullptr;
    return keyboardKeyNodes_[static_cast<size_t>(i)].get();
}

// Checked afresh on each touch event, because the toggle can withdraw input while a finger is
// still down.
bool InterfaceDialog::keyboardTrackingAllowed() const {
    GameEngine* e = engine();
    return choice_ && keyboardAvailable_ && keyboardInputAvailable_ && !(e && e->viewSelectionDetection());
}

void InterfaceDialog::touchesBegan(const TouchSet& touches, Event*) {
    if (keyboardTrackingAllowed() && !touches.empty()) {
        // A new touch takes over from one already tracked; a single finger is followed at a time.
        keyboardTouch_ = touches.front();
        refreshKeys(keyboardTouch_.get(), false);
    } else {
        keyboardTouch_ = nullptr;
        refreshKeys(nullptr, false);
    }
}

void InterfaceDialog::touchesMoved(const TouchSet& touches, Event*) {
    if (keyboardTrackingAllowed()) {
        // Adopts a moving touch when none is tracked, for example one that began while input was
        // off, or when the tracked one is not among those that moved.
        if (!touches.empty() && (!keyboardTouch_ || !touchSetContains(touches, keyboardTouch_.get())))
            keyboardTouch_ = touches.front();
        if (keyboardTouch_) refreshKeys(keyboardTouch_.get(), false);
    } else {
        keyboardTouch_ = nullptr;
        refreshKeys(nullptr, false);
    }
}

void InterfaceDialog::touchesEnded(const TouchSet& touches, Event*) {
    // Lifting another finger must not type, so only the tracked touch goes further.
    if (!keyboardTouch_ || !touchSetContains(touches, keyboardTouch_.get())) return;
    // The local reference keeps the touch alive for refreshKeys after the member has given it up.
    Ref<Touch> touch = std::move(keyboardTouch_);
    if (keyboardTrackingAllowed())
        refreshKeys(touch.get(), true);
    else
        refreshKeys(nullptr, false);
}

// A cancelled touch darkens the keys without typing, unlike one that ends.
void InterfaceDialog::touchesCancelled(const TouchSet& touches, Event*) {
    if (!keyboardTouch_ || !touchSetContains(touches, keyboardTouch_.get())) return;
    keyboardTouch_ = nullptr;
    refreshKeys(nullptr, false);
}

// Lights at most one key and darkens the others in a single pass. With touchUpInside set, the lit
// key is then reported through viewTouchUpInside, the same entry other views use.
void InterfaceDialog::refreshKeys(Touch* touch, bool touchUpInside) {
    if (keyboardKeyNodes_.empty()) return;
    // Callers pass a null touch to darken the keyboard; the fallback point lies far from every
    // key, so nothing matches it.
    const CGPoint p = GameEngine::touchLocation(touch, {-10000, -10000});
    TEView* lit = nullptr;
    for (int k = kViewKeyFirst; k <= kViewKeyLast; ++k) {
        TEView* key = view(k);
        // The first valid key in ident order wins. The loop still runs on after a hit, so that the
        // key lit before goes dark.
        const bool on = !lit && key && key->containsLocation(p, false) && keyboardKeyIsValid(k);
        if (on) lit = key;
        if (TERenderMesh* node = keyNode(k)) node->setAlphaFloat(on ? 1 : 0);
    }
    // Reported only after the loop, so the handler can change the word or drop the touch without
    // disturbing the pass over the keys.
    if (touchUpInside && lit) viewTouchUpInside(lit);
}

// Darkens the keys without a hit test, and leaves touchesEnded nothing to act on unless a later
// move adopts a touch again.
void InterfaceDialog::dropKeyboardTouch() {
    keyboardTouch_ = nullptr;
    for (const Ref<TERenderMesh>& node : keyboardKeyNodes_)
        if (node) node->setAlphaFloat(0);
}

// ---- Typing

void InterfaceDialog::refreshKeyboardInput(TEView* key) {
    // Input is off while the keyboard slides away, so a late key press is ignored.
    if (!key || !keyboardInputAvailable_) return;
    const int k = key->ident();
    dropKeyboardTouch();
    TEString* text = string(kStringWord);
    if (!text) return;
    std::string word = text->string();
    const size_t length = word.size();
    if (k >= kViewKeyFirst && k <= kViewKeySpace) {
        // A full word or a leading space is refused silently: no sound, and the cursor stays put.
        if (length >= keyboardInputMaxCount_ || (length == 0 && k == kViewKeySpace)) return;
        // With "WHO" typed, ident 28 picks index 10, an A, and the word becomes "WHOA".
        word += kKeyCharacters[static_cast<size_t>(k - kViewKeyFirst)];
    } else if (k == kViewKeyDelete) {
        if (length == 0) return;
        word.pop_back();
    } else if (k == kViewKeyEnter) {
        if (keyboardKeyIsValid(kViewKeyEnter)) {
            keyboardEnter();
            playSound(kSoundKey);
        }
        // Enter leaves the typed text alone, so the text and cursor update below is skipped.
        return;
    } else {
        return;
    }
    text->setString(word);
    playSound(kSoundKey);
    // Must follow setString, since the cursor is placed from the measured width of the new text.
    placeCursor();
}

void InterfaceDialog::placeCursor() {
    TEString* word = string(kStringWord);
    TEString* cursor = string(kStringCursor);
    if (!word || !cursor) return;
    const float width = strings() ? strings()->actualStringSize(word).width : 0;
    const int anchor = word->anchor();
    // Anchors 1 to 3 are taken as centred on x, so the end of the word is half a width away; other
    // anchors are taken as starting at x. For a width of 80 at x = 150 the cursor goes to 190 or
    // 230.
    const float d = anchor >= 1 && anchor <= 3 ? width / 2 : width;
    cursor->setPosition({word->position().x + d, word->position().y});
}

void InterfaceDialog::blinkCursor() {
    TEString* cursor = string(kStringCursor);
    if (keyboardInputAvailable_ && keyboardWord().size() < keyboardInputMaxCount_) {
        // The timer is static, so it carries over from one dialogue object to the next.
        cursorBlinkTime_ += GameEngine::deltaTime();
        // A loop rather than a single test, so a long frame keeps the rhythm: 1.2 s toggles twice
        // and carries 0.2 s over.
        while (cursorBlinkTime_ >= kBlinkPeriod) {
            cursorBlinkTime_ -= kBlinkPeriod;
            if (cursor) cursor->setHidden(!cursor->hidden());
        }
    } else if (cursor) {
        // A full word, or input that is off, shows no cursor.
        cursor->setHidden(true);
    }
}

// ---- Matching

TEAction* InterfaceDialog::actionDialogFromSceneForInput(const std::string& word) const {
    if (!scene_ || word.empty()) return nullptr;
    for (const Ref<TEZone>& zone : scene_->zones()) {
        if (!zone) continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            if (!action || !holds(action->condition())) continue;
            const std::string verb = action->localizedVerb();
            if (verb == "---") continue;
            const std::string trimmed = keyboardTrimmedString(verb);
            if (!trimmed.empty() && equalsIgnoringCaseAndAccents(trimmed, word)) return action.get();
        }
    }
    return nullptr;
}

// Second stage: each "_CUSTOM" action of the synonym table lists its words in its verb, separated
// by commas. A match either has a dialogue of its own and is the reply, or names a key that leads
// to a reply in the current scene.
TEAction* InterfaceDialog::actionDialogFromCustomWordsForInput(const std::string& word) const {
    if (!customWords_ || word.empty()) return nullptr;
    for (const Ref<TEZone>& zone : customWords_->zones()) {
        if (!zone || zone->localizedName() != "_CUSTOM") continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            if (!action || !holds(action->condition())) continue;
            for (const std::string& piece : splitList(action->localizedVerb(), ',')) {
                const std::string trimmed = keyboardTrimmedString(piece);
                if (trimmed.empty() || !equalsIgnoringCaseAndAccents(trimmed, word)) continue;
                // A dialogue of its own takes precedence over a redirection; with neither, the
                // search goes on to the next word.
                if (action->hasValidDialog()) return action.get();
                const TECondition* variable = action->variable();
                // A redirection answers whatever it finds: the search ends here.
                if (std::optional<std::string> key = variable ? variable->actionCustom() : std::nullopt)
                    return actionDialogFromSceneForActionCustom(*key);
            }
        }
    }
    return nullptr;
}

// Third stage, also used for the neutral replies: finds the "_CUSTOM" action whose condition
// carries exactly this key and currently holds.
TEAction* InterfaceDialog::actionDialogFromSceneForActionCustom(const std::string& key) const {
    if (!scene_) return nullptr;
    for (const Ref<TEZone>& zone : scene_->zones()) {
        if (!zone || zone->localizedName() != "_CUSTOM") continue;
        for (const Ref<TEAction>& action : zone->actions()) {
            const TECondition* condition = action ? action->condition() : nullptr;
            // Here a missing condition rules the action out, unlike in holds, because the key is
            // read from the condition.
            if (!condition) continue;
            const std::optional<std::string> custom = condition->actionCustom();
            if (custom && *custom == key && condition->evaluate()) return action.get();
        }
    }
    return nullptr;
}

// Tries the question texts, then the synonyms, then a neutral reply, and starts the slide-out
// whether or not something was found.
void InterfaceDialog::keyboardEnter() {
    const std::string word = keyboardTrimmedString(keyboardWord());
    TEAction* reply = nullptr;
    if (!word.empty()) {
        reply = actionDialogFromSceneForInput(word);
        if (!reply) reply = actionDialogFromCustomWordsForInput(word);
    }
    if (!reply) {
        const unsigned r = Utility::randomUnsignedInteger(2);
        // The bound keeps the index inside the three-element table even if the draw were larger.
        reply = actionDialogFromSceneForActionCustom(kNeutral[std::min(r, 2u)]);
        // When the drawn key has no reply available, the three are tried in order, so one that is
        // available is still found.
        for (size_t i = 0; !reply && i < 3; ++i) reply = actionDialogFromSceneForActionCustom(kNeutral[i]);
    }
    // The list of questions gives way to the reply alone; the reference held here keeps it until
    // keyboardEnterHideDidStop reads it after the slide.
    sentences_.clear();
    if (reply) sentences_.emplace_back(reply);
    hideCharacterDidStopSelector(selector(&InterfaceDialog::keyboardEnterHideDidStop));
}

void InterfaceDialog::keyboardEnterHideDidStop() {
    TEAction* reply = sentences_.empty() ? nullptr : sentences_.front().get();
    GameEngine_Menu* f = GameEngine_Menu::instance();
    DialoguePlayer* player = f ? f->dialogEngine() : nullptr;
    // No save before a typed reply.
    if (reply && reply->hasValidDialog() && player)
        player->startDialogFromAction(reply, this, selector(&InterfaceDialog::triggerChoiceDidStop));
    else
        triggerChoiceDidStop();
}

// ---- The toggle

void InterfaceDialog::switchKeyboard() {
    // The state before the switch: true means the list is coming back. The member itself flips
    // only in switchKeyboardDidStop, after the slide.
    const bool shown = keyboardAvailable_;
    // Held for the whole slide and released in switchKeyboardDidStop.
    lock();
    for (int i = 0; i < kMaxRows; ++i) {
        if (TEView* row = view(kViewRowFirst + i)) {
            row->setEnabled(shown);
            row->setHidden(!shown);
        }
        if (TEString* text = string(kStringRowFirst + i))
            text->alphaTo(shown ? 1 : 0, kCurveLinear, shown ? kTextFadeDelay : 0, kTextFadeDuration, nullptr, nullptr);
    }
    if (TEString* word = string(kStringWord))
        word->alphaTo(shown ? 0 : 1, kCurveLinear, shown ? 0 : kTextFadeDelay, kTextFadeDuration, nullptr, nullptr);
    if (TEView* scroll = view(kViewScroll)) {
        // The list returns to its top before the rows are placed, since refreshChoicesFromScroll
        // works from the scroll offset.
        scroll->resetSubviewsOffset();
        refreshChoicesFromScroll(scroll);
        scroll->setEnabled(shown);
        scroll->setHidden(!shown);
    }

    const float h = GameEngine::screenHeight();
    // The upper piece turns by 90 degrees, so its height becomes its horizontal reach. The larger
    // measure takes both off the screen: a width of 30 and a height of 44 move them to x = -44.
    const float m = std::max(widthOf(nodeLeft_.get()), heightOf(nodeLeftUp_.get()));
    const int curve = shown ? kCurveIn : kCurveOut;
    if (TEAnchor* a = anchorOf(nodeTitleBox_.get()))
        a->positionTo({a->position().x, shown ? h + heightOf(nodeTitleBox_.get()) : h}, shown ? kCurveOut : kCurveIn,
                      0, kToggleDuration);
    const struct {
        TERenderMesh* mesh;
        float turn;
    } sides[] = {{nodeLeft_.get(), 0}, {nodeLeftUp_.get(), 90}, {nodeLeftDown_.get(), -90}};
    for (const auto& side : sides) {
        TEAnchor* a = anchorOf(side.mesh);
        if (!a) continue;
        a->positionTo({shown ? 0 : -m, a->position().y}, curve, 0, kToggleDuration);
        if (side.turn != 0) a->rotateTo(shown ? 0 : side.turn, curve, 0, kToggleDuration);
    }
    if (TEAnchor* a = anchorOf(nodeCursor_.get()))
        a->positionTo({shown ? kCursorRestX : -widthOf(nodeCursor_.get()), a->position().y}, curve, 0,
                      kToggleDuration);

    dropKeyboardTouch();
    // Closing stops input at once, while opening allows it only after the slide, so no key works
    // while the keyboard moves.
    if (shown) keyboardInputAvailable_ = false;
    const CGPoint target{0, shown ? -kKeyboardOffset : 0};
    // The keyboard's own movement reports the end of the switch. Without its node, a timed call of
    // equal length takes over, so the state still flips and the lock is released.
    if (TEAnchor* a = anchorOf(nodeKeyboard_.get()))
        a->positionTo(target, kCurveIn, 0, kToggleDuration, this, selector(&InterfaceDialog::switchKeyboardDidStop));
    else if (GameEngine* e = engine())
        e->performTarget(this, selector(&InterfaceDialog::switchKeyboardDidStop), kToggleDuration);
}

void InterfaceDialog::switchKeyboardDidStop() {
    // Once the interface is gone, neither the state nor the lock is touched here.
    if (!interface_) return;
    // Flipped before refreshButtons, which reads it to place the buttons and to create or remove
    // the keys.
    keyboardAvailable_ = !keyboardAvailable_;
    if (keyboardAvailable_) keyboardInputAvailable_ = true;
    refreshButtons();
    unlock();
}

void InterfaceDialog::refreshButtons() {
    const float h = GameEngine::screenHeight();
    // Both buttons move by the keyboard's own travel: the toggle goes from h - 272 to h - 84.
    const float k = keyboardAvailable_ ? kKeyboardOffset : 0;
    if (TEView* toggle = view(kViewToggle)) toggle->setPosition({-3, h - 272 + k});
    if (TEView* leave = view(kViewLeave)) leave->setPosition({440, h - 274 + k});
    GameEngine* e = engine();
    if (!e) return;
    for (int ident = kViewKeyFirst; ident <= kViewKeyLast; ++ident) {
        if (!keyboardAvailable_) {
            // Key views exist only while the keyboard is up; without them refreshKeys finds
            // nothing to light.
            e->removeViewWithIdent(ident);
            continue;
        }
        const KeyRect r = keyRect(ident, h);
        if (TEView* key = e->allocViewWithIdent(ident)) {
            key->setAnchor(6);
            key->setNoTexture(true);
            key->setRollover(true);
            // The views serve as hit areas for refreshKeys; what the player sees lit is the key's
            // node.
            key->setEnabled(false);
            key->setHidden(true);
            key->setSize(r.size);
            key->setPosition(r.at);
        }
        if (TEAnchor* a = anchorOf(keyNode(ident))) {
            // The picture is placed by the middle of its edge, at the centre of the key's
            // rectangle and on whole coordinates: key 18 gives 2 + 20.5 = 22.5, rounded to 23.
            a->setAnchor({0.5f, 0});
            a->setPosition({std::round(r.at.x + r.size.width / 2), std::round(r.at.y)});
        }
    }
}
