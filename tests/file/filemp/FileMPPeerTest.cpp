// Uploads and downloads over real sessions to service/servers/file_server.py, which plays the file
// server with an implementation of its own: it stores what it receives, serves stored and
// scripted files (gzip sub-files made with zlib), and answers with scripted results. Copies are
// compared with sha256sum and checked with gzip.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "FileMPTestSupport.h"
#include "FileServerProcess.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"

namespace {

using filetest::Bytes;
using std::chrono::milliseconds;

// Checks the file-transfer component end to end: the fixture builds a real session manager and a
// component on top of it, and each test starts its own server process from a JSON script.
// Transfers begin with Upload or Download, and the id these return selects the notifications
// gathered in one shared event log. The test thread plays the main thread, so posted work runs
// while a test waits through `main`, as Completes and Fails do. Results are then judged from three
// sides: the client's notifications and error codes, the server's logged events, and the files on
// disk.
constexpr uint32_t kUser = 1002, kCheck = 0xC0DE1234;
constexpr uint16_t kApp = 0x0701;

// `n` lands in both the first field and the last byte, so different values give different file
// names on the server. On a little-endian machine Guid(1) reads as
// 010c0b0a121114132122232425262701 in GuidHex.
_GUID Guid(uint8_t n) {
    return {0x0A0B0C00u + n, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, n}};
}
// The GUID's 16 bytes as they travel, in hex (the server's name for the file).
std::string GuidHex(const _GUID& g) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
    // 32 digits and a zero. Each snprintf writes two digits and a terminator that the next one
    // overwrites; the last starts at 30 and uses the array up to its end.
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", p[i]);
    return text;
}

using filetest::Sha256Sum;

// Gives the program's exit status, or -1 when there is no program to run or it has not finished
// within 30 seconds. Since it waits for the exit, a caller may read the output file as soon as it
// returns.
int RunStatus(std::vector<std::string> argv, const std::string& out = "") {
    if (argv.empty() || argv[0].empty()) return -1;
    kvtest::PeerProcess p(argv, out);
    if (!p.waitExit(std::chrono::seconds(30))) return -1;
    return p.status();
}

// Every path below `root`, relative, folders with a trailing "/".
std::set<std::string> Listing(const std::string& root, const std::string& prefix = "") {
    std::set<std::string> out;
    DIR* dir = opendir((root + "/" + prefix).c_str());
    // A folder that cannot be opened gives an empty set, so a missing folder and an empty one look
    // alike to the caller.
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        const std::string rel = prefix + name;
        // lstat does not follow symbolic links, so a link is listed as a plain entry and the
        // recursion cannot leave `root` or run in circles through one.
        lstat((root + "/" + rel).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            out.insert(rel + "/");
            for (const std::string& sub : Listing(root, rel + "/")) out.insert(sub);
        } else {
            out.insert(rel);
        }
    }
    closedir(dir);
    return out;
}

// Makes a JSON string by escaping quotes and backslashes only, which is enough for the paths used
// here. Control characters pass unchanged, so names that contain them must reach the script
// another way, as hex.
std::string Quote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

class FilePeer : public ::testing::Test {
protected:
    // A failed assertion here skips the test body but still runs TearDown, which is why TearDown
    // checks `sm` before releasing it. The settings in `times` are already in force when the
    // component is made, because members are constructed before SetUp runs.
    void SetUp() override {
        ASSERT_TRUE(manager.started());
        void* out = nullptr;
        ASSERT_EQ(manager->QueryInterface(IID_ISessionManager, &out), S_OK);
        sm = static_cast<ISessionManager*>(static_cast<IUnknown*>(out));
        component.reset(new filetest::Component(sm, &services));
        ASSERT_TRUE(component->ready());
        notify = events.Notify();
    }
    // The component goes first because it was initialised with `sm`; only then is the reference
    // from QueryInterface given back. The manager itself is a member and outlives both.
    void TearDown() override {
        component.reset();
        if (sm) sm->Release();
    }
    IFileMP2* mp() { return component->get(); }

