// The identifier the contact client sends with every log-in: the hardware address of the
// host's first network interface that has a real one. Which interfaces there are comes from a
// function that tests replace.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace Im {

struct ImNetworkInterface {
    QString name;
    QString hardwareAddress;
    QString humanReadableName;
    bool loopback = false;
};

using ImNetworkInterfaceLister = std::function<QList<ImNetworkInterface>()>;

// The host's interfaces in the order the platform lists them (QNetworkInterface).
QList<ImNetworkInterface> systemNetworkInterfaces();

// The lister that clients constructed from now on consult; an empty one restores the system's.
// Main thread only.
void setNetworkInterfaceLister(ImNetworkInterfaceLister lister);
QList<ImNetworkInterface> listNetworkInterfaces();

// Logs every interface (1-based position, name, hardware address, human-readable name) and
// returns the hardware address of the first one that is not a loopback interface and whose
// address is neither empty nor all zero; empty when there is none. Linux lists "lo" first,
// whose 00:00:00:00:00:00 would give every machine the same identifier.
QString chooseClientIdentifier(const QList<ImNetworkInterface>& interfaces);

}  // namespace Im
