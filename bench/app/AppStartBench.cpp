// Cold start of the client to its first window on screen: this program starts itself as a
// child that runs the client's whole start-up (guard, application object, configuration,
// framework and core, tray, windows) on the offscreen platform and writes a marker when a
// window is first exposed. Baseline, in the same run: a child with a bare QApplication
// showing one QWidget, marked the same way. Median of 10 starts each, in milliseconds, and
// their ratio (goal: at most 3).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QExposeEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../support/BenchSupport.h"
#include "app/shell/KorvaniMain.h"
#include "app/windows/WindowFactory.h"
#include "platform/Paths.h"
#include "support/standin/StandinWindows.h"

namespace {

constexpr const char* kMarker = "exposed\n";
constexpr int kStarts = 10;
// Longest wait for one child's marker.
constexpr int kChildWaitMs = 20000;

// Writes the marker once, when the first window is exposed, then ends the loop.
class FirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !done_) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) mark();
        }
        return false;
    }
    // A window exposed before the filter was there counts too.
    void markIfExposed() {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isExposed()) mark();
    }

private:
    void mark() {
        if (done_) return;
        done_ = true;
        (void)!write(1, kMarker, std::strlen(kMarker));
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }
    bool done_ = false;
};

int bareChild(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstExpose marker;
    app.installEventFilter(&marker);
    QWidget window;
    window.resize(360, 200);
    window.show();
    return app.exec();
}

int korvaniChild(int argc, char** argv, const std::string& folder) {
    platform::setExecutableDirOverride(folder + "/app");
    platform::setHomeDirOverride(folder + "/home");
    platform::setRuntimeDirOverride(folder + "/run");
    WindowFactory windows;
    standin::fillWindowFactory(windows);
    installFrameworkModules();
    FirstExpose marker;
    KorvaniSeams seams;
    seams.exec = [&] {
        QCoreApplication::instance()->installEventFilter(&marker);
        marker.markIfExposed();
        return QCoreApplication::exec();
    };
    return korvaniMain(argc, argv, windows, seams);
}

// Starts this program with `args`; the time until its marker, in milliseconds, or -1.
double timeToMarker(const std::vector<std::string>& args) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    std::vector<std::string> all = {self};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return -1;
    const auto start = kvbench::Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string seen;
    double ms = -1;
    pollfd p{out[0], POLLIN, 0};
    char buffer[256];
    while (poll(&p, 1, kChildWaitMs) == 1) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, size_t(n));
        if (seen.find(kMarker) != std::string::npos) {
            ms = kvbench::secondsSince(start) * 1000;
            break;
        }
    }
    close(out[0]);
    // The child's own shutdown is not part of the start.
    int status = 0;
    if (ms < 0) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return ms;
}

void BM_ColdStartToFirstWindow(benchmark::State& state) {
    char folderTemplate[] = "/tmp/bench_app_start-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = made;
    for (const char* sub : {"/app", "/home", "/run"}) std::filesystem::create_directories(folder + sub);
    std::ofstream(folder + "/app/config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n"
           "    <DefaultServerList><Server>127.0.0.1</Server></DefaultServerList>\n"
           "</root>\n";
    std::vector<double> korvani, bare;
    for (auto _ : state) {
        for (int i = 0; i < kStarts; ++i) {
            korvani.push_back(timeToMarker({"--korvani-child", folder}));
            bare.push_back(timeToMarker({"--bare-child"}));
        }
    }
    std::filesystem::remove_all(folder);
    if (std::count(korvani.begin(), korvani.end(), -1.0) || std::count(bare.begin(), bare.end(), -1.0)) {
        state.SkipWithError("a child did not show its window");
        return;
    }
    const double k = kvbench::percentile(korvani, 0.5);
    const double b = kvbench::percentile(bare, 0.5);
    state.counters["korvani_median_ms"] = k;
    state.counters["bare_qt_median_ms"] = b;
    state.counters["ratio"] = kvbench::ratioOrZero(k, b);
}

}  // namespace

BENCHMARK(BM_ColdStartToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The children never reach the benchmark library.
    if (argc >= 2 && std::strcmp(argv[1], "--bare-child") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return bareChild(argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--korvani-child") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return korvaniChild(1, argv, argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
