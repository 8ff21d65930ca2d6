/*
 * Restores actions and their dialogue lines from a keyed archive, takes them apart again, and
 * builds the keys that look up their texts. An action owns its lines while a line holds its action
 * through an owning back reference, so such a pair keeps itself alive until unload() breaks the
 * cycle; the destructors alone cannot. Text keys grow down the same chain, from zone to action to
 * line, so texts must be read before unload().
 */
#include "scene/TEAction.h"

#include "scene/BackReference.h"
#include "scene/TECharacter.h"
#include "scene/TEScene.h"
#include "scene/TESound.h"
#include "scene/TEZone.h"

TEAction::~TEAction() { unload(); }

bool TEAction::initWithCoder(KeyedUnarchiver& coder) {
    // Stays in scope through the decoding of the lines, which read a reference back to this
    // action.
    BackReferences<TEAction>::Reading reading(this);
    ident_ = coder.decodeString("ActionIdent");
    zone_ = BackReferences<TEZone>::accept(coder.decodeObjectOfClass<TEZone>("ActionZone"));
    animationIn_ = coder.decodeStringIfPresent("ActionAnimationIn");
    animationOut_ = coder.decodeStringIfPresent("ActionAnimationOut");
    condition_ = coder.decodeObjectOfClass<TECondition>("ActionCondition");
    variable_ = coder.decodeObjectOfClass<TECondition>("ActionVariable");
    dialogLines_ = coder.decodeArray<TEDialogLine>("ActionDialogLines");
    return true;
}

void TEAction::unload() {
    // Emptying the member first means a nested call finds no lines to unload again.
    std::vector<Ref<TEDialogLine>> lines = std::move(dialogLines_);
    dialogLines_.clear();
    for (const Ref<TEDialogLine>& l : lines) l->unload();
    zone_.reset();
    animationIn_.reset();
    animationOut_.reset();
    condition_.reset();
    variable_.reset();
    ident_.clear();
}

std::string TEAction::keyForLocalization() const {
    // Zone key "Z" and ident "open" give "Z_open"; without a zone the key is "_open".
    return (zone_ ? zone_->keyForLocalization() : std::string()) + "_" + ident_;
}

std::string TEAction::keyForLocalizedVerb() const { return keyForLocalization() + "_ActionVerb"; }

std::string TEAction::localizedVerb() const {
    return TEScene::localizedString(zone_ ? zone_->scene() : nullptr, keyForLocalizedVerb());
}

bool TEAction::hasValidDialog() const {
    // Only the first line counts; the empty test must precede front().
    return !dialogLines_.empty() && dialogLines_.front()->localizedDialog() != TESceneLocalization::kMissingText;
}

TEDialogLine::~TEDialogLine() { unload(); }

bool TEDialogLine::initWithCoder(KeyedUnarchiver& coder) {
    ident_ = coder.decodeString("DialogLineIdent");
    action_ = BackReferences<TEAction>::accept(coder.decodeObjectOfClass<TEAction>("DialogLineAction"));
    sound_ = coder.decodeObjectOfClass<TESound>("DialogLineSoundObject");
    character_ = coder.decodeObjectOfClass<TECharacter>("DialogLineCharacter");
    return true;
}

void TEDialogLine::unload() {
    action_.reset();
    sound_.reset();
    character_.reset();
    ident_.clear();
}

std::string TEDialogLine::keyForLocalization() const {
    return (action_ ? action_->keyForLocalization() : std::string()) + "_" + ident_;
}

std::string TEDialogLine::keyForLocalizedDialog() const { return keyForLocalization() + "_DialogLine_Dialog"; }

std::string TEDialogLine::localizedDialog() const {
    // Without an action or zone the lookup still runs, with a null scene.
    const TEZone* zone = action_ ? action_->zone() : nullptr;
    return TEScene::localizedString(zone ? zone->scene() : nullptr, keyForLocalizedDialog());
}
