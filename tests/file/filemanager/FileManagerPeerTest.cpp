// The document-library component over real sessions: service/servers/doc_server.py plays the
// document server and service/servers/file_server.py the file server, both implementations of
// their own. A stored upload goes to the file server and is registered with the document
// server; a download brings it back. Copies are compared with sha256sum.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "DocServerProcess.h"
#include "FileManagerTestSupport.h"
#include "file/filemp/FileMP.h"
#include "file/filemp/FileMPSettings.h"
#include "file/filemp/FileServerProcess.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "platform/Paths.h"

namespace {

using fmtest::Guid;
using fmtest::GuidText;
using fmtest::DocServerProcess;
using fmtest::Wide;
using std::chrono::milliseconds;

// The user id and check code serve both servers: DocScript makes the document server hand them
// out, and the stored upload test gives the same pair to the file server's script. Changing them
// in one place keeps the two in step.
constexpr uint32_t kUser = 1001;
constexpr uint32_t kCheck = 0x5EC0DE;
constexpr uint16_t kDocApp = 0x0709, kFileApp = 0x0701;

// The value of field `name` in a journal line of a request, "(absent)" when missing.
std::string RequestField(const std::string& line, const std::string& name) {
    // The key carries its quotes and colon, so asking for RoomID cannot hit RoomNodeID. Looking
    // for the key first tells a field that was not sent from one sent empty, as RoomPassword is in
    // the login test.
    if (line.find("\"f_" + name + "\":") == std::string::npos) return "(absent)";
    return kvtest::jsonField(line, "f_" + name);
}

// Runs the component against a session manager that opens loopback connections to the Python
// servers. A test starts its servers, calls Login, and then pumps `main` until the listener or the
// transfer events show the outcome; what the servers saw is read from their journals.
class DocPeer : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHomeDirOverride(home.path());
        // The override points the home directory at a fresh folder, so the Documents folder has to
        // be made by hand before the component runs.
        platform::makeDirs(home.path() + "/Documents");
        FileMPSettings quick;
        // A short worker wait keeps the transfers in these tests quick. TearDown puts default
        // settings back so that later tests do not inherit it.
        quick.workerWaitMs = 20;
        SetFileMPSettings(quick);
        ASSERT_TRUE(manager.started());
        ASSERT_TRUE(fm.get());
        ASSERT_EQ(fm->Initialize(manager.get(), Wide(temp.path()).c_str(), nullptr), S_OK);
    }
    void TearDown() override {
        // The session ends here while the listener and event collectors still exist, since the
        // fixture's members are destroyed after TearDown.
        fm->Logout();
        SetFileMPSettings(FileMPSettings{});
        platform::setHomeDirOverride("");
    }
    std::string DocScript(const std::string& extra, const std::string& fileLink = "") {
        std::ostringstream s;
        // A script with a successful login as its base. `extra` holds further JSON members without
        // a leading comma; the separator is written just when there are some, so an empty `extra`
        // still gives a valid object.
        s << "{\"user_id\": " << kUser << ", \"right\": 5, \"enable_save_file\": 1, \"file_server\": {\"app\": "
          << kFileApp << ", \"link\": \"" << fileLink << "\", \"check\": " << kCheck << "}"
          << (extra.empty() ? "" : ", ") << extra << "}";
        return s.str();
    }
    void Login(const DocServerProcess& doc) {
        // An empty link means that the server's ready line could not be read, so the server's own
        // output is printed as the explanation.
        ASSERT_FALSE(doc.link().empty()) << doc.output();
        ASSERT_EQ(fm->Login(kDocApp, doc.link().c_str(), "1", 4242, 1, "user-node", L"Bob", "s3cr3t-pw", "", &listener),
                  S_OK);
        // The listener keeps results from earlier logins in the same test, so the wait is for one
        // more than before and not for a non-empty list. The result may be a refusal; callers
        // check its error themselves.
        const size_t before = listener.logins.size();
        ASSERT_TRUE(main.Until([&] { return listener.logins.size() > before; })) << doc.output();
    }

    // Members are built in this order and destroyed in reverse: the manager and the factory take
    // the services, and the component takes the factory, so what is pointed to outlives what
    // points to it.
    kvtest::TempDir home, temp, work;
    fmtest::MainThread main;
    sessiontest::TestServices services;
    smtest::Manager manager{&services};
    fmtest::FileMPFactory factory{&services};
    fmtest::Component fm{&factory};
    fmtest::Listener listener;
    fmtest::Events events;
};

