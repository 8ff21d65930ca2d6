// Saved files in Documents and resources of the bundle.
#include <cstring>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "platform/Bundle.h"
#include "platform/Documents.h"
#include "platform/Paths.h"

namespace {
constexpr std::string_view kBinaryHeader = "bplist00";
}

bool GameEngine::writePropertyList(const PlistValue& plist, const std::string& name) {
    if (name.empty()) return false;
    FileAccessLock lock;
    auto path = Documents::pathFor(name);
    if (!path) return false;
    auto bytes = plist.toBinary();
    if (!bytes || bytes->size() < kBinaryHeader.size() ||
        std::memcmp(bytes->data(), kBinaryHeader.data(), kBinaryHeader.size()) != 0)
        return false;
    // The body keeps the offsets of the full list; the reader puts the header back.
    bytes->erase(bytes->begin(), bytes->begin() + kBinaryHeader.size());
    bytes->insert(bytes->begin(), kSavedFileTag.begin(), kSavedFileTag.end());
    return Paths::writeFileAtomically(*path, bytes->data(), bytes->size());
}

std::optional<PlistValue> GameEngine::readPropertyListFromFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    FileAccessLock lock;
    auto path = Documents::pathFor(name);
    if (!path) return std::nullopt;
    Data mapped = Data::mapFile(*path);
    if (!mapped) return std::nullopt;
    if (mapped.length() >= kSavedFileTag.size() &&
        std::memcmp(mapped.bytes(), kSavedFileTag.data(), kSavedFileTag.size()) == 0) {
        std::vector<uint8_t> full(kBinaryHeader.begin(), kBinaryHeader.end());
        full.insert(full.end(), mapped.bytes() + kSavedFileTag.size(), mapped.bytes() + mapped.length());
        return PlistValue::parse(full.data(), full.size());
    }
    return PlistValue::parse(mapped);
}

bool GameEngine::copyFile(const std::string& source, const std::string& destination) {
    if (source.empty() || destination.empty()) return false;
    FileAccessLock lock;
    auto from = Documents::pathFor(source);
    auto to = Documents::pathFor(destination);
    if (!from || !to) return false;
    // Onto itself: removing the destination first would lose the source.
    if (*from == *to) return Paths::fileExists(*from);
    Paths::removeFile(*to);  // the destination need not exist
    Data bytes = Data::mapFile(*from);
    if (!bytes) return false;
    return Paths::writeFileAtomically(*to, bytes.bytes(), bytes.length());
}

bool GameEngine::removeFile(const std::string& name) {
    if (name.empty()) return false;
    FileAccessLock lock;
    auto path = Documents::pathFor(name);
    return path && Paths::removeFile(*path);
}

bool GameEngine::fileExists(const std::string& name) {
    if (name.empty()) return false;
    FileAccessLock lock;
    auto path = Documents::pathFor(name);
    return path && Paths::fileExists(*path);
}

std::optional<std::string> GameEngine::pathForResource(std::string_view name, std::string_view ext) {
    return Bundle::main().pathForResource(name, ext.empty() ? std::string_view("dat") : ext);
}

Data GameEngine::loadDataLocalized(bool localized, bool gameData, std::string_view name,
                                   std::string_view ext) {
    std::optional<std::string> path;
    if (localized) {
        const GameEngine_Localization* localization = GameEngine_Localization::instance();
        std::string locale = localization ? localization->locale() : std::string();
        // A missing or unsafe locale name finds no variant of its own.
        if (Paths::isSafeName(locale)) path = pathForResource(std::string(name) + "-" + locale, ext);
        if (!path) path = pathForResource(std::string(name) + "-French", ext);
    } else {
        path = pathForResource(name, ext);
    }
    if (!path) return {};
    Data data = Data::mapFile(*path);
    if (!data || !gameData) return data;
    return Utility::readGameData(Utility::kGameDataIdentifier, data);
}
