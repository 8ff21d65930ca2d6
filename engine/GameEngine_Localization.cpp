#include "engine/GameEngine_Localization.h"

#include <algorithm>

#include "engine/GameEngine.h"
#include "platform/Bundle.h"

namespace {
GameEngine_Localization* gInstance = nullptr;

constexpr std::string_view kMainFile = "localizedStrings";
constexpr std::string_view kFallbackLocale = "French";

// The text under `key` of a table; nothing when the key is missing or not a string.
std::optional<std::string> textIn(const PlistDict& table, std::string_view key) {
    const PlistValue* v = table.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->stringValue();
}
}  // namespace

GameEngine_Localization::GameEngine_Localization() { gInstance = this; }

GameEngine_Localization::~GameEngine_Localization() {
    if (gInstance == this) gInstance = nullptr;
    unloadLevelStrings();
    unloadStrings();
}

GameEngine_Localization* GameEngine_Localization::instance() { return gInstance; }

void GameEngine_Localization::applicationDidFinishLaunching() {
    Bundle bundle = Bundle::main();
    localizations_ = bundle.localizations();
    const std::string fallback = localizations_.empty() ? std::string(kFallbackLocale) : localizations_.front();
    // The table is resolved for the preferred language, so the device language
    // picks the game's first language.
    defaultLocale_ = bundle.localizedString("defaultLocale", fallback, "defaultLocale");
}

void GameEngine_Localization::setLocaleFromSettings(const std::string& name) {
    settingsLoaded_ = true;
    loadedLocale_ = name;
}

void GameEngine_Localization::loadInitialLocale() {
    if (loadedLocale_ &&
        std::find(localizations_.begin(), localizations_.end(), *loadedLocale_) != localizations_.end())
        setLocale(*loadedLocale_);
    else
        setLocale(defaultLocale_);
    loadedLocale_.reset();
}

void GameEngine_Localization::setLocale(const std::string& name) {
    if (locale_ == name) return;
    unloadLevelStrings();
    unloadStrings();
    locale_ = name;
    loadStrings();
}

void GameEngine_Localization::loadStrings() { dictionaryOfStrings_ = loadLocalizedStringsFile(std::nullopt); }
void GameEngine_Localization::unloadStrings() { dictionaryOfStrings_.reset(); }

void GameEngine_Localization::loadLevelStrings(std::string_view table) {
    dictionaryOfLevelStrings_ = loadLocalizedStringsFile(table);
}
void GameEngine_Localization::unloadLevelStrings() { dictionaryOfLevelStrings_.reset(); }

std::optional<PlistDict> GameEngine_Localization::loadLocalizedStringsFile(
    std::optional<std::string_view> table) const {
    // The locale name is the file extension; without one there is no file
    // (an empty extension would mean the game-data default).
    if (locale_.empty()) return std::nullopt;
    std::string name(kMainFile);
    if (table) {
        name += '_';
        name += *table;
    }
    Data data = GameEngine::loadDataLocalized(false, false, name, locale_);
    if (!data) return std::nullopt;
    std::optional<PlistValue> root = PlistValue::parse(data);
    if (!root || !root->isDict()) return std::nullopt;
    if (!table) return root->dictValue();
    const PlistValue& entry = (*root)[*table];
    if (!entry.isDict()) return std::nullopt;
    return entry.dictValue();
}

std::string GameEngine_Localization::localizedString(std::string_view key, std::string_view table,
                                                     std::string_view value) {
    if (dictionaryOfStrings_) {
        if (const PlistValue* t = dictionaryOfStrings_->find(table); t && t->isDict())
            return textIn(t->dictValue(), key).value_or(std::string(value));
    }
    // Rarely used tables live in their own files, read for one lookup only.
    loadLevelStrings(table);
    std::optional<std::string> text;
    if (dictionaryOfLevelStrings_) text = textIn(*dictionaryOfLevelStrings_, key);
    unloadLevelStrings();
    return text.value_or(std::string(value));
}

std::string GameEngine_Localization::localizedStringMenu(std::string_view key) {
    return localizedString(key, "menu", "??");
}
