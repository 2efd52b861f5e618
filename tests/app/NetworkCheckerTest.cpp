// The network watch over a synthetic interface table that the tests edit between polls (a
// short poll interval): which interface is chosen, the first state, changes at the next poll,
// a blip between two polls, and an interface that comes or goes later.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>

#include "app/shell/NetworkChecker.h"
#include "platform/qt/NetworkInterfaces.h"
#include "support/TestSupport.h"

namespace {

using platform::NetworkInterfaceInfo;
using std::chrono::milliseconds;

constexpr int kPollMs = 20;

NetworkInterfaceInfo iface(int index, const char* name, const char* human, const char* hardware, bool up,
                           bool running, bool loopback = false) {
    NetworkInterfaceInfo info;
    info.index = index;
    info.name = QString::fromUtf8(name);
    info.humanReadableName = QString::fromUtf8(human);
    info.hardwareAddress = QString::fromUtf8(hardware);
    info.up = up;
    info.running = running;
    info.loopback = loopback;
    return info;
}

class NetworkWatch : public ::testing::Test {
protected:
    void SetUp() override { platform::setNetworkInterfaces(&table); }
    void TearDown() override { platform::setNetworkInterfaces(nullptr); }

    // Runs the event loop until `spy` has `count` signals (bounded).
    static bool signalled(QSignalSpy& spy, int count) {
        return kvtest::waitFor(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return spy.size() >= count;
            },
            std::chrono::seconds(5), milliseconds(1));
    }
    // Runs the event loop over several polls; true when no signal came.
    static bool quietFor(QSignalSpy& spy, int polls) {
        return kvtest::neverWithin(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return !spy.isEmpty();
            },
            milliseconds(polls * kPollMs));
    }
    NetworkInterfaceInfo& row(int i) { return table.table[size_t(i)]; }

    platform::SyntheticNetworkInterfaces table;
};

TEST_F(NetworkWatch, SkipsLoopbacksAdaptersWithoutAddressAndVmwareInAnyCase) {
    const struct {
        const char* what;
        std::vector<NetworkInterfaceInfo> interfaces;
        int watched;  // the row that must be the watched one
    } rows[] = {
        {"loopback without address, VMware adapter",
         {iface(1, "lo", "lo", "", true, true, true), iface(2, "vmnet1", "VMware Network Adapter VMnet1",
                                                              "00:50:56:C0:00:01", true, true),
          iface(3, "eth0", "eth0", "02:fc:00:00:00:01", true, true)},
         2},
        {"Linux loopback with zeros, vmware in lower case",
         {iface(1, "lo", "lo", "00:00:00:00:00:00", true, true, true),
          iface(4, "vmnet8", "vmware bridge", "00:50:56:c0:00:08", true, true),
          iface(5, "wlan0", "wlan0", "a4:5e:60:01:02:03", true, true)},
         2},
        {"down first, zero address, then VMWARE",
         {iface(6, "eth1", "eth1", "02:00:00:00:00:09", false, false),
          iface(7, "tun0", "tun0", "00:00:00:00:00:00", true, true),
          iface(8, "vm", "Adapter of VMWARE", "00:0c:29:00:00:01", true, true),
          iface(9, "enp3s0", "enp3s0", "3c:7c:3f:10:20:30", true, true)},
         3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        table.table = r.interfaces;
        NetworkChecker checker(kPollMs);
        EXPECT_EQ(checker.currentState(), 1);
        QSignalSpy spy(&checker, &NetworkChecker::sig_change);
        // Only the watched interface going down is seen.
        for (size_t i = 0; i < table.table.size(); ++i)
            if (int(i) != r.watched) table.table[i].running = false;
        EXPECT_TRUE(quietFor(spy, 4));
        row(r.watched).running = false;
        ASSERT_TRUE(signalled(spy, 1));
        EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
        EXPECT_EQ(checker.currentState(), 0);
    }
}

TEST_F(NetworkWatch, AnInterfaceUpButNotRunningIsNoNetworkUntilItRuns) {
    table.table = {iface(2, "eth0", "eth0", "02:fc:00:00:00:01", true, false)};
    NetworkChecker checker(kPollMs);
    QSignalSpy spy(&checker, &NetworkChecker::sig_change);
    EXPECT_EQ(checker.currentState(), 0);
    EXPECT_TRUE(quietFor(spy, 3)) << "the first state is never signalled";
    row(0).running = true;
    ASSERT_TRUE(signalled(spy, 1));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(checker.currentState(), 1);
    spy.clear();
    EXPECT_TRUE(quietFor(spy, 3)) << "the same state is signalled once";
}

TEST_F(NetworkWatch, ABlipBetweenTwoPollsIsNotSeen) {
    table.table = {iface(2, "eth0", "eth0", "02:fc:00:00:00:01", true, true)};
    NetworkChecker checker(kPollMs);
    QSignalSpy spy(&checker, &NetworkChecker::sig_change);
    // Unplugged and plugged back without a poll in between.
    row(0).running = false;
    row(0).running = true;
    EXPECT_TRUE(quietFor(spy, 4));
    EXPECT_EQ(checker.currentState(), 1);
}

TEST_F(NetworkWatch, WithoutAnInterfaceEachPollChoosesAgain) {
    table.table = {iface(1, "lo", "lo", "00:00:00:00:00:00", true, true, true)};
    NetworkChecker checker(kPollMs);
    QSignalSpy spy(&checker, &NetworkChecker::sig_change);
    EXPECT_EQ(checker.currentState(), 0);
    EXPECT_TRUE(quietFor(spy, 3));
    table.table.push_back(iface(12, "eth0", "eth0", "02:fc:00:00:00:01", true, true));
    ASSERT_TRUE(signalled(spy, 1));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
}

TEST_F(NetworkWatch, AWatchedInterfaceThatGoesIsReplacedByOneThatRuns) {
    table.table = {iface(3, "wlan0", "wlan0", "a4:5e:60:01:02:03", true, true),
                   iface(4, "eth0", "eth0", "02:fc:00:00:00:01", true, true)};
    NetworkChecker checker(kPollMs);
    QSignalSpy spy(&checker, &NetworkChecker::sig_change);
    // wlan0 is watched; it disappears while eth0 keeps running: still a network.
    table.table.erase(table.table.begin());
    EXPECT_TRUE(quietFor(spy, 4));
    EXPECT_EQ(checker.currentState(), 1);
    // Now the replacement goes down as well.
    row(0).running = false;
    ASSERT_TRUE(signalled(spy, 1));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
}

}  // namespace
