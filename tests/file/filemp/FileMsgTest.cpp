// The file-transfer messages: every writer against bytes derived by hand from the wire
// layouts, every reader against hand-made packets and the length rules that drop them, and
// the table that turns server results into local error codes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "file/filemp/FileMsgProcessor.h"
#include "FileMPTestSupport.h"

namespace {

using filetest::Bytes;
using filetest::Msg;

// All sixteen bytes differ, so a field written in the wrong byte order or at the wrong place
// cannot match kGuidBytes by chance.
const _GUID kGuid = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};
// kGuid in its wire form: Data1, Data2, Data3 little-endian, then Data4 in order.
const Bytes kGuidBytes = {0x0d, 0x0c, 0x0b, 0x0a, 0x12, 0x11, 0x14, 0x13,
                          0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
// Passed to every writer and to every ProcessMsg call; the expected reader lines show it as "s=7".
constexpr uint16_t kSid = 7;

// Joins one processor to one recording session manager. Both reader arguments of Init are null,
// since writing needs only the session manager.
struct WriterTest : ::testing::Test {
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test writes through a
    // processor that did not initialise.
    void SetUp() override { ASSERT_TRUE(processor.Init(&sm, nullptr, nullptr)); }
    // Returns the bytes of the single message sent so far and checks its session on the way. It
    // uses EXPECT because ASSERT macros cannot stand in a function that returns a value; the early
    // return therefore has to guard calls[0]. With nothing sent, the caller gets empty bytes,
    // which then fail its comparison too. A test that sends twice through the fixture cannot use
    // it.
    Bytes Only() {
        auto calls = sm.Calls();
        EXPECT_EQ(calls.size(), 1u);
        if (calls.empty()) return {};
        EXPECT_EQ(calls[0].session, kSid);
        return calls[0].bytes;
    }
    // Declared before the processor, so it is destroyed after it: the processor is given a pointer
    // to this object in SetUp.
    filetest::SessionManagerDouble sm;
    CFileMsgProcessor processor;
};

TEST_F(WriterTest, SendLoginReqWithAndWithoutMainName) {
    // 0x1400 | 0 (2) | user (4) | check (4) | GUID (16) | total (4) | count (2) | n (2) | name (n)
    ASSERT_EQ(processor.WriteSendLoginReq(0x01020304, 0xA1B2C3D4, kGuid, 0x00010203, 5, L"Main.txt", kSid),
              S_OK);
    // Numbers are little-endian, so user 0x01020304 becomes 04 03 02 01. The count is 5, hence 05
    // 00. The name length n is 09 00: eight characters of "Main.txt" plus the terminating zero,
    // which is sent as well.
    const Bytes want = Msg()
                           .raw(Bytes{0x00, 0x14, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0xd4, 0xc3, 0xb2, 0xa1})
                           .raw(kGuidBytes)
                           .raw(Bytes{0x03, 0x02, 0x01, 0x00, 0x05, 0x00, 0x09, 0x00})
                           .raw(std::string("Main.txt"))
                           .u8(0);
    EXPECT_EQ(Only(), want);

    sm.SetSendAnswer(nullptr);
    // A second session manager and processor keep this message apart from the one already recorded
    // in sm, so its bytes are at index 0.
    filetest::SessionManagerDouble other;
    CFileMsgProcessor p2;
    ASSERT_TRUE(p2.Init(&other, nullptr, nullptr));
    ASSERT_EQ(p2.WriteSendLoginReq(1, 2, kGuid, 3, 1, nullptr, kSid), S_OK);
    // at() throws if nothing was recorded, which fails the test instead of reading outside the
    // vector.
    const Bytes noName = other.Calls().at(0).bytes;
    // The fixed part alone: 2 + 2 + 4 + 4 + 16 + 4 + 2 + 2 = 36 bytes. A null name adds no
    // terminator, so n, at offsets 34 and 35, is 0 and not 1.
    ASSERT_EQ(noName.size(), 36u);
    EXPECT_EQ(noName[34], 0);  // n = 0
    EXPECT_EQ(noName[35], 0);
}

// Runs every writer whose layout has no name field through one table. Values are mostly chosen
// with unequal bytes so that a swap shows: index 0x0309 must appear as 09 03, and offset
// 0x00C00000 as 00 00 c0 00.
TEST_F(WriterTest, FixedSizeMessages) {
    struct Case {
        const char* name;
        // Takes the processor as an argument so that the loop can hand each case a new one. The
        // lambdas need no captures, because kGuid and kSid are at namespace scope.
        std::function<HRESULT(CFileMsgProcessor&)> write;
        Bytes want;
    };
    const std::vector<Case> cases = {
        // RecvLoginReq: 0x1401 | 0 (2) | user (4) | check (4) | GUID (16)
        {"RecvLoginReq",
         [](CFileMsgProcessor& p) { return p.WriteRecvLoginReq(0x01020304, 0xA1B2C3D4, kGuid, kSid); },
         Msg().raw(Bytes{0x01, 0x14, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xd4, 0xc3, 0xb2, 0xa1}).raw(kGuidBytes)},
        // Bye: 0x1402 | 0 (2)
        {"Bye", [](CFileMsgProcessor& p) { return p.WriteBye(kSid); }, Bytes{0x02, 0x14, 0, 0}},
        // RecvReq: 0x1405 | index (2)
        {"RecvReq", [](CFileMsgProcessor& p) { return p.WriteRecvReq(0x0309, kSid); },
         Bytes{0x05, 0x14, 0x09, 0x03}},
        // SendStart / RecvStart: id | keep (1) | 0 (1) | file id (4) | key (4)
        {"SendStart", [](CFileMsgProcessor& p) { return p.WriteSendStart(0x0A0B0C0D, 1, 0x01020304, kSid); },
         Bytes{0x20, 0x14, 0x01, 0x00, 0x0d, 0x0c, 0x0b, 0x0a, 0x04, 0x03, 0x02, 0x01}},
        {"RecvStart", [](CFileMsgProcessor& p) { return p.WriteRecvStart(0x0A0B0C0D, 0, 0x01020304, kSid); },
         Bytes{0x21, 0x14, 0x00, 0x00, 0x0d, 0x0c, 0x0b, 0x0a, 0x04, 0x03, 0x02, 0x01}},
        // FileSeek: 0x1422 | file id (4) | offset (4)
        {"FileSeek", [](CFileMsgProcessor& p) { return p.WriteFileSeek(0x0A0B0C0D, 0x00C00000, kSid); },
         Bytes{0x22, 0x14, 0x0d, 0x0c, 0x0b, 0x0a, 0x00, 0x00, 0xc0, 0x00}},
        // SendOK / RecvOK: id | file id (4)
        {"SendOK", [](CFileMsgProcessor& p) { return p.WriteSendOK(0x0A0B0C0D, kSid); },
         Bytes{0x23, 0x14, 0x0d, 0x0c, 0x0b, 0x0a}},
        {"RecvOK", [](CFileMsgProcessor& p) { return p.WriteRecvOK(0x0A0B0C0D, kSid); },
         Bytes{0x24, 0x14, 0x0d, 0x0c, 0x0b, 0x0a}},
        // FileData: 0x1425 | file id (4) | offset (4) | n (4) | bytes (n)
        {"FileData",
         [](CFileMsgProcessor& p) {
             const uint8_t xyz[] = {'x', 'y', 'z'};
             return p.WriteFileData(0x0A0B0C0D, 0xC000, xyz, 3, kSid);
         },
         Bytes{0x25, 0x14, 0x0d, 0x0c, 0x0b, 0x0a, 0x00, 0xc0, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'x', 'y',
               'z'}},
    };
    for (const Case& c : cases) {
        // A new session manager for each case makes the call count of exactly 1 hold without
        // clearing earlier records.
        filetest::SessionManagerDouble one;
        CFileMsgProcessor p;
        ASSERT_TRUE(p.Init(&one, nullptr, nullptr));
        // EXPECT lets the remaining checks run after a wrong result, while the ASSERT on the call
        // count below must stop before calls[0] is read.
        EXPECT_EQ(c.write(p), S_OK) << c.name;
        auto calls = one.Calls();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].session, kSid) << c.name;
        EXPECT_EQ(calls[0].bytes, c.want) << c.name;
    }
}

