#pragma once
// The text table of one scene: its zone names, action verbs, dialogue lines
// and speaker names, read from the scene's localized text file. Every lookup
// that finds nothing answers "---", the marker of missing text.

#include <string>
#include <string_view>

#include "platform/Object.h"
#include "platform/PropertyList.h"

class TESceneLocalization : public Object {
public:
    // The marker of a text that is not there; callers compare against it.
    static constexpr std::string_view kMissingText = "---";

    explicit TESceneLocalization(PlistDict strings = {}) : dictionaryOfString_(std::move(strings)) {}

    // The table of the scene's localized game-data file ("<name>-<locale>",
    // then "<name>-French"); an empty table when neither is there or the
    // payload is no dictionary. Never nil.
    static Ref<TESceneLocalization> initWithSceneName(std::string_view sceneName);

    // The text under the key; "---" when it is absent or is no string.
    std::string localizedString(std::string_view key) const;

    const PlistDict& dictionaryOfString() const { return dictionaryOfString_; }

private:
    const PlistDict dictionaryOfString_;
};
