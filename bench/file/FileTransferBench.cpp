// The file transfers on loopback, each against a baseline measured in the same run:
//   upload: a 1 GiB file sent by the file-transfer component to service/servers/file_server.py,
//     against the same bytes sent in 49152-byte writes over one plain TCP connection to the
//     same program's raw sink ("ratio" is our MB/s over the baseline's; goal >= 0.5);
//   download: the file fetched back, against the raw source of the same program writing it in
//     49152-byte writes to one plain connection that this side saves to disk (goal >= 0.5);
//   gzip: level-1 packing of the file by the compression task, against `gzip -1` of the same
//     file ("ratio" is gzip's time over ours; goal >= 0.8).
// Both sides of every row write what they receive to disk. The main thread is a Qt event loop.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "file/filemp/FileMP.h"
#include "file/filemp/FileTaskThread.h"
#include "platform/qt/QtMainThreadPost.h"
#include "support/TestSupport.h"

#include "../sessionmanager/BenchServices.h"
#include "../sessionmanager/BenchSessions.h"
#include "../support/BenchNet.h"
#include "../support/BenchSupport.h"

namespace {

using kvbench::Clock;
using std::chrono::milliseconds;

constexpr uint64_t kFileBytes = uint64_t(1) << 30;
constexpr size_t kWrite = 49152;
constexpr uint16_t kApp = 0x0701;
const _GUID kGuid = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};

// The file every row moves: 1 GiB of bytes from a 64-symbol alphabet (about six bits of
// information each, so gzip has work to do), written once per run.
const std::string& SourceFile() {
    static kvtest::TempDir folder;
    static const std::string path = [&] {
        const std::string p = folder.file("source.bin");
        std::vector<uint8_t> block(1 << 20);
        uint64_t x = 0x9E3779B97F4A7C15ull;
        FILE* f = std::fopen(p.c_str(), "wb");
        for (uint64_t done = 0; f && done < kFileBytes; done += block.size()) {
            for (uint8_t& b : block) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                b = uint8_t('0' + (x & 63));
            }
            std::fwrite(block.data(), 1, block.size(), f);
        }
        if (f) std::fclose(f);
        return p;
    }();
    return path;
}

// Runs the Qt main loop until `done` holds or `limit` passes.
bool RunMainLoopUntil(const std::function<bool()>& done, milliseconds limit) {
    QEventLoop loop;
    QTimer check;
    const auto end = Clock::now() + limit;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || Clock::now() > end) loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
}

// service/servers/file_server.py in one of its modes; "" when it did not start.
struct Server {
    Server(const kvtest::TempDir& dir, std::vector<std::string> mode) {
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         kvtest::sourceDir() + "/service/servers/file_server.py", "--ready",
                                         dir.file("ready")};
        argv.insert(argv.end(), mode.begin(), mode.end());
        process.reset(new kvtest::PeerProcess(argv, dir.file("output")));
        kvtest::waitFor([&] { return std::ifstream(dir.file("ready")).good(); }, std::chrono::seconds(10));
        std::ifstream in(dir.file("ready"));
        std::string proto, host;
        in >> proto >> host >> port;
    }
    std::string link() const { return "TCP:127.0.0.1:" + std::to_string(port); }
    std::unique_ptr<kvtest::PeerProcess> process;
    int port = 0;
};

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = kvbench::LoopbackAddress(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file in 49152-byte writes to the raw sink; seconds until it confirmed every byte.
double RawUpload(int port, const std::string& path) {
    const auto start = Clock::now();
    const int fd = Connect(port);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (fd < 0 || !f) return -1;
    std::vector<uint8_t> block(kWrite);
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0)
        for (size_t at = 0; at < n;) {
            const ssize_t w = send(fd, block.data() + at, n - at, MSG_NOSIGNAL);
            if (w <= 0) return -1;
            at += size_t(w);
        }
    std::fclose(f);
    shutdown(fd, SHUT_WR);
    uint64_t count = 0;
    const bool confirmed = recv(fd, &count, sizeof count, MSG_WAITALL) == sizeof count && count == kFileBytes;
    close(fd);
    return confirmed ? kvbench::secondsSince(start) : -1;
}

// Everything the raw source sends, saved to `path`; seconds until the stream ended.
double RawDownload(int port, const std::string& path) {
    const auto start = Clock::now();
    const int fd = Connect(port);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (fd < 0 || !f) return -1;
    std::vector<uint8_t> block(1 << 20);
    uint64_t total = 0;
    ssize_t n;
    while ((n = recv(fd, block.data(), block.size(), 0)) > 0) {
        std::fwrite(block.data(), 1, size_t(n), f);
        total += uint64_t(n);
    }
    std::fclose(f);
    close(fd);
    return total == kFileBytes ? kvbench::secondsSince(start) : -1;
}

// Records what the transfers report.
struct Outcome {
    std::atomic<uint32_t> complete{0}, failed{0};
    static int Deliver(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Outcome*>(user);
        if (event == FILEMP_EVENT_COMPLETE) ++self->complete;
        if (event == FILEMP_EVENT_FAILED) ++self->failed;
        return 1;
    }
};