// One session from login to logout: the scripted lists arrive, a folder is added, the file is
// renamed, moved and deleted, and the folder goes too. Each step waits for the server's answer
// before the next, since later requests name items that earlier ones created or changed.
TEST_F(DocPeer, LoginListsAndCommands) {
    const std::string folder = GuidText(Guid(1)), file = GuidText(Guid(2));
    DocServerProcess doc(DocScript("\"folders\": [{\"Guid\": \"" + folder +
                                   "\", \"FileDisplayName\": \"Slides\", \"FileType\": 0}], \"files\": [{\"Guid\": \"" +
                                   file + "\", \"GuidParent\": \"" + folder +
                                   "\", \"FileDisplayName\": \"Plan\", \"FileName\": \"plan\", \"FileExName\": "
                                   "\"PDF\", \"FileSize\": 99, \"FileType\": 1, \"FileCreateTime\": "
                                   "\"2024-01-01 00:00:00\"}]"));
    Login(doc);
    ASSERT_EQ(listener.logins.size(), 1u);
    EXPECT_EQ(listener.logins[0].user, kUser);
    EXPECT_EQ(listener.logins[0].right, 5);
    EXPECT_EQ(listener.logins[0].enable, 1);
    EXPECT_EQ(listener.logins[0].error, 0u);
    EXPECT_EQ(fm->EnableSaveFileInServer(), 1);
    // The folder and file lists come after the login result, so they need a wait of their own.
    ASSERT_TRUE(main.Until([&] { return listener.files.size() == 1 && listener.dirs.size() == 1; }));
    EXPECT_TRUE(listener.files[0].GuidParent == Guid(1));
    EXPECT_EQ(std::wstring(listener.files[0].FileDisplayName), L"Plan");
    EXPECT_EQ(listener.files[0].FileSize, 99u);
    // 1704067200 is 2024-01-01 00:00:00 in UTC, so the server's time text has to be read as UTC.
    // Reading it in the machine's local zone would shift the value by the zone's offset.
    EXPECT_EQ(listener.files[0].FileCreateTime, 1704067200);

    const std::vector<std::string> login = doc.Requests(8700);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(kvtest::jsonField(login[0], "ver"), "0");
    // The order of the fields in the request is part of what is checked, not just their values.
    EXPECT_EQ(kvtest::jsonField(login[0], "order"),
              "RoomNodeID,RoomID,LoginNameType,UserNodeID,UserName,UserPassword,RoomPassword,LoginServerAddr");
    EXPECT_EQ(RequestField(login[0], "RoomID"), "4242");
    EXPECT_EQ(RequestField(login[0], "UserName"), "Bob");
    EXPECT_EQ(RequestField(login[0], "UserPassword"), "s3cr3t-pw");
    // The password travels inside the session and reaches no log line.
    EXPECT_GT(services.log().Count(""), 0u);
    // The check before this one makes sure that the log has lines, so a zero count here is not
    // merely the result of an empty log.
    EXPECT_EQ(services.log().Count("s3cr3t-pw"), 0u);
    EXPECT_EQ(RequestField(login[0], "RoomPassword"), "");
    EXPECT_EQ(RequestField(login[0], "LoginServerAddr"), "127.0.0.1:" + std::to_string(doc.port()));

    // The caller picks the new folder's id; the server's notice then brings the folder to the
    // listener as the second one, after Slides.
    _GUID dir = Guid(3), parent = Guid(1), moved = Guid(2);
    ASSERT_EQ(fm->AddDir(&dir, parent, L"New folder"), S_OK);
    ASSERT_TRUE(main.Until([&] { return listener.dirs.size() == 2; }));
    EXPECT_EQ(std::wstring(listener.dirs[1].FileDisplayName), L"New folder");
    EXPECT_EQ(listener.dirs[1].CreatorID, kUser);
    ASSERT_EQ(fm->Rename(&moved, L"Plan B"), S_OK);
    ASSERT_TRUE(main.Until([&] { return !listener.renames.empty(); }));
    EXPECT_EQ(listener.renames[0].second, L"Plan B");
    EXPECT_EQ(listener.renameResults[0], 0);
    ASSERT_EQ(fm->MoveFile(&moved, &dir), S_OK);
    ASSERT_TRUE(main.Until([&] { return !listener.moves.empty(); }));
    EXPECT_TRUE(listener.moves[0].second == dir);
    ASSERT_EQ(fm->DeleteFile(&moved), S_OK);
    ASSERT_TRUE(main.Until([&] { return !listener.delFiles.empty(); }));
    ASSERT_EQ(fm->DeleteDir(&dir), S_OK);
    ASSERT_TRUE(main.Until([&] { return !listener.delDirs.empty(); }));
    ASSERT_EQ(fm->Refresh(), S_OK);
    ASSERT_TRUE(main.Until([&] { return listener.dirs.size() == 3; }));  // Slides again

    EXPECT_EQ(fm->Logout(), S_OK);
    // A second logout still succeeds but sends nothing. The wait below lets the one request reach
    // the journal, and the further 100 ms would show a late second one.
    EXPECT_EQ(fm->Logout(), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return doc.Requests(8701).size() == 1; }));
    EXPECT_TRUE(kvtest::neverWithin([&] { return doc.Requests(8701).size() > 1; }, milliseconds(100)));
}

