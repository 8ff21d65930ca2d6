// The cellphone's keypad, contact list and calls.
#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceCellphone.h"
#include "platform/Touch.h"
#include "render/TEString.h"
#include "scene/SceneVariables.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TERenderNode.h"
#include "scene/TEScene.h"
#include "scene/TEZone.h"

namespace {

// The keys in the phone frame: three columns of four rows.
constexpr CGRect kKeyArea{{64, 97}, {197, 204}};
constexpr uint32_t kKeyCall = 11, kKeyDelete = 10;
constexpr size_t kMaxDigits = 9;
constexpr float kDigitAdvance = 14, kGroupGap = 10;

constexpr float kContactHeight = 60;
// A lift that moved less than this along the view's x axis is a tap.
constexpr float kTapTravel = 8;
// A last move below this leaves the list where it is.
constexpr float kFlickMinimum = 4;
constexpr float kFlickFactor = 10;
constexpr float kGlideSeconds = 0.5f;
// The curves of the list's glides, of its centring and of the contacts' slide.
constexpr int kCurveGlide = 3, kCurveCentre = 4, kCurveSlide = 2;
constexpr float kSlideSeconds = 1.0f;
// How long the call-ended title stands before the closing dialogue.
constexpr float kCallEndedSeconds = 2.0f;
constexpr int kKeySound = 3;

constexpr const char* kVariableCall = "CALL";
constexpr const char* kSoundDialing = "phonedialing";
constexpr const char* kSoundCalling = "phonecalling";
constexpr const char* kSoundWrongNumber = "phonewrongnumber";
constexpr std::string_view kContactPrefix = "Contact";

// Shared with the sort comparator for the length of one sort.
const std::vector<TERenderMesh*>* contactSortList = nullptr;
uint32_t contactSortSelectedIndex = 2147483647;

float contentTop() { return InterfaceCellphone::kContentRect.origin.y + InterfaceCellphone::kContentRect.size.height; }
float contentMiddle() {
    return InterfaceCellphone::kContentRect.origin.y + InterfaceCellphone::kContentRect.size.height / 2;
}

SoundEngine* sounds() {
    GameEngine* engine = GameEngine::instance();
    return engine ? engine->soundEngine() : nullptr;
}
void keySound() {
    if (SoundEngine* s = sounds()) s->startSoundIdent(kKeySound);
}
DialoguePlayer* dialoguePlayer() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow ? flow->dialogEngine() : nullptr;
}
void performLater(Object* target, SEL step, float delay) {
    if (GameEngine* engine = GameEngine::instance()) engine->performTarget(target, step, delay);
}
void applyVariable(TEAction* action) {
    if (action && action->variable()) action->variable()->apply();
}

