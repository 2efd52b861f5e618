/*
 * Collects what the tests observe: timed scroll requests, Qt's messages in one process-wide list,
 * and images saved as PNG files.
 */
#include "QtWBTestSupport.h"

#include <QDir>
#include <chrono>

#include "support/TestSupport.h"

namespace wbqttest {

int Network::RequestModifyScroll(int wbId, int h, int v) {
    scrolls.push_back({wbId, h, v, MonotonicMs()});
    return 0;
}

long long MonotonicMs() {
    using namespace std::chrono;
    // Only differences between two values mean anything; steady_clock does not jump with the wall
    // clock.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QStringList& DebugLines() {
    static QStringList lines;
    return lines;
}

namespace {

void Record(QtMsgType, const QMessageLogContext&, const QString& message) {
    DebugLines().push_back(message);
}

}  // namespace

void InstallDebugRecorder() {
    // Replaces Qt's default handler, so messages are recorded instead of printed.
    qInstallMessageHandler(Record);
}

QString GrabDir() {
    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/whiteboard";
    // mkpath also succeeds when the directory already exists.
    return QDir().mkpath(dir) ? dir : QString();
}

QString KeepGrab(const QImage& image, const QString& name) {
    const QString dir = GrabDir();
    if (dir.isEmpty()) return {};
    const QString path = dir + "/" + name + ".png";
    // An earlier grab of the same name is overwritten.
    return image.save(path) ? path : QString();
}

}  // namespace wbqttest
