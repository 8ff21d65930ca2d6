#include "platform/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace {
Reachability::InterfaceSource& interfaceSource() {
    static Reachability::InterfaceSource source;
    return source;
}
}  // namespace

namespace Reachability {

bool isInternetReachable() {
    switch (platformSettings().network) {
        case NetworkReachability::Yes: return true;
        case NetworkReachability::No: return false;
        case NetworkReachability::Automatic: break;
    }
    const InterfaceSource& source = interfaceSource();
    return anyInterfaceUp(source ? source() : systemInterfaces());
}

bool anyInterfaceUp(const std::vector<NetworkInterface>& interfaces) {
    for (const NetworkInterface& i : interfaces) {
        const bool carries = (i.flags & IFF_UP) && (i.flags & IFF_RUNNING) && !(i.flags & IFF_LOOPBACK);
        if (carries && (i.family == AF_INET || i.family == AF_INET6)) return true;
    }
    return false;
}

std::vector<NetworkInterface> systemInterfaces() {
    std::vector<NetworkInterface> list;
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) return list;
    for (const ifaddrs* a = head; a; a = a->ifa_next) {
        NetworkInterface i;
        if (a->ifa_name) i.name = a->ifa_name;
        i.flags = a->ifa_flags;
        i.family = a->ifa_addr ? a->ifa_addr->sa_family : AF_UNSPEC;
        list.push_back(std::move(i));
    }
    freeifaddrs(head);
    return list;
}

void setInterfaceSource(InterfaceSource source) { interfaceSource() = std::move(source); }

std::optional<NetworkReachability> parseSetting(std::string_view text) {
    if (text == "yes") return NetworkReachability::Yes;
    if (text == "no") return NetworkReachability::No;
    if (text == "auto") return NetworkReachability::Automatic;
    return std::nullopt;
}

}  // namespace Reachability