TEST_F(WriterTest, SendReqCarriesTheRecordAndItsUtf8Name) {
    // 0x1404 | index (2) | size (4) | compressed (1) | main (1) | n (2) | name (n)
    SubFileItem item;
    // The record's index is written in two bytes and its size in four, so 3 becomes 03 00 and
    // 0x11223344 becomes 44 33 22 11.
    item.dwIndex = 3;
    item.dwSize = 0x11223344;
    item.bCompressed = 1;
    item.bMainFile = 0;
    // Seven characters but eight bytes in UTF-8, because U+00E9 takes two: c3 a9. With the
    // terminating zero n is 9; a length counted in characters would give 8 and fail.
    std::wcscpy(item.wszFileName, L"a/\u00e9.txt");
    item.strLocalName = L"A/\u00c9.TXT";  // the local name never travels
    ASSERT_EQ(processor.WriteSendReq(item, kSid), S_OK);
    const Bytes want = Msg()
                           .raw(Bytes{0x04, 0x14, 0x03, 0x00, 0x44, 0x33, 0x22, 0x11, 0x01, 0x00, 0x09, 0x00})
                           .raw(Bytes{'a', '/', 0xc3, 0xa9, '.', 't', 'x', 't', 0});
    EXPECT_EQ(Only(), want);
}

