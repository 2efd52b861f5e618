// Waiting on the main thread for a few milliseconds, on the monotonic clock: with the event
// loop running (the caller's own state may change across the call) or spinning without it.
#pragma once

#include <QObject>

class KVDelay : public QObject {
public:
    // The one object, made on first use on the main thread and kept for the process.
    static KVDelay* instance();

    // Returns once ms milliseconds have passed, handling every kind of event meanwhile;
    // 0 or less returns at once without handling any.
    void noblockDelayMsec(int ms);
    // Returns once more than ms milliseconds have passed, handling nothing (so at least 1 ms
    // for 0; a negative value returns at once).
    void blockDelayMsec(int ms);

private:
    KVDelay() = default;
};