    // Starts an upload of a file or a whole folder and returns the transfer's id. The paths are
    // widened byte by byte, so they must be plain ASCII. The temporary path is a local copy
    // because the call takes it as a writable buffer.
    uint32_t Upload(const filetest::FileServerProcess& server, _GUID guid, const std::string& path,
                    uint8_t compress = 0, const wchar_t* mainName = nullptr) {
        const std::wstring local = filetest::Wide(path);
        std::wstring temp = filetest::Wide(temp_.path());
        return mp()->StartSendFile(&guid, kUser, kCheck, kApp, server.link().c_str(), compress, local.c_str(),
                                   mainName, &notify, &temp[0]);
    }
    // With `saveAs` null the file keeps the server's name; `skip` set to 1 leaves alone files that
    // are already there with the right size. Uses the same user, check code and temporary folder
    // as Upload.
    uint32_t Download(const filetest::FileServerProcess& server, _GUID guid, const std::string& folder,
                      const wchar_t* saveAs = nullptr, int8_t skip = 0) {
        const std::wstring local = filetest::Wide(folder);
        std::wstring temp = filetest::Wide(temp_.path());
        return mp()->StartRecvFile(&guid, kUser, kCheck, kApp, server.link().c_str(), local.c_str(), saveAs,
                                   skip, &notify, &temp[0]);
    }
    // The log is shared by the transfers of a test, so both the event and the transfer id must
    // match. The result is a snapshot; later notifications need a new call.
    std::vector<filetest::Event> Of(uint32_t id, uint32_t event) {
        std::vector<filetest::Event> out;
        for (const filetest::Event& e : events.Of(event))
            if (e.transfer == id) out.push_back(e);
        return out;
    }
    // Until the transfer completed or failed; true when it completed.
    bool Completes(uint32_t id, milliseconds limit = milliseconds(60000)) {
        // Failure ends the wait too, so a broken transfer does not use up the whole limit. The two
        // lists are read again afterwards, which makes a timeout come out as false.
        main.Until(
            [&] { return !Of(id, FILEMP_EVENT_COMPLETE).empty() || !Of(id, FILEMP_EVENT_FAILED).empty(); },
            limit);
        return !Of(id, FILEMP_EVENT_COMPLETE).empty() && Of(id, FILEMP_EVENT_FAILED).empty();
    }
    // Until the transfer failed; its error code, 0 when it did not fail.
    uint32_t Fails(uint32_t id, milliseconds limit = milliseconds(20000)) {
        // Only a failure ends this wait: a transfer that completes instead runs into the limit and
        // gives 0. Callers therefore compare with the exact code they expect.
        main.Until([&] { return !Of(id, FILEMP_EVENT_FAILED).empty(); }, limit);
        return Of(id, FILEMP_EVENT_FAILED).empty() ? 0 : mp()->GetErrorCode(id);
    }
    // Builds the server's script with the credentials that Upload and Download send, adding a
    // comma only when there is more to say. Without a body it is {"user": 1002, "check":
    // 3235779124}, the check code in decimal because JSON has no hex numbers.
    std::string Script(const std::string& body = "") const {
        std::ostringstream s;
        s << "{\"user\": " << kUser << ", \"check\": " << kCheck << (body.empty() ? "" : ", ") << body << "}";
        return s.str();
    }

    // Declared first, so it is destroyed last and the short times stay set while the other members
    // go away, unless a test has installed settings of its own.
    filetest::ShortTimes times;
    filetest::MainThread main;
    sessiontest::TestServices services;
    smtest::Manager manager{&services};
    ISessionManager* sm = nullptr;
    std::unique_ptr<filetest::Component> component;
    filetest::EventLog events;
    WBASE_NOTIFY notify{};
    kvtest::TempDir temp_;
    kvtest::TempDir work;
};

