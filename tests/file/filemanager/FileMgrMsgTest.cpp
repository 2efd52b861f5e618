// The document server's protocol: request texts and framing byte for byte against texts
// written out by hand from the command layout (TinyXML's compact print form), the compressed
// form checked with Python's zlib, and replies read from hand-made texts.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "core/RecordingSessionManager.h"
#include "file/filemanager/FileMgrMsgProcessor.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// {01020304-0506-0708-090a-0b0c0d0e0f10}
constexpr _GUID kGuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};
// The text form of kGuid: braces, lower-case hex, and the first three fields printed as numbers,
// so 0x01020304 reads 01020304. The eight tail bytes follow in memory order, split two and six.
const char* const kGuidText = "{01020304-0506-0708-090a-0b0c0d0e0f10}";
constexpr _GUID kParent = {0xa1b2c3d4, 0xe5f6, 0x0718, {0x29, 0x3a, 0x4b, 0x5c, 0x6d, 0x7e, 0x8f, 0x90}};
const char* const kParentText = "{a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f90}";
// The session the fixture's tests send on; SentText expects the payload to carry the same number.
constexpr uint16_t kSession = 7;

// A session manager that answers the control session's addresses.
class InfoSessionManager : public kvtest::RecordingSessionManager {
public:
    // When false, GetSessionInfo fails and a login request has no server address to report.
    bool hasInfo = true;
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* info) override {
        if (!hasInfo) return E_FAIL;
        *info = SESSIONINFO{};
        info->remoteIp = 0x0100007F;  // 127.0.0.1 in network order
        // The port is in host order, unlike the address, and comes out in the login text as 6100.
        info->remotePort = 6100;
        return S_OK;
    }
};

// One record shape for every reader callback. What a, b and c hold depends on the callback: user,
// result and packed flags for a login; result, check code and application id for the send and
// receive replies; for the other replies just the result, in a.
struct Call {
    std::string what;
    _GUID id;
    _GUID other;
    uint32_t a, b, c;
    std::wstring name;
    std::string link;
    bool hasLink;
    WFILELISTITEM item;
};

class RecordingReader : public IFileMgrMsgReader {
public:
    std::vector<Call> calls;
    // Call{} zeroes the numbers and leaves the texts empty, so whatever a callback does not set
    // compares as 0 or "". The returned reference points into the vector and holds only until the
    // next Add, which may reallocate.
    Call& Add(const char* what) {
        calls.push_back(Call{});
        calls.back().what = what;
        return calls.back();
    }
    bool OnLoginRep(uint32_t user, uint16_t result, uint8_t right, int8_t enable) override {
        Call& c = Add("login");
        // Packs two bytes into one number: right 3 with enable 1 gives 0x301. The cast to uint8_t
        // keeps a negative enable from spreading its sign bits over the right.
        c.a = user, c.b = result, c.c = uint32_t(right) << 8 | uint8_t(enable);
        return true;
    }
    // Shared by the send and receive replies, which differ here in the recorded name alone. A null
    // link is kept apart from an empty one through hasLink, and the text is copied so that a test
    // can read it after the callback has returned.
    bool Server(const char* what, const _GUID& id, uint16_t result, uint32_t check, uint16_t app,
                const char* link) {
        Call& c = Add(what);
        c.id = id, c.a = result, c.b = check, c.c = app, c.hasLink = link != nullptr;
        if (link) c.link = link;
        return true;
    }
    bool OnSendFileRep(const _GUID& id, uint16_t r, uint32_t k, uint16_t a, const char* l) override {
        return Server("sendfile", id, r, k, a, l);
    }
    bool OnRecvFileRep(const _GUID& id, uint16_t r, uint32_t k, uint16_t a, const char* l) override {
        return Server("recvfile", id, r, k, a, l);
    }
    // Records a GUID with a result. The delete notices go through it too; they carry no result, so
    // they pass 0.
    bool Result(const char* what, const _GUID& id, uint16_t result) {
        Call& c = Add(what);
        c.id = id, c.a = result;
        return true;
    }
    bool OnAddFileRep(const _GUID& id, uint16_t r) override { return Result("addfilerep", id, r); }
    bool OnDelFileRep(const _GUID& id, uint16_t r) override { return Result("delfilerep", id, r); }
    bool OnAddDirRep(const _GUID& id, uint16_t r) override { return Result("adddirrep", id, r); }
    bool OnDelDirRep(const _GUID& id, uint16_t r) override { return Result("deldirrep", id, r); }
    // The item is copied whole, so the tests look at it after ProcessMsg is done with its own.
    bool OnAddFile(const WFILELISTITEM& item) override {
        Add("addfile").item = item;
        return true;
    }
    bool OnAddDir(const WFILELISTITEM& item) override {
        Add("adddir").item = item;
        return true;
    }
    bool OnDelFile(const _GUID& id) override { return Result("delfile", id, 0); }
    bool OnDelDir(const _GUID& id) override { return Result("deldir", id, 0); }
    bool OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t r) override {
        Call& c = Add("rename");
        // A null name is recorded as "(null)", which lets a test tell a null pointer from an empty
        // name.
        c.id = id, c.a = r, c.name = name ? name : L"(null)";
        return true;
    }
    bool OnMoveFileRep(const _GUID& id, const _GUID& parent, uint16_t r) override {
        Call& c = Add("move");
        c.id = id, c.other = parent, c.a = r;
        return true;
    }
};

