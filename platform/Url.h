#pragma once
// Opening URLs with the desktop's opener, the application store's page
// addresses, and the small process launcher both they and the mail layer use.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct UrlSettings {
    // The program that opens a URL; a bare name is looked up on PATH. When it
    // cannot be found the URL is only written to the log.
    std::string openCommand = "xdg-open";
};
UrlSettings& urlSettings();

// Store addresses. Hosts and identifiers are ours to choose; the paths and the
// query format are what the store expects.
struct StoreSettings {
    std::string scheme = "https";
    std::string applicationHost = "apps.example.com";  // "/app/id<identifier>"
    std::string albumHost = "music.example.com";       // "/album/id<identifier>"
    std::string softwareHost = "store.example.com";    // the software page
    // Product identifiers (decimal strings).
    std::string emberdriftId = "410000001";
    std::string previousEpisodeId = "410000002";  // both editions of the previous episode
    std::string thisGameId = "410000003";
    std::string thisGameHdId = "410000004";
    std::string lumenId = "410000005";
    std::string soundtrackAlbumId = "410000006";  // the game's soundtrack album
};
StoreSettings& storeSettings();

namespace Store {
// The identifier of a product key ("emberdrift", "0907episode01",
// "0907episode01hd", "0907episode02", "0907episode02hd", "lumen"); nothing
// for any other string.
std::optional<std::string> identifierForProductKey(std::string_view key);
std::string applicationURL(std::string_view identifier);
std::string albumURL(std::string_view identifier);
std::string softwareURL(std::string_view identifier);
}  // namespace Store

namespace Url {
// Hands the URL to the opener without waiting for it; false (after a log
// line) when there is no opener or it could not be started.
bool open(const std::string& url);
// Bytes other than letters, digits and "-._~" as %XX.
std::string percentEncode(std::string_view text);
}  // namespace Url

namespace Launcher {
// The executable a command names: a path with a '/' as it is, a bare name
// searched on PATH. Nothing when it is not an executable file.
std::optional<std::string> findCommand(std::string_view command);
// Runs `program` with `arguments` (argv[1...]) directly, with no shell in
// between. The first form leaves the child to run on its own; the second
// answers its process id for exitStatus().
bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments);
std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments);
// The exit status once the child has ended (-1 when it died by a signal);
// nothing while it runs. Each child is answered once.
std::optional<int> exitStatus(pid_t pid);
}  // namespace Launcher