// The folder every upload test sends: empty, one-byte, one-chunk and one-more-byte files, a
// file of 20 MB, nested folders and names in mixed case.
struct TestFolder {
    std::vector<std::pair<std::string, size_t>> files = {
        {"Empty.bin", 0},
        {"one.bin", 1},
        {"Chunk.BIN", 49152},
        {"chunk+1.bin", 49153},
        {"Big/Twenty.dat", 20000000},
        {"nested/Deeper/Leaf.txt", 777},
    };
    explicit TestFolder(const std::string& root) {
        // The seed grows with each file, 1 to 6 in list order, so contents differ by more than
        // their length and a mix-up between files shows in the digests.
        uint32_t seed = 1;
        for (const auto& f : files)
            filetest::WriteFile(root + "/" + f.first, filetest::Pattern(f.second, seed++));
    }
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST_F(FilePeer, AFolderGoesUpWholeAndComesBackWhole) {
    filetest::FileServerProcess server(Script());
    ASSERT_FALSE(server.link().empty()) << server.output();
    const std::string src = work.file("src");
    TestFolder folder(src);
    const _GUID guid = Guid(1);

    // Queries from another thread while the transfers run (ThreadSanitizer watches these).
    std::atomic<bool> stop{false};
    // The transfer the watcher asks about: 0 until the upload has an id, then the upload, then the
    // download. Between StopFile(up) and the next assignment the watcher goes on asking about a
    // stopped transfer, so the queries must cope with unknown and ended ids as well.
    std::atomic<uint32_t> watched{0};
    std::thread watcher([&] {
        WSUBFILEITEM item;
        wchar_t url[300];
        while (!stop) {
            const uint32_t id = watched.load();
            uint32_t total = 0, done = 0;
            mp()->GetProgress(id, &total, &done);
            const uint32_t count = mp()->GetSubFileCount(id);
            for (uint32_t i = 0; i < count; ++i) mp()->GetSubFileInfo(id, i, &item);
            mp()->GetFileUrl(id, url, 300);
            mp()->GetErrorCode(id);
            std::this_thread::yield();
        }
    });
    // An ASSERT leaves the test early, and destroying a thread that is still joinable terminates
    // the program. This guard is declared after the flag and the thread, so on every return it
    // runs before they are destroyed. The flag must be set before the join, or the join would
    // never end.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Join() {
            stop = true;
            t.join();
        }
    } join{stop, watcher};

    // The main file is named in a different case from the one on disk, "Big/Twenty.dat". The login
    // is expected to carry "big/twenty.dat", so the case must not matter.
    const uint32_t up = Upload(server, guid, src, 0, L"big/twenty.DAT");
    watched = up;
    ASSERT_TRUE(Completes(up)) << mp()->GetErrorCode(up) << server.output();
    EXPECT_EQ(Of(up, FILEMP_EVENT_URL).size(), 1u);
    EXPECT_EQ(Of(up, FILEMP_EVENT_COMPLETE).size(), 1u);
    // One per sub-file sent; the empty one is complete from the start and never sent.
    const auto done = Of(up, FILEMP_EVENT_SUBFILE_DONE);
    std::set<uint32_t> indices;
    for (const auto& e : done) indices.insert(e.index);
    EXPECT_EQ(done.size(), folder.files.size() - 1);
    // Compares distinct indices with the number of events: five events could otherwise be one
    // sub-file reported several times.
    EXPECT_EQ(indices.size(), done.size());
    const auto ticks = Of(up, FILEMP_EVENT_PROGRESS);
    // Neighbouring progress events must lie at least 990 ms apart. Starting at 1 gives each event
    // a predecessor; a transfer with fewer than two events has nothing to compare.
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<milliseconds>(ticks[i].at - ticks[i - 1].at).count(), 990) << i;

    // The login described the list; the names went in lower case; at most two channels ran.
    const auto login = server.Events("sendlogin");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(kvtest::jsonNumber(login[0], "count", -1), long(folder.files.size()));
    EXPECT_EQ(kvtest::jsonNumber(login[0], "total", -1), 20000000 + 1 + 49152 + 49153 + 777);
    EXPECT_EQ(kvtest::jsonField(login[0], "main"), "big/twenty.dat");
    // The highest number of channels the server saw active at once. The lower bound of 1 matters
    // as well: without any "sendstart" event, or without its field, the result stays 0 and the
    // upper bound alone would pass.
    long most = 0;
    for (const std::string& s : server.Events("sendstart"))
        most = std::max(most, long(kvtest::jsonNumber(s, "active", 0)));
    EXPECT_LE(most, 2);
    EXPECT_GE(most, 1);
    std::map<std::string, std::string> stored;
    for (const std::string& s : server.Events("stored"))
        stored[kvtest::jsonField(s, "name")] = kvtest::jsonField(s, "sha256");
    // Six files less the empty one. The map is keyed by name, so two files stored under one name
    // would also fall short of five.
    ASSERT_EQ(stored.size(), folder.files.size() - 1);
    for (const auto& f : folder.files) {
        if (f.second == 0) continue;
        const std::string sum = Sha256Sum(src + "/" + f.first);
        // Looking up a name that was not stored yields an empty string, which would equal an empty
        // digest. Requiring a digest first keeps that from passing as a match.
        ASSERT_FALSE(sum.empty()) << "sha256sum";
        EXPECT_EQ(stored[TestFolder::Lower(f.first)], sum) << f.first;
    }
    uint32_t total = 0, bytes = 0;
    EXPECT_EQ(mp()->GetProgress(up, &total, &bytes), S_OK);
    EXPECT_EQ(bytes, total);
    mp()->StopFile(up);

    // Back into an empty folder, under the names the server keeps.
    const std::string back = work.file("back");
    const uint32_t down = Download(server, guid, back);
    watched = down;
    ASSERT_TRUE(Completes(down)) << mp()->GetErrorCode(down);
    // Unlike the upload, the download reports the empty sub-file too, so all six are counted here.
    EXPECT_EQ(Of(down, FILEMP_EVENT_SUBFILE_DONE).size(), folder.files.size());
    for (const auto& f : folder.files) {
        // The empty file was never sent, so the server has no copy to compare with. For the same
        // reason the listing below accepts a name that begins with "missing" although it is not
        // among the stored ones.
        if (f.second == 0) continue;
        EXPECT_EQ(Sha256Sum(back + "/" + TestFolder::Lower(f.first)), Sha256Sum(src + "/" + f.first))
            << f.first;
    }
    // Only what the server described, inside the folder.
    for (const std::string& p : Listing(back)) {
        if (p.back() == '/') continue;
        EXPECT_TRUE(stored.count(p) || p.rfind("missing", 0) == 0) << p;
    }
}

