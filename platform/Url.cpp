#include "platform/Url.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

UrlSettings& urlSettings() {
    static UrlSettings settings;
    return settings;
}

StoreSettings& storeSettings() {
    static StoreSettings settings;
    return settings;
}

namespace {
std::string storeURL(const std::string& host, std::string_view path) {
    return storeSettings().scheme + "://" + host + std::string(path);
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Everything the child needs is built before fork: after it only exec-safe calls.
struct Argv {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    Argv(const std::string& program, const std::vector<std::string>& arguments) : strings{program} {
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

[[noreturn]] void execChild(const Argv& argv) {
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) close(null);
    }
    execv(argv.pointers[0], argv.pointers.data());
    _exit(127);
}
}  // namespace

namespace Store {
std::optional<std::string> identifierForProductKey(std::string_view key) {
    const StoreSettings& s = storeSettings();
    if (key == "emberdrift") return s.emberdriftId;
    if (key == "0907episode01" || key == "0907episode01hd") return s.previousEpisodeId;
    if (key == "0907episode02") return s.thisGameId;
    if (key == "0907episode02hd") return s.thisGameHdId;
    if (key == "lumen") return s.lumenId;
    return std::nullopt;
}

std::string applicationURL(std::string_view identifier) {
    return storeURL(storeSettings().applicationHost, "/app/id" + Url::percentEncode(identifier));
}

std::string albumURL(std::string_view identifier) {
    return storeURL(storeSettings().albumHost, "/album/id" + Url::percentEncode(identifier));
}

std::string softwareURL(std::string_view identifier) {
    return storeURL(storeSettings().softwareHost,
                    "/WebObjects/MZStore.woa/wa/viewSoftware?id=" + Url::percentEncode(identifier) + "&mt=8");
}
}  // namespace Store

namespace Url {
std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool open(const std::string& url) {
    std::optional<std::string> opener = Launcher::findCommand(urlSettings().openCommand);
    if (!opener) {
        std::fprintf(stderr, "Url: no opener, not opened: %s\n", url.c_str());
        return false;
    }
    if (!Launcher::spawnDetached(*opener, {url})) {
        std::fprintf(stderr, "Url: could not start %s for %s\n", opener->c_str(), url.c_str());
        return false;
    }
    return true;
}
}  // namespace Url

namespace Launcher {
std::optional<std::string> findCommand(std::string_view command) {
    if (command.empty()) return std::nullopt;
    std::string name(command);
    if (name.find('/') != std::string::npos) {
        if (isExecutableFile(name)) return name;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    Argv argv(program, arguments);
    // Fork twice so that the opener belongs to init and leaves no zombie behind.
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) execChild(argv);
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments) {
    Argv argv(program, arguments);
    pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) execChild(argv);
    return child;
}

std::optional<int> exitStatus(pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return std::nullopt;
    if (r < 0) return -1;  // not our child, or answered already
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace Launcher
