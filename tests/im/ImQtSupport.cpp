/*
 * Gives tests two aids: running the Qt event loop until a condition holds or time runs out, and
 * collecting what Qt logs. Qt's message handler is a plain function without context, so the
 * captured lines are file-wide state under a mutex, and only one LogCapture should live at a time.
 */
#include "im/ImQtSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace imtest {

namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;
QtMessageHandler g_previous = nullptr;

void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back(text.toStdString());
    // KV_TEST_LOG=1 shows the lines as they come, for a test that is being looked into.
    static const bool show = std::getenv("KV_TEST_LOG") != nullptr;
    // Still under the lock, so back() is the line just added.
    if (show) std::fprintf(stderr, "log: %s\n", g_lines.back().c_str());
}

}  // namespace

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Wakes the loop often enough to test the condition; events are handled as they come.
    QTimer tick;
    tick.start(2);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void spinFor(std::chrono::milliseconds span) {
    spinUntil([] { return false; }, span);
}

LogCapture::LogCapture() {
    // Drops lines left by an earlier capture before the handler goes in.
    clear();
    g_previous = qInstallMessageHandler(keep);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(g_previous);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lines;
}

int LogCapture::count(const std::string& text) const {
    int n = 0;
    // Counts matching lines, not occurrences, over a copy taken under the lock.
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

std::string LogCapture::all() const {
    std::string out;
    for (const std::string& line : lines()) out += line + "\n";
    return out;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.clear();
}

}  // namespace imtest