class FileMgrMsg : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running with a processor that has no session
    // manager or reader.
    void SetUp() override { ASSERT_TRUE(processor.Init(&sm, &reader)); }
    // The one payload sent, as text: plain up to 256 bytes, inflated above.
    std::string SentText() {
        // Exactly one payload is expected, so a test that sends several has to clear sm.sent
        // between them. The early return below keeps an empty list from being indexed.
        EXPECT_EQ(sm.sent.size(), 1u);
        if (sm.sent.empty()) return "";
        EXPECT_EQ(sm.sent[0].session, kSession);
        const Bytes& b = sm.sent[0].bytes;
        // The first byte tells the form of the rest: 0 for plain text, 1 for a zlib stream. at()
        // throws on an empty payload instead of reading past its end.
        if (b.at(0) == 0) {
            // The limit counts the text without the flag byte, so a plain payload has at most 257
            // bytes.
            EXPECT_LE(b.size() - 1, 256u);
            return sm.text(0);
        }
        EXPECT_EQ(b[0], 1);
        std::string out(65536, '\0');
        // Holds the buffer's capacity going in and the inflated length coming out. A text above
        // 65536 bytes would make uncompress return an error, not a cut text.
        uLongf n = out.size();
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&out[0]), &n, b.data() + 1, uLong(b.size() - 1)), Z_OK);
        out.resize(n);
        // A short text sent compressed is an error as well, even when it inflates correctly.
        EXPECT_GT(n, 256u);
        return out;
    }
    // Frames a text as the server would, flag byte first, and hands back what ProcessMsg returns.
    // The flag is not checked against the text, so a test can pair them wrongly on purpose.
    bool Feed(const std::string& text, uint8_t flag = 0) {
        Bytes b{flag};
        b.insert(b.end(), text.begin(), text.end());
        return processor.ProcessMsg(b.data(), uint32_t(b.size()));
    }

    // Members are destroyed in reverse order, so the processor goes first, while the session
    // manager and the reader it was given still exist.
    InfoSessionManager sm;
    RecordingReader reader;
    CFileMgrMsgProcessor processor;
};

// Builds one field in TinyXML's compact form, for example <UserID val="77" />. The value goes in
// unescaped; one with quotes or angle brackets has to be written out by hand, as in the rename
// case.
std::string F(const std::string& name, const std::string& val) {
    return "<" + name + " val=\"" + val + "\" />";
}

// The full record of the add-file and add-folder requests, fields in table order.
WFILELISTITEM SampleItem() {
    WFILELISTITEM item{};
    item.Guid = kGuid;
    item.GuidParent = kParent;
    std::wcscpy(item.FileDisplayName, L"Plan \u00e9t\u00e9");
    std::wcscpy(item.FileName, L"plan");
    std::wcscpy(item.FileExName, L"PDF");
    // Above 2147483647, the largest signed 32-bit number, so it goes out as 4000000000 -
    // 4294967296 = -294967296.
    item.FileSize = 4000000000u;
    item.CreatorID = 42;
    item.FileType = 1;
    item.FileWidth = 640;
    item.FileHeight = 480;
    item.SubFileCount = 3;
    // Also above the signed range: 3735928559 - 4294967296 = -559038737.
    item.CheckCode = 0xDEADBEEF;
    std::wcscpy(item.FileUrl, L"http://files.test/a");
    item.ServerAppID = 0x701;
    std::strcpy(item.ServerAddrLink, "TCP:127.0.0.1:5000");
    item.FileCreateTime = 1704067200;  // never sent
    return item;
}

