// The document library, each row against a baseline measured in the same run:
//   list: 5 000 library entries in file-list commands (split into payloads of at most 64 KiB
//     of text, as the framing allows) read by CFileMgrMsgProcessor::ProcessMsg and delivered to
//     a counting listener, against TinyXML parsing the same texts alone ("ratio" is our
//     entries/s over TinyXML's; goal >= 0.3);
//   stored upload: a 1 KB file uploaded through the document-library component (send-file
//     request, transfer to service/servers/file_server.py, add-file registration with
//     service/servers/doc_server.py), against a plain upload of the same file by the file-transfer
//     component to the same file server ("ratio" is the median time of ours over the plain
//     one; goal <= 2).
#include <benchmark/benchmark.h>

#include <tinyxml.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/RecordingSessionManager.h"
#include "file/filemanager/DocServerProcess.h"
#include "file/filemanager/FileMPFactory.h"
#include "file/filemanager/FileManager.h"
#include "file/filemanager/FileMgrMsgProcessor.h"
#include "file/filemp/FileMP.h"
#include "file/filemp/FileServerProcess.h"
#include "keystone/framework/ComponentFactory.h"
#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include "../sessionmanager/BenchServices.h"
#include "../sessionmanager/BenchSessions.h"
#include "../support/BenchSupport.h"

