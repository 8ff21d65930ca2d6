#include "platform/Documents.h"

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/Settings.h"

std::optional<std::string> Documents::directory() {
    std::string dir = platformSettings().documentsPath;
    if (dir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && *xdg == '/')
            dir = Paths::join(xdg, "adventure/Documents");
        else if (home && *home == '/')
            dir = Paths::join(home, ".local/share/adventure/Documents");
        else
            return std::nullopt;
    } else if (dir[0] == '~') {
        const char* home = std::getenv("HOME");
        if (!home) return std::nullopt;
        dir = std::string(home) + dir.substr(1);
    }
    if (!Paths::makeDirectories(dir)) return std::nullopt;
    return dir;
}

std::optional<std::string> Documents::pathFor(const std::string& name) {
    if (!Paths::isSafeName(name)) return std::nullopt;
    auto dir = directory();
    if (!dir) return std::nullopt;
    return Paths::join(*dir, name);
}