// The expected fields for SampleItem, shared by the add-file and add-folder requests, which differ
// in their command id alone. Field order counts, since the comparison is of whole strings. 0x701
// is written as 1793, and the accented letters as two UTF-8 bytes each.
std::string SampleItemFields() {
    // Integers go out as signed 32-bit decimals: 4000000000 and 0xDEADBEEF wrap.
    return F("Guid", kGuidText) + F("GuidParent", kParentText) + F("FileDisplayName", "Plan \xc3\xa9t\xc3\xa9") +
           F("FileName", "plan") + F("FileExName", "PDF") + F("FileSize", "-294967296") + F("CreatorID", "42") +
           F("FileType", "1") + F("FileWidth", "640") + F("FileHeight", "480") + F("SubFileCount", "3") +
           F("CheckCode", "-559038737") + F("FileUrl", "http://files.test/a") + F("ServerAppID", "1793") +
           F("ServerAddrLink", "TCP:127.0.0.1:5000");
}

// Each row pairs one write call with the full text it must produce. Commands without fields close
// themselves (<cmd ... />), the others have an end tag. Optional pointers differ in effect: a null
// name or link drops its field, while a null user password still sends an empty one.
TEST_F(FileMgrMsg, RequestsAreTheHandWrittenTexts) {
    const std::string g = kGuidText;
    struct Case {
        const char* name;
        std::function<void(CFileMgrMsgProcessor&)> write;
        std::string text;
    } cases[] = {
        {"logout", [](CFileMgrMsgProcessor& p) { p.WriteLogoutReq(kSession); }, "<cmd id=\"8701\" />"},
        {"sendfile", [](CFileMgrMsgProcessor& p) { p.WriteSendFileReq(kGuid, 1, kSession); },
         "<cmd id=\"8702\">" + F("Guid", g) + F("SaveInServer", "1") + "</cmd>"},
        {"addfile", [](CFileMgrMsgProcessor& p) { p.WriteAddFileReq(SampleItem(), kSession); },
         "<cmd id=\"8703\">" + SampleItemFields() + "</cmd>"},
        {"refresh", [](CFileMgrMsgProcessor& p) { p.WriteRefreshReq(kSession); }, "<cmd id=\"8704\" />"},
        {"delfile", [](CFileMgrMsgProcessor& p) { p.WriteDelFileReq(kGuid, kSession); },
         "<cmd id=\"8705\">" + F("Guid", g) + "</cmd>"},
        {"adddir", [](CFileMgrMsgProcessor& p) { p.WriteAddDirReq(SampleItem(), kSession); },
         "<cmd id=\"8707\">" + SampleItemFields() + "</cmd>"},
        {"deldir", [](CFileMgrMsgProcessor& p) { p.WriteDelDirReq(kGuid, kSession); },
         "<cmd id=\"8709\">" + F("Guid", g) + "</cmd>"},
        {"rename", [](CFileMgrMsgProcessor& p) { p.WriteRenameReq(kGuid, L"New <name> & \"x\"", kSession); },
         // TinyXML quotes a value that holds a double quote with single quotes.
         "<cmd id=\"8711\">" + F("Guid", g) + "<FileDisplayName val='New &lt;name&gt; &amp; &quot;x&quot;' />" +
             "</cmd>"},
        {"rename without name", [](CFileMgrMsgProcessor& p) { p.WriteRenameReq(kGuid, nullptr, kSession); },
         "<cmd id=\"8711\">" + F("Guid", g) + "</cmd>"},
        {"move", [](CFileMgrMsgProcessor& p) { p.WriteMoveReq(kGuid, kParent, kSession); },
         "<cmd id=\"8712\">" + F("Guid", g) + F("ParentGuid", kParentText) + "</cmd>"},
        {"recvfile",
         [](CFileMgrMsgProcessor& p) { p.WriteRecvFileReq(kGuid, 0x10203, 0x702, "TCP:10.0.0.1:80", kSession); },
         "<cmd id=\"8713\">" + F("Guid", g) + F("CheckCode", "66051") + F("SrvAppID", "1794") +
             F("SrvAddrLink", "TCP:10.0.0.1:80") + "</cmd>"},
        {"recvfile without link",
         [](CFileMgrMsgProcessor& p) { p.WriteRecvFileReq(kGuid, 5, 6, nullptr, kSession); },
         "<cmd id=\"8713\">" + F("Guid", g) + F("CheckCode", "5") + F("SrvAppID", "6") + "</cmd>"},
        {"login",
         [](CFileMgrMsgProcessor& p) {
             // The user password comes before the room password; the two values differ so that a
             // swap would show in the text. The server address is not an argument: it is built
             // from what GetSessionInfo answers for the session.
             p.WriteLoginReq("1", 123456, 2, "node-9", L"Zo\u00eb", "upw", "rpw", kSession);
         },
         "<cmd id=\"8700\" ver=\"0\">" + F("RoomNodeID", "1") + F("RoomID", "123456") + F("LoginNameType", "2") +
             F("UserNodeID", "node-9") + F("UserName", "Zo\xc3\xab") + F("UserPassword", "upw") +
             F("RoomPassword", "rpw") + F("LoginServerAddr", "127.0.0.1:6100") + "</cmd>"},
        {"login without passwords",
         [](CFileMgrMsgProcessor& p) { p.WriteLoginReq("1", 1, 0, "n", L"u", nullptr, "", kSession); },
         "<cmd id=\"8700\" ver=\"0\">" + F("RoomNodeID", "1") + F("RoomID", "1") + F("LoginNameType", "0") +
             F("UserNodeID", "n") + F("UserName", "u") + F("UserPassword", "") + F("RoomPassword", "") +
             F("LoginServerAddr", "127.0.0.1:6100") + "</cmd>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SentText expects a single payload, so the one from the previous row has to go first.
        sm.sent.clear();
        c.write(processor);
        EXPECT_EQ(SentText(), c.text);
    }
}

// When the session's addresses can't be had, the login is still sent, and the LoginServerAddr
// field is missing altogether instead of being empty.
TEST_F(FileMgrMsg, LoginWithoutSessionAddressesLeavesTheServerAddressOut) {
    sm.hasInfo = false;
    processor.WriteLoginReq("1", 1, 0, "n", L"u", "", "", kSession);
    EXPECT_EQ(SentText(), "<cmd id=\"8700\" ver=\"0\">" + F("RoomNodeID", "1") + F("RoomID", "1") +
                               F("LoginNameType", "0") + F("UserNodeID", "n") + F("UserName", "u") +
                               F("UserPassword", "") + F("RoomPassword", "") + "</cmd>");
}

// The login text's length is set by the room node id: 256 bytes go out plain, 300 compressed
// (and Python's zlib gives the text back).
TEST_F(FileMgrMsg, TextsAbove256BytesAreCompressed) {
    // Rebuilds the login text with the node id as its one variable part. Ids made of plain letters
    // need no escaping, so each letter adds exactly one byte.
    auto text = [](const std::string& node) {
        return "<cmd id=\"8700\" ver=\"0\">" + F("RoomNodeID", node) + F("RoomID", "1") + F("LoginNameType", "0") +
               F("UserNodeID", "n") + F("UserName", "u") + F("UserPassword", "") + F("RoomPassword", "") +
               F("LoginServerAddr", "127.0.0.1:6100") + "</cmd>";
    };
    // The length with an empty node id, 221 bytes here, so the two ids get 256 - 221 = 35 and 300
    // - 221 = 79 letters. The assertion after it matters because the subtraction is unsigned: a
    // base above 256 would wrap to a huge length.
    const size_t base = text("").size();
    ASSERT_LT(base, 256u);
    const std::string node256(256 - base, 'a'), node300(300 - base, 'b');

    processor.WriteLoginReq(node256.c_str(), 1, 0, "n", L"u", "", "", kSession);
    ASSERT_EQ(sm.sent.size(), 1u);
    // 256 bytes is the longest text that still goes out plain; the limit is inclusive.
    EXPECT_EQ(sm.sent[0].bytes[0], 0);
    EXPECT_EQ(sm.text(0), text(node256));
    EXPECT_EQ(sm.text(0).size(), 256u);

    processor.WriteLoginReq(node300.c_str(), 1, 0, "n", L"u", "", "", kSession);
    // The list was not cleared, so the second login is entry 1.
    ASSERT_EQ(sm.sent.size(), 2u);
    const Bytes& packed = sm.sent[1].bytes;
    EXPECT_EQ(packed[0], 1);
    // Sent plain, this text would take 301 bytes with its flag, so the payload must be smaller
    // than that.
    EXPECT_LT(packed.size(), 301u);

    kvtest::TempDir dir;
    // The flag byte is left out, as it is not part of the zlib stream. The unnamed ofstream is
    // destroyed at the end of the statement, which flushes and closes the file before Python opens
    // it.
    std::ofstream(dir.file("stream"), std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data() + 1), std::streamsize(packed.size() - 1));
    kvtest::PeerProcess python({"/usr/bin/python3", "-c",
                                "import sys,zlib;sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read()))",
                                dir.file("stream")},
                               dir.file("out"));
    ASSERT_TRUE(python.waitExit(std::chrono::seconds(20)));
    ASSERT_EQ(python.status(), 0);
    std::ifstream in(dir.file("out"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string restored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(restored, text(node300));
    EXPECT_EQ(restored.size(), 300u);
}

// Every malformed packet must make ProcessMsg return false and leave the reader uncalled: a flag
// with no text behind it, an unknown flag, broken XML, a wrong root element, an unknown command
// id, and a stream that does not inflate.
TEST_F(FileMgrMsg, BadPacketsAreDropped) {
    const std::string login = "<cmd id=\"8800\" />";
    const uint8_t one = 0;
    EXPECT_FALSE(processor.ProcessMsg(&one, 1));
    EXPECT_FALSE(Feed(login, 2));
    EXPECT_FALSE(Feed("not xml <"));
    EXPECT_FALSE(Feed("<other id=\"8800\" />"));
    EXPECT_FALSE(Feed("<cmd id=\"8899\" />"));
    // The first two bytes form a valid zlib header, so the failure comes from the data after it.
    EXPECT_FALSE(Feed("\x78\x9c garbage", 1));
    EXPECT_TRUE(reader.calls.empty());
    // The same text compressed is read.
    uLongf n = 256;
    // On entry n is the room in the buffer, afterwards the size of the stream. Just those n bytes
    // are fed below, without the zeros behind them.
    Bytes z(n);
    ASSERT_EQ(compress(z.data(), &n, reinterpret_cast<const Bytef*>(login.data()), login.size()), Z_OK);
    EXPECT_TRUE(Feed(std::string(z.begin(), z.begin() + long(n)), 1));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].what, "login");
}

