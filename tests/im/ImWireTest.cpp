// The bodies of the contact protocol on the wire: bytes worked out by hand, what parses and
// what does not, defaults of absent fields, unknown fields, and the enumerations' validity.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "Im.Base.pb.h"
#include "Im.User.pb.h"
#include "im/ImPkgHelper.h"
#include "im/ImTestSupport.h"
#include "im/ImWireCases.h"
#include "support/TestSupport.h"

using namespace imtest;
using google::protobuf::MessageLite;

namespace {

// Goes through the client's own writer, not protobuf's, so that each use also tests
// serializePkgReqBody. A failed write is recorded with EXPECT_TRUE and the test carries on with
// whatever the array holds. The bytes are copied by length, so zero bytes inside a body survive.
std::string encode(MessageLite& m) {
    QByteArray out;
    EXPECT_TRUE(ImPkgHelper::serializePkgReqBody(&m, out));
    return out.toStdString();
}

// Parses `body` from a heap buffer that holds `sentinel` right behind it: a parser that read
// past the body's length would see bytes that complete it (and AddressSanitizer sees any read
// past the sentinel).
bool parseBounded(MessageLite& m, const std::string& body, const std::string& sentinel = "") {
    std::vector<char> buf(body.begin(), body.end());
    buf.insert(buf.end(), sentinel.begin(), sentinel.end());
    // The length passed is the body's, not the buffer's. For body 10 FF with sentinel 01 the
    // buffer holds three bytes and the parser is told of two; if it read on, FF 01 would be a
    // complete varint (255) and the parse would wrongly succeed.
    return m.ParseFromArray(buf.data(), int(body.size()));
}

}  // namespace

TEST(ImHandBytes, EncodeAsWorkedOutAndReadBackUnchanged) {
    for (const HandCase& c : handCases()) {
        SCOPED_TRACE(c.name);
        auto m = c.build();
        const std::string written = encode(*m);
        EXPECT_EQ(hexOf(written), c.hex);
        // New() makes an empty message of the same concrete type and hands over ownership, hence
        // the unique_ptr. The test needs no knowledge of which message it holds.
        auto back = std::unique_ptr<MessageLite>(m->New());
        ASSERT_TRUE(parseBounded(*back, written));
        // Encoding the copy again stands in for comparing fields, which MessageLite offers no
        // general way to do: a field lost or changed in reading would show up in the hex.
        EXPECT_EQ(hexOf(encode(*back)), c.hex);
    }
}

TEST(ImWire, NegativeStateTravelsAsTenBytesAndReadsBack) {
    Im::User::UserSetStateReq m;
    // Protobuf extends a negative int32 or enum to 64 bits before writing it as a varint. At seven
    // bits a byte that takes ten bytes: nine FF carry 63 one-bits and the final 01 carries the
    // last. Cutting the result back to 32 bits gives -1.
    ASSERT_TRUE(parseBounded(m, bytes("08 FF FF FF FF FF FF FF FF FF 01")));
    EXPECT_EQ(m.ustate(), -1);
}

TEST(ImWire, PackedIdsReadAsTheUnpackedFormAndAreWrittenUnpacked) {
    // 0A 02 | 01 02: field 1 length-delimited, a packed run of the ids 1 and 2
    Im::User::UserGetStateReq packed, unpacked;
    ASSERT_TRUE(parseBounded(packed, bytes("0A 02 01 02")));
    ASSERT_TRUE(parseBounded(unpacked, bytes("08 01 08 02")));
    ASSERT_EQ(packed.userid_size(), 2);
    EXPECT_EQ(packed.userid(0), 1u);
    EXPECT_EQ(packed.userid(1), 2u);
    // Reading accepts both forms, but the schema decides what is written: here the key 08 is
    // repeated in front of each id. The packed input 0A 02 01 02 therefore doesn't come back byte
    // for byte, though its ids do.
    EXPECT_EQ(hexOf(encode(packed)), "08 01 08 02");
    EXPECT_EQ(encode(packed), encode(unpacked));
}

// One body and the expected verdict. `message` is the name handed to emptyOf(), `hex` and
// `sentinel` are both turned into bytes by bytes(), and `why` appears in the trace of a failing
// row. The default sentinel lets most rows leave it out.
struct ParseRow {
    const char* message;
    const char* hex;
    bool parses;
    const char* why;
    const char* sentinel = "";
};