namespace {

using kvbench::Clock;
using std::chrono::milliseconds;

constexpr int kEntries = 5000;
// The user number and check value go into both server scripts and into the plain StartSendFile
// call, so a change here reaches the servers and the client together.
constexpr uint32_t kUser = 1001, kCheck = 0x5EC0DE;
// kFileApp is printed in decimal for the document server, 0x0701 becoming 1793, the same number
// Entry writes as ServerAppID. kDocApp is used for the login alone.
constexpr uint16_t kFileApp = 0x0701, kDocApp = 0x0709;

// --- list -------------------------------------------------------------------------------

std::string Entry(int n) {
    // The Guid text takes 38 characters plus the terminator. Its first field is n in hexadecimal,
    // so entry 255 starts with 000000ff and no two entries share a Guid.
    char g[64];
    std::snprintf(g, sizeof g, "{%08x-1112-1314-2122-232425262728}", n);
    // An entry comes to about 490 characters at the largest n. snprintf cuts off what does not
    // fit, which would leave broken XML, so enlarge the buffer when adding long fields.
    char e[768];
    std::snprintf(e, sizeof e,
                  "<File><Guid val=\"%s\" /><GuidParent val=\"{00000001-1112-1314-2122-232425262728}\" />"
                  "<FileDisplayName val=\"Quarterly report %d\" /><FileName val=\"report%d\" />"
                  "<FileExName val=\"PDF\" /><FileSize val=\"%d\" /><CreatorID val=\"1001\" />"
                  "<FileType val=\"1\" /><SubFileCount val=\"1\" /><CheckCode val=\"12345\" />"
                  "<FileUrl val=\"http://files.test/%d\" /><ServerAppID val=\"1793\" />"
                  "<ServerAddrLink val=\"TCP:127.0.0.1:5000\" /><FileCreateTime val=\"2024-01-01 00:00:00\" /></File>",
                  g, n, n, 1000 + n, n);
    return e;
}

// The 5 000 entries as plain payloads (format byte 0), each text within the framing's limit.
std::vector<std::string> ListPayloads() {
    std::vector<std::string> out;
    // The opening tag counts towards the text length from the start, here and after each split.
    std::string text = "<cmd id=\"8804\">";
    for (int i = 0; i < kEntries; ++i) {
        const std::string e = Entry(i);
        // The 6 is the length of the closing tag, which is appended only when the payload is
        // finished. The format byte is not part of the text, so it is not counted.
        if (text.size() + e.size() + 6 > CXmlMsgIOPack::kMaxTextLength) {
            // The format byte is built with a count because a plain literal holding a zero would
            // be taken as an empty C string and the byte would be lost.
            out.push_back(std::string(1, '\0') + text + "</cmd>");
            text = "<cmd id=\"8804\">";
        }
        text += e;
    }
    // The loop adds an entry after every split, so this last payload holds at least one entry and
    // no empty command is sent.
    out.push_back(std::string(1, '\0') + text + "</cmd>");
    return out;
}

// Only OnAddFile counts. The other callbacks just return true, so the listener adds next to
// nothing to the time measured for the processor.
class CountingReader final : public IFileMgrMsgReader {
public:
    uint64_t entries = 0;
    bool OnLoginRep(uint32_t, uint16_t, uint8_t, int8_t) override { return true; }
    bool OnSendFileRep(const _GUID&, uint16_t, uint32_t, uint16_t, const char*) override { return true; }
    bool OnAddFileRep(const _GUID&, uint16_t) override { return true; }
    bool OnAddFile(const WFILELISTITEM&) override {
        ++entries;
        return true;
    }
    bool OnDelFileRep(const _GUID&, uint16_t) override { return true; }
    bool OnDelFile(const _GUID&) override { return true; }
    bool OnAddDir(const WFILELISTITEM&) override { return true; }
    bool OnDelDir(const _GUID&) override { return true; }
    bool OnAddDirRep(const _GUID&, uint16_t) override { return true; }
    bool OnDelDirRep(const _GUID&, uint16_t) override { return true; }
    bool OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override { return true; }
    bool OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override { return true; }
    bool OnRecvFileRep(const _GUID&, uint16_t, uint32_t, uint16_t, const char*) override { return true; }
};

void BM_FileListAgainstTinyXml(benchmark::State& state) {
    // The payloads are built once, before the loop, so formatting the entries is in neither
    // measured time.
    const std::vector<std::string> payloads = ListPayloads();
    kvtest::RecordingSessionManager sessions;
    CountingReader reader;
    CFileMgrMsgProcessor processor;
    processor.Init(&sessions, &reader);
    // The two halves are timed by hand because both run in the same iteration. The time the
    // library prints for this row is their sum, so only the counters tell them apart.
    double ours = 0, theirs = 0;
    size_t parsedElements = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const std::string& p : payloads)
            processor.ProcessMsg(reinterpret_cast<const uint8_t*>(p.data()), uint32_t(p.size()));
        ours += kvbench::secondsSince(start);
        start = Clock::now();
        for (const std::string& p : payloads) {
            TiXmlDocument doc;
            // The pointer skips the format byte, which TinyXML would otherwise see as the end of
            // an empty string. The terminator that c_str supplies ends the parse.
            doc.Parse(p.c_str() + 1, nullptr, TIXML_ENCODING_UTF8);
            if (doc.RootElement()) ++parsedElements;
        }
        theirs += kvbench::secondsSince(start);
    }
    // Keeps the parse results in use, so the compiler cannot treat the baseline's work as dead.
    benchmark::DoNotOptimize(parsedElements);
    const double entries = double(kEntries) * double(state.iterations());
    // The reader lives through all iterations of this call, so its total must be 5000 times their
    // number: 3 iterations need 15000. A lower or higher count voids the row.
    if (reader.entries != uint64_t(entries)) state.SkipWithError("entries lost");
    state.counters["payloads"] = double(payloads.size());
    state.counters["entries_per_s"] = ours > 0 ? entries / ours : 0;
    state.counters["tinyxml_entries_per_s"] = theirs > 0 ? entries / theirs : 0;
    // Both sides handle the same entries, so the speed ratio is the inverse ratio of times: 10 ms
    // for TinyXML and 20 ms for ours gives 0.5.
    state.counters["ratio"] = kvbench::ratioOrZero(theirs, ours);
}

// --- stored upload ----------------------------------------------------------------------

