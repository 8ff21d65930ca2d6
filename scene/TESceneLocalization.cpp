/*
 * Loads a scene's localized property list into a text table that is fixed once built, and answers
 * lookups by key.
 */
#include "scene/TESceneLocalization.h"

#include "engine/GameEngine.h"

Ref<TESceneLocalization> TESceneLocalization::initWithSceneName(std::string_view sceneName) {
    PlistDict strings;
    Data payload = GameEngine::loadDataLocalized(true, true, sceneName);
    if (!payload.isNull()) {
        std::optional<PlistValue> plist = PlistValue::parse(payload);
        // Any failure up to here leaves `strings` empty, so each later lookup answers the marker.
        if (plist && plist->isDict()) strings = std::move(*plist->asDict());
    }
    return makeRef<TESceneLocalization>(std::move(strings));
}

std::string TESceneLocalization::localizedString(std::string_view key) const {
    const PlistValue* text = dictionaryOfString_.find(key);
    if (!text || !text->isString()) return std::string(kMissingText);
    return text->stringValue();
}