// Nine of the packets are accepted and leave one call each, in feeding order, so c[i] below
// belongs to the i-th accepted packet. The four refused ones leave no call.
TEST_F(FileMgrMsg, RepliesReachTheReaderWithTheirDefaults) {
    const std::string g = kGuidText;
    EXPECT_TRUE(Feed("<cmd id=\"8800\" />"));
    // 259 is 0x103, so cutting Right to eight bits leaves 3.
    EXPECT_TRUE(Feed("<cmd id=\"8800\">" + F("Result", "0") + F("UserID", "77") + F("Right", "259") +
                     F("EnableSaveFile", "1") + "</cmd>"));
    // The check code is read as a signed decimal, the form the requests write it in: -1 becomes
    // 0xFFFFFFFF.
    EXPECT_TRUE(Feed("<cmd id=\"8802\">" + F("Guid", g) + F("Result", "8200") + F("CheckCode", "-1") +
                     F("SrvAppID", "1793") + F("SrvAddrLink", "TCP:1.2.3.4:5") + "</cmd>"));
    EXPECT_TRUE(Feed("<cmd id=\"8813\">" + F("Guid", g) + "</cmd>"));
    // A reply without a Guid is refused even though it carries a result. The nearly empty 8813
    // above passes because its Guid is there.
    EXPECT_FALSE(Feed("<cmd id=\"8802\">" + F("Result", "0") + "</cmd>"));
    EXPECT_TRUE(Feed("<cmd id=\"8803\">" + F("Guid", g) + F("Result", "0") + "</cmd>"));
    EXPECT_TRUE(Feed("<cmd id=\"8811\">" + F("Guid", g) + F("Result", "0") + F("FileDisplayName", "Neu") + "</cmd>"));
    EXPECT_TRUE(Feed("<cmd id=\"8811\">" + F("Guid", g) + "</cmd>"));
    // The move reply needs both GUIDs; with ParentGuid missing it is refused, whatever its result.
    EXPECT_FALSE(Feed("<cmd id=\"8812\">" + F("Guid", g) + F("Result", "0") + "</cmd>"));
    EXPECT_TRUE(Feed("<cmd id=\"8812\">" + F("Guid", g) + F("ParentGuid", kParentText) + F("Result", "4") + "</cmd>"));
    EXPECT_TRUE(Feed("<cmd id=\"8806\">" + F("Guid", g) + "</cmd>"));
    EXPECT_FALSE(Feed("<cmd id=\"8810\" />"));
    EXPECT_FALSE(Feed("<cmd id=\"8801\" />"));

    // Must be fatal, because the checks below index the calls through a raw pointer.
    ASSERT_EQ(reader.calls.size(), 9u);
    const Call* c = reader.calls.data();
    EXPECT_EQ(c[0].what, "login");
    // A missing result becomes 65535 and not 0, since 0 stands for success.
    // ProtocolErrorToLocalError turns 65535 into the general error 1.
    EXPECT_EQ(c[0].b, 65535u);  // no Result
    EXPECT_EQ(c[0].a, 0u);
    EXPECT_EQ(c[1].a, 77u);
    EXPECT_EQ(c[1].b, 0u);
    EXPECT_EQ(c[1].c, (3u << 8) | 1u);  // Right cut to its low 8 bits
    EXPECT_EQ(c[2].what, "sendfile");
    EXPECT_TRUE(c[2].id == kGuid);
    EXPECT_EQ(c[2].a, 8200u);
    EXPECT_EQ(c[2].b, 0xFFFFFFFFu);
    EXPECT_EQ(c[2].c, 1793u);
    EXPECT_TRUE(c[2].hasLink);
    EXPECT_EQ(c[2].link, "TCP:1.2.3.4:5");
    EXPECT_EQ(c[3].what, "recvfile");
    EXPECT_EQ(c[3].a, 65535u);
    EXPECT_FALSE(c[3].hasLink);
    EXPECT_EQ(c[4].what, "addfilerep");
    EXPECT_EQ(c[5].name, L"Neu");
    // A missing name reaches the reader as an empty string, not as a null pointer, which would
    // have been recorded as "(null)".
    EXPECT_EQ(c[6].name, L"");
    EXPECT_EQ(c[6].a, 65535u);
    EXPECT_EQ(c[7].what, "move");
    EXPECT_TRUE(c[7].other == kParent);
    EXPECT_EQ(c[7].a, 4u);
    EXPECT_EQ(c[8].what, "delfile");
}

