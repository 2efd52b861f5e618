// The client log: every Qt message of the process, from any thread, goes to one file per
// start of the client, "Client-hh-mm-ss.log" in a folder per start date under "log" in the
// application folder. Each message is one line "dd-MM-yyyy HH:mm:ss:zzz Level: text"
// followed by an empty line, written in UTF-8 whatever the locale.
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>

class QMessageLogContext;

class KVLogger {
public:
    // Names this run's file (the folder is made when missing; the file by the first
    // message) and installs messageOutput as the process's Qt message handler.
    static void installLog();

    // Writes one message on the calling thread; messages holding "libpng warning" are
    // dropped. A fatal message aborts the process once it is written. When the file cannot
    // be opened the line goes to standard error instead, so that nothing is lost.
    static void messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& text);

    // The path of this run's file; empty before installLog.
    static QString logFilePath;
    // Serialises the writes of every thread; not recursive, so nothing inside messageOutput
    // may produce a Qt message.
    static std::mutex loggerMutex;
};
