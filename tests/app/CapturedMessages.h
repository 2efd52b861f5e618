// Records the Qt messages of a stretch of a shell test.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace apptest {

// Records every Qt message while it lives (one at a time), instead of the handler before it.
class CapturedMessages {
public:
    CapturedMessages() : previous_(qInstallMessageHandler(&CapturedMessages::handler)) { current() = this; }
    ~CapturedMessages() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    bool contains(const QString& message) const { return messages.contains(message); }

    QStringList messages;

private:
    static CapturedMessages*& current() {
        static CapturedMessages* capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (current()) current()->messages.append(message);
    }
    QtMessageHandler previous_;
};

}  // namespace apptest