// Three entries go in: a full one with oversized values, one without a Guid, and one whose texts
// are not valid UTF-8. Two come out. Long texts are cut to a fixed number of characters, invalid
// ones are dropped, and neither makes the packet fail.
TEST_F(FileMgrMsg, FileListSkipsEntriesWithoutGuidAndCutsLongTexts) {
    const std::string long100(100, 'x');
    const std::string link600(600, 'L');
    // 300 two-byte characters: cut at a character, never inside one.
    std::string accents;
    // 600 bytes in all. The 255 characters kept take 510 bytes, while a cut after 255 bytes would
    // split the 128th character.
    for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
    const std::string list =
        "<cmd id=\"8804\">"
        "<File>" + F("Guid", kGuidText) + F("GuidParent", kParentText) + F("FileDisplayName", long100) +
        F("FileName", "report") + F("FileExName", "PDFPDFPDFPDFPDFPDF") + F("FileSize", "1234") +
        F("CreatorID", "9") + F("FileType", "1") + F("FileWidth", "65537") + F("FileHeight", "480") +
        F("SubFileCount", "2") + F("CheckCode", "55") + F("FileUrl", accents) + F("ServerAppID", "1793") +
        F("ServerAddrLink", link600) + F("FileCreateTime", "2024-01-01 00:00:00") + "</File>"
        "<File>" + F("FileName", "no guid") + "</File>"
        "<File>" + F("Guid", "{A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90}") + F("FileCreateTime", "yesterday") +
        F("FileDisplayName", "ab\xc3(") + F("FileExName", "\xed\xa0\x80") + F("FileUrl", "x\xf4\x90\x80\x80") +
        "</File>"
        "</cmd>";
    // The entry without a Guid is left out silently; the list as a whole still counts as read.
    EXPECT_TRUE(Feed(list));
    ASSERT_EQ(reader.calls.size(), 2u);
    const WFILELISTITEM& a = reader.calls[0].item;
    EXPECT_TRUE(a.Guid == kGuid);
    EXPECT_TRUE(a.GuidParent == kParent);
    EXPECT_EQ(std::wstring(a.FileDisplayName), std::wstring(63, L'x'));
    EXPECT_EQ(std::wstring(a.FileName), L"report");
    // 18 characters come in and 15 are kept.
    EXPECT_EQ(std::wstring(a.FileExName), L"PDFPDFPDFPDFPDF");
    EXPECT_EQ(a.FileSize, 1234u);
    EXPECT_EQ(a.CreatorID, 9u);
    EXPECT_EQ(a.FileType, 1);
    EXPECT_EQ(a.FileWidth, 1);  // low 16 bits
    EXPECT_EQ(a.FileHeight, 480);
    EXPECT_EQ(a.SubFileCount, 2);
    EXPECT_EQ(a.CheckCode, 55u);
    EXPECT_EQ(std::wstring(a.FileUrl), std::wstring(255, L'\u00e9'));
    EXPECT_EQ(a.ServerAppID, 1793);
    EXPECT_EQ(std::string(a.ServerAddrLink), std::string(511, 'L'));
    EXPECT_EQ(a.FileCreateTime, 1704067200);
    const WFILELISTITEM& b = reader.calls[1].item;
    EXPECT_TRUE(b.Guid == kParent);  // upper-case hex
    // A time that does not parse gives 0 and does not discard the entry.
    EXPECT_EQ(b.FileCreateTime, 0);
    EXPECT_EQ(b.FileName[0], 0);
    // Texts that are not UTF-8 (a cut sequence, a surrogate, a value above U+10FFFF) stay empty.
    EXPECT_EQ(b.FileDisplayName[0], 0);
    EXPECT_EQ(b.FileExName[0], 0);
    // The whole field is dropped: the valid x in front of the bad sequence is not kept either.
    EXPECT_EQ(b.FileUrl[0], 0);
}