TEST_F(FilePeer, PackedSubFilesTravelAsGzipStreams) {
    const std::string gzip = kvtest::findProgram("gzip");
    if (gzip.empty()) GTEST_SKIP() << "gzip is not installed";
    ASSERT_TRUE(filetest::WriteFile(work.file("report.txt"), filetest::Pattern(300000, 5)));
    ASSERT_TRUE(filetest::WriteFile(work.file("plain.bin"), filetest::Pattern(70000, 6)));
    const _GUID served = Guid(2);
    // The served files are described by their GUID in hex, and each sub-file points to its source
    // on the local disk. One is marked gzip and one is not, so a single download takes both the
    // unpacking and the plain path.
    filetest::FileServerProcess server(Script(
        "\"files\": {\"" + GuidHex(served) +
        "\": {\"subfiles\": [{\"name\": \"doc/report.txt\", \"source\": " + Quote(work.file("report.txt")) +
        ", \"gzip\": true}, {\"name\": \"plain.bin\", \"source\": " + Quote(work.file("plain.bin")) +
        "}]}}"));
    ASSERT_FALSE(server.link().empty()) << server.output();
    const std::string back = work.file("back");
    const uint32_t down = Download(server, served, back);
    ASSERT_TRUE(Completes(down)) << mp()->GetErrorCode(down);
    EXPECT_EQ(filetest::ReadFile(back + "/doc/report.txt"), filetest::ReadFile(work.file("report.txt")));
    EXPECT_EQ(filetest::ReadFile(back + "/plain.bin"), filetest::ReadFile(work.file("plain.bin")));
    EXPECT_EQ(Of(down, FILEMP_EVENT_SUBFILE_DONE).size(), 2u);

    // An upload with compression: the server's copies are gzip streams of the sources.
    const std::string src = work.file("src");
    ASSERT_TRUE(filetest::WriteFile(src + "/Notes.TXT", filetest::Pattern(123456, 7)));
    ASSERT_TRUE(filetest::WriteFile(src + "/Sub/Empty", {}));
    const uint32_t up = Upload(server, Guid(3), src, 1);
    ASSERT_TRUE(Completes(up)) << mp()->GetErrorCode(up);
    const auto stored = server.Events("stored");
    // Here the empty file is counted: a gzip stream of nothing still has a header and a trailer,
    // so there are bytes to send. In the uncompressed upload an empty file is skipped.
    ASSERT_EQ(stored.size(), 2u);
    for (const std::string& s : stored) {
        const std::string path = kvtest::jsonField(s, "path");
        EXPECT_EQ(kvtest::jsonNumber(s, "compressed", -1), 1);
        EXPECT_EQ(RunStatus({gzip, "-t", path}), 0) << path;
        const std::string name = kvtest::jsonField(s, "name");
        // The same output file is used for both passes; that works because each run has ended and
        // been compared before the next one overwrites it.
        ASSERT_EQ(RunStatus({gzip, "-dc", path}, work.file("unpacked")), 0);
        EXPECT_EQ(filetest::ReadFile(work.file("unpacked")),
                  filetest::ReadFile(src + (name == "notes.txt" ? "/Notes.TXT" : "/Sub/Empty")))
            << name;
    }
}

