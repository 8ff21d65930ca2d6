#pragma once
// An action a zone offers, and the lines of its dialogue.

#include <optional>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"
#include "scene/TECondition.h"

class TEZone;
class TEDialogLine;
class TESound;
class TECharacter;

class TEAction : public Coding {
public:
    TEAction() = default;
    ~TEAction() override;

    // "ActionIdent", "ActionZone", "ActionAnimationIn", "ActionAnimationOut",
    // "ActionCondition", "ActionVariable", "ActionDialogLines".
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEAction"; }
    // Unloads the lines, then releases the zone back reference and every
    // field. A second call does nothing.
    void unload() override;

    const std::string& ident() const { return ident_; }
    TEZone* zone() const { return zone_.get(); }
    const std::optional<std::string>& animationIn() const { return animationIn_; }
    const std::optional<std::string>& animationOut() const { return animationOut_; }
    // Nil: always available.
    TECondition* condition() const { return condition_.get(); }
    TECondition* variable() const { return variable_.get(); }
    const std::vector<Ref<TEDialogLine>>& dialogLines() const { return dialogLines_; }

    // ---- Text, from the scene's table: zone key + "_" + ident
    std::string keyForLocalization() const;
    std::string keyForLocalizedVerb() const;
    std::string localizedVerb() const;
    // The first line exists and has a text.
    bool hasValidDialog() const;

private:
    std::string ident_;
    Ref<TEZone> zone_;  // back reference, owned until unload
    std::optional<std::string> animationIn_;
    std::optional<std::string> animationOut_;
    Ref<TECondition> condition_;
    Ref<TECondition> variable_;
    std::vector<Ref<TEDialogLine>> dialogLines_;
};

class TEDialogLine : public Coding {
public:
    TEDialogLine() = default;
    ~TEDialogLine() override;

    // "DialogLineIdent", "DialogLineAction", "DialogLineSoundObject", "DialogLineCharacter".
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TEDialogLine"; }
    // Releases the action back reference, the sound, the speaker and the
    // ident. A second call does nothing.
    void unload() override;

    const std::string& ident() const { return ident_; }
    TEAction* action() const { return action_.get(); }
    // Nil: the line is silent.
    TESound* sound() const { return sound_.get(); }
    // The scene's own character object.
    TECharacter* character() const { return character_.get(); }

    // ---- Text, from the scene's table: action key + "_" + ident
    std::string keyForLocalization() const;
    std::string keyForLocalizedDialog() const;
    // "---" when the line has no text.
    std::string localizedDialog() const;

private:
    std::string ident_;
    Ref<TEAction> action_;  // back reference, owned until unload
    Ref<TESound> sound_;
    Ref<TECharacter> character_;
};
