#pragma once
// The network-status monitor: whether the internet can be reached, asked
// before the game sends the player to an online page. There is no probe of a
// real host; the setting decides, and by default any network interface that
// is up, running and not loopback, with an IPv4 or IPv6 address, counts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

#include "platform/Settings.h"

// One address of an interface as getifaddrs lists it.
struct NetworkInterface {
    std::string name;
    unsigned flags = 0;          // IFF_* of <net/if.h>
    int family = AF_UNSPEC;      // of the address; AF_UNSPEC when it has none
};

namespace Reachability {
// By the platform setting; the interfaces are listed only when it is automatic.
bool isInternetReachable();
// Whether one of `interfaces` carries traffic off this machine.
bool anyInterfaceUp(const std::vector<NetworkInterface>& interfaces);

// The machine's interfaces (empty when they cannot be listed).
std::vector<NetworkInterface> systemInterfaces();
// Replaces the machine's list for tests; an empty function restores it.
using InterfaceSource = std::function<std::vector<NetworkInterface>()>;
void setInterfaceSource(InterfaceSource source);

// "yes", "no" or "auto", as the player writes it; nothing for any other text.
std::optional<NetworkReachability> parseSetting(std::string_view text);
}  // namespace Reachability
