#pragma once
// The application bundle: a folder of resources given by a setting, its
// localization folders ("<name>.lproj") and their string tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Data.h"
#include "platform/PropertyList.h"

class Bundle {
public:
    explicit Bundle(std::string path) : path_(std::move(path)) {}
    // The bundle named by platformSettings().bundlePath.
    static Bundle main();

    const std::string& path() const { return path_; }

    // "<name>.<ext>" (or just "<name>" for an empty extension) at the top level
    // or in `subdirectory`; nothing when missing or when a name is unsafe.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view ext,
                                               std::string_view subdirectory = {}) const;

    // Localization names (folder names without ".lproj"), sorted by name.
    std::vector<std::string> localizations() const;
    // The localization that serves the preferred languages best; empty when the
    // bundle has none.
    std::string preferredLocalization() const;
    // `key` from "<table>.strings" of the preferred localization, or `value`
    // when table or key is missing. The table may be a property list or the
    // text form of lines `"key" = "value";`.
    std::string localizedString(std::string_view key, std::string_view value,
                                std::string_view table) const;
    // "Info.plist" of the bundle; an empty dictionary when missing or unreadable.
    PlistValue infoDictionary() const;

    // The language code of a localization name: "French" -> "fr"; a code
    // ("fr_FR", "pt-BR") gives its language; empty when it names none.
    static std::string languageCode(std::string_view localization);
    // The preferred language list: the setting, else the environment's locale variables.
    static std::vector<std::string> preferredLanguages();
    // Parses the text form of a strings table; nothing when it is malformed.
    static std::optional<PlistDict> parseStringsTable(std::string_view text);

private:
    std::string path_;
};
