#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>

#include "platform/Reachability.h"

namespace {

constexpr unsigned kUpRunning = IFF_UP | IFF_RUNNING;

class ReachabilityTest : public testing::Test {
protected:
    void SetUp() override { saved_ = platformSettings().network; }
    void TearDown() override {
        platformSettings().network = saved_;
        Reachability::setInterfaceSource({});
    }

    // Answers `list` and counts how often it was asked.
    void fakeInterfaces(std::vector<NetworkInterface> list) {
        Reachability::setInterfaceSource([this, list] {
            ++listed_;
            return list;
        });
    }

    NetworkReachability saved_{};
    int listed_ = 0;
};

TEST_F(ReachabilityTest, AFixedSettingAnswersWithoutListingInterfaces) {
    const std::vector<NetworkInterface> wired = {{"eth0", kUpRunning, AF_INET}};
    platformSettings().network = NetworkReachability::No;
    fakeInterfaces(wired);
    EXPECT_FALSE(Reachability::isInternetReachable());

    platformSettings().network = NetworkReachability::Yes;
    fakeInterfaces({});
    EXPECT_TRUE(Reachability::isInternetReachable());
    EXPECT_EQ(listed_, 0);

    platformSettings().network = NetworkReachability::Automatic;
    EXPECT_FALSE(Reachability::isInternetReachable());
    fakeInterfaces(wired);
    EXPECT_TRUE(Reachability::isInternetReachable());
    EXPECT_EQ(listed_, 2);
}

TEST_F(ReachabilityTest, AutomaticNeedsAnInterfaceUpRunningNotLoopbackWithAnInternetAddress) {
    struct Case {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        bool reachable;
    };
    const Case cases[] = {
        {"no interfaces", {}, false},
        {"loopback only", {{"lo", kUpRunning | IFF_LOOPBACK, AF_INET}, {"lo", kUpRunning | IFF_LOOPBACK, AF_INET6}},
         false},
        {"IPv4", {{"eth0", kUpRunning, AF_INET}}, true},
        {"IPv6 only", {{"wlan0", kUpRunning | IFF_BROADCAST | IFF_MULTICAST, AF_INET6}}, true},
        {"up but no carrier", {{"eth0", IFF_UP, AF_INET}}, false},
        {"running but down", {{"eth0", IFF_RUNNING, AF_INET}}, false},
        {"link-layer entry only", {{"eth0", kUpRunning, AF_PACKET}}, false},
        {"no address", {{"tun0", kUpRunning | IFF_POINTOPOINT, AF_UNSPEC}}, false},
        // getifaddrs lists one entry per address: any one of them will do.
        {"after loopback and a down card",
         {{"lo", kUpRunning | IFF_LOOPBACK, AF_INET},
          {"eth0", IFF_BROADCAST, AF_INET},
          {"eth1", kUpRunning, AF_PACKET},
          {"eth1", kUpRunning, AF_INET6}},
         true},
    };
    platformSettings().network = NetworkReachability::Automatic;
    for (const Case& c : cases) {
        EXPECT_EQ(Reachability::anyInterfaceUp(c.interfaces), c.reachable) << c.what;
        fakeInterfaces(c.interfaces);
        EXPECT_EQ(Reachability::isInternetReachable(), c.reachable) << c.what;
    }
}

TEST_F(ReachabilityTest, TheMachinesListCarriesNamesFlagsAndFamilies) {
    // Whatever this machine has, its loopback entries must read as loopback,
    // so they never count on their own.
    const std::vector<NetworkInterface> list = Reachability::systemInterfaces();
    std::vector<NetworkInterface> loopback;
    for (const NetworkInterface& i : list) {
        EXPECT_FALSE(i.name.empty());
        if (i.name == "lo") loopback.push_back(i);
    }
    for (const NetworkInterface& i : loopback) EXPECT_TRUE(i.flags & IFF_LOOPBACK);
    EXPECT_FALSE(Reachability::anyInterfaceUp(loopback));
    // Without a fake the setting's automatic answer is the machine's.
    platformSettings().network = NetworkReachability::Automatic;
    EXPECT_EQ(Reachability::isInternetReachable(), Reachability::anyInterfaceUp(list));
}

TEST(ReachabilitySetting, ParsesThePlayersSpelling) {
    EXPECT_EQ(Reachability::parseSetting("yes"), NetworkReachability::Yes);
    EXPECT_EQ(Reachability::parseSetting("no"), NetworkReachability::No);
    EXPECT_EQ(Reachability::parseSetting("auto"), NetworkReachability::Automatic);
    for (const char* bad : {"", "Yes", "true", "1", "auto ", "maybe"})
        EXPECT_EQ(Reachability::parseSetting(bad), std::nullopt) << bad;
    EXPECT_EQ(PlatformSettings{}.network, NetworkReachability::Automatic);
}

}  // namespace