struct Done {
    std::atomic<uint32_t> complete{0}, failed{0};
    // The user value is the address of a Done, so that object must stay alive for as long as the
    // transfer can still report. Events other than the two tested here change nothing.
    static int Deliver(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Done*>(user);
        if (event == 4098) ++self->complete;
        if (event == 4097) ++self->failed;
        return 1;
    }
};

class NoList final : public IFileListNotify {
public:
    // The benchmark waits on logins and then looks at errors, so a refused login ends the wait at
    // once instead of using up the time limit.
    std::atomic<int> logins{0}, errors{0};
    int OnAddFile(const WFILELISTITEM*) override { return 0; }
    int OnDelFile(const _GUID*) override { return 0; }
    int OnAddDir(const WFILELISTITEM*) override { return 0; }
    int OnDelDir(const _GUID*) override { return 0; }
    int OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override { return 0; }
    int OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override { return 0; }
    int OnLoginResult(uint32_t, uint8_t, int8_t, uint32_t error) override {
        ++logins;
        if (error) ++errors;
        return 0;
    }
};

void BM_StoredUploadAgainstPlainUpload(benchmark::State& state) {
    kvtest::TempDir home, work;
    // The home directory is replaced by a temporary one before any component exists, so the run
    // does not work in the user's own Documents folder.
    platform::setHomeDirOverride(home.path());
    platform::makeDirs(home.path() + "/Documents");
    const std::string source = work.file("note.txt");
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < 1024; ++i) out.put(char('a' + i % 26));
    }
    // Each byte becomes one wide character, which gives the right path only while the path is
    // plain ASCII.
    const std::wstring wideSource(source.begin(), source.end());
    char script[128];
    std::snprintf(script, sizeof script, "{\"user\": %u, \"check\": %u}", kUser, kCheck);
    // The file server has to start first, because its link is written into the document server's
    // script below.
    filetest::FileServerProcess files(script, {"--no-digest"});
    char docScript[512];
    std::snprintf(docScript, sizeof docScript,
                  "{\"user_id\": %u, \"enable_save_file\": 1, \"file_server\": {\"app\": %u, \"link\": "
                  "\"%s\", \"check\": %u}}",
                  kUser, kFileApp, files.link().c_str(), kCheck);
    fmtest::DocServerProcess doc(docScript);
    if (files.link().empty() || doc.link().empty()) {
        state.SkipWithError("the Python servers did not start");
        return;
    }
    // There is no event loop in this program. Work posted to the main thread waits in this object
    // until runPending is called, and it is declared outside the inner block so that it outlives
    // the components using it.
    platform::SyntheticMainThreadPost post;
    platform::setMainThreadPost(&post);
    {
        BenchServices services(100);
        kvbench::Manager manager(&services);
        fmtest::FileMPFactory factory(&services);
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object = CFileManager::CreateInstance(nullptr, &factory, &hr);
        // The temporary reference keeps the new object alive during the query. Once it is
        // released, the reference obtained through the query is the one that fm owns and gives up
        // at the end.
        object->NonDelegatingAddRef();
        void* out = nullptr;
        object->NonDelegatingQueryInterface(IID_IFileManager, &out);
        object->NonDelegatingRelease();
        auto* fm = static_cast<IFileManager*>(static_cast<IUnknown*>(out));
        fm->Initialize(manager.get(), nullptr, nullptr);
        IFileMP2* mp = nullptr;
        // The plain component comes from the same factory that was handed to the file manager, and
        // shares its session manager, so both sides run over the same services.
        factory.CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, &out);
        mp = static_cast<IFileMP2*>(static_cast<IUnknown*>(out));
        mp->Initialize(manager.get());

        // Each check first runs the posted work on this thread and then tests the condition.
        // Waiting without this would leave notifications posted to the main thread undelivered.
        auto pumpUntil = [&](const std::function<bool()>& done) {
            return kvtest::waitFor(
                [&] {
                    post.runPending();
                    return done();
                },
                milliseconds(20000), milliseconds(1));
        };
        // Login receives the address of this listener, so it is declared in the block that also
        // holds Logout and the releases, and goes away after them.
        NoList list;
        fm->Login(kDocApp, doc.link().c_str(), "1", 1, 0, "node", L"bench", "", "", &list);
        if (!pumpUntil([&] { return list.logins > 0; }) || list.errors) {
            state.SkipWithError("no login");
        } else {
            std::vector<double> ours, plain;
            uint32_t n = 0;
            for (auto _ : state) {
                // Plain and stored uploads alternate within a round, so a change in machine load
                // falls on both medians alike.
                for (int round = 0; round < 20; ++round) {
                    // The counter rises before every upload, so each gets its own Guid: the first
                    // round uses 1 and 2, the twentieth 39 and 40.
                    _GUID guid = {++n, 0x1112, 0x1314, {1, 2, 3, 4, 5, 6, 7, 8}};
                    Done done;
                    WBASE_NOTIFY notify =
                        WBASELIB::MakeFunctionNotify(&Done::Deliver, 1, reinterpret_cast<uint64_t>(&done));
                    auto start = Clock::now();
                    const uint32_t id = mp->StartSendFile(&guid, kUser, kCheck, kFileApp, files.link().c_str(), 0,
                                                          wideSource.c_str(), nullptr, &notify, nullptr);
                    if (!id || !pumpUntil([&] { return done.complete + done.failed > 0; }) || done.failed) break;
                    // The sample is taken before StopFile, which keeps the cleanup out of the
                    // measured time. The stored upload below does the same.
                    plain.push_back(kvbench::secondsSince(start));
                    mp->StopFile(id);

                    Done stored;
                    notify = WBASELIB::MakeFunctionNotify(&Done::Deliver, 1, reinterpret_cast<uint64_t>(&stored));
                    // Everything except the Guid stays zero; the path of the file is passed
                    // separately to StartSendFile2.
                    WFILELISTITEM entry{};
                    entry.Guid = {++n, 0x1112, 0x1314, {1, 2, 3, 4, 5, 6, 7, 8}};
                    start = Clock::now();
                    const uint32_t tid = fm->StartSendFile2(&entry, wideSource.c_str(), nullptr, &notify);
                    if (!tid || !pumpUntil([&] { return stored.complete + stored.failed > 0; }) || stored.failed)
                        break;
                    ours.push_back(kvbench::secondsSince(start));
                    fm->StopFile(tid);
                }
            }
            if (ours.size() != plain.size() || ours.empty()) {
                state.SkipWithError("an upload failed");
            } else {
                // Here the ratio is time over time, so lower is better, unlike the list row:
                // medians of 6 ms stored and 4 ms plain give 1.5.
                const double o = kvbench::percentile(ours, 0.5), p = kvbench::percentile(plain, 0.5);
                state.counters["stored_ms_p50"] = o * 1e3;
                state.counters["plain_ms_p50"] = p * 1e3;
                state.counters["ratio"] = kvbench::ratioOrZero(o, p);
            }
        }
        fm->Logout();
        mp->Release();
        fm->Release();
        // Runs what the logout and the releases may have posted while the services and the session
        // manager still exist.
        post.runPending();
    }
    // The global pointer is cleared only after the block has destroyed its users, and before post
    // itself goes out of scope.
    platform::setMainThreadPost(nullptr);
    platform::setHomeDirOverride("");
}

}  // namespace

BENCHMARK(BM_FileListAgainstTinyXml)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration is enough because the function makes its own 20 rounds and takes medians over
// them.
BENCHMARK(BM_StoredUploadAgainstPlainUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The last argument of setenv is 0, so a source directory already set in the environment wins over
// the compiled-in one.
int main(int argc, char** argv) {
    // The Python peers are found in the source tree, wherever the program runs.
    setenv("KV_SOURCE_DIR", KV_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