void BM_FileTransferAgainstRawTcp(benchmark::State& state) {
    kvtest::TempDir dir, serverDir;
    const std::string& source = SourceFile();
    Server server(serverDir,
                  {"--journal", serverDir.file("journal"), "--store", serverDir.file("store"), "--no-digest"});
    kvtest::TempDir sinkDir, srcDir;
    Server sink(sinkDir, {"--raw-sink", "--store", sinkDir.file("store")});
    Server raw(srcDir, {"--raw-source", source});
    if (!server.port || !sink.port || !raw.port) {
        state.SkipWithError("file_server.py did not start");
        return;
    }
    BenchServices services(100);
    kvbench::Manager manager(&services);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    void* out = nullptr;
    manager->QueryInterface(IID_ISessionManager, &out);
    auto* sm = static_cast<IUnknown*>(out);
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = CFileMP::CreateInstance(nullptr, &services, &hr);
    object->NonDelegatingAddRef();
    object->NonDelegatingQueryInterface(IID_IFileMP2, &out);
    object->NonDelegatingRelease();
    auto* mp = static_cast<IFileMP2*>(static_cast<IUnknown*>(out));
    mp->Initialize(sm);

    // One transfer started by `begin`; seconds until it completed, -1 when it did not.
    auto timed = [&](const std::function<uint32_t(WBASE_NOTIFY*)>& begin) {
        Outcome outcome;
        WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Outcome::Deliver, 1, reinterpret_cast<uint64_t>(&outcome));
        const auto start = Clock::now();
        const uint32_t id = begin(&notify);
        const bool ended =
            id && RunMainLoopUntil([&] { return outcome.complete + outcome.failed > 0; }, milliseconds(600000));
        const double seconds = kvbench::secondsSince(start);
        if (id) mp->StopFile(id);
        return ended && !outcome.failed ? seconds : -1.0;
    };
    const std::wstring local(source.begin(), source.end());
    const std::string back = dir.file("back");
    const std::wstring folder(back.begin(), back.end());
    auto upload = [&](WBASE_NOTIFY* notify) {
        _GUID guid = kGuid;
        return mp->StartSendFile(&guid, 1, 2, kApp, server.link().c_str(), 0, local.c_str(), nullptr, notify,
                                 nullptr);
    };
    auto download = [&](WBASE_NOTIFY* notify) {
        _GUID guid = kGuid;
        return mp->StartRecvFile(&guid, 1, 2, kApp, server.link().c_str(), folder.c_str(), nullptr, 0, notify,
                                 nullptr);
    };

    // The baselines and our transfers take turns, and the best time of each counts, so that
    // both meet the same load of a shared machine.
    constexpr int kRounds = 2;
    double upSec = 0, downSec = 0, rawUpSec = 0, rawDownSec = 0;
    auto best = [](double& keep, double seconds) { keep = keep > 0 ? std::min(keep, seconds) : seconds; };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double ru = RawUpload(sink.port, source);
            const double up = timed(upload);
            const double rd = RawDownload(raw.port, dir.file("raw.bin"));
            std::remove(dir.file("raw.bin").c_str());
            const double down = timed(download);
            std::remove((back + "/source.bin").c_str());
            if (ru < 0 || rd < 0 || up < 0 || down < 0) {
                state.SkipWithError(ru < 0 || rd < 0 ? "raw baseline failed" : "transfer failed");
                break;
            }
            best(rawUpSec, ru);
            best(upSec, up);
            best(rawDownSec, rd);
            best(downSec, down);
        }
    }
    mp->Release();
    sm->Release();
    platform::setMainThreadPost(nullptr);
    const double bytes = double(kFileBytes);
    state.counters["upload_MBps"] = upSec > 0 ? bytes / upSec / 1e6 : 0;
    state.counters["raw_upload_MBps"] = rawUpSec > 0 ? bytes / rawUpSec / 1e6 : 0;
    state.counters["upload_ratio"] = kvbench::ratioOrZero(rawUpSec, upSec);
    state.counters["download_MBps"] = downSec > 0 ? bytes / downSec / 1e6 : 0;
    state.counters["raw_download_MBps"] = rawDownSec > 0 ? bytes / rawDownSec / 1e6 : 0;
    state.counters["download_ratio"] = kvbench::ratioOrZero(rawDownSec, downSec);
}

void BM_GzipLevel1AgainstGzipProgram(benchmark::State& state) {
    const std::string gzip = kvtest::findProgram("gzip");
    if (gzip.empty()) {
        state.SkipWithError("gzip is not installed");
        return;
    }
    kvtest::TempDir dir;
    const std::string& source = SourceFile();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const std::wstring src(source.begin(), source.end());
        const std::string target = dir.file("ours.gz");
        const std::wstring dst(target.begin(), target.end());
        auto start = Clock::now();
        if (EncryptFile(src.c_str(), dst.c_str(), nullptr) != int64_t(kFileBytes)) {
            state.SkipWithError("packing failed");
            return;
        }
        ours += kvbench::secondsSince(start);
        state.counters["packed_MB"] = double(std::ifstream(target, std::ios::ate | std::ios::binary).tellg()) / 1e6;
        std::remove(target.c_str());
        start = Clock::now();
        kvtest::PeerProcess p({gzip, "-1", "-c", source}, dir.file("theirs.gz"));
        if (!p.waitExit(std::chrono::seconds(600)) || p.status() != 0) {
            state.SkipWithError("gzip failed");
            return;
        }
        theirs += kvbench::secondsSince(start);
        state.counters["gzip_packed_MB"] =
            double(std::ifstream(dir.file("theirs.gz"), std::ios::ate | std::ios::binary).tellg()) / 1e6;
        std::remove(dir.file("theirs.gz").c_str());
    }
    const double bytes = double(kFileBytes) * double(state.iterations());
    state.counters["ours_MBps"] = ours > 0 ? bytes / ours / 1e6 : 0;
    state.counters["gzip_MBps"] = theirs > 0 ? bytes / theirs / 1e6 : 0;
    state.counters["ratio"] = kvbench::ratioOrZero(theirs, ours);
}

}  // namespace

BENCHMARK(BM_FileTransferAgainstRawTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GzipLevel1AgainstGzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    // The Python peer is found in the source tree, wherever the program runs.
    setenv("KV_SOURCE_DIR", KV_SOURCE_DIR, 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