// Covers the three refusals: zero length, null data and a chunk too large for the send buffer.
// Each must return E_INVALIDARG before the session manager is called.
TEST_F(WriterTest, FileDataOfNothingIsRefusedUnsent) {
    const uint8_t byte = 1;
    EXPECT_EQ(processor.WriteFileData(1, 0, &byte, 0, kSid), E_INVALIDARG);
    EXPECT_EQ(processor.WriteFileData(1, 0, nullptr, 5, kSid), E_INVALIDARG);
    // The FileData header takes 2 + 4 + 4 + 4 = 14 bytes, so a chunk of the buffer size less 13 is
    // one byte too long. Removing one byte below leaves header and data exactly filling
    // kFileSendBufferBytes.
    std::vector<uint8_t> tooBig(kFileSendBufferBytes - 13);
    EXPECT_EQ(processor.WriteFileData(1, 0, tooBig.data(), uint32_t(tooBig.size()), kSid), E_INVALIDARG);
    // Has to come before the successful write below, which does reach the session manager.
    EXPECT_TRUE(sm.Calls().empty());
    // The largest chunk that fits goes out.
    tooBig.pop_back();
    EXPECT_EQ(processor.WriteFileData(1, 0, tooBig.data(), uint32_t(tooBig.size()), kSid), S_OK);
}

// The caller must be able to tell E_PENDING from a real failure, so a writer may not fold the
// session manager's answer into plain success or failure. Bye stands for the short control
// messages and FileData for the bulk data.
TEST_F(WriterTest, SendResultsComeBackUnchanged) {
    for (HRESULT answer : {S_OK, E_PENDING, E_FAIL, E_INVALIDARG}) {
        // The answer is captured by value because sm outlives the loop variable.
        sm.SetSendAnswer([answer](uint16_t, const Bytes&) { return answer; });
        EXPECT_EQ(processor.WriteBye(kSid), answer);
        const uint8_t b = 9;
        EXPECT_EQ(processor.WriteFileData(1, 0, &b, 1, kSid), answer);
    }
}

// --- reading -----------------------------------------------------------------------------

// Records each reader call as one line.
class RecordingReader : public CFileControlMsgReader, public CFileDataMsgReader {
public:
    // In order of arrival; a test compares both the number of lines and their text.
    std::vector<std::string> calls;
    // A copy of the record from the latest OnRecvRep, kept because the callback only receives a
    // reference. It gives tests access to fields that the text line leaves out or shortens, such
    // as the last element of the name array.
    SubFileItem lastItem;