TEST_F(FilePeer, SaveAsSkipExistingAndEmptySubFiles) {
    ASSERT_TRUE(filetest::WriteFile(work.file("single.bin"), filetest::Pattern(60000, 8)));
    ASSERT_TRUE(filetest::WriteFile(work.file("a.bin"), filetest::Pattern(1000, 9)));
    ASSERT_TRUE(filetest::WriteFile(work.file("b.bin"), filetest::Pattern(2000, 10)));
    ASSERT_TRUE(filetest::WriteFile(work.file("zero"), {}));
    const _GUID single = Guid(4), three = Guid(5);
    filetest::FileServerProcess server(Script(
        "\"files\": {\"" + GuidHex(single) + "\": {\"subfiles\": [{\"name\": \"single.bin\", \"source\": " +
        Quote(work.file("single.bin")) + "}]}, \"" + GuidHex(three) +
        "\": {\"subfiles\": [{\"name\": \"a.bin\", \"source\": " + Quote(work.file("a.bin")) +
        "}, {\"name\": \"b.bin\", \"source\": " + Quote(work.file("b.bin")) +
        "}, {\"name\": \"zero.txt\", \"source\": " + Quote(work.file("zero")) + "}]}}"));
    ASSERT_FALSE(server.link().empty()) << server.output();

    const std::string renamed = work.file("renamed");
    const uint32_t one = Download(server, single, renamed, L"Renamed.bin");
    ASSERT_TRUE(Completes(one));
    EXPECT_EQ(filetest::ReadFile(renamed + "/Renamed.bin"), filetest::ReadFile(work.file("single.bin")));
    EXPECT_FALSE(filetest::Exists(renamed + "/single.bin"));

    // a.bin is there already with its size: no channel for it, but its event all the same.
    const std::string folder = work.file("skip");
    // Same size as the served a.bin but different bytes. If these are still there at the end, the
    // file was skipped on its size and not fetched again.
    ASSERT_TRUE(filetest::WriteFile(folder + "/a.bin", Bytes(1000, 'x')));
    const uint32_t id = Download(server, three, folder, nullptr, 1);
    ASSERT_TRUE(Completes(id)) << mp()->GetErrorCode(id);
    std::set<uint32_t> done;
    for (const auto& e : Of(id, FILEMP_EVENT_SUBFILE_DONE)) done.insert(e.index);
    EXPECT_EQ(done, (std::set<uint32_t>{0, 1, 2}));
    // The empty sub-file needs no data, so the download can complete before the server has
    // read its RecvStart.
    kvtest::waitFor([&] { return server.Events("recvstart").size() >= 3u; });
    // The server's log covers both downloads: index 0 comes from the renamed file, 1 and 2 from
    // the second download. Had a.bin been fetched after all, a second 0 would appear in the list.
    std::vector<long> started;
    for (const std::string& s : server.Events("recvstart"))
        started.push_back(kvtest::jsonNumber(s, "index", -1));
    // Save-as (index 0 of the first file), then b.bin and the empty sub-file.
    EXPECT_EQ(started, (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(filetest::ReadFile(folder + "/a.bin"), Bytes(1000, 'x'));
    EXPECT_EQ(filetest::ReadFile(folder + "/b.bin"), filetest::ReadFile(work.file("b.bin")));
    EXPECT_TRUE(filetest::Exists(folder + "/zero.txt"));
    const auto seeks = server.Events("seek");
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(kvtest::jsonNumber(seeks.back(), "offset", -1), 0);
    // The download completes once its last RecvOK is sent; the server may not have read it yet.
    kvtest::waitFor([&] { return server.Events("recvok").size() >= 3u; });
    // One for the renamed file, one for b.bin and one for the empty sub-file; the skipped a.bin
    // adds none.
    EXPECT_EQ(server.Events("recvok").size(), 3u);
}

TEST_F(FilePeer, HostileNamesEndTheDownloadAndNothingIsWritten) {
    ASSERT_TRUE(filetest::WriteFile(work.file("payload"), filetest::Pattern(5000)));
    // Names that climb out of the folder, start at the root, hold a control character or an empty
    // part, or exceed the usual 255-byte limit for a file name. The literal with \x01 is split
    // because the following b would otherwise be read as a third hex digit.
    const std::vector<std::string> names = {"../x",
                                            "/abs",
                                            "a/../../b",
                                            "a\x01"
                                            "b",
                                            "a//b",
                                            std::string(300, 'n'),
                                            "ok/../../../x"};
    std::string files;
    // The names go into the script as hex so that the control character survives the JSON; "../x"
    // becomes 2e2e2f78. Name i is served under Guid(10 + i), that is 10 to 16, which leaves
    // Guid(9) for the harmless file.
    for (size_t i = 0; i < names.size(); ++i) {
        std::string hex;
        for (unsigned char c : names[i]) {
            char b[3];
            std::snprintf(b, 3, "%02x", c);
            hex += b;
        }
        files += std::string(i ? ", " : "") + "\"" + GuidHex(Guid(uint8_t(10 + i))) +
                 "\": {\"subfiles\": [{\"name_hex\": \"" + hex +
                 "\", \"source\": " + Quote(work.file("payload")) + "}]}";
    }
    files += ", \"" + GuidHex(Guid(9)) +
             "\": {\"subfiles\": [{\"name\": \"safe.bin\", \"source\": " + Quote(work.file("payload")) +
             "}]}";
    filetest::FileServerProcess server(Script("\"files\": {" + files + "}"));
    ASSERT_FALSE(server.link().empty()) << server.output();
    // A folder of its own, with the target two levels down, so that a climbing name would still
    // land inside the listing: "../x" would show up as in/x and "../../escape" as escape.
    kvtest::TempDir root;
    for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t id = Download(server, Guid(uint8_t(10 + i)), root.file("in/deep"));
        EXPECT_EQ(Fails(id), 4u) << i;
        mp()->StopFile(id);
    }
    // A hostile save-as name is refused the same way, a plain one is taken.
    const uint32_t refused = Download(server, Guid(9), root.file("in/deep"), L"../../escape");
    EXPECT_EQ(Fails(refused), 4u);
    mp()->StopFile(refused);
    // No data channel was opened for any refused name. This has to be checked before the last
    // download, which opens one legitimately.
    EXPECT_TRUE(server.Events("recvstart").empty());
    // Nothing was written anywhere: not beside the folder, not in the temporary folder.
    EXPECT_EQ(Listing(root.path()), (std::set<std::string>{"in/", "in/deep/"}));
    EXPECT_TRUE(Listing(temp_.path()).empty());
    // The same file and folder with an ordinary name must work, which shows that the name alone
    // caused the refusal before.
    const uint32_t taken = Download(server, Guid(9), root.file("in/deep"), L"kept.bin");
    ASSERT_TRUE(Completes(taken));
    EXPECT_EQ(Listing(root.path()), (std::set<std::string>{"in/", "in/deep/", "in/deep/kept.bin"}));
}

TEST_F(FilePeer, ServerResultsByesAndClosesEndTransfers) {
    ASSERT_TRUE(filetest::WriteFile(work.file("f.bin"), filetest::Pattern(100)));
    // One way for the server to end a transfer: the script that provokes it, the direction of the
    // transfer and the error code the client must then report.
    struct Case {
        const char* name;
        std::string script;
        bool upload;
        uint32_t error;
    };
    // The unknown file needs no script at all, since nothing is served under Guid(30). A Bye and a
    // closed control session must give the same code, 3.
    const std::vector<Case> cases = {
        {"upload refused 8193", "\"send_login_result\": 8193", true, 13},
        {"download refused 4103", "\"recv_login_result\": 4103", false, 8},
        {"an unknown file", "", false, 9},
        {"a request refused 8198", "\"send_rep_result\": 8198", true, 7},
        {"an unexpected result", "\"send_login_result\": 17", true, 1},
        {"Bye after login", "\"bye_after_login\": true", true, 3},
        {"control session closed", "\"close_after_login\": true", true, 3},
    };
    for (const Case& c : cases) {
        // A new server for each case starts with an empty event log, so the counts below belong to
        // this case alone.
        filetest::FileServerProcess server(Script(c.script));
        ASSERT_FALSE(server.link().empty()) << server.output();
        const uint32_t id = c.upload ? Upload(server, Guid(30), work.file("f.bin"))
                                     : Download(server, Guid(30), work.file("d"));
        EXPECT_EQ(Fails(id), c.error) << c.name;
        EXPECT_EQ(Of(id, FILEMP_EVENT_FAILED).size(), 1u) << c.name;
        mp()->StopFile(id);
        // Stopping says Bye and ends the session, unless the server closed it.
        if (std::string(c.name) == "control session closed") continue;
        // The end of the session is awaited before the Bye is counted, because StopFile may return
        // before the server has read what was sent.
        ASSERT_TRUE(kvtest::waitFor([&] { return !server.Events("ended").empty(); })) << c.name;
        EXPECT_EQ(server.Events("bye").size(), 1u) << c.name;
    }
    // A wrong check code.
    filetest::FileServerProcess strict("{\"check\": 1}");
    const uint32_t id = Upload(strict, Guid(31), work.file("f.bin"));
    EXPECT_EQ(Fails(id), 11u);
}

// Two interruptions in one upload: a partial copy that exists before it starts, and a data session
// the server closes midway. The planted part has to be the true beginning of the file, since the
// digest at the end covers all of it.
TEST_F(FilePeer, AnUploadResumesFromTheServersOffsetAndSurvivesALostDataSession) {
    const Bytes data = filetest::Pattern(1000000, 11);
    ASSERT_TRUE(filetest::WriteFile(work.file("up/resume.bin"), data));
    const _GUID guid = Guid(40);
    filetest::FileServerProcess server(Script("\"resume\": true, \"close_data_after\": 300000"));
    ASSERT_FALSE(server.link().empty()) << server.output();
    // The server holds the first 100000 bytes from an earlier attempt.
    ASSERT_TRUE(filetest::WriteFile(server.store() + "/" + GuidHex(guid) + "/resume.bin",
                                    Bytes(data.begin(), data.begin() + 100000)));
    const uint32_t id = Upload(server, guid, work.file("up/resume.bin"));
    ASSERT_TRUE(Completes(id)) << mp()->GetErrorCode(id);
    const auto seeks = server.Events("seek_sent");
    ASSERT_GE(seeks.size(), 2u);
    EXPECT_EQ(kvtest::jsonNumber(seeks[0], "offset", -1), 100000);
    // The closed data session made the sub-file go again, from what the server has.
    EXPECT_EQ(server.Events("closed").size(), 1u);
    EXPECT_EQ(server.Events("sendreq").size(), 2u);
    // 100000 bytes were there at the start and the server closes after 300000 more, so the second
    // attempt must begin at 400000 or later. A lower offset would mean that received data was sent
    // again.
    EXPECT_GE(kvtest::jsonNumber(seeks[1], "offset", -1), 400000);
    const auto stored = server.Events("stored");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(kvtest::jsonField(stored[0], "sha256"), Sha256Sum(work.file("up/resume.bin")));
}

// Covers two limits set through the settings: the pause before a sub-file that is not ready is
// requested again, and the number of bytes a packed sub-file may grow to.
TEST_F(FilePeer, NotReadyIsAskedAgainAndPackedOutputIsBounded) {
    FileMPSettings s = filetest::ShortTimes::Quick();
    s.notReadyRetryMs = 300;
    s.maxUnpackedBytes = 1 << 20;
    // Replaces the fixture's settings after the component was made but before a transfer starts.
    // It hides the member of the same name, and its destructor restores the defaults, so TearDown
    // already runs with those.
    filetest::ShortTimes times(s);
    ASSERT_TRUE(filetest::WriteFile(work.file("ready.bin"), filetest::Pattern(8000, 12)));
    // Zeros pack into very little, so the amount received stays far below the limit of 1048576
    // bytes; only counting the 2097152 unpacked bytes can stop this download.
    ASSERT_TRUE(filetest::WriteFile(work.file("zeros"), Bytes(2 << 20, 0)));
    const _GUID later = Guid(50), bomb = Guid(51);
    filetest::FileServerProcess server(Script(
        "\"files\": {\"" + GuidHex(later) + "\": {\"subfiles\": [{\"name\": \"ready.bin\", \"source\": " +
        Quote(work.file("ready.bin")) + ", \"not_ready\": 2}]}, \"" + GuidHex(bomb) +
        "\": {\"subfiles\": [{\"name\": \"zeros\", \"source\": " + Quote(work.file("zeros")) +
        ", \"gzip\": true}]}}"));
    ASSERT_FALSE(server.link().empty()) << server.output();
    const uint32_t id = Download(server, later, work.file("later"));
    ASSERT_TRUE(Completes(id)) << mp()->GetErrorCode(id);
    EXPECT_EQ(filetest::ReadFile(work.file("later/ready.bin")), filetest::ReadFile(work.file("ready.bin")));
    const auto asked = server.Events("recvreq");
    // Two refusals with 8199, as scripted by "not_ready": 2, and then the request that succeeds.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(kvtest::jsonNumber(asked[0], "result", -1), 8199);
    EXPECT_EQ(kvtest::jsonNumber(asked[2], "result", -1), 0);
    for (size_t i = 1; i < asked.size(); ++i) {
        const double gap =
            std::stod(kvtest::jsonField(asked[i], "t")) - std::stod(kvtest::jsonField(asked[i - 1], "t"));
        // The pause is set to 300 ms; 0.28 seconds leaves 20 ms for differences in when the server
        // notes each request.
        EXPECT_GE(gap, 0.28) << i;
    }

    // 2 MiB of zeros may unpack to 1 MiB only.
    const uint32_t big = Download(server, bomb, work.file("bomb"));
    EXPECT_EQ(Fails(big), 5u);
}

// Transfers of a few megabytes, one after another: each ends in exactly one completion within
// its time and never in a failure. The server sends 4 KiB chunks, so a download's data session
// raises hundreds of events while the main thread is busy with the ones before; a queue of 16
// shows in a few megabytes what a queue of 1000 shows in a gigabyte: the channel's end must not
// queue behind them, and none of them may crowd out another session's.
TEST_F(FilePeer, TransfersBackToBackEachEndInOneCompletion) {
    constexpr int kTransfers = 200;
    // 3145728 bytes, which in chunks of 4096 makes 768 data messages for each download, 48 times
    // the queue's capacity set below.
    constexpr size_t kBytes = 3 << 20;
    FileMPSettings smallQueue = filetest::ShortTimes::Quick();
    smallQueue.queueCapacity = 16;
    filetest::ShortTimes settings(smallQueue);
    const Bytes content = filetest::Pattern(kBytes, 21);
    ASSERT_TRUE(filetest::WriteFile(work.file("served.bin"), content));
    const _GUID served = Guid(60);
    filetest::FileServerProcess server(Script("\"files\": {\"" + GuidHex(served) +
                                              "\": {\"subfiles\": [{\"name\": \"served.bin\", \"source\": " +
                                              Quote(work.file("served.bin")) + "}]}}"),
                                       {"--no-digest", "--chunk", "4096"});
    ASSERT_FALSE(server.link().empty()) << server.output();

    std::vector<uint32_t> ids;
    for (int i = 0; i < kTransfers; ++i) {
        // Even numbers download and odd ones upload, 100 of each. For odd i the upload's GUID
        // number, 61 + i % 4, alternates between 62 and 64, so neighbouring uploads do not share a
        // file on the server.
        const bool download = i % 2 == 0;
        const uint32_t id = download ? Download(server, served, work.file("back"))
                                     : Upload(server, Guid(uint8_t(61 + i % 4)), work.file("served.bin"));
        ASSERT_NE(id, 0u) << i;
        // Waits here instead of through Completes so that a transfer that hangs and one that fails
        // give different messages, and so that five seconds is the limit.
        const bool ended = main.Until(
            [&] { return !Of(id, FILEMP_EVENT_COMPLETE).empty() || !Of(id, FILEMP_EVENT_FAILED).empty(); },
            milliseconds(5000));
        ASSERT_TRUE(ended) << "transfer " << i << (download ? " (download)" : " (upload)")
                           << " never ended; error " << mp()->GetErrorCode(id);
        ASSERT_TRUE(Of(id, FILEMP_EVENT_FAILED).empty()) << i << ": error " << mp()->GetErrorCode(id);
        // The one before had this transfer's time to report anything twice.
        if (!ids.empty()) mp()->StopFile(ids.back());
        // Added only after the line above has stopped the previous transfer; the other way round,
        // ids.back() would be the current one. The last transfer is not stopped here and is left
        // to the component's release.
        ids.push_back(id);
    }
    // The condition never holds, so this simply runs posted work for 50 ms and lets a late second
    // notification reach the log before the counts are taken.
    main.Never([] { return false; }, milliseconds(50));
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(Of(ids[i], FILEMP_EVENT_COMPLETE).size(), 1u) << i;
        EXPECT_EQ(Of(ids[i], FILEMP_EVENT_FAILED).size(), 0u) << i;
    }
    // Every download writes to this same path, so the comparison covers what the last of them left
    // behind.
    EXPECT_EQ(filetest::ReadFile(work.file("back/served.bin")), content);
    EXPECT_EQ(server.Events("recvok").size(), size_t(kTransfers / 2));
}

}  // namespace
