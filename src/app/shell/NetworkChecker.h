// Whether this computer's network connection is usable: one interface is chosen (up, with a
// real hardware address, neither loopback nor a VMware adapter) and looked at every 3000 ms.
// When the watched interface is gone, or none qualified, each look chooses again, so a
// network that comes up later is seen. Main thread only.
#pragma once

#include <QObject>
#include <memory>

class NetworkCheckerPrivate;

class NetworkChecker : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 3000;

    // The process-wide watcher, created by the first call.
    static NetworkChecker* instance();

    // Chooses the interface, takes the first state (no signal) and starts polling every
    // `pollIntervalMs`. Tests make their own with a short interval.
    explicit NetworkChecker(int pollIntervalMs = kPollIntervalMs);
    ~NetworkChecker() override;

    // 0 no network, 1 the watched interface is running.
    int currentState() const;

signals:
    // The new state, emitted only when it differs from the last one reported.
    void sig_change(int state);

private:
    friend class NetworkCheckerPrivate;
    std::unique_ptr<NetworkCheckerPrivate> d;
};
