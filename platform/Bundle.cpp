#include "platform/Bundle.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>

#include "platform/Paths.h"
#include "platform/Settings.h"

namespace {

struct LanguageName {
    const char* code;
    const char* name;
};

// Old-style localization folders carry English language names.
constexpr LanguageName kLanguageNames[] = {
    {"en", "English"},  {"fr", "French"},     {"de", "German"},    {"es", "Spanish"},
    {"it", "Italian"},  {"ja", "Japanese"},   {"nl", "Dutch"},     {"pt", "Portuguese"},
    {"ru", "Russian"},  {"zh", "Chinese"},    {"ko", "Korean"},    {"sv", "Swedish"},
    {"da", "Danish"},   {"fi", "Finnish"},    {"nb", "Norwegian"}, {"no", "Norwegian"},
    {"pl", "Polish"},   {"tr", "Turkish"},    {"cs", "Czech"},     {"hu", "Hungarian"},
    {"el", "Greek"},    {"ar", "Arabic"},     {"he", "Hebrew"},
};

std::string baseLanguage(std::string lang) {
    // "fr_FR.UTF-8@euro" -> "fr"; "pt-BR" -> "pt"
    size_t cut = lang.find_first_of("_.@-");
    if (cut != std::string::npos) lang.resize(cut);
    return lang;
}

bool sameLanguage(const std::string& wanted, const std::string& localization) {
    if (wanted == localization) return true;
    std::string a = baseLanguage(wanted), b = baseLanguage(localization);
    if (a == b && !a.empty()) return true;
    for (const auto& n : kLanguageNames) {
        if ((a == n.code && localization == n.name) || (wanted == n.name && b == n.code)) return true;
    }
    return false;
}

}  // namespace

std::string Bundle::languageCode(std::string_view localization) {
    for (const auto& n : kLanguageNames)
        if (localization == n.name) return n.code;
    std::string code = baseLanguage(std::string(localization));
    for (char c : code)
        if (c < 'a' || c > 'z') return {};
    return code.size() == 2 || code.size() == 3 ? code : std::string();
}

Bundle Bundle::main() { return Bundle(platformSettings().bundlePath); }

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view ext,
                                                   std::string_view subdirectory) const {
    if (path_.empty() || !Paths::isSafeName(name)) return std::nullopt;
    if (!ext.empty() && !Paths::isSafeName(ext)) return std::nullopt;
    std::string file(name);
    if (!ext.empty()) {
        file += '.';
        file += ext;
    }
    std::string dir = path_;
    if (!subdirectory.empty()) {
        // Subfolders are named by the program itself, never by content.
        if (subdirectory.find("..") != std::string_view::npos ||
            subdirectory.find('\0') != std::string_view::npos)
            return std::nullopt;
        dir = Paths::join(dir, subdirectory);
    }
    std::string full = Paths::join(dir, file);
    if (!Paths::fileExists(full)) return std::nullopt;
    return full;
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> names;
    if (path_.empty()) return names;
    DIR* dir = ::opendir(path_.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        const std::string suffix = ".lproj";
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            Paths::directoryExists(Paths::join(path_, n)))
            names.push_back(n.substr(0, n.size() - suffix.size()));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Bundle::preferredLanguages() {
    const auto& configured = platformSettings().preferredLanguages;
    if (!configured.empty()) return configured;
    std::vector<std::string> langs;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string s = list;
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find(':', start);
            if (end == std::string::npos) end = s.size();
            if (end > start) langs.push_back(s.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            langs.emplace_back(v);
            break;
        }
    }
    langs.erase(std::remove_if(langs.begin(), langs.end(),
                               [](const std::string& l) {
                                   std::string b = baseLanguage(l);
                                   return b.empty() || b == "C" || b == "POSIX";
                               }),
                langs.end());
    return langs;
}

std::string Bundle::preferredLocalization() const {
    std::vector<std::string> available = localizations();
    if (available.empty()) return {};
    for (const std::string& wanted : preferredLanguages()) {
        for (const std::string& loc : available)
            if (wanted == loc) return loc;
        for (const std::string& loc : available)
            if (sameLanguage(wanted, loc)) return loc;
    }
    const std::string region = infoDictionary()["CFBundleDevelopmentRegion"].stringValue();
    for (const std::string& loc : available)
        if (!region.empty() && sameLanguage(region, loc)) return loc;
    return available.front();
}

std::string Bundle::localizedString(std::string_view key, std::string_view value,
                                    std::string_view table) const {
    std::string fallback(value);
    std::string loc = preferredLocalization();
    if (loc.empty() || !Paths::isSafeName(table)) return fallback;
    std::string file = Paths::join(Paths::join(path_, loc + ".lproj"), std::string(table) + ".strings");
    Data data = Data::mapFile(file);
    if (!data) return fallback;
    std::optional<PlistDict> strings;
    if (auto plist = PlistValue::parse(data); plist && plist->isDict())
        strings = plist->dictValue();
    else
        strings = parseStringsTable(data.view());
    if (!strings) return fallback;
    const PlistValue* v = strings->find(key);
    return v && v->isString() ? v->stringValue() : fallback;
}

PlistValue Bundle::infoDictionary() const {
    if (path_.empty()) return PlistValue(PlistDict{});
    auto plist = PlistValue::parse(Data::mapFile(Paths::join(path_, "Info.plist")));
    if (!plist || !plist->isDict()) return PlistValue(PlistDict{});
    return *plist;
}

std::optional<PlistDict> Bundle::parseStringsTable(std::string_view text) {
    PlistDict out;
    size_t i = 0;
    auto skipSpace = [&]() -> bool {
        for (;;) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
            if (text.substr(i, 2) == "/*") {
                size_t end = text.find("*/", i + 2);
                if (end == std::string_view::npos) return false;
                i = end + 2;
            } else if (text.substr(i, 2) == "//") {
                while (i < text.size() && text[i] != '\n') ++i;
            } else {
                return true;
            }
        }
    };
    auto quoted = [&](std::string& s) -> bool {
        if (i >= text.size() || text[i] != '"') return false;
        ++i;
        while (i < text.size() && text[i] != '"') {
            char c = text[i++];
            if (c == '\\') {
                if (i >= text.size()) return false;
                char e = text[i++];
                switch (e) {
                    case 'n': s += '\n'; break;
                    case 't': s += '\t'; break;
                    case 'r': s += '\r'; break;
                    default: s += e; break;
                }
            } else {
                s += c;
            }
        }
        if (i >= text.size()) return false;
        ++i;
        return true;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    for (;;) {
        if (!skipSpace()) return std::nullopt;
        if (i >= text.size()) break;
        std::string key, value;
        if (!quoted(key) || !skipSpace() || i >= text.size() || text[i++] != '=' || !skipSpace() ||
            !quoted(value) || !skipSpace() || i >= text.size() || text[i++] != ';')
            return std::nullopt;
        // Appended and sorted once at the end: inserting each key in order
        // is quadratic in a large table.
        out.appendUnsorted(std::move(key), PlistValue(std::move(value)));
    }
    out.finishUnsorted();
    return out;
}
