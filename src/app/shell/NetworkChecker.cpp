/*
 * Reads the system's interface list on a timer and reduces one interface's running flag to 0 or 1.
 * The constructor's init() chooses an interface and keeps its index; each poll() has getState()
 * read a fresh list, find that index in it or choose again, and signals when the result differs
 * from the last one.
 */
#include "app/shell/NetworkChecker.h"

#include <QDebug>
#include <QTimer>

#include "platform/qt/NetworkInterfaces.h"

namespace {

using platform::NetworkInterfaceInfo;

QString describe(const NetworkInterfaceInfo& iface) {
    // Each arg() call fills the lowest-numbered places still open, so the calls must follow the
    // numbering: the names, then the index as %3, then the rest.
    return QStringLiteral("%1 (%2) index %3, hardware address \"%4\", %5%6%7")
        .arg(iface.name, iface.humanReadableName)
        .arg(iface.index)
        .arg(iface.hardwareAddress, iface.up ? QStringLiteral("up") : QStringLiteral("down"),
             iface.running ? QStringLiteral(", running") : QString(),
             iface.loopback ? QStringLiteral(", loopback") : QString());
}

// No address at all, or only zeros: Linux lists its loopback as "00:00:00:00:00:00".
bool hasHardwareAddress(const QString& address) {
    for (const QChar c : address)
        if (c != QLatin1Char('0') && c != QLatin1Char(':') && c != QLatin1Char('-')) return true;
    return false;
}

// Running is not required: an interface that is up but not running can be chosen, and then gives
// state 0.
bool qualifies(const NetworkInterfaceInfo& iface) {
    return iface.up && !iface.loopback && hasHardwareAddress(iface.hardwareAddress) &&
           !iface.humanReadableName.toLower().contains(QLatin1String("vmware"));
}

}  // namespace

class NetworkCheckerPrivate {
public:
    NetworkCheckerPrivate(NetworkChecker* owner, int interval) : q(owner), pollInterval(interval) {}

    // The first interface of `all` that qualifies; null when none does.
    static const NetworkInterfaceInfo* choose(const std::vector<NetworkInterfaceInfo>& all, bool logEach) {
        // The first match in list order wins, and the result points into `all`, so the caller's
        // vector must outlive it.
        for (const NetworkInterfaceInfo& iface : all) {
            if (logEach) qDebug().noquote() << QStringLiteral("init iface: ") + describe(iface);
            if (qualifies(iface)) return &iface;
        }
        return nullptr;
    }

    int getState() {
        const std::vector<NetworkInterfaceInfo> all = platform::networkInterfaces();
        // Index 0 stands for nothing watched. An interface still listed stays the watched one even
        // while it is not running.
        for (const NetworkInterfaceInfo& iface : all)
            if (index != 0 && iface.index == index) return iface.running ? 1 : 0;
        qDebug().noquote() << QStringLiteral("iface is unvalid : %1").arg(index);
        // Gone, or there never was one: choose again, so that a network that came up is seen.
        const NetworkInterfaceInfo* chosen = choose(all, false);
        if (!chosen) {
            index = 0;
            return 0;
        }
        index = chosen->index;
        qDebug().noquote() << QStringLiteral("network watch now on ") + describe(*chosen);
        return chosen->running ? 1 : 0;
    }

    void init() {
        QObject::connect(&timer, &QTimer::timeout, q, [this] { poll(); });
        timer.start(pollInterval);
        const std::vector<NetworkInterfaceInfo> all = platform::networkInterfaces();
        const NetworkInterfaceInfo* chosen = choose(all, true);
        index = chosen ? chosen->index : 0;
        current = getState();
        last = current;
    }

    void poll() {
        current = getState();
        if (current == last) return;
        // Updated before the signal, so a slot that runs the event loop does not get the same
        // change twice. Looks of 1, 1, 0, 0, 1 signal 0 and then 1.
        last = current;
        qDebug().noquote() << QStringLiteral("network state change : %1").arg(current);
        emit q->sig_change(current);
    }

    NetworkChecker* q;
    int current = 0;
    int last = 0;
    int index = 0;
    QTimer timer;
    int pollInterval;
};

NetworkChecker* NetworkChecker::instance() {
    static NetworkChecker checker;
    return &checker;
}

NetworkChecker::NetworkChecker(int pollIntervalMs)
    : d(std::make_unique<NetworkCheckerPrivate>(this, pollIntervalMs)) {
    d->init();
}

// Defined here because unique_ptr needs the complete NetworkCheckerPrivate to delete it.
NetworkChecker::~NetworkChecker() = default;

int NetworkChecker::currentState() const {
    return d->current;
}
