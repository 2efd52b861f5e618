// The package download over loopback TLS from service/servers/package_server.py: the client's
// transfer thread (its own network access manager, peer verified against a certificate made
// here with openssl, every chunk written and flushed) fetches a package of
// KV_BENCH_PACKAGE_MB megabytes (default 200); baseline, in the same run and from the same
// server: Debian's curl writing the same file. Median of 3 fetches each, in seconds, and their
// ratio (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "app/upgrade/PackageDownload.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 3;

// The defaults matter to the clean-up in main: an empty `dir` means no folder was made, and a
// `server` of -1 means no child process to stop.
struct Fixture {
    std::string dir;
    int port = 0;
    pid_t server = -1;
    qint64 size = 0;
    bool ready = false;
};

// connect_ex prints 0 once the connection is accepted and an error number otherwise, for example
// 111 for a refused connection on Linux. Testing only the first character copes with the trailing
// newline, and empty output counts as closed.
bool tcpOpen(int port) {
    const std::string out =
        kvbench::captureOutput({"/usr/bin/python3", "-c",
                                "import socket,sys\ns=socket.socket()\ns.settimeout(1)\n"
                                "print(s.connect_ex(('127.0.0.1'," + std::to_string(port) + ")))"});
    return out.rfind("0", 0) == 0;
}

// Binding to port 0 makes the kernel choose an unused port. The socket closes when the Python
// process ends, which leaves the number for the package server to bind.
int freePort() {
    const std::string out = kvbench::captureOutput(
        {"/usr/bin/python3", "-c", "import socket\ns=socket.socket()\ns.bind(('127.0.0.1',0))\nprint(s.getsockname()[1])"});
    return std::atoi(out.c_str());
}

// Built once, on the first call; later calls return the same object, which is how main finds the
// server and folder again.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        char pattern[] = "/tmp/kvbench-pkg-XXXXXX";
        if (!mkdtemp(pattern)) return f;
        f.dir = pattern;
        // The certificate is self-signed, so it doubles as the authority both clients verify
        // against. The IP entry in subjectAltName has to match the host in url(), and -nodes
        // leaves the key without a passphrase.
        kvbench::captureOutput({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", f.dir + "/key.pem", "-out",
                                f.dir + "/cert.pem"},
                               true);
        const char* mb = std::getenv("KV_BENCH_PACKAGE_MB");
        // Megabytes to bytes: 200 << 20 is 209,715,200. Widening to qint64 before the shift keeps
        // sizes of 2048 MB and more from overflowing an int.
        f.size = qint64(mb ? std::atoi(mb) : 200) << 20;
        {
            std::ofstream out(f.dir + "/pkg.bin", std::ios::binary);
            std::vector<char> block(1 << 20);
            // A fixed, non-zero start gives the same bytes in every run; from zero, the xor shifts
            // below would yield only zeros.
            uint32_t x = 2463534242u;
            for (qint64 done = 0; done < f.size; done += qint64(block.size())) {
                for (char& c : block) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    c = char(x);
                }
                out.write(block.data(), std::streamsize(block.size()));
            }
        }
        f.port = freePort();
        const std::string script = std::string(KV_SOURCE_DIR) + "/service/servers/package_server.py";
        f.server = fork();
        if (f.server == 0) {
            execl("/usr/bin/python3", "python3", script.c_str(), std::to_string(f.port).c_str(), f.dir.c_str(),
                  (f.dir + "/cert.pem").c_str(), (f.dir + "/key.pem").c_str(), "/dev/null", (char*)nullptr);
            // Reached only if execl fails; _exit leaves without running the exit handlers and
            // static destructors copied from the parent.
            _exit(127);
        }
        for (int i = 0; i < 100 && !f.ready; ++i) {
            f.ready = tcpOpen(f.port);
            // Polls the server's start, bounded to 100 tries.
            if (!f.ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QFile cert(QString::fromStdString(f.dir + "/cert.pem"));
        // Has to happen before the first clientFetch, whose thread verifies the server against
        // this certificate.
        if (cert.open(QIODevice::ReadOnly))
            httpDownloadThread::setExtraCaCertificates(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
        return f;
    }();
    return f;
}

std::string url(const Fixture& f) {
    return "https://127.0.0.1:" + std::to_string(f.port) + "/pkg/pkg.bin";
}

double clientFetch(const Fixture& f) {
    const QString out = QString::fromStdString(f.dir + "/client.out");
    QFile::remove(out);
    httpDownloadThread thread;
    if (!thread.SetDownloadUrl(QString::fromStdString(url(f)))) return -1;
    thread.SetSaveFilePath(out);
    const auto start = kvbench::Clock::now();
    thread.start();
    thread.wait();
    const double s = kvbench::secondsSince(start);
    // A finished flag alone is not enough: the file must also have the full package size, or the
    // fetch counts as failed with -1.
    const bool whole = thread.IsDownloadFinished() && QFileInfo(out).size() == f.size;
    QFile::remove(out);
    return whole ? s : -1;
}

double curlFetch(const Fixture& f) {
    const std::string out = f.dir + "/curl.out";
    fs::remove(out);
    const auto start = kvbench::Clock::now();
    // The measured time includes starting the curl process, whereas the client's transfer runs
    // inside this one.
    kvbench::captureOutput({"/usr/bin/curl", "-s", "--cacert", f.dir + "/cert.pem", "-o", out, url(f)});
    const double s = kvbench::secondsSince(start);
    std::error_code ignored;
    // exists() goes first because this form of file_size throws when the file is missing.
    const bool whole = fs::exists(out) && qint64(fs::file_size(out)) == f.size;
    fs::remove(out, ignored);
    return whole ? s : -1;
}

void BM_PackageDownload(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the package server did not start");
        return;
    }
    std::vector<double> client, curl;
    for (auto _ : state) {
        // The two fetches alternate, so a slow spell of the machine tends to affect both medians.
        for (int i = 0; i < kRuns; ++i) {
            client.push_back(clientFetch(f));
            curl.push_back(curlFetch(f));
        }
    }
    for (double v : client)
        if (v < 0) state.SkipWithError("the client's transfer did not complete");
    for (double v : curl)
        if (v < 0) state.SkipWithError("curl's transfer did not complete");
    const double c = kvbench::percentile(client, 0.5);
    const double b = kvbench::percentile(curl, 0.5);
    state.counters["megabytes"] = double(f.size >> 20);
    state.counters["client_s"] = c;
    state.counters["curl_s"] = b;
    state.counters["ratio_vs_curl"] = kvbench::ratioOrZero(c, b);
}
BENCHMARK(BM_PackageDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Fixture& f = fixture();
    // The test keeps -1 away from kill, where it would signal every process this user may signal.
    // Waiting afterwards means the server has ended before its folder is removed.
    if (f.server > 0) {
        kill(f.server, SIGTERM);
        waitpid(f.server, nullptr, 0);
    }
    if (!f.dir.empty()) fs::remove_all(f.dir);
    return 0;
}