TEST(ImWire, WhatParsesAndWhatDoesNot) {
    // A key byte is the field number shifted left by three, plus the wire type: 08 is field 1 as
    // varint, 12 is field 2 length-delimited, 0B and 0C open and close a group as field 1, and 0E
    // is field 1 with the undefined type 6. Parsing reports malformed bytes and missing required
    // fields with the same false, and the check for required fields descends into sub-messages, so
    // a contact without userid fails the whole list.
    const ParseRow rows[] = {
        // Empty bodies: fine without required fields, refused with them.
        {"UserLoginRsp", "", true, "no required field"},
        {"GroupCreateRsp", "", true, "no required field"},
        {"MeetingInviteReq", "", true, "no required field"},
        {"FriendImportRsp", "", false, "successed, failed, totalfriends required"},
        {"IMMsgData", "", false, "msgtype required"},
        {"FriendGetListRsp", "", false, "index required"},
        {"GroupGetInfoRsp", "", false, "groupinfo required"},
        // 08 01 successed | 10 00 failed, [18 02 totalfriends]
        {"FriendImportRsp", "08 01 10 00", false, "totalfriends missing"},
        {"FriendImportRsp", "08 01 10 00 18 02", true, "all three counts"},
        // 12 02 { 08 01 }: a contact, but no index
        {"FriendGetListRsp", "12 02 08 01", false, "index missing, although never read"},
        // 08 00 index | 12 02 info { 12 00 email "" } or { 08 01 userid }
        {"FriendGetListRsp", "08 00 12 02 12 00", false, "a contact without userid"},
        {"FriendGetListRsp", "08 00 12 02 08 01", true, "a contact with userid"},
        // 0A 02 info { 18 01 ustate }, or { 08 05 userid 18 01 ustate }
        {"UserStateInfos", "0A 02 18 01", false, "an entry without userid"},
        {"UserStateInfos", "0A 04 08 05 18 01 0A 02 18 01", false, "the second entry without userid"},
        {"UserStateInfos", "0A 04 08 05 18 01", true, "an entry with userid"},
        // 08 01 num | 12 02 msgdata { 28 05 fromid } or { 08 00 msgtype }
        {"IMUnreadData", "08 01 12 02 28 05", false, "msgdata without msgtype"},
        {"IMUnreadData", "12 02 08 00", false, "num missing"},
        {"IMUnreadData", "08 01", false, "msgdata missing"},
        {"IMUnreadData", "08 01 12 02 08 00", true, "num and a whole msgdata"},
        // 0A 02 { 08 00 } | 0A 02 { 28 05 }
        {"IMMsgDataList", "0A 02 08 00 0A 02 28 05", false, "one message without msgtype"},
        // 0A 06 ureaddata { 08 01 num 12 02 msgdata { 28 05 } }
        {"MsgGetUnreadRsp", "0A 06 08 01 12 02 28 05", false, "an unread message without msgtype"},
        // 0A 00 groupinfo {} or { 08 01 groupid }
        {"GroupGetInfoRsp", "0A 00", false, "groupinfo without groupid"},
        {"GroupGetInfoRsp", "0A 02 08 01", true, "groupinfo with groupid"},
        {"GroupGetListRsp", "0A 02 08 01 0A 00", false, "the second group without groupid"},
        // 12 02 info { 08 01 memberid } without groupid; 08 01 groupid 12 00 info {}
        {"GroupGetMemberRsp", "12 02 08 01", false, "groupid missing"},
        {"GroupGetMemberRsp", "08 01 12 00", false, "a member without memberid"},
        // Malformed input. The sentinel would complete the body if it were read.
        {"UserLoginRsp", "10 FF", false, "varint cut off", "01"},
        {"UserLoginRsp", "10 FF FF FF FF FF FF FF FF FF FF 01", false, "varint of eleven bytes"},
        {"UserGetInfoRsp", "0A 05 61 62", false, "length beyond the input", "63 64 65"},
        {"UserStateInfos", "0A 04 08 05", false, "sub-message longer than the input", "18 01"},
        {"UserLoginRsp", "0C", false, "end-group key"},
        {"UserLoginRsp", "10 00 0C", false, "end-group key after a field"},
        {"UserLoginRsp", "0B", false, "group never closed", "0C"},
        {"UserLoginRsp", "00 01", false, "field number 0"},
        {"UserLoginRsp", "0E 00", false, "wire type 6"},
    };
    for (const ParseRow& r : rows) {
        SCOPED_TRACE(std::string(r.message) + " [" + r.hex + "]: " + r.why);
        auto m = emptyOf(r.message);
        // A message name that emptyOf() doesn't know ends the test here, before the null result is
        // used; the remaining rows are then not run.
        ASSERT_TRUE(m);
        EXPECT_EQ(parseBounded(*m, bytes(r.hex), bytes(r.sentinel)), r.parses);
    }
}