// Runs four logins on one component and one listener. Results pile up in the listener: one each
// from the first two servers, two from the third (success, then the end of the session) and one
// from the closed port, which gives the totals 4 and 5 below.
TEST_F(DocPeer, LoginOutcomes) {
    {
        DocServerProcess doc(DocScript("\"login_result\": 8457"));
        Login(doc);
        EXPECT_EQ(listener.logins.back().error, 1u);
        // A refused login leaves no usable session behind, so commands fail even though the server
        // was reached.
        EXPECT_EQ(fm->Refresh(), E_FAIL);
    }
    fm->Logout();
    {
        DocServerProcess doc(DocScript("\"login_result\": 8455"));
        Login(doc);
        EXPECT_EQ(listener.logins.back().error, 10u);
    }
    fm->Logout();
    {
        DocServerProcess doc(DocScript("\"close_after_login\": true"));
        Login(doc);
        // Two refusals came before, so index 2 is this login's success and index 3 the loss of its
        // session. The loss is reported through the same callback and repeats the user id of the
        // login.
        ASSERT_TRUE(main.Until([&] { return listener.logins.size() == 4; }));
        EXPECT_EQ(listener.logins[2].error, 0u);
        EXPECT_EQ(listener.logins[3].error, 3u);
        EXPECT_EQ(listener.logins[3].user, kUser);
        EXPECT_EQ(fm->Refresh(), E_FAIL);
    }
    fm->Logout();
    // Nothing listens on the port: the session cannot be created.
    const std::string closed = "TCP:127.0.0.1:" + std::to_string(kvtest::freeLoopbackPort());
    // Login returns S_OK because the connection is made afterwards; the failure arrives later as a
    // login result with error 2. The null passwords are accepted too.
    ASSERT_EQ(fm->Login(kDocApp, closed.c_str(), "1", 1, 0, "n", L"u", nullptr, nullptr, &listener), S_OK);
    ASSERT_TRUE(main.Until([&] { return listener.logins.size() == 5; }, milliseconds(30000)));
    EXPECT_EQ(listener.logins.back().error, 2u);
    EXPECT_EQ(fm->Refresh(), E_FAIL);
}

