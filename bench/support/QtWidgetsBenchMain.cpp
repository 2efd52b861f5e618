// The main of the benches that build widgets: an offscreen application unless a platform is
// set, and the program's debug lines dropped so that they do not weigh on the figures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

namespace {

void dropLog(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(dropLog);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