    // The second user value comes first in the parameter list, and Note takes the two in the same
    // order.
    int8_t OnBye(uint32_t u2, uint32_t u1, uint16_t s) override { return Note("Bye", u2, u1, s, ""); }
    int8_t OnSendLoginRep(uint32_t u2, uint32_t u1, uint16_t result, wchar_t* url, uint16_t s) override {
        return Note("SendLoginRep", u2, u1, s, "result=" + std::to_string(result) + " url=" + Narrow(url));
    }
    int8_t OnRecvLoginRep(uint32_t u2, uint32_t u1, uint32_t total, uint16_t result, uint16_t count,
                          wchar_t* url, uint16_t s) override {
        return Note("RecvLoginRep", u2, u1, s,
                    "result=" + std::to_string(result) + " total=" + std::to_string(total) +
                        " count=" + std::to_string(count) + " url=" + Narrow(url));
    }
    int8_t OnSendRep(uint32_t u2, uint32_t u1, uint32_t fileId, uint32_t key, uint16_t index, uint16_t result,
                     uint16_t s) override {
        return Note("SendRep", u2, u1, s,
                    "result=" + std::to_string(result) + " index=" + std::to_string(index) +
                        " file=" + std::to_string(fileId) + " key=" + std::to_string(key));
    }
    // Copies the record before formatting it. The size, flags, name and bad-name mark all come
    // from the item, while file id, key and result are separate arguments.
    int8_t OnRecvRep(uint32_t u2, uint32_t u1, uint32_t fileId, uint32_t key, SubFileItem& item,
                     uint16_t result, uint16_t s) override {
        lastItem = item;
        return Note("RecvRep", u2, u1, s,
                    "result=" + std::to_string(result) + " index=" + std::to_string(item.dwIndex) +
                        " file=" + std::to_string(fileId) + " key=" + std::to_string(key) +
                        " size=" + std::to_string(item.dwSize) + " comp=" + std::to_string(item.bCompressed) +
                        " main=" + std::to_string(item.bMainFile) + " name=" + Narrow(item.wszFileName) +
                        " bad=" + std::to_string(item.bBadName));
    }
    // This callback and the ones below receive no user values, so they pass zeros, which Note
    // leaves out of the line.
    int8_t OnSendOK(uint32_t fileId, uint16_t s) override { return Note("SendOK", 0, 0, s, Id(fileId)); }
    int8_t OnRecvOK(uint32_t fileId, uint16_t s) override { return Note("RecvOK", 0, 0, s, Id(fileId)); }
    int8_t OnSeek(uint32_t fileId, uint32_t offset, uint16_t s) override {
        return Note("Seek", 0, 0, s, Id(fileId) + " offset=" + std::to_string(offset));
    }
    // The data has no terminating zero, so the string is built from pointer and length together.
    int8_t OnFileData(uint32_t fileId, uint32_t offset, uint8_t* data, uint32_t length, uint16_t s) override {
        return Note("FileData", 0, 0, s,
                    Id(fileId) + " offset=" + std::to_string(offset) +
                        " data=" + std::string(reinterpret_cast<char*>(data), length));
    }

private:
    static std::string Id(uint32_t fileId) { return "file=" + std::to_string(fileId); }
    // Makes a wide string printable for the comparison. Characters from 128 up become '?', and a
    // null pointer gives the same empty text as an empty string, so the recorded lines cannot tell
    // those two apart.
    static std::string Narrow(const wchar_t* w) {
        std::string s;
        for (; w && *w; ++w) s += *w < 128 ? char(*w) : '?';
        return s;
    }
    // Builds the line and returns 1, the value the tests expect back from ProcessMsg for a
    // delivered message. User values appear when at least one is nonzero: 22 and 11 give "Bye
    // u2=22 u1=11 s=7", two zeros give "Bye s=7".
    int8_t Note(const char* what, uint32_t u2, uint32_t u1, uint16_t s, const std::string& rest) {
        std::ostringstream line;
        line << what;
        if (u2 || u1) line << " u2=" << u2 << " u1=" << u1;
        line << " s=" << s;
        if (!rest.empty()) line << " " << rest;
        calls.push_back(line.str());
        return 1;
    }
};