// Characters, not bytes: a number is refused by its length as the player sees it.
size_t characterCount(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

// ---- The number to dial from the menu ----

void InterfaceCellphone::callNumber(const std::string& number) {
    // A refused entry takes no lock and leaves any earlier request alone.
    if (!canSwitchOn()) return;
    checkAutoSwitchOn();
    const size_t length = characterCount(number);
    if (length < 1 || length > kMaxDigits) return;
    lock();  // given back after the slide-in, before the dial
    switchOnCallNumber_ = number;
    switchOnChecked(nullptr, nullptr);
}

// ---- Keypad ----

CGPoint InterfaceCellphone::keyboardColRow(CGPoint point) {
    if (!(point.x >= kKeyArea.origin.x && point.x < kKeyArea.origin.x + kKeyArea.size.width &&
          point.y >= kKeyArea.origin.y && point.y < kKeyArea.origin.y + kKeyArea.size.height))
        return {-1, -1};
    return {std::floor((point.x - kKeyArea.origin.x) * 3 / kKeyArea.size.width),
            std::floor((point.y - kKeyArea.origin.y) * 4 / kKeyArea.size.height)};
}

bool InterfaceCellphone::keyboardColRowValid(CGPoint colRow) {
    return colRow.x >= 0 && colRow.x <= 2 && colRow.y >= 0 && colRow.y <= 3;
}

uint32_t InterfaceCellphone::keyboardKey(CGPoint point) {
    static constexpr uint32_t kKeys[4][3] = {{kKeyCall, 0, kKeyDelete}, {7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    const CGPoint colRow = keyboardColRow(point);
    if (!keyboardColRowValid(colRow)) return kScreenNone;
    return kKeys[static_cast<int>(colRow.y)][static_cast<int>(colRow.x)];
}

void InterfaceCellphone::keyboardPress(CGPoint point) {
    const uint32_t key = keyboardKey(point);
    if (key == kScreenNone) return;
    if (key == kKeyCall) {
        if (!keyboardInput_.empty()) startCallFromKeyboard();
    } else if (key == kKeyDelete) {
        if (keyboardInput_.size() <= 1)
            keyboardInput_.clear();
        else
            keyboardInput_.pop_back();
    } else if (keyboardInput_.size() < kMaxDigits) {
        keyboardInput_.push_back(static_cast<char>('0' + key));
    }
    // Every key clicks, a full number and an empty delete included.
    keySound();
}

void InterfaceCellphone::addKeyboardHighlightToBatch(TEMeshBatch* batch, CGPoint touchPoint) {
    if (!batch) return;
    const CGPoint colRow = keyboardColRow(touchPoint);
    if (!keyboardColRowValid(colRow)) return;
    if (keyboardKey(touchPoint) == kKeyCall) {
        if (nodeKeyboardCallHighlight_) batch->addNode(nodeKeyboardCallHighlight_.get());
        return;
    }
    if (!nodeKeyboardDigitHighlight_) return;
    nodeKeyboardDigitHighlight_->ensureAnchor()->setPosition({65 * colRow.x, -49 * (3 - colRow.y)});
    batch->addNode(nodeKeyboardDigitHighlight_.get());
}

std::vector<InterfaceCellphone::KeyboardGlyph> InterfaceCellphone::keyboardInputLayout(std::string_view text) {
    std::vector<KeyboardGlyph> glyphs;
    const size_t n = text.size();
    if (n == 0) return glyphs;
    float width = kDigitAdvance * static_cast<float>(n);
    if (n >= 4 && n <= 6) width += kGroupGap;
    if (n >= 7) width += 2 * kGroupGap;
    float x = -width / 2;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') continue;
        glyphs.push_back({c - '0', x});
        x += kDigitAdvance;
        if (i == 2 || i == 5) x += kGroupGap;
    }
    return glyphs;
}

void InterfaceCellphone::addKeyboardInputToBatch(TEMeshBatch* batch, float y) {
    if (!batch) return;
    for (const KeyboardGlyph& g : keyboardInputLayout(keyboardInput_)) {
        TERenderNode* digit = nodeDigit_[g.digit].get();
        if (!digit) continue;
        // One node serves every occurrence: the batch takes its vertices as it is placed now.
        digit->ensureAnchor()->setPosition({g.x, y});
        batch->addNode(digit);
    }
}

// ---- Contact book and list ----

const std::map<std::string, std::string>& InterfaceCellphone::contactPhoneNumbers() {
    static const std::map<std::string, std::string> book = {
        {"Home", "577662755"}, {"Anna", "577175369"}, {"Felicity", "577123675"}, {"John", "577455499"},
        {"Don", "577842236"},  {"Todd", "577963487"}, {"Bank", "577785323"},     {"Vuzirer", "577741223"},
    };
    return book;
}

std::optional<std::string> InterfaceCellphone::contactNameFromNodeName(std::string_view nodeName) {
    if (nodeName.size() <= kContactPrefix.size() || nodeName.substr(0, kContactPrefix.size()) != kContactPrefix)
        return std::nullopt;
    return std::string(nodeName.substr(kContactPrefix.size()));
}

void InterfaceCellphone::loadContacts() {
    contactPhoneNumberDictionary_ = contactPhoneNumbers();
    contactArray_.reserve(8);
    contactsTouchInit();
}

void InterfaceCellphone::unloadContacts() {
    contactsTouchUnload();
    contactArray_.clear();
    contactPhoneNumberDictionary_.clear();
    // The call's actions and zones belong to the scene, which goes with the art.
    actionCallNumber_ = nullptr;
    actionCallEndedNumber_ = nullptr;
    sceneZoneCall_ = nullptr;
    sceneZoneCallEnded_ = nullptr;
}

void InterfaceCellphone::refreshContactList() {
    contactArray_.clear();
    for (TERenderMesh* contact : {nodeContactHome_.get(), nodeContactAnna_.get(), nodeContactFelicity_.get(),
                                  nodeContactJohn_.get(), nodeContactDon_.get(), nodeContactTodd_.get(),
                                  nodeContactBank_.get(), nodeContactVuzirer_.get()}) {
        if (!contact) continue;  // a missing child draws nothing in its place
        contactArray_.push_back(contact);
        contact->setAlphaFloat(1.0f);
    }
}

void InterfaceCellphone::contactsTouchInit() {
    contactsTouchUnload();
    refreshContactList();
}

void InterfaceCellphone::contactsTouchUnload() {
    selectedContact_ = nullptr;
    contactsTouch_.reset();
    contactsOffset_ = KtTiming{};
}

void InterfaceCellphone::addContactsToBatch(TEMeshBatch* clipped) {
    contactsOffset_.step(GameEngine::deltaTime());
    if (!selectedContact_ || contactsOffset_.animating) {
        const float offset = contactsOffset_.value.x;
        for (size_t k = 0; k < contactArray_.size(); ++k)
            contactArray_[k]->ensureAnchor()->setPosition(
                {0, contentTop() - kContactHeight + offset - kContactHeight * static_cast<float>(k)});
    }
    contactsOffset_.finishIfDone();
    if (!clipped) return;
    for (TERenderMesh* contact : contactArray_) clipped->addNode(contact);
}

void InterfaceCellphone::contactsTouchBegan(Touch* touch) {
    contactsTouch_ = Ref<Touch>(touch);
    // Caught mid-glide: the list stays where it is.
    contactsOffset_.animating = false;
    contactsOffset_.performSelector = false;
}

float InterfaceCellphone::moveFromPrevious(CGPoint previous, CGPoint current) { return previous.x - current.x; }

void InterfaceCellphone::contactsTouchMoved() {
    GameEngine* engine = GameEngine::instance();
    if (!contactsTouch_ || !engine) return;
    const float d = moveFromPrevious(engine->previousLocationInGLView(contactsTouch_.get()),
                                     engine->locationInGLView(contactsTouch_.get()));
    contactsOffset_.animating = false;
    contactsOffset_.performSelector = false;
    contactsOffset_.value.x += d;  // not limited while dragging
}

void InterfaceCellphone::contactsTouchEndedCancel(bool cancelled) {
    GameEngine* engine = GameEngine::instance();
    const Ref<Touch> touch = contactsTouch_;
    if (!touch || !engine) {
        contactsTouch_.reset();
        return;
    }
    const float o = contactsOffset_.value.x;
    const float m = kContactHeight * static_cast<float>(contactArray_.size()) - kContentRect.size.height + 10;
    auto limited = [m](float v) { return std::max(0.0f, std::min(v, m)); };
    const float c = limited(o);
    auto setAtOnce = [this](float v) {
        contactsOffset_ = KtTiming{};
        contactsOffset_.value.x = v;
    };
    auto glideTo = [this, o](float to) {
        contactsOffset_.start(kCurveGlide, 0, kGlideSeconds, {o, 0, 0}, {to, 0, 0});
    };

    const CGPoint initial = engine->initialLocationInGLView(touch.get());
    const CGPoint current = engine->locationInGLView(touch.get());
    const bool tap = !cancelled && std::fabs(current.x - initial.x) < kTapTravel && touch->tapCount() == 1;
    if (tap) {
        if (TERenderMesh* contact = contactUnderLocation(cellphoneTouchLocation(touch.get()))) {
            keySound();
            selectContact(contact);
        } else {
            setAtOnce(c);
        }
    } else if (o == c) {
        if (cancelled) {
            setAtOnce(c);
        } else {
            const float d = moveFromPrevious(engine->previousLocationInGLView(touch.get()), current);
            if (std::fabs(d) >= kFlickMinimum) glideTo(limited(o + kFlickFactor * d));
        }
    } else {
        glideTo(c);  // dragged past an end: back to it
    }
    contactsTouch_.reset();
}

TERenderMesh* InterfaceCellphone::contactUnderLocation(CGPoint point) const {
    for (TERenderMesh* contact : contactArray_) {
        const TEAnchor* anchor = contact->anchor();
        if (!anchor) continue;
        const float y = anchor->position().y;
        if (point.x >= kContentRect.origin.x && point.x < kContentRect.origin.x + kContentRect.size.width &&
            point.y >= y && point.y < y + kContactHeight)
            return contact;
    }
    return nullptr;
}

// ---- Calling a contact ----

void InterfaceCellphone::selectContact(TERenderMesh* contact) {
    if (!contact) return;
    selectedContact_ = contact;
    contactsTouch_.reset();
    lock();
    const float offset = contactsOffset_.value.x;
    const float to = offset + (contentMiddle() - contact->ensureAnchor()->position().y);
    contactsOffset_.start(kCurveCentre, 0, kGlideSeconds, {offset, 0, 0}, {to, 0, 0}, this,
                          ::selector(&InterfaceCellphone::selectContactCenterDidStop));
}

int InterfaceCellphone::contactSortByDistance(TERenderMesh* a, TERenderMesh* b, void*) {
    if (!contactSortList) return 0;
    const auto& list = *contactSortList;
    const auto index = [&list](TERenderMesh* node) {
        return static_cast<long>(std::find(list.begin(), list.end(), node) - list.begin());
    };
    const long s = static_cast<long>(contactSortSelectedIndex);
    return static_cast<int>(std::labs(s - index(b)) - std::labs(s - index(a)));
}

void InterfaceCellphone::selectContactCenterDidStop() {
    TERenderMesh* selected = selectedContact_;
    const auto found = std::find(contactArray_.begin(), contactArray_.end(), selected);
    if (!selected || found == contactArray_.end()) {
        unlock();  // the list went away meanwhile: nothing to call
        return;
    }
    contactSortList = &contactArray_;
    contactSortSelectedIndex = static_cast<uint32_t>(found - contactArray_.begin());
    std::vector<TERenderMesh*> sorted = contactArray_;
    std::stable_sort(sorted.begin(), sorted.end(), [](TERenderMesh* a, TERenderMesh* b) {
        return contactSortByDistance(a, b, nullptr) < 0;
    });
    contactSortList = nullptr;
    contactSortSelectedIndex = 2147483647;
    // Farthest first, the selected one last: it lies on top as the others slide onto it.
    contactArray_ = std::move(sorted);

    const CGPoint target = selected->ensureAnchor()->position();
    for (TERenderMesh* contact : contactArray_) {
        const bool isSelected = contact == selected;
        contact->ensureAnchor()->positionTo(
            target, kCurveSlide, kSlideSeconds, isSelected ? this : nullptr,
            isSelected ? ::selector(&InterfaceCellphone::selectContactMoveDidStop) : nullptr);
        contact->alphaTo(isSelected ? 1.0f : 0.0f, kCurveSlide, 0, kSlideSeconds);
    }
}

void InterfaceCellphone::selectContactMoveDidStop() {
    keyboardInput_.clear();
    if (selectedContact_)
        if (std::optional<std::string> name = contactNameFromNodeName(selectedContact_->name())) {
            const auto number = contactPhoneNumberDictionary_.find(*name);
            if (number != contactPhoneNumberDictionary_.end()) keyboardInput_ = number->second;
        }
    unlock();
    startCall();
}

void InterfaceCellphone::startCall() {
    if (infoStringCurrentScreen_) infoStringCurrentScreen_->setString(localizedString("CellphoneCalling"));
    startCallFromSounds();
}

// ---- Calling a typed number ----

void InterfaceCellphone::startCallFromKeyboard() {
    std::optional<std::string> name;
    for (const auto& [contact, number] : contactPhoneNumberDictionary_)
        if (number == keyboardInput_) name = contact;
    selectedContact_ = nullptr;
    if (name) {
        refreshContactList();
        const std::string nodeName = std::string(kContactPrefix) + *name;
        for (TERenderMesh* contact : contactArray_)
            if (contact->name() == nodeName) {
                contact->ensureAnchor()->setPosition({0, contentMiddle()});
                selectedContact_ = contact;
                break;
            }
    }
    startTransitionToScreen(kScreenCalling, false);
    startCallFromSounds();
}

// ---- The call ----

void InterfaceCellphone::startCallFromSounds() {
    lock();
    actionCallNumber_ = actionCallNumber(keyboardInput_);
    actionCallEndedNumber_ = actionCallNumber_ ? actionCallEndedNumber(keyboardInput_) : nullptr;
    SoundEngine* s = sounds();
    if (!s) {
        // As a sound that cannot be played: a second, then the next step.
        performLater(this, ::selector(&InterfaceCellphone::selectContactCallingSoundDialingDidStop), 1.0f);
        return;
    }
    s->loadSound(kSoundDialing);
    s->loadSound(kSoundCalling);
    s->loadSound(kSoundWrongNumber);
    s->startSound(kSoundDialing, 1.0f, this, ::selector(&InterfaceCellphone::selectContactCallingSoundDialingDidStop));
}

void InterfaceCellphone::selectContactCallingSoundDialingDidStop() {
    const bool answered = actionCallNumber_ != nullptr;
    const SEL next = answered ? ::selector(&InterfaceCellphone::selectContactCallingSoundCallingDidStop)
                              : ::selector(&InterfaceCellphone::selectContactSoundWrongNumberDidStop);
    if (SoundEngine* s = sounds())
        s->startSound(answered ? kSoundCalling : kSoundWrongNumber, 1.0f, this, next);
    else
        performLater(this, next, 1.0f);
}

void InterfaceCellphone::selectContactCallingSoundCallingDidStop() {
    unlock();  // the answer's dialogue takes the player's taps
    DialoguePlayer* player = dialoguePlayer();
    if (player && actionCallNumber_)
        player->startDialogFromAction(actionCallNumber_, false, false, true, this,
                                      ::selector(&InterfaceCellphone::selectContactDialogDidStop));
    else
        selectContactDialogDidStop();
}

void InterfaceCellphone::selectContactDialogDidStop() {
    lock();
    selectContactCallDidStop();
}

void InterfaceCellphone::selectContactSoundWrongNumberDidStop() { selectContactCallDidStop(); }

void InterfaceCellphone::selectContactCallDidStop() {
    if (infoStringCurrentScreen_) infoStringCurrentScreen_->setString(localizedString("CellphoneCallEnded"));
    performLater(this, ::selector(&InterfaceCellphone::selectContactCallEndedDidStop), kCallEndedSeconds);
}

void InterfaceCellphone::selectContactCallEndedDidStop() {
    unlock();
    DialoguePlayer* player = dialoguePlayer();
    if (player && actionCallEndedNumber_)
        player->startDialogFromAction(actionCallEndedNumber_, false, false, true, this,
                                      ::selector(&InterfaceCellphone::selectContactCallEndedDialogDidStop));
    else
        selectContactCallEndedDialogDidStop();
}

void InterfaceCellphone::selectContactCallEndedDialogDidStop() {
    // The game's variables change only once the whole call is over.
    applyVariable(actionCallNumber_);
    applyVariable(actionCallEndedNumber_);
    actionCallNumber_ = nullptr;
    actionCallEndedNumber_ = nullptr;
    startTransitionToScreen(kScreenHome, true);
}

// ---- Answer lookup ----

TEAction* InterfaceCellphone::actionForNumber(const char* zoneName, TEZone*& zone, const std::string& number) {
    if (!zone && scene_)
        for (const Ref<TEZone>& z : scene_->zones())
            if (z && z->localizedName() == zoneName) {
                zone = z.get();
                break;
            }
    if (!zone) return nullptr;
    SceneVariables* variables = SceneVariables::current();
    if (variables) variables->setVariable(kVariableCall, number);
    TEAction* found = nullptr;
    for (const Ref<TEAction>& action : zone->actions())
        // An action without a condition never answers.
        if (action && action->condition() && action->condition()->evaluate()) {
            found = action.get();
            break;
        }
    // "CALL" lives only for the lookup, whatever it found.
    if (variables) variables->removeVariable(kVariableCall);
    return found;
}

TEAction* InterfaceCellphone::actionCallNumber(const std::string& number) {
    return actionForNumber("_CALL", sceneZoneCall_, number);
}

TEAction* InterfaceCellphone::actionCallEndedNumber(const std::string& number) {
    return actionForNumber("_CALLENDED", sceneZoneCallEnded_, number);
}
