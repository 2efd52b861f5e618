/*
 * Picks a hardware address that can identify this machine. The interfaces come from an installed
 * lister function or, without one, from Qt, and are then searched in the order given. Because the
 * first usable one wins, a changed order can change the identifier.
 */
#include "im/ImClientIdentifier.h"

#include <QDebug>
#include <QNetworkInterface>

namespace Im {

namespace {

ImNetworkInterfaceLister& installedLister() {
    static ImNetworkInterfaceLister lister;
    return lister;
}

// Separators are skipped, so both 00:00 and 00-00 count as zero; an empty string does too.
bool allZero(const QString& address) {
    for (const QChar c : address)
        if (c != QLatin1Char('0') && c != QLatin1Char(':') && c != QLatin1Char('-')) return false;
    return true;
}

}  // namespace

QList<ImNetworkInterface> systemNetworkInterfaces() {
    QList<ImNetworkInterface> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        out.append(
            {i.name(), i.hardwareAddress(), i.humanReadableName(),
             i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.type() == QNetworkInterface::Loopback});
    return out;
}

void setNetworkInterfaceLister(ImNetworkInterfaceLister lister) {
    installedLister() = std::move(lister);
}

QList<ImNetworkInterface> listNetworkInterfaces() {
    const ImNetworkInterfaceLister& lister = installedLister();
    // An empty std::function tests false, which selects the system's list.
    return lister ? lister() : systemNetworkInterfaces();
}

QString chooseClientIdentifier(const QList<ImNetworkInterface>& interfaces) {
    int position = 0;
    for (const ImNetworkInterface& i : interfaces) {
        ++position;
        qDebug().noquote() << position << i.name << i.hardwareAddress << i.humanReadableName;
        if (i.loopback || i.hardwareAddress.isEmpty() || allZero(i.hardwareAddress)) continue;
        return i.hardwareAddress;
    }
    return QString();
}

}  // namespace Im
