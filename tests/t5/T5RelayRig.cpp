/*
 * Runs the scripted relay as a child process and turns the Qt event loop while a test waits for
 * it. Commands leave as JSON lines on the child's standard input, and its own JSON lines are
 * gathered by readLines into events_, the log that the counting, packet and wait methods search.
 * The log is kept for the life of the peer, so counts run from its start and not from the latest
 * call.
 */
#include "t5/T5RelayRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include "support/TestSupport.h"
#include "t5/T5PkgHeader.h"

#include "T5.User.pb.h"

namespace t5test {

bool pump(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop now and then, so that `done` is asked even when no event comes.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        // Checked after `done`, so a condition that already holds succeeds even with a limit of 0.
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void pumpFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    // The extra second keeps pump's own limit from ending the wait before the clock has reached
    // `ms`.
    pump([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

T5::T5MicroServiceSettings fastSettings() {
    T5::T5MicroServiceSettings s;
    s.requestTimeoutMs = 400;
    // A minute is far beyond pump's default wait of 5 s, which keeps periodic traffic out of
    // packet counts that a test compares.
    s.heartBeatIntervalMs = 60000;
    s.reconnectIntervalMs = 100;
    s.bodyWaitMs = 1000;
    return s;
}

int64_t handlerBudgetNs(int64_t plainNs) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return plainNs * 10;
#else
    return plainNs;
#endif
}

QByteArray levelPush(uint64_t t5id, int digital) {
    T5::User::T5SoundDigitalReq msg;
    msg.set_digital(digital);
    T5::T5PkgHeader h;
    QByteArray body;
    T5::T5PkgHeaderHelper::init(&h, &msg, t5id, &body);
    h.command = 346;
    QByteArray bytes;
    T5::T5PkgHeaderHelper::serialize(h, &bytes);
    return bytes + body;
}

RelayPeer::RelayPeer() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

RelayPeer::~RelayPeer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();  // the relay ends at the end of its input
    // A relay that ignores the closed input for 3 s is killed, then waited for, so that process_
    // is not destroyed while its child runs.
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool RelayPeer::start(int port) {
    const QString script = QString::fromStdString(kvtest::sourceDir() + "/service/servers/t5_relay.py");
    const QString descriptors = QString::fromStdString(kvtest::binaryDir() + "/tests/t5/t5_descriptors.pb");
    process_.start("/usr/bin/python3", {script, descriptors, "--port", QString::number(port)});
    if (!process_.waitForStarted(5000)) return false;
    // An early exit also ends the wait, so a relay that cannot start fails at once instead of
    // after 10 s; the second count tells the two endings apart.
    return pump([this] { return count("listening") > 0 || process_.state() == QProcess::NotRunning; },
                10000) &&
           count("listening") > 0;
}

void RelayPeer::readLines() {
    // Output may arrive cut anywhere: after one full line and half of the next, one event is
    // stored and the half stays in pending_ until its newline comes.
    pending_ += process_.readAllStandardOutput();
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QJsonObject event = QJsonDocument::fromJson(pending_.left(end)).object();
        pending_.remove(0, end + 1);
        if (event.value("event") == "listening") port_ = event.value("port").toInt();
        events_.push_back(event);
    }
}

bool RelayPeer::run(QJsonObject command) {
    const int id = nextId_++;
    command.insert("id", id);
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
    // Only the "done" event with this command's id counts, so an earlier command's event cannot
    // end the wait.
    return pump([&] {
        for (const QJsonObject& e : events_)
            if (e.value("event") == "done" && e.value("id").toInt() == id) return true;
        return false;
    });
}

bool RelayPeer::rule(QJsonObject rule) {
    rule.insert("op", "rule");
    return run(rule);
}

bool RelayPeer::settle(FakeShell& shell) {
    // A new number for each call, 1001 first, so a push from an earlier call cannot satisfy this
    // wait.
    const int marker = ++marker_;
    if (!run(QJsonObject{{"op", "raw"}, {"hex", QString(levelPush(1, marker).toHex())}})) return false;
    return pump([&] { return !shell.digitals.empty() && int(shell.digitals.back().digital) == marker; });
}

std::vector<QJsonObject> RelayPeer::packets() const {
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : events_)
        if (e.value("event") == "packet") out.push_back(e);
    return out;
}

std::vector<QJsonObject> RelayPeer::packets(int command) const {
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : packets())
        if (e.value("command").toInt() == command) out.push_back(e);
    return out;
}

int RelayPeer::count(const char* event) const {
    int n = 0;
    for (const QJsonObject& e : events_) n += e.value("event") == event;
    return n;
}

bool RelayPeer::waitPackets(int command, size_t n, int ms) {
    return pump([&] { return packets(command).size() >= n; }, ms);
}

bool RelayPeer::waitEvents(const char* event, int n, int ms) {
    return pump([&] { return count(event) >= n; }, ms);
}

}  // namespace t5test