TEST(ImWire, AbsentFieldsReadAsTheirDefaultsAndStayUnwritten) {
    // 0A 00 token "" | 10 03 devicetype: force absent
    Im::User::UserLoginReq login;
    ASSERT_TRUE(parseBounded(login, bytes("0A 00 10 03")));
    // Presence and value are separate: the getter returns the schema's default, true, while
    // has_force() still says that nothing was received. Because presence decides what is written,
    // the default doesn't appear in the encoding below.
    EXPECT_FALSE(login.has_force());
    EXPECT_TRUE(login.force());
    EXPECT_EQ(hexOf(encode(login)), "0A 00 10 03");

    Im::User::MeetingInviteRsp answer;  // 08 03 devicetype; accept absent: refused
    ASSERT_TRUE(parseBounded(answer, bytes("08 03")));
    // The value 0 alone can't tell an absent answer from one sent as 0; has_accept() can.
    EXPECT_FALSE(answer.has_accept());
    EXPECT_EQ(answer.accept(), 0);

    Im::User::MeetingInviteReq invite;
    ASSERT_TRUE(parseBounded(invite, ""));
    EXPECT_EQ(invite.timeout(), 90u);
    EXPECT_EQ(invite.name(), "");

    Im::User::UserLoginRsp loggedIn;
    ASSERT_TRUE(parseBounded(loggedIn, ""));
    EXPECT_EQ(loggedIn.code(), 0);

    Im::User::UserSetPushReq setPush;  // 08 01 devicetype
    ASSERT_TRUE(parseBounded(setPush, bytes("08 01")));
    // These defaults differ from the zero value of their types, so a request that leaves the
    // fields out reads as switched on, with sound. Both push requests have to agree on this.
    EXPECT_EQ(setPush.on(), 1);
    EXPECT_TRUE(setPush.sound());
    Im::User::UserRegPushReq regPush;  // 08 01 devicetype | 12 00 devicetoken ""
    ASSERT_TRUE(parseBounded(regPush, bytes("08 01 12 00")));
    EXPECT_EQ(regPush.on(), 1);
    EXPECT_TRUE(regPush.sound());

    Im::User::FriendImportRsp imported;  // the three counts, no maxfriends, no code
    ASSERT_TRUE(parseBounded(imported, bytes("08 01 10 02 18 03")));
    EXPECT_EQ(imported.code(), 0);
    EXPECT_EQ(imported.maxfriends(), 0u);

    Im::User::IMMsgData chat;  // 08 80 02 msgtype only
    // 80 02 is a two-byte varint: 80 contributes 0 and says that more follows, 02 contributes 2 *
    // 128, so msgtype is 256. The ids left out read as 0.
    ASSERT_TRUE(parseBounded(chat, bytes("08 80 02")));
    EXPECT_EQ(chat.toid(), 0u);
    EXPECT_EQ(chat.groupid(), 0u);
    EXPECT_EQ(chat.meetingid(), 0u);
}