TEST_F(DocPeer, StoredUploadAndDownload) {
    std::ostringstream fileScript;
    fileScript << "{\"user\": " << kUser << ", \"check\": " << kCheck << "}";
    // The file server has to run first, because the document server's script contains its link,
    // and the component learns that link from the document server's reply.
    filetest::FileServerProcess files(fileScript.str());
    ASSERT_FALSE(files.link().empty()) << files.output();
    DocServerProcess doc(DocScript("", files.link()));
    Login(doc);
    ASSERT_EQ(listener.logins.back().error, 0u);

    const std::string source = work.file("report.pdf");
    {
        std::ofstream out(source, std::ios::binary);
        // Writes 200000 bytes that start 7, 38, 69. As 31 is odd, the pattern runs through all 256
        // byte values before it repeats, so misplaced or altered blocks would show in the digest.
        for (int i = 0; i < 200000; ++i) out.put(char((i * 31 + 7) & 0xFF));
    }
    WFILELISTITEM entry{};
    // The ids are the part of the entry the test fills in. The name, extension and size checked in
    // the registration below are worked out by the component.
    entry.Guid = Guid(20);
    entry.GuidParent = Guid(1);
    WBASE_NOTIFY notify = events.Notify();
    const uint32_t id = fm->StartSendFile2(&entry, Wide(source).c_str(), nullptr, &notify);
    ASSERT_NE(id, 0u);
    // The wait ends on success or failure alike, so a failed upload is reported at once with its
    // error code and not after 30 seconds.
    ASSERT_TRUE(main.Until([&] { return events.Count(4098) == 1 || events.Count(4097) == 1; }, milliseconds(30000)))
        << doc.output() << files.output();
    ASSERT_EQ(events.Count(4097), 0u) << fm->GetErrorCode(id);
    const std::vector<uint32_t> kinds = events.Kinds(id);
    // Just the first and last events are fixed. How many progress events come between them depends
    // on timing.
    EXPECT_EQ(kinds.front(), 4112u);
    EXPECT_EQ(kinds.back(), 4098u);
    // Done only once the library registered it.
    const std::vector<std::string> add = doc.Requests(8703);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(RequestField(add[0], "FileSize"), "200000");
    EXPECT_EQ(RequestField(add[0], "SubFileCount"), "1");
    // The URL in the registration has to be the one built from the id that the file server
    // journaled for this upload, which ties the two servers' views of the file together.
    EXPECT_EQ(RequestField(add[0], "FileUrl"), "http://files.test/" + kvtest::jsonField(files.Events("sendlogin").at(0), "guid"));
    EXPECT_EQ(RequestField(add[0], "FileName"), "report");
    EXPECT_EQ(RequestField(add[0], "FileExName"), "PDF");
    EXPECT_EQ(RequestField(add[0], "CheckCode"), std::to_string(kCheck));
    ASSERT_TRUE(main.Until([&] { return !listener.files.empty(); }));
    EXPECT_TRUE(listener.files.back().Guid == entry.Guid);

    const std::vector<std::string> stored = files.Events("stored");
    ASSERT_EQ(stored.size(), 1u);
    const std::string digest = filetest::Sha256Sum(source);
    ASSERT_FALSE(digest.empty()) << "sha256sum";
    EXPECT_EQ(filetest::Sha256Sum(kvtest::jsonField(stored[0], "path")), digest);
    // A finished transfer keeps its record until StopFile, so its error code could still be asked
    // for above.
    EXPECT_EQ(fm->StopFile(id), S_OK);

    // And back again, named by the caller.
    const std::string saveFolder = work.file("down");
    platform::makeDirs(saveFolder);
    const uint32_t down = fm->StartRecvFile(&entry.Guid, kCheck, kFileApp, files.link().c_str(),
                                            Wide(saveFolder).c_str(), L"copy.pdf", 0, &notify);
    EXPECT_EQ(down, id + 1);
    // The events are filtered by the download's id because the same collector already holds the
    // upload's 4098.
    ASSERT_TRUE(main.Until([&] { return !events.Kinds(down).empty() && (events.Kinds(down).back() == 4098 ||
                                                                         events.Kinds(down).back() == 4097); },
                           milliseconds(30000)));
    ASSERT_EQ(events.Kinds(down).back(), 4098u) << fm->GetErrorCode(down);
    EXPECT_EQ(filetest::Sha256Sum(saveFolder + "/copy.pdf"), digest);
    EXPECT_EQ(fm->StopFile(down), S_OK);
}

// The document server turns the download down before a file server is needed, so the link to port
// 1 does not matter. The refusal ends the transfer with 4097 as its one event, and server result
// 8193 becomes error code 13.
TEST_F(DocPeer, RefusedDownload) {
    DocServerProcess doc(DocScript("\"recv_file_result\": 8193"));
    Login(doc);
    WBASE_NOTIFY notify = events.Notify();
    _GUID g = Guid(30);
    const uint32_t id = fm->StartRecvFile(&g, 1, kFileApp, "TCP:127.0.0.1:1", Wide(work.path()).c_str(), nullptr,
                                          0, &notify);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(main.Until([&] { return !events.Kinds(id).empty(); }));
    EXPECT_EQ(events.Kinds(id), std::vector<uint32_t>{4097});
    EXPECT_EQ(fm->GetErrorCode(id), 13u);
}

