/*
 * Sends the process's Qt messages to a log file that is opened, appended to and closed for each
 * message, so no handle stays open between messages. installLog sets the path that messageOutput
 * reads, and one mutex guards both the path and the writing.
 */
#include "app/shell/KVLogger.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"

QString KVLogger::logFilePath;
std::mutex KVLogger::loggerMutex;

namespace {

// Set while the file cannot be opened, so that the failure is reported once per streak.
bool g_openFailing = false;

const char* levelWord(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "Debug";
        case QtWarningMsg:
            return "Warning";
        case QtCriticalMsg:
            return "Critical";
        case QtFatalMsg:
            return "Fatal";
        case QtInfoMsg:
            return "Info";
    }
    return "";
}

}  // namespace

void KVLogger::installLog() {
    // One time stamp serves both folder and file name, so a start around midnight cannot mix two
    // days.
    const QDateTime now = QDateTime::currentDateTime();
    const std::string folder = platform::joinPath(platform::programLogDir(),
                                                  now.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    platform::makeDirs(folder);
    {
        std::lock_guard<std::mutex> lock(loggerMutex);
        logFilePath = QString::fromStdString(folder) +
                      QStringLiteral("/Client-%1.log").arg(now.toString(QStringLiteral("hh-mm-ss")));
    }
    // Installed last, so that the first message handled already finds its path and folder.
    qInstallMessageHandler(&KVLogger::messageOutput);
}

void KVLogger::messageOutput(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.contains(QLatin1String("libpng warning"))) return;
    std::lock_guard<std::mutex> lock(loggerMutex);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss:zzz"));
    const QByteArray line =
        QStringLiteral("%1 %2: %3\n\n").arg(time, QLatin1String(levelWord(type)), text).toUtf8();
    std::FILE* file = logFilePath.isEmpty() ? nullptr : std::fopen(logFilePath.toUtf8().constData(), "ab");
    if (file) {
        std::fwrite(line.constData(), 1, size_t(line.size()), file);
        std::fclose(file);
        // A successful open ends the streak, so a later failure is reported again.
        g_openFailing = false;
    } else {
        if (!g_openFailing && !logFilePath.isEmpty())
            std::fprintf(stderr, "client log: cannot open %s\n", logFilePath.toUtf8().constData());
        g_openFailing = true;
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    // Comes after the file is closed, so the fatal line is handed to the system before the process
    // ends.
    if (type == QtFatalMsg) std::abort();
}
