/*
 * Builds the interface list afresh on each call, from the installed form or from Qt, and keeps
 * nothing between calls.
 */
#include "platform/qt/NetworkInterfaces.h"

#include <QNetworkInterface>

namespace platform {

namespace {

NetworkInterfaces* g_interfaces = nullptr;

std::vector<NetworkInterfaceInfo> fromQt() {
    std::vector<NetworkInterfaceInfo> out;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        NetworkInterfaceInfo info;
        info.index = iface.index();
        info.name = iface.name();
        info.humanReadableName = iface.humanReadableName();
        info.hardwareAddress = iface.hardwareAddress();
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        // Up and running are kept apart: an interface can be enabled and still not run, as with an
        // unplugged cable.
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        out.push_back(info);
    }
    return out;
}

}  // namespace

std::vector<NetworkInterfaceInfo> networkInterfaces() {
    // An installed form replaces the system's list entirely; an empty table gives an empty result.
    return g_interfaces ? g_interfaces->allInterfaces() : fromQt();
}

void setNetworkInterfaces(NetworkInterfaces* interfaces) {
    g_interfaces = interfaces;
}

}  // namespace platform