struct ReadCase {
    const char* name;
    Bytes packet;
    const char* want;  // the call, or "" when the packet is dropped
};

// Full-length packets of every readable message, and the length rules that drop them.
std::vector<ReadCase> ReadCases() {
    // A correct packet of 17 bytes: 14 of header, then n = 3 bytes of data. The two variants keep
    // n at 3 but carry 2 and 4 bytes, and both are dropped, so the length has to match exactly.
    const Bytes fileData = Msg().u16(0x1425).u32(9).u32(0x100).u32(3).raw(std::string("abc"));
    Bytes fileDataShort = fileData;
    fileDataShort.pop_back();
    Bytes fileDataLong = fileData;
    fileDataLong.push_back('d');
    // Texts with a length field must have n of at least 1, as n counts the terminating zero: an
    // empty RecvRep name with n = 1 is delivered, n = 0 is dropped. The total of 70000 does not
    // fit in 16 bits and so proves a four-byte read. With n = 0xFFFFFFFF, the sum 14 + n would
    // wrap to 13 in 32 bits, below the real 17 bytes, so a length check must not depend on that
    // wrapped sum.
    return {
        {"Bye", Msg().u16(0x1402).u16(0), "Bye s=7"},
        {"Bye of 3", Bytes{0x02, 0x14, 0}, ""},
        {"Bye of 5", Bytes{0x02, 0x14, 0, 0, 0}, ""},
        // SendLoginRep: result (2) | n (2) | URL (n)
        {"SendLoginRep", Msg().u16(0x1410).u16(3).text("u://x"), "SendLoginRep s=7 result=3 url=u://x"},
        {"SendLoginRep n=0", Msg().u16(0x1410).u16(0).u16(0), ""},
        {"SendLoginRep n too short", Msg().u16(0x1410).u16(0).u16(2).raw(std::string("abc")), ""},
        {"SendLoginRep under 6", Bytes{0x10, 0x14, 0, 0, 1}, ""},
        // RecvLoginRep: result (2) | total (4) | count (2) | n (2) | URL (n)
        {"RecvLoginRep", Msg().u16(0x1411).u16(0).u32(70000).u16(3).text("u"),
         "RecvLoginRep s=7 result=0 total=70000 count=3 url=u"},
        {"RecvLoginRep n=0", Msg().u16(0x1411).u16(0).u32(1).u16(1).u16(0), ""},
        {"RecvLoginRep one byte more", Msg().u16(0x1411).u16(0).u32(1).u16(1).text("u").u8(0), ""},
        // SendRep: result (2) | index (2) | file id (4) | key (4)
        {"SendRep", Msg().u16(0x1414).u16(0).u16(2).u32(1001).u32(0xBEEF),
         "SendRep s=7 result=0 index=2 file=1001 key=48879"},
        {"SendRep of 13", Bytes(Msg().u16(0x1414).u16(0).u16(2).u32(1001).u16(0).u8(0)), ""},
        // RecvRep: result (2) | index (2) | file id (4) | key (4) | size (4) | comp (1) | main (1) | n (2) |
        // name
        {"RecvRep", filetest::RecvRep(0, 4, 1002, 5, 65536, 1, "d/f.bin"),
         "RecvRep s=7 result=0 index=4 file=1002 key=5 size=65536 comp=1 main=0 name=d/f.bin bad=0"},
        {"RecvRep empty name",
         Msg().u16(0x1415).u16(8199).u16(1).u32(0).u32(0).u32(0).u8(0).u8(1).u16(1).u8(0),
         "RecvRep s=7 result=8199 index=1 file=0 key=0 size=0 comp=0 main=1 name= bad=0"},
        {"RecvRep n=0", Msg().u16(0x1415).u16(0).u16(1).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0), ""},
        {"RecvRep n=0 and a byte",
         Msg().u16(0x1415).u16(0).u16(1).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0).u8(0), ""},
        // FileSeek: file id (4) | offset (4)
        {"FileSeek", Msg().u16(0x1422).u32(9).u32(49152), "Seek s=7 file=9 offset=49152"},
        {"FileSeek of 11", Bytes(Msg().u16(0x1422).u32(9).u32(49152).u8(0)), ""},
        {"SendOK", Msg().u16(0x1423).u32(9), "SendOK s=7 file=9"},
        {"RecvOK", Msg().u16(0x1424).u32(9), "RecvOK s=7 file=9"},
        {"RecvOK of 5", Bytes{0x24, 0x14, 9, 0, 0}, ""},
        // FileData: file id (4) | offset (4) | n (4) | bytes (n)
        {"FileData", fileData, "FileData s=7 file=9 offset=256 data=abc"},
        {"FileData a byte short", fileDataShort, ""},
        {"FileData a byte long", fileDataLong, ""},
        {"FileData n beyond 4 GiB",
         Bytes(Msg().u16(0x1425).u32(9).u32(0).u32(0xFFFFFFFF).raw(std::string("abc"))), ""},
        // What only the server reads, and unused ids.
        {"SendLoginReq", Bytes(Msg().u16(0x1400).u16(0).u32(1).u32(2).raw(kGuidBytes).u32(0).u16(0).u16(0)),
         ""},
        {"RecvLoginReq", Bytes(Msg().u16(0x1401).u16(0).u32(1).u32(2).raw(kGuidBytes)), ""},
        {"SendReq", Bytes(Msg().u16(0x1404).u16(0).u32(1).u8(0).u8(0).text("a")), ""},
        {"RecvReq", Bytes{0x05, 0x14, 0, 0}, ""},
        {"SendStart", Bytes(Msg().u16(0x1420).u16(1).u32(9).u32(5)), ""},
        {"RecvStart", Bytes(Msg().u16(0x1421).u16(1).u32(9).u32(5)), ""},
        {"0x1403", Bytes{0x03, 0x14, 0, 0}, ""},
        {"one byte", Bytes{0x02}, ""},
    };
}