// What a command answers when nothing reaches the server: the table's answers for null
// arguments, and a failure for a request that could not be framed or that the session layer
// refused because the server had closed the session (before the component heard of it).
TEST_F(DocPeer, CommandsThatSendNothingAnswerWhy) {
    DocServerProcess doc(DocScript("\"close_on\": 8704"));
    Login(doc);
    ASSERT_EQ(listener.logins.back().error, 0u);
    const std::string source = work.file("notes.txt");
    std::ofstream(source) << "some notes";
    _GUID id = Guid(40), parent = Guid(41);
    WFILELISTITEM entry{};
    entry.Guid = Guid(42);
    WBASE_NOTIFY notify = events.Notify();
    // The answers are compared as uint32_t, because the table mixes calls that return an HRESULT
    // with calls that return a transfer id, where 0 stands for failure.
    struct Row {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t answer;
    };
    auto check = [](const std::vector<Row>& rows) {
        for (const Row& row : rows) EXPECT_EQ(row.call(), row.answer) << row.name;
    };
    const std::wstring oversized(70000, L'n');  // a text above 65535 bytes is never framed
    check({
        {"add folder without id", [&] { return uint32_t(fm->AddDir(nullptr, parent, L"x")); }, 0},
        {"add folder without name", [&] { return uint32_t(fm->AddDir(&id, parent, nullptr)); }, 0},
        {"delete folder without id", [&] { return uint32_t(fm->DeleteDir(nullptr)); }, 0},
        {"delete file without id", [&] { return uint32_t(fm->DeleteFile(nullptr)); }, uint32_t(E_POINTER)},
        {"rename without id", [&] { return uint32_t(fm->Rename(nullptr, L"y")); }, uint32_t(E_POINTER)},
        {"move without parent", [&] { return uint32_t(fm->MoveFile(&id, nullptr)); }, uint32_t(E_POINTER)},
        {"stored upload without entry",
         [&] { return fm->StartSendFile2(nullptr, Wide(source).c_str(), nullptr, &notify); }, 0},
        {"download without id",
         [&] {
             return fm->StartRecvFile(nullptr, 1, kFileApp, "TCP:127.0.0.1:1", Wide(work.path()).c_str(),
                                      nullptr, 0, &notify);
         },
         uint32_t(E_POINTER)},
        {"rename to an oversized name", [&] { return uint32_t(fm->Rename(&id, oversized.c_str())); },
         uint32_t(E_FAIL)},
    });
    // The condition stays false, so this spends 100 ms running the main thread. A request sent by
    // mistake gets time to reach the journal before the counts are taken.
    main.Never([] { return false; }, milliseconds(100));
    EXPECT_EQ(doc.Requests(8707).size() + doc.Requests(8709).size() + doc.Requests(8705).size() +
                  doc.Requests(8711).size() + doc.Requests(8712).size() + doc.Requests(8702).size() +
                  doc.Requests(8713).size(),
              0u);

    // The server closes the session on this refresh. The main thread is not run from here on,
    // so the component still holds the session's id while the session layer refuses to send.
    ASSERT_EQ(fm->Refresh(), S_OK);
    // Waits on the journal without running the main thread, which would let the component learn of
    // the closed session too early for the checks below.
    ASSERT_TRUE(kvtest::waitFor([&] { return !doc.Events("closed").empty(); })) << doc.output();
    // The server's journal can be ahead of the local session layer, so a command is repeated until
    // sending is refused. Until then DeleteDir may still answer S_OK.
    ASSERT_TRUE(kvtest::waitFor([&] { return fm->DeleteDir(&id) == E_FAIL; }))
        << "the closed session still sends";
    // The arguments are valid this time, so the failures come from sending. Commands answer
    // E_FAIL, and starts of transfers answer 0, including the download, which answered E_POINTER
    // for a null id.
    check({
        {"add folder", [&] { return uint32_t(fm->AddDir(&id, parent, L"x")); }, uint32_t(E_FAIL)},
        {"delete folder", [&] { return uint32_t(fm->DeleteDir(&id)); }, uint32_t(E_FAIL)},
        {"delete file", [&] { return uint32_t(fm->DeleteFile(&id)); }, uint32_t(E_FAIL)},
        {"rename", [&] { return uint32_t(fm->Rename(&id, L"y")); }, uint32_t(E_FAIL)},
        {"move", [&] { return uint32_t(fm->MoveFile(&id, &parent)); }, uint32_t(E_FAIL)},
        {"refresh", [&] { return uint32_t(fm->Refresh()); }, uint32_t(E_FAIL)},
        {"stored upload", [&] { return fm->StartSendFile2(&entry, Wide(source).c_str(), nullptr, &notify); },
         0},
        {"plain upload",
         [&] { return fm->StartSendFile(&entry.Guid, Wide(source).c_str(), nullptr, &notify); }, 0},
        {"download",
         [&] {
             return fm->StartRecvFile(&entry.Guid, 1, kFileApp, "TCP:127.0.0.1:1", Wide(work.path()).c_str(),
                                      nullptr, 0, &notify);
         },
         0},
    });
    // Then the component hears of the end, and the answers stay failures.
    ASSERT_TRUE(main.Until([&] { return listener.logins.size() == 2; }));
    EXPECT_EQ(listener.logins.back().error, 3u);
    EXPECT_EQ(fm->Refresh(), E_FAIL);
    // A start that returned 0 must not notify later either, though it was given a notify target.
    EXPECT_TRUE(events.All().empty());
}

}  // namespace
