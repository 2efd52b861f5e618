// What the relay tests share: the scripted relay service/servers/t5_relay.py as a child process,
// the Qt event loop turned until a condition holds, fast connection times, and the CPU time
// of the longest event handler (measured by the test program's application object).
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "t5/T5MicroService.h"
#include "t5/T5TestSupport.h"

namespace t5test {

// Turns the Qt event loop until `done` holds or `ms` pass; true when it held.
bool pump(const std::function<bool()>& done, int ms = 5000);
// Turns the loop for `ms` (for checking that something does not happen).
void pumpFor(int ms);

// Connection times for tests; each test states what it changes.
T5::T5MicroServiceSettings fastSettings();

// The longest event handler of the main thread since the last reset, in thread CPU time
// (so that being preempted does not count).
void resetLongestHandler();
int64_t longestHandlerNs();
// Handlers under the sanitizers take several times longer.
int64_t handlerBudgetNs(int64_t plainNs);

// A microphone-level push 346 of device `t5id`: header, then T5SoundDigitalReq{digital}.
QByteArray levelPush(uint64_t t5id, int digital);

class RelayPeer {
public:
    RelayPeer();
    ~RelayPeer();
    RelayPeer(const RelayPeer&) = delete;
    RelayPeer& operator=(const RelayPeer&) = delete;

    // Starts the relay on 127.0.0.1:`port` (0: one the system picks) and waits until it
    // listens.
    bool start(int port = 0);
    int port() const { return port_; }
    QString address() const { return QString("127.0.0.1:%1").arg(port_); }

    // Sends one control line and waits until the relay carried it out.
    bool run(QJsonObject command);
    bool rule(QJsonObject rule);

    // The requests received, in order (all, or those of one command).
    std::vector<QJsonObject> packets() const;
    std::vector<QJsonObject> packets(int command) const;
    int count(const char* event) const;
    bool waitPackets(int command, size_t n, int ms = 5000);
    bool waitEvents(const char* event, int n, int ms = 5000);

    // Writes a microphone-level push behind everything the relay has answered so far (call it
    // when no answer is still being written in pieces) and waits until the client handed it
    // to `shell`: every earlier answer has been handled then.
    bool settle(FakeShell& shell);

private:
    void readLines();

    QProcess process_;
    QByteArray pending_;
    std::vector<QJsonObject> events_;
    int port_ = 0;
    int nextId_ = 1;
    int marker_ = 1000;
};

}  // namespace t5test
