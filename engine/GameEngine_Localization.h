#pragma once
// The language of the game: the bundle's localizations, the default and the
// current locale name, and the menu string tables of that locale.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"
#include "platform/PropertyList.h"

class GameEngine_Localization : public Object {
public:
    GameEngine_Localization();
    ~GameEngine_Localization() override;

    // The process-wide instance, set by the constructor; null when none exists.
    static GameEngine_Localization* instance();

    // Reads the bundle's localization names and the default locale.
    void applicationDidFinishLaunching();
    // Remembers the locale of the saved settings for loadInitialLocale.
    void setLocaleFromSettings(const std::string& name);
    // The saved locale when the bundle offers it, else the default one.
    void loadInitialLocale();
    // Switches the language and loads its main string tables; the same name does nothing.
    void setLocale(const std::string& name);

    // The current locale name; empty until the first setLocale.
    const std::string& locale() const { return locale_; }
    const std::vector<std::string>& localizations() const { return localizations_; }
    const std::string& defaultLocale() const { return defaultLocale_; }
    bool areSettingsLoaded() const { return settingsLoaded_; }

    // The text of `key` in `table`, or `value` when it has none.
    std::string localizedString(std::string_view key, std::string_view table, std::string_view value);
    // The same in the "menu" table, "??" when missing.
    std::string localizedStringMenu(std::string_view key);

    void didReceiveMemoryWarning() {}

private:
    void loadStrings();
    void unloadStrings();
    void loadLevelStrings(std::string_view table);
    void unloadLevelStrings();
    // The main file ("localizedStrings") without a table, else that table out of
    // its own file ("localizedStrings_<table>"); nothing when missing or malformed.
    std::optional<PlistDict> loadLocalizedStringsFile(std::optional<std::string_view> table) const;

    std::vector<std::string> localizations_;
    std::string defaultLocale_;
    std::optional<std::string> loadedLocale_;
    std::string locale_;
    bool settingsLoaded_ = false;
    std::optional<PlistDict> dictionaryOfStrings_;
    std::optional<PlistDict> dictionaryOfLevelStrings_;
};