// Drives the whole table through ProcessMsg. An empty expected text means a return of 0 and no
// callback; otherwise exactly one callback with exactly that line.
TEST(FileMsgRead, EachMessageReachesItsReaderOrIsDropped) {
    filetest::SessionManagerDouble sm;
    for (const ReadCase& c : ReadCases()) {
        RecordingReader reader;
        CFileMsgProcessor p;
        // One object serves as both control and data reader, so a message that reached two
        // callbacks would show as two lines.
        ASSERT_TRUE(p.Init(&sm, &reader, &reader));
        // Each packet in a buffer of its own length: a read past it shows under ASan.
        std::vector<uint8_t> exact(c.packet);
        // Both user values are 0 here, which is why the table's expected lines contain no u2 or
        // u1.
        const int8_t r = p.ProcessMsg(0, 0, exact.data(), uint32_t(exact.size()), kSid);
        if (*c.want == 0) {
            EXPECT_EQ(r, 0) << c.name;
            EXPECT_TRUE(reader.calls.empty())
                << c.name << ": " << (reader.calls.empty() ? "" : reader.calls[0]);
        } else {
            EXPECT_EQ(r, 1) << c.name;
            ASSERT_EQ(reader.calls.size(), 1u) << c.name;
            EXPECT_EQ(reader.calls[0], c.want) << c.name;
        }
    }
}

// Uses two different nonzero values, because the zeros in the table above would hide a swap.
// ProcessMsg is given 11 then 22, and the reader must see 22 as its first argument.
TEST(FileMsgRead, ControlReadersGetTheUserValuesSecondFirst) {
    filetest::SessionManagerDouble sm;
    RecordingReader reader;
    CFileMsgProcessor p;
    ASSERT_TRUE(p.Init(&sm, &reader, &reader));
    const Bytes bye = filetest::Bye();
    p.ProcessMsg(11, 22, bye.data(), uint32_t(bye.size()), kSid);
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0], "Bye u2=22 u1=11 s=7");
}