TEST(ImWire, UnknownFieldsAreKeptAndWrittenAfterTheKnownOnes) {
    // 08 01 groupid | 10 07 field 2, which GroupModUserRsp lacks | 18 03 maxmembers
    Im::User::GroupModUserRsp modUser;
    ASSERT_TRUE(parseBounded(modUser, bytes("08 01 10 07 18 03")));
    EXPECT_EQ(modUser.groupid(), 1u);
    EXPECT_EQ(modUser.maxmembers(), 3u);
    // Nothing is lost, but the order changes: 10 07 arrived between the two known fields and
    // leaves behind them. Output can thus differ from input byte for byte without any loss.
    EXPECT_EQ(hexOf(encode(modUser)), "08 01 18 03 10 07");

    // 12 01 05: field 2 (code, a varint) sent length-delimited is not code | 10 04 code 4
    Im::User::UserLoginRsp wrongType;
    // Keys 12 and 10 both name field 2 and differ just in the wire type (2 and 0). The mismatch
    // doesn't fail the parse; the three bytes are kept as an unknown field and the later,
    // correctly typed one sets code.
    ASSERT_TRUE(parseBounded(wrongType, bytes("12 01 05 10 04")));
    EXPECT_EQ(wrongType.code(), 4);
    EXPECT_EQ(hexOf(encode(wrongType)), "10 04 12 01 05");

    // In front of every kind of message: A0 01 05 field 20 varint | AA 01 02 "hi" field 21 |
    // B5 01 01 02 03 04 field 22 fixed32. No message has a field above 12.
    const std::string unknown = bytes("A0 01 05 AA 01 02 68 69 B5 01 01 02 03 04");
    // The keys take two bytes because the field numbers exceed 15: A0 01 is 32 + 128 = 160 = 20 *
    // 8 + 0, AA 01 is 170 = 21 * 8 + 2, and B5 01 is 181 = 22 * 8 + 5.
    for (const FullMessage& full : fullMessages()) {
        SCOPED_TRACE(full.name);
        const std::string known = full.make()->SerializeAsString();
        auto m = emptyOf(full.name);
        // The unknown bytes go in first, so a parser that merely kept the input order would
        // produce unknown + known and fail the comparison.
        ASSERT_TRUE(parseBounded(*m, unknown + known));
        EXPECT_EQ(hexOf(encode(*m)), hexOf(known + unknown));
    }
}

TEST(ImWire, EveryMessageIsNamedInsideItsPackage) {
    // Pins the size of the case list. If an entry dropped out, the loops over fullMessages() would
    // still pass while covering less.
    ASSERT_EQ(fullMessages().size(), 63u);
    for (const FullMessage& full : fullMessages())
        EXPECT_EQ(full.make()->GetTypeName(), "Im.User." + full.name);
}

TEST(ImPkgHelper, BodyReplacesTheArrayWithExactlyTheEncoding) {
    Im::User::UserLogoutReq logout;
    logout.set_devicetype(3);
    logout.set_logouttype(1);
    // The array starts out filled so that a writer that appended, or left a tail behind, would be
    // caught.
    QByteArray out("left over from before");
    ASSERT_TRUE(ImPkgHelper::serializePkgReqBody(&logout, out));
    EXPECT_EQ(hexOf(out.toStdString()), "08 03 10 01");
}

TEST(ImPkgHelper, WritingDoesNotCheckRequiredFieldsAndNoMessageIsAFailure) {
    // Only reading checks required fields: a login request without its token is written.
    Im::User::UserLoginReq partial;
    partial.set_devicetype(3);
    QByteArray out;
    ASSERT_TRUE(ImPkgHelper::serializePkgReqBody(&partial, out));
    // 10 03 is field 2 (devicetype) alone; the missing token, field 1, leaves no trace in the
    // output.
    EXPECT_EQ(hexOf(out.toStdString()), "10 03");

    Im::User::GroupCreateRsp nothing;
    out = "x";
    // A message with no field set encodes to zero bytes, and that is a success. An empty array
    // therefore doesn't mean failure; callers have to look at the returned bool.
    ASSERT_TRUE(ImPkgHelper::serializePkgReqBody(&nothing, out));
    EXPECT_TRUE(out.isEmpty());

    out = "x";
    // With no message the call returns false and still empties the array, so the old "x" can't be
    // mistaken for a body.
    EXPECT_FALSE(ImPkgHelper::serializePkgReqBody(nullptr, out));
    EXPECT_TRUE(out.isEmpty());
}

