/*
 * Times the main loop by replacing the poll function of GLib's default context: the time from one
 * poll's return to the next poll's start is reported as a turn.
 */
#include "platform/qt/MainLoopProbe.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <time.h>

#include "platform/Probe.h"

namespace platform {
namespace {

// How often the probe file is written.
constexpr int kWriteEveryMs = 1000;

GPollFunc g_poll = nullptr;
uint64_t g_wokeNs = 0;

uint64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// GLib's poll of the main context: a turn ends where the next poll begins.
gint measuredPoll(GPollFD* fds, guint count, gint timeout) {
    // Zero until the first poll has returned, so that call records nothing. Waking at 5 ms and
    // polling again at 8 ms records 3000000 ns.
    if (g_wokeNs != 0) Probe::instance()->recordTurn(nowNs() - g_wokeNs);
    const gint result = g_poll(fds, count, timeout);
    g_wokeNs = nowNs();
    return result;
}

}  // namespace

bool startMainLoopProbe() {
    Probe* probe = Probe::instance();
    if (!probe || g_poll) return probe != nullptr;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [probe] { probe->write(); });
    timer->start(kWriteEveryMs);
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (!loop || !loop->inherits("QEventDispatcherGlib")) return false;
    GMainContext* context = g_main_context_default();
    // Saved before the swap because measuredPoll calls through it; hooking twice would make
    // measuredPoll call itself without end.
    g_poll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, &measuredPoll);
    return true;
}

}  // namespace platform
