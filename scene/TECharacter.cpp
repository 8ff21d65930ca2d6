/*
 * Decodes a speaker's strings and scene reference, and finds its display name through that scene
 * under a key built from the ident.
 */
#include "scene/TECharacter.h"

#include "scene/TEScene.h"

TECharacter::~TECharacter() { unload(); }

bool TECharacter::initWithCoder(KeyedUnarchiver& coder) {
    ident_ = coder.decodeString("CharacterIdent");
    identifier_ = coder.decodeString("CharacterIdentifier");
    scene_ = TEScene::decodeBackReference(coder, "CharacterScene");
    return true;
}

// With the ident emptied, keyForLocalizedName() gives only the suffix afterwards.
void TECharacter::unload() {
    scene_.reset();
    identifier_.clear();
    ident_.clear();
}

std::string TECharacter::keyForLocalizedName() const { return ident_ + "_CharacterName"; }

std::string TECharacter::localizedName() const {
    return TEScene::localizedString(scene_.get(), keyForLocalizedName());
}
