#pragma once
// The engine core: one instance for the whole run.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Data.h"
#include "platform/Object.h"
#include "platform/PropertyList.h"

class GameEngine : public Object {
public:
    // ---- Saved files in Documents (each holds the file-access lock)
    // Writes a binary property list whose "bplist00" header is replaced by "0907".
    bool writePropertyList(const PlistValue& plist, const std::string& name);
    // Reads a file written by writePropertyList, or any standard property list.
    std::optional<PlistValue> readPropertyListFromFile(const std::string& name);
    bool copyFile(const std::string& source, const std::string& destination);
    bool removeFile(const std::string& name);
    bool fileExists(const std::string& name);

    // ---- Bundle resources
    // Full path of "<name>.<ext>" in the bundle; an empty extension means "dat".
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view ext = {});
    // Reads a bundle file, its "-<locale>" (then "-French") variant when
    // `localized`, and unwraps the game-data container when `gameData`.
    static Data loadDataLocalized(bool localized, bool gameData, std::string_view name,
                                  std::string_view ext = {});

    // The 4-byte tag that replaces the 8-byte binary property-list header.
    static constexpr std::string_view kSavedFileTag = "0907";
};
