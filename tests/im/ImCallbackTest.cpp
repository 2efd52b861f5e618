// The result-callback table alone: which callback an answer reaches, what it is given when the
// body does not decode, and what is logged when nobody waits; and the choice of the client
// identifier among the host's interfaces.
#include "im/ImCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QMetaMethod>

#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImQtSupport.h"

using imtest::LogCapture;

namespace {

using S = Im::ImResponseStatus;

// QByteArray::fromHex skips characters that are not hex digits and turns "" into an empty array,
// so a case can give an empty body as an empty string.
QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Entries are found by command and packet id together, and answering one uses it up. Two requests
// of command 523 are answered in the reverse of the order in which they were added, so a table
// that simply took the oldest entry would hand 22 to "first" and fail.
TEST(ImCallbackTest, AnAnswerReachesOnlyTheRequestItAnswersAndOnlyOnce) {
    LogCapture log;
    ImCallback table;
    std::vector<std::string> got;
    // Builds a callback that records its label, the status and the page index, for instance
    // "second 0 22". The label is captured by value because the parameter is gone by the time the
    // callback runs; the result list is captured by reference and outlives the table's use of it.
    auto page = [&](const char* who) {
        return [&got, who](S s, Im::User::FriendGetListRsp m) {
            got.push_back(std::string(who) + " " + std::to_string(int(s)) + " " + std::to_string(m.index()));
        };
    };
    // Same command, different packet ids: only the id tells these two entries apart.
    table.addFriendGetListCallback(523, 1, page("first"));
    table.addFriendGetListCallback(523, 2, page("second"));
    // FriendGetListRsp: 08 <index>
    EXPECT_TRUE(table.callFriendGetListCallback(523, 2, S(0), hexBytes("0816")));
    // Byte 08 is the tag of field 1 as a varint, and 0B is 11; the answer before it carried 16 in
    // hex, which is 22.
    EXPECT_TRUE(table.callFriendGetListCallback(523, 1, S(0), hexBytes("080B")));
    const std::vector<std::string> expected = {"second 0 22", "first 0 11"};
    EXPECT_EQ(got, expected);
    // Answered once: a second answer for the same request, and one for a request nobody
    // made, find nothing.
    EXPECT_FALSE(table.callFriendGetListCallback(523, 1, S(0), hexBytes("080B")));
    // Packet id 7 was never added. The call returns false and leaves its own line in the log, so a
    // false result means that no callback ran, whatever the status was.
    EXPECT_FALSE(table.callFriendGetListCallback(523, 7, S(3), QByteArray()));
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(log.count("m_friendGetListCallback cannot find status by commandId:523 packetId:1"), 1)
        << log.all();
    EXPECT_EQ(log.count("m_friendGetListCallback cannot find status by commandId:523 packetId:7"), 1)
        << log.all();

    // The history (1037) and the notices (1039) share a map, under keys of their own.
    std::vector<int> lists;
    // Both entries use packet id 5, so the command has to be part of the key; otherwise the second
    // registration would replace the first and one of the two calls below would find nothing.
    table.addGetChatMsgDataListCallback(1037, 5, [&](S, Im::User::IMMsgDataList) { lists.push_back(1037); });
    table.addGetChatMsgDataListCallback(1039, 5, [&](S, Im::User::IMMsgDataList) { lists.push_back(1039); });
    // The later registration is answered first, so the order in the list shows that each command
    // reached its own callback.
    EXPECT_TRUE(table.callGetChatMsgDataListCallback(1039, 5, S(0), QByteArray()));
    EXPECT_TRUE(table.callGetChatMsgDataListCallback(1037, 5, S(0), QByteArray()));
    EXPECT_EQ(lists, (std::vector<int>{1039, 1037}));
}

// A callback may register a new one under the very key it is being called for. That works only if
// the table has detached the running entry before the call: removing the key afterwards would
// delete the new entry, and the second answer below would find nobody.
TEST(ImCallbackTest, ACallbackMayReplaceItselfWhileItRuns) {
    ImCallback table;
    std::vector<std::string> got;
    const std::string tag(64, 'x');  // heap-held, so a freed copy would show under ASan
    std::function<void(S, Im::User::FriendGetListRsp)> again = [&](S, Im::User::FriendGetListRsp m) {
        got.push_back("again " + std::to_string(m.index()));
    };
    // The tag is captured by value, so it lives inside the stored closure, and it is read after
    // both registrations. If registering overwrote the closure while it ran, this read would touch
    // released memory.
    table.addFriendGetListCallback(523, 1, [&, tag](S, Im::User::FriendGetListRsp m) {
        table.addFriendGetListCallback(523, 1, again);
        table.addFriendGetListCallback(523, 2, again);
        got.push_back("first " + std::to_string(m.index()) + " " + tag);
    });
    // The first answer (index 1) runs the original callback. The second (index 2), under the same
    // key, reaches the replacement, and the third (index 3) reaches the entry added for packet id
    // 2.
    EXPECT_TRUE(table.callFriendGetListCallback(523, 1, S(0), hexBytes("0801")));
    EXPECT_TRUE(table.callFriendGetListCallback(523, 1, S(0), hexBytes("0802")));
    EXPECT_TRUE(table.callFriendGetListCallback(523, 2, S(0), hexBytes("0803")));
    const std::vector<std::string> expected = {"first 1 " + tag, "again 2", "again 3"};
    EXPECT_EQ(got, expected);
}

// A body that fails to decode turns status 0 into 1, while a status that already reports a failure
// (2, 3 or -3) passes unchanged. The callback runs in all these cases and gets whatever could be
// read from the body.
TEST(ImCallbackTest, ABodyThatDoesNotDecodeIsNoSuccess) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        int expected;
        int infos;         // contacts decoded so far
        const char* line;  // logged, or ""
    };
    // In "ffff" both bytes have the continuation bit set, so the first field tag never ends and
    // nothing is decoded. The missing-field case differs: its contact is read before the check for
    // the required index fails, hence one info with status 1.
    const std::vector<Case> cases = {
        {"decodes", 0, "0807", 0, 0, ""},
        {"not protobuf", 0, "ffff", 1, 0, "parse User::FriendGetListRsp failed"},
        // 12 02 08 05: one contact with user id 5, and no index (required).
        {"required field missing", 0, "12020805", 1, 1, "parse User::FriendGetListRsp failed"},
        {"failure with an empty body", 2, "", 2, 0, "parse User::FriendGetListRsp failed"},
        {"negative status", -3, "ffff", -3, 0, "parse User::FriendGetListRsp failed"},
        {"time-out", 3, "", 3, 0, "parse User::FriendGetListRsp failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImCallback table;
        // Both start values are ones that no case expects, so a callback that never ran cannot
        // pass the comparisons below.
        int status = -100;
        int infos = -1;
        table.addFriendGetListCallback(523, 4, [&](S s, Im::User::FriendGetListRsp m) {
            status = int(s);
            infos = m.info_size();
        });
        // The result tells whether a callback was waiting, not whether the body decoded, so it is
        // true for the broken bodies too.
        EXPECT_TRUE(table.callFriendGetListCallback(523, 4, S(c.status), hexBytes(c.body)));
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(infos, c.infos);
        // An empty expected line means that no parse message at all may appear, not merely that a
        // particular one is absent.
        if (*c.line)
            EXPECT_EQ(log.count(c.line), 1) << log.all();
        else
            EXPECT_EQ(log.count("parse"), 0) << log.all();
    }

    // The log-in answer's line carries the bytes.
    LogCapture log;
    ImCallback table;
    int status = -100;
    // A single ff is an unfinished varint, so status 0 reaches the callback as 1, and the same two
    // hex digits end the log line.
    table.addUserLoginCallback(257, 0, [&](S s, Im::User::UserLoginRsp) { status = int(s); });
    EXPECT_TRUE(table.callUserLoginCallback(257, 0, S(0), hexBytes("ff")));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(log.contains("parse UserLoginRsp failed ff")) << log.all();
}

