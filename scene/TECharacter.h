#pragma once
// A speaker of a scene's dialogue lines.

#include <string>

#include "platform/KeyedArchive.h"

class TEScene;

class TECharacter : public Coding {
public:
    TECharacter() = default;
    ~TECharacter() override;

    // "CharacterIdent", "CharacterIdentifier", "CharacterScene".
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TECharacter"; }
    // Releases the scene back reference and the strings. A second call does nothing.
    void unload() override;

    const std::string& ident() const { return ident_; }
    // The character name that picks the portrait.
    const std::string& identifier() const { return identifier_; }
    TEScene* scene() const { return scene_.get(); }

    // ---- Text, from the scene's table
    const std::string& keyForLocalization() const { return ident_; }
    std::string keyForLocalizedName() const;
    std::string localizedName() const;

private:
    std::string ident_;
    std::string identifier_;
    Ref<TEScene> scene_;  // back reference, owned until unload
};