namespace {

using IsValidFn = bool (*)(int);

// Maps an enumeration's name to protobuf's generated check for it. The map is a local static,
// built on the first call; later calls return the same object, which is why an iterator from one
// call can be compared with end() from another. The keys have to match the names in the schema
// table.
const std::map<std::string, IsValidFn>& validityTests() {
    using namespace Im::Base;
    static const std::map<std::string, IsValidFn> all = {
        {"StatusCode", StatusCode_IsValid},
        {"ErrorCode", ErrorCode_IsValid},
        {"GlobalDefine", GlobalDefine_IsValid},
        {"ServerType", ServerType_IsValid},
        {"DeviceType", DeviceType_IsValid},
        {"UserLogoutType", UserLogoutType_IsValid},
        {"UserStateType", UserStateType_IsValid},
        {"MsgType", MsgType_IsValid},
        {"MsgSource", MsgSource_IsValid},
        {"FriendStateType", FriendStateType_IsValid},
        {"GroupType", GroupType_IsValid},
        {"GroupStateType", GroupStateType_IsValid},
        {"MeetingInviteType", MeetingInviteType_IsValid},
        {"MeetingStateType", MeetingStateType_IsValid},
        {"PushStateType", PushStateType_IsValid},
        {"SystemCommandID", SystemCommandID_IsValid},
        {"UserCommandID", UserCommandID_IsValid},
        {"ServerCommandID", ServerCommandID_IsValid},
    };
    return all;
}

// "0-4,127-132,512" -> {0..4, 127..132, 512}
std::set<int> valuesOf(const std::string& ranges) {
    std::set<int> out;
    std::stringstream in(ranges);
    std::string part;
    while (std::getline(in, part, ',')) {
        // The search starts at index 1 so that a leading minus counts as a sign: in "-1-4" the
        // dash is found at index 2, giving -1 to 4, and in "-1" none is found, giving the single
        // value -1.
        const size_t dash = part.find('-', 1);
        const int lo = std::stoi(part.substr(0, dash));
        // A part without a dash is a range of one value. stoi throws on text that is not a number,
        // so a damaged table ends the test with an exception.
        const int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
        for (int v = lo; v <= hi; ++v) out.insert(v);
    }
    return out;
}

}  // namespace

TEST(ImEnums, EdgesOfTheValidRanges) {
    using namespace Im::Base;
    // 1028 to 1031 is a hole between two valid runs, and 1044 lies just behind the second. A check
    // that compared with the lowest and highest command would accept the hole.
    for (int v : {1028, 1029, 1030, 1031, 524, 782, 1044, 1284, 1544, 255, 0})
        EXPECT_FALSE(UserCommandID_IsValid(v)) << v;
    for (int v = 1024; v <= 1027; ++v) EXPECT_TRUE(UserCommandID_IsValid(v)) << v;
    for (int v = 1032; v <= 1043; ++v) EXPECT_TRUE(UserCommandID_IsValid(v)) << v;
    // Another hole: 3 is unassigned although 4 is valid.
    EXPECT_FALSE(MeetingStateType_IsValid(3));
    EXPECT_TRUE(MeetingStateType_IsValid(4));
    EXPECT_FALSE(ServerCommandID_IsValid(32767));
    for (int v = 32768; v <= 32775; ++v) EXPECT_TRUE(ServerCommandID_IsValid(v)) << v;
    EXPECT_FALSE(ServerCommandID_IsValid(32776));
    EXPECT_TRUE(UserStateType_IsValid(-1));
    EXPECT_FALSE(UserStateType_IsValid(-2));
}

TEST(ImEnums, ValidExactlyForTheTabledValues) {
    std::ifstream table(kvtest::sourceDir() + "/tests/fixtures/im_schema.tsv");
    ASSERT_TRUE(table.good());
    std::map<std::string, std::set<int>> tabled;
    std::string line;
    while (std::getline(table, line)) {
        // rfind with position 0 can match at the start of the line alone, which makes it a test
        // for the prefix. Lines of other kinds are skipped.
        if (line.rfind("enum\t", 0) != 0) continue;
        // The prefix "enum" plus tab is five characters long, so the name begins at index 5 and
        // runs to the next tab; the ranges follow it. For MsgType that tab is at index 12, and 12
        // - 5 gives the seven letters.
        const size_t tab = line.find('\t', 5);
        tabled[line.substr(5, tab - 5)] = valuesOf(line.substr(tab + 1));
    }
    // validityTests() has 18 entries too. Since each tabled name must be found there, equal counts
    // also mean that no function goes unchecked.
    ASSERT_EQ(tabled.size(), 18u);
    for (const auto& [name, valid] : tabled) {
        SCOPED_TRACE(name);
        auto fn = validityTests().find(name);
        ASSERT_NE(fn, validityTests().end());
        for (int v : {INT_MIN, INT_MAX}) EXPECT_FALSE(fn->second(v)) << v;
        // The scan runs past 32775, the highest valid server command, and starts below -1. ASSERT
        // stops at the first mismatch, where EXPECT could report tens of thousands of lines.
        for (int v = -3; v <= 33000; ++v) ASSERT_EQ(fn->second(v), valid.count(v) == 1) << v;
    }
}