// Without its braces the text has 36 characters instead of 38. Unlike a missing Guid, which is
// refused, it is accepted and passed on as all zeros, so a reader can be handed a zero id.
TEST_F(FileMgrMsg, GuidOfAnotherLengthIsTheZeroGuid) {
    EXPECT_TRUE(Feed("<cmd id=\"8806\">" + F("Guid", "01020304-0506-0708-090a-0b0c0d0e0f10") + "</cmd>"));
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_TRUE(reader.calls[0].id == _GUID{});
}

TEST_F(FileMgrMsg, CreateTimeIsUtcWhateverTheZone) {
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, since changing the variable may invalidate the pointer
    // getenv returned.
    const std::string restore = saved ? saved : "";
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ value, so that a conversion through local time
        // would give a different number in each zone.
        tzset();
        reader.calls.clear();
        // One winter and one summer date, because Los Angeles has daylight saving time in July.
        // The second is 182 days and 45015 seconds after the first: 1704067200 + 15724800 + 45015
        // = 1719837015.
        EXPECT_TRUE(Feed("<cmd id=\"8804\"><File>" + F("Guid", kGuidText) +
                         F("FileCreateTime", "2024-01-01 00:00:00") + "</File><File>" + F("Guid", kGuidText) +
                         F("FileCreateTime", "2024-07-01 12:30:15") + "</File></cmd>"));
        ASSERT_EQ(reader.calls.size(), 2u);
        EXPECT_EQ(reader.calls[0].item.FileCreateTime, 1704067200);
        EXPECT_EQ(reader.calls[1].item.FileCreateTime, 1719837015);
    }
    // Puts the variable back for later tests in this process. If it was not set before, it is
    // removed, which is not the same as setting it to an empty string.
    if (saved) setenv("TZ", restore.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// Folder entries arrive as one OnAddDir call each, in the order of the document.
TEST_F(FileMgrMsg, FolderListInDocumentOrder) {
    auto dir = [](int n) {
        char g[64];
        // n has to be a single digit: 10 would make the text 39 characters long, and a GUID text
        // of the wrong length is read as zero.
        std::snprintf(g, sizeof g, "{0000000%d-0000-0000-0000-000000000000}", n);
        return "<FileDir>" + F("Guid", g) + F("GuidParent", kParentText) + F("FileDisplayName", "d" + std::to_string(n)) +
               F("CreatorID", "5") + F("FileType", "0") + F("FileSize", "99") + "</FileDir>";
    };
    EXPECT_TRUE(Feed("<cmd id=\"8808\">" + dir(1) + dir(2) + dir(3) + "</cmd>"));
    ASSERT_EQ(reader.calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const WFILELISTITEM& item = reader.calls[size_t(i)].item;
        EXPECT_EQ(reader.calls[size_t(i)].what, "adddir");
        EXPECT_EQ(item.Guid.Data1, uint32_t(i + 1));
        EXPECT_EQ(std::wstring(item.FileDisplayName), L"d" + std::to_wstring(i + 1));
        EXPECT_EQ(item.CreatorID, 5u);
        EXPECT_EQ(item.FileSize, 0u);  // not a folder field
    }
}

TEST(FileMgrErrors, ServerResultsMapToFileErrors) {
    // Server result first, expected local error second. From 8449 to 8460 the error is 10, except
    // for 8453, 8454 and 8457, which give 1; 8448 and 8461 sit just outside that range. Codes with
    // no mapping of their own, such as 8200 and 65535, end up as 1.
    const std::pair<uint16_t, uint32_t> table[] = {
        {0, 0},     {4099, 9},  {4101, 11}, {4103, 8},  {8193, 13}, {8197, 9},  {8198, 7},
        {8449, 10}, {8450, 10}, {8451, 10}, {8452, 10}, {8453, 1},  {8454, 1},  {8455, 10},
        {8456, 10}, {8457, 1},  {8458, 10}, {8459, 10}, {8460, 10}, {8448, 1},  {8461, 1},
        {8200, 1},  {65535, 1}, {1, 1}};
    for (const auto& row : table)
        EXPECT_EQ(CFileMgrMsgProcessor::ProtocolErrorToLocalError(row.first), row.second) << row.first;
}

// Follows one processor through its states: after a refused Init it reads nothing, after a good
// one it does, and after Release it is back to refusing.
TEST(FileMgrInit, NeedsBothPointersAndReleaseStopsSending) {
    InfoSessionManager sm;
    RecordingReader reader;
    CFileMgrMsgProcessor p;
    EXPECT_FALSE(p.Init(nullptr, &reader));
    EXPECT_FALSE(p.Init(&sm, nullptr));
    // The framed text by hand: flag byte 0, then <cmd id="8800"/>, a login reply without fields.
    const Bytes msg = {0, '<', 'c', 'm', 'd', ' ', 'i', 'd', '=', '"', '8', '8', '0', '0', '"', '/', '>'};
    EXPECT_FALSE(p.ProcessMsg(msg.data(), uint32_t(msg.size())));
    ASSERT_TRUE(p.Init(&sm, &reader));
    EXPECT_TRUE(p.ProcessMsg(msg.data(), uint32_t(msg.size())));
    p.Release();
    // Writing after Release is allowed and does nothing. Nothing was sent earlier in this test, so
    // the empty list shows that this call sent nothing.
    p.WriteLogoutReq(1);
    EXPECT_TRUE(sm.sent.empty());
    EXPECT_FALSE(p.ProcessMsg(msg.data(), uint32_t(msg.size())));
}

}  // namespace