// Two ways to have nobody to deliver to: Init refused for lack of a session manager, and Init
// accepted with null readers. ProcessMsg returns 0 in both, and also for a null buffer with a
// nonzero length.
TEST(FileMsgRead, NothingIsReadWithoutSessionManagerOrReader) {
    const Bytes bye = filetest::Bye();
    RecordingReader reader;
    CFileMsgProcessor none;
    EXPECT_FALSE(none.Init(nullptr, &reader, &reader));
    EXPECT_EQ(none.ProcessMsg(0, 0, bye.data(), uint32_t(bye.size()), kSid), 0);
    filetest::SessionManagerDouble sm;
    CFileMsgProcessor noReaders;
    ASSERT_TRUE(noReaders.Init(&sm, nullptr, nullptr));
    EXPECT_EQ(noReaders.ProcessMsg(0, 0, bye.data(), uint32_t(bye.size()), kSid), 0);
    EXPECT_EQ(noReaders.ProcessMsg(0, 0, nullptr, 4, kSid), 0);
    EXPECT_TRUE(reader.calls.empty());
}

// A name that cannot be taken whole does not drop the packet: the reader is still called, and
// bBadName tells it not to rely on the name.
TEST(FileMsgRead, NamesThatCannotBeTakenWholeAreMarked) {
    struct Case {
        const char* name;
        std::string text;
        bool bad;
    };
    // The limit lies between 255 and 256 characters. The embedded zero needs the explicit length
    // 3, since a string made from the literal alone would end after "a". Byte ff never occurs in
    // valid UTF-8, whereas e4 b8 ad is one proper three-byte character.
    const std::vector<Case> cases = {
        {"plain", "dir/file.txt", false},
        {"255 characters", std::string(255, 'n'), false},
        {"256 characters", std::string(256, 'n'), true},
        {"a zero inside", std::string("a\0b", 3), true},
        {"not UTF-8", "a\xff\xfe", true},
        {"UTF-8", "\xe4\xb8\xad.txt", false},
    };
    filetest::SessionManagerDouble sm;
    for (const Case& c : cases) {
        RecordingReader reader;
        CFileMsgProcessor p;
        ASSERT_TRUE(p.Init(&sm, &reader, &reader));
        // The arguments are result, index, file id, key, size, compressed flag and name.
        const Bytes packet = filetest::RecvRep(0, 0, 1, 2, 3, 0, c.text);
        ASSERT_EQ(p.ProcessMsg(0, 0, packet.data(), uint32_t(packet.size()), kSid), 1) << c.name;
        EXPECT_EQ(reader.lastItem.bBadName, c.bad ? 1 : 0) << c.name;
        // Checked for the bad names too: even after 256 characters the last element is zero, so
        // the array can always be read as a terminated string.
        EXPECT_EQ(reader.lastItem.wszFileName[kFileNameChars - 1], 0) << c.name;
    }
}

// Several results share one code, for example 4100, 4104 and 8194 to 8197 all give 12, so the
// server result cannot be recovered from the local code. The last row holds values just outside
// the listed ranges, such as 4098 and 4105, and the largest 16-bit value; these fall to the
// general code 1.
TEST(FileMsgResults, ServerResultsMapToLocalCodes) {
    const std::vector<std::pair<uint16_t, uint32_t>> table = {
        {0, 0},     {4099, 9},  {4100, 12}, {4101, 11}, {4102, 10}, {4103, 8},   {4104, 12},
        {8193, 13}, {8194, 12}, {8195, 12}, {8196, 12}, {8197, 12}, {8198, 7},   {8199, 1},
        {1, 1},     {4098, 1},  {4105, 1},  {8192, 1},  {8200, 1},  {0xFFFF, 1},
    };
    // Prints the server result on failure and goes on, so one run shows every wrong row.
    for (const auto& row : table) EXPECT_EQ(FileResultToError(row.first), row.second) << row.first;
}

}  // namespace