// Calls each kind of lookup on an empty table and checks the map name, command and packet id in
// the log. The name logged can differ from the method's: callCreateGroupCallback reports
// m_groupCreateCallback, and callSendChatMsgCallback reports m_imChatMsgCallback.
TEST(ImCallbackTest, EveryMapNamesItselfWhenNobodyWaits) {
    const QByteArray none;
    struct Case {
        const char* line;
        // The call methods differ in name and arguments, so each case wraps its own in a function
        // that takes the table. The table is passed in rather than captured so that each case can
        // run on a new one.
        std::function<bool(ImCallback&)> call;
    };
    // Two rows have a different shape: the status callback takes no body, and the server callback
    // takes no packet id and logs its command with a space before the colon. The texts are matched
    // literally, so these differences matter.
    const std::vector<Case> cases = {
        {"m_statusCallback cannot find status by commandId:771 packetId:3",
         [](ImCallback& t) { return t.callStatusCallback(771, 3, S(0)); }},
        {"m_userLoginCallback cannot find status by commandId:257 packetId:3",
         [&](ImCallback& t) { return t.callUserLoginCallback(257, 3, S(0), none); }},
        {"m_queryUserCallback cannot find status by commandId:263 packetId:3",
         [&](ImCallback& t) { return t.callQueryUserIdCallback(263, 3, S(0), none); }},
        {"m_queryUserInfoCallback cannot find status by commandId:265 packetId:3",
         [&](ImCallback& t) { return t.callQueryUserInfoCallback(265, 3, S(0), none); }},
        {"m_queryUserStateCallback cannot find status by commandId:271 packetId:3",
         [&](ImCallback& t) { return t.callQueryUserStateCallback(271, 3, S(0), none); }},
        {"m_friendImportCallback cannot find status by commandId:513 packetId:3",
         [&](ImCallback& t) { return t.callFriendImportCallback(513, 3, S(0), none); }},
        {"m_friendRelationCallback cannot find status by commandId:515 packetId:3",
         [&](ImCallback& t) { return t.callFriendRelationCallback(515, 3, S(0), none); }},
        {"m_friendModifyRelationCallback cannot find status by commandId:517 packetId:3",
         [&](ImCallback& t) { return t.callFriendModifyRelationCallback(517, 3, S(0), none); }},
        {"m_friendGetInfoCallback cannot find status by commandId:519 packetId:3",
         [&](ImCallback& t) { return t.callFriendGetInfoCallback(519, 3, S(0), none); }},
        {"m_friendGetListCallback cannot find status by commandId:523 packetId:3",
         [&](ImCallback& t) { return t.callFriendGetListCallback(523, 3, S(0), none); }},
        {"m_groupCreateCallback cannot find status by commandId:769 packetId:3",
         [&](ImCallback& t) { return t.callCreateGroupCallback(769, 3, S(0), none); }},
        {"m_groupGetInfoCallback cannot find status by commandId:777 packetId:3",
         [&](ImCallback& t) { return t.callGetGroupInfoCallback(777, 3, S(0), none); }},
        {"m_groupGetMemberCallback cannot find status by commandId:779 packetId:3",
         [&](ImCallback& t) { return t.callGetGroupMemberCallback(779, 3, S(0), none); }},
        {"m_groupGetListCallback cannot find status by commandId:781 packetId:3",
         [&](ImCallback& t) { return t.callGetGroupListCallback(781, 3, S(0), none); }},
        {"m_imChatMsgCallback cannot find status by commandId:1025 packetId:3",
         [&](ImCallback& t) { return t.callSendChatMsgCallback(1025, 3, S(0), none); }},
        {"m_imChatMsgUnreadCallback cannot find status by commandId:1033 packetId:3",
         [&](ImCallback& t) { return t.callGetChatMsgUnreadCallback(1033, 3, S(0), none); }},
        {"m_imChatMsgDataListCallback cannot find status by commandId:1037 packetId:3",
         [&](ImCallback& t) { return t.callGetChatMsgDataListCallback(1037, 3, S(0), none); }},
        {"m_serverCallback cannot find commandId :272",
         [&](ImCallback& t) { return t.callServerCallback(272, S(0), none); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new capture for each case keeps the count at one line even though the cases share the
        // wording "cannot find".
        LogCapture log;
        ImCallback table;
        EXPECT_FALSE(c.call(table));
        EXPECT_EQ(log.count(c.line), 1) << log.all();
    }
}

// Handlers for pushes are registered by command alone and are not used up by a call. They receive
// the raw bytes, so the undecodable body ffee and the status 2 both arrive as they were given.
TEST(ImCallbackTest, PushHandlersStayAndGetTheBodyUnchanged) {
    ImCallback table;
    std::vector<std::string> got;
    table.registerServerCallback(272, [&](uint16_t command, S s, const QByteArray& body) {
        got.push_back(std::to_string(command) + " " + std::to_string(int(s)) + " " +
                      body.toHex().toStdString());
    });
    EXPECT_TRUE(table.callServerCallback(272, S(2), hexBytes("ffee")));
    EXPECT_TRUE(table.callServerCallback(272, S(0), QByteArray()));
    // Command 260 has no handler here, so the call returns false and the list keeps its two
    // entries.
    EXPECT_FALSE(table.callServerCallback(260, S(0), QByteArray()));
    // The second entry ends in a space because the hex of an empty body is an empty string.
    const std::vector<std::string> expected = {"272 2 ffee", "272 0 "};
    EXPECT_EQ(got, expected);
}

// The choice follows list order and passes over loopback interfaces, empty addresses and all-zero
// ones. The address comes back as the interface spells it, and the result is an empty string when
// no interface qualifies.
TEST(ImClientIdentifierTest, TakesTheFirstRealHardwareAddress) {
    using I = Im::ImNetworkInterface;
    struct Case {
        const char* name;
        QList<I> interfaces;
        const char* expected;
        int logged;  // interfaces looked at: up to the chosen one
    };
    // In the third case tun0 has no address and dummy0 only zeros, so eth1 is taken after three
    // looks. In the fourth the loopback is refused although its address is not zero, which still
    // counts as one look.
    const std::vector<Case> cases = {
        {"loopback listed first",
         {{"lo", "00:00:00:00:00:00", "lo", true}, {"eth0", "52:54:00:12:34:56", "eth0", false}},
         "52:54:00:12:34:56",
         2},
        {"the first of two",
         {{"wlan0", "AA:BB:CC:00:11:22", "wlan0", false}, {"eth0", "52:54:00:12:34:56", "eth0", false}},
         "AA:BB:CC:00:11:22",
         1},
        {"no address, an all-zero one",
         {{"tun0", "", "tun0", false},
          {"dummy0", "00:00:00:00:00:00", "dummy0", false},
          {"eth1", "02:00:00:00:00:01", "eth1", false}},
         "02:00:00:00:00:01",
         3},
        {"a loopback with an address", {{"lo", "02:00:00:00:00:09", "lo", true}}, "", 1},
        {"nothing", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(Im::chooseClientIdentifier(c.interfaces).toStdString(), c.expected);
        // One line is logged per interface examined, so the number of lines shows that the search
        // stopped at the chosen one: with two usable interfaces only the first is logged.
        EXPECT_EQ(int(log.lines().size()), c.logged);
    }
}

// Receivers connect to these by name and signature, so both are part of the contract. The
// default argument of sgl_userLogin gives it a second, shorter entry.
TEST(ImBizServiceTest, OffersItsThirtyThreeSignalsInDeclarationOrder) {
    // The list has 34 entries for 33 signals because sgl_userLogin appears twice. The spelling has
    // to match the declarations exactly, including names such as sgl_reciveChatMsg, since
    // receivers that connect by string depend on it.
    const std::vector<std::string> expected = {
        "sgl_requestTimeout(uint32_t,uint16_t)",
        "sgl_userLogin(bool,Im::User::UserLoginRsp,bool)",
        "sgl_userLogin(bool,Im::User::UserLoginRsp)",
        "sgl_userLoginOut(bool)",
        "sgl_userKicked(bool,Im::User::UserKickReq&)",
        "sgl_queryUserIdByEmail(bool,Im::User::UserQueryIdRsp&)",
        "sgl_queryUserInfo(bool,Im::User::UserGetInfoRsp&)",
        "sgl_modifyUserInfo(bool)",
        "sgl_userSetState(bool)",
        "sgl_getUserState(bool,Im::User::UserStateInfos&)",
        "sgl_userSyncState(bool,Im::User::UserStateInfos&)",
        "sgl_friendImport(Im::ImResponseStatus,Im::User::FriendImportRsp&,bool)",
        "sgl_queryFriendRelation(bool,Im::User::FriendGetRelationRsp&)",
        "sgl_modifyFriendRelation(bool,Im::User::FriendModRelationRsp&,Im::Base::FriendStateType)",
        "sgl_queryFriendInfo(bool,Im::User::FriendGetInfoRsp&)",
        "sgl_modifyFriendInfo(bool)",
        "sgl_getFriendList(bool,Im::User::FriendGetListRsp&)",
        "sgl_createGroup(bool,Im::User::GroupCreateRsp&)",
        "sgl_deleteGroup(bool)",
        "sgl_modifyGroupMember(bool)",
        "sgl_modifyGroupInfo(bool)",
        "sgl_getGroupInfo(bool,Im::User::GroupGetInfoRsp&)",
        "sgl_getGroupMember(bool,Im::User::GroupGetMemberRsp&)",
        "sgl_getGroupList(bool,Im::User::GroupGetListRsp&)",
        "sgl_sendMeetingMessage(bool,Im::User::IMMsgData&)",
        "sgl_sendChatMsg(bool,Im::User::IMMsgData&)",
        "sgl_reciveChatMsg(bool,Im::User::IMMsgData&,uint16_t)",
        "sgl_getUnreadMsg(bool,Im::User::MsgGetUnreadRsp&)",
        "sgl_setUnreadMsg2read(bool)",
        "sgl_getChatMsg(bool,Im::User::IMMsgDataList&)",
        "sgl_getNotifyMsg(bool,Im::User::IMMsgDataList&)",
        "sgl_createMeetingNotify(bool)",
        "sgl_deleteMeetingNotify(bool)",
        "sgl_modifyMeetingMember(bool)",
    };
    const QMetaObject& meta = ImBizService::staticMetaObject;
    std::vector<std::string> declared;
    // Starting at methodOffset leaves out what is inherited from QObject. A slot or invokable
    // method added to the class would also appear in this range and fail the type check.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        EXPECT_EQ(m.methodType(), QMetaMethod::Signal) << m.methodSignature().toStdString();
        declared.push_back(m.methodSignature().toStdString());
    }
    EXPECT_EQ(declared, expected);
    // The success flag is spelt as the receivers know it.
    EXPECT_EQ(meta.method(meta.indexOfSignal("sgl_userLoginOut(bool)")).parameterNames().value(0), "sucess");
    // Repeated calls must return the same object, because senders and receivers meet only through
    // this shared instance.
    EXPECT_EQ(ImBizService::instance(), ImBizService::instance());
}

}  // namespace
