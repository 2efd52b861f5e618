#include "app/shell/KVDelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

KVDelay* KVDelay::instance() {
    static KVDelay* delay = new KVDelay;
    return delay;
}

void KVDelay::noblockDelayMsec(int ms) {
    if (ms <= 0) return;
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        // A nested loop that sleeps until an event or the deadline, in slices of 100 ms at
        // most, so that a quit of an outer loop cannot hold the wait past its end.
        QEventLoop loop;
        QTimer slice;
        slice.setSingleShot(true);
        slice.setTimerType(Qt::PreciseTimer);
        QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
        slice.start(int(qMin<qint64>(left, 100)));
        loop.exec(QEventLoop::AllEvents);
    }
}

void KVDelay::blockDelayMsec(int ms) {
    if (ms < 0) return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() <= ms) {
    }
}
