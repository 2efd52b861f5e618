// service/servers/t5_relay.py as a child process for the shell's tests.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <vector>

#include "support/TestSupport.h"

namespace apptest {

// service/servers/t5_relay.py on a free loopback port; its events as JSON objects. Needs the
// application object's event loop.
class Relay {
public:
    explicit Relay(int port) {
        process_.start("/usr/bin/python3",
                       {QString::fromStdString(kvtest::sourceDir() + "/service/servers/t5_relay.py"),
                        QString::fromStdString(kvtest::binaryDir() + "/tests/t5/t5_descriptors.pb"), "--port",
                        QString::number(port)});
    }
    ~Relay() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // True once the relay listens.
    bool poll() {
        read();
        return port_ != 0;
    }
    std::vector<QJsonObject> packets(int command) {
        read();
        std::vector<QJsonObject> out;
        for (const QJsonObject& e : events_)
            if (e["event"] == "packet" && e["command"].toInt() == command) out.push_back(e);
        return out;
    }

    // One control line on the relay's standard input (a rule, a packet of its own...).
    void command(const QJsonObject& line) {
        process_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        process_.waitForBytesWritten(1000);
    }

private:
    void read() {
        pending_ += process_.readAllStandardOutput();
        int end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QJsonObject e = QJsonDocument::fromJson(pending_.left(end)).object();
            pending_.remove(0, end + 1);
            if (e["event"] == "listening") port_ = e["port"].toInt();
            events_.push_back(e);
        }
    }

    QProcess process_;
    QByteArray pending_;
    std::vector<QJsonObject> events_;
    int port_ = 0;
};

}  // namespace apptest
