// The 38-byte packet header, byte for byte. Layout (little-endian):
//   0 version(2) 2 command(2) 4 packetId(4) 8 length(4) 12 fromUserId(8) 20 toUserId(8)
//   28 sessionId(4) 32 serverId(4) 36 status(2)
#include <gtest/gtest.h>

#include "im/FakeImShell.h"
#include "im/ImPkgHeader.h"
#include "im/ImPkgHelper.h"
#include "im/ImTestSupport.h"
#include "Im.User.pb.h"

using Im::ImPkgHeader;
using Im::ImPkgHeaderHelper;
using imtest::bytes;
using imtest::hexOf;

namespace {

// The helper is one shared instance while the shell is new for each test, so only the helper's
// sticky id needs resetting, before and after.
class ImPkgHeaderTest : public ::testing::Test {
protected:
    // The to-user id is process-wide and sticky: every test starts from none.
    void SetUp() override { helper->setToUserId(0); }
    void TearDown() override { helper->setToUserId(0); }

    // Returns the header alone: body contributes its length to init() but is not appended.
    std::string headerOf(uint32_t packetId, uint16_t command, const QByteArray& body) {
        QByteArray out;
        helper->serialize(helper->init(packetId, command, body), out);
        return out.toStdString();
    }

    ImPkgHeaderHelper* helper = ImPkgHeaderHelper::instance();
    imtest::FakeImShell shell;
};

// The last four fields when all are zero: to-user id 8, session 4, server 4 and status 2 bytes.
// The count is explicit because NUL bytes would end a plain literal.
const std::string kZeros18(18, '\0');

// Compares field by field with EXPECT, so one run names every field that differs.
void expectHeader(const ImPkgHeader& got, const ImPkgHeader& want) {
    EXPECT_EQ(got.version, want.version);
    EXPECT_EQ(got.command, want.command);
    EXPECT_EQ(got.packetId, want.packetId);
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.fromUserId, want.fromUserId);
    EXPECT_EQ(got.toUserId, want.toUserId);
    EXPECT_EQ(got.sessionId, want.sessionId);
    EXPECT_EQ(got.serverId, want.serverId);
    EXPECT_EQ(got.status, want.status);
}

}  // namespace

TEST_F(ImPkgHeaderTest, FirstRequestAfterStartUp) {
    shell.setAccountUserId(12);
    // 01 00 version | 00 01 command 256 | packet id 0 | 28 length 40 | 0C from 12 | then 18 zeros:
    // to-user id, session, server, status
    EXPECT_EQ(hexOf(headerOf(0, 256, QByteArray(40, 'x'))),
              hexOf(bytes("01 00 00 01 00 00 00 00 28 00 00 00 0C 00 00 00 00 00 00 00") + kZeros18));
}

TEST_F(ImPkgHeaderTest, RequestWithoutBodyIsExactly38Bytes) {
    shell.setAccountUserId(7);
    QByteArray packet;
    // An empty body must still give a full header, with length 0, and nothing after it.
    helper->serialize(helper->init(5, 2, QByteArray()), packet);
    ASSERT_EQ(packet.size(), 38);
    ImPkgHeader h;
    helper->deserialize(h, packet);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.command, 2);
    EXPECT_EQ(h.packetId, 5);
    EXPECT_EQ(h.length, 0);
    EXPECT_EQ(h.fromUserId, 7);
}

TEST_F(ImPkgHeaderTest, RequestPacketIsHeaderThenBody) {
    shell.setAccountUserId(12);
    Im::User::UserLogoutReq logout;
    logout.set_devicetype(3);
    logout.set_logouttype(1);
    QByteArray body;
    ASSERT_TRUE(ImPkgHelper::serializePkgReqBody(&logout, body));
    uint32_t packetId = 9;
    uint16_t command = 258;
    QByteArray packet;
    // init() needs the finished body, since the length field comes from it, and the body is
    // appended only after serialize(), which writes at the start of the array. The body is 08 03
    // (field 1, varint, value 3) and 10 01 (field 2, value 1), hence length 4.
    helper->serialize(helper->init(packetId, command, body), packet);
    packet.append(body);
    // 01 00 | 02 01 command 258 | 09 packet id | 04 length | 0C from | 18 zeros | body
    EXPECT_EQ(hexOf(packet.toStdString()),
              hexOf(bytes("01 00 02 01 09 00 00 00 04 00 00 00 0C 00 00 00 00 00 00 00") + kZeros18 +
                    bytes("08 03 10 01")));
}

TEST_F(ImPkgHeaderTest, ToUserIdStaysUntilChanged) {
    helper->setToUserId(42);
    // One call to setToUserId must hold over several different commands; 42 is 2A at offset 20.
    for (uint16_t command : {520, 2, 268, 1024}) {
        const std::string h = headerOf(1, command, QByteArray());
        EXPECT_EQ(hexOf(h.substr(20, 8)), "2A 00 00 00 00 00 00 00") << command;
    }
    // Eight different bytes show the order as well as the width: the lowest, 08, comes first.
    helper->setToUserId(0x0102030405060708ull);
    EXPECT_EQ(hexOf(headerOf(2, 2, QByteArray()).substr(20, 8)), "08 07 06 05 04 03 02 01");
}

TEST_F(ImPkgHeaderTest, AccountIdIsReadAtEachCallAndZeroExtended) {
    // This is 0x80000000, the first value with the top bit set. Widened as a signed number it
    // would fill the upper four bytes with FF; the expected zeros prove it is treated as unsigned.
    shell.setAccountUserId(2147483648u);
    EXPECT_EQ(hexOf(headerOf(0, 256, QByteArray()).substr(12, 8)), "00 00 00 80 00 00 00 00");
    shell.setAccountUserId(0xFFFFFFFFu);
    EXPECT_EQ(hexOf(headerOf(0, 256, QByteArray()).substr(12, 8)), "FF FF FF FF 00 00 00 00");
    shell.setAccountUserId(0);
    EXPECT_EQ(hexOf(headerOf(0, 256, QByteArray()).substr(12, 8)), "00 00 00 00 00 00 00 00");
}

TEST_F(ImPkgHeaderTest, WithoutAShellTheAccountIdIsZero) {
    Im::ImShell::install(nullptr);
    EXPECT_EQ(hexOf(headerOf(0, 256, QByteArray()).substr(12, 8)), "00 00 00 00 00 00 00 00");
    // Puts the fixture's shell back, so the rest of the test's lifetime runs with one installed.
    Im::ImShell::install(&shell);
}

TEST_F(ImPkgHeaderTest, SerializeWritesOverTheStartAndKeepsTheRest) {
    ImPkgHeader h;
    h.version = 1;
    h.command = 3;
    // Two bytes longer than a header and filled with 55, so that both overwritten and untouched
    // bytes can be told apart: 0 to 37 must change, 38 and 39 must stay.
    QByteArray out(40, '\x55');
    helper->serialize(h, out);
    ASSERT_EQ(out.size(), 40);
    EXPECT_EQ(hexOf(out.left(4).toStdString()), "01 00 03 00");
    EXPECT_EQ(out.mid(4, 34), QByteArray(34, '\0'));
    EXPECT_EQ(hexOf(out.mid(38).toStdString()), "55 55");
}

TEST_F(ImPkgHeaderTest, ReceivedHeaderReadsEveryField) {
    // 01 00 | 01 01 command 257 | 0A packet id 10 | FF FF FF FF length | 01..08 from |
    // 11..18 to | 21 22 23 24 session | 31 32 33 34 server | FE FF status -2
    const QByteArray in = QByteArray::fromHex(
        "0100 0101 0A000000 FFFFFFFF 0102030405060708 1112131415161718 21222324 31323334 FEFF");
    ASSERT_EQ(in.size(), 38);
    ImPkgHeader h;
    helper->deserialize(h, in);
    // The values follow the field order of the struct, and the bytes read backwards: 21 22 23 24
    // becomes 0x24232221, and FE FF becomes 0xFFFE, which is -2 in 16 bits.
    expectHeader(h, {1, 257, 10, int32_t(0xFFFFFFFFu), 0x0807060504030201ll, 0x1817161514131211ll, 0x24232221,
                     0x34333231, -2});
    EXPECT_EQ(uint32_t(h.length), 0xFFFFFFFFu);
    // A command of 0x8000 and more stays that number when taken unsigned.
    helper->deserialize(h, QByteArray::fromHex("0100 0380"));
    // The bytes 03 80 are 0x8003, or 32771; as a signed 16-bit number that is -32765, hence the
    // cast.
    EXPECT_EQ(uint16_t(h.command), 32771);
}

TEST_F(ImPkgHeaderTest, ShortHeaderReadsMissingFieldsAsZero) {
    const QByteArray full = QByteArray::fromHex(
        "0100 0101 0A000000 05000000 0C00000000000000 2A00000000000000 01000000 02000000 0100");
    struct Row {
        int size;
        ImPkgHeader want;
    };
    // Fields left out of a row are expected to be zero. A field counts only when all its bytes are
    // there: with 19 bytes the from-user id, at 12 to 19, has seven of its eight and must read as
    // 0, not as a partial number.
    const Row rows[] = {
        {0, {}},
        {5, {1, 257}},                           // packet id cut after its first byte
        {19, {1, 257, 10, 5}},                   // from-user id cut
        {37, {1, 257, 10, 5, 12, 42, 1, 2, 0}},  // status cut after its first byte
        {38, {1, 257, 10, 5, 12, 42, 1, 2, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        // An exact copy on the heap: the sanitizers catch any read past it.
        const QByteArray in(full.constData(), r.size);
        // Starts from 99 everywhere, so a field that deserialize() leaves alone fails the
        // comparison instead of passing as zero.
        ImPkgHeader h{99, 99, 99, 99, 99, 99, 99, 99, 99};
        helper->deserialize(h, in);
        expectHeader(h, r.want);
    }
}

TEST_F(ImPkgHeaderTest, HeaderWrittenIsReadBackUnchanged) {
    // Uses the limits of each width, so a field cut short or widened with the wrong sign comes
    // back different; int16_t(0xFFFF) is -1.
    const ImPkgHeader h{-1, int16_t(0xFFFF), INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, -7, 7, INT16_MIN};
    QByteArray out;
    helper->serialize(h, out);
    ImPkgHeader back;
    helper->deserialize(back, out);
    expectHeader(back, h);
}
