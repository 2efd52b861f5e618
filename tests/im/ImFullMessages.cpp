/*
 * Builds a table of makers, each returning a fresh protobuf message with predictable values. The
 * small helpers at the top compute a value from a field number and, for repeated scalars, an
 * element index; the fill overloads apply them and call one another for sub-messages. entry() ties
 * a type's name to its fill, and fullMessages() hands out the finished table. The literals must
 * agree with the rule the Python peer applies, because the round-trip test compares the serialized
 * bytes of both sides.
 */
#include "im/ImFullMessages.h"

#include "Im.User.pb.h"

namespace imtest {

namespace {

using namespace Im::User;

// Negative for every call made here, so the sign has to survive encoding: I32(2) is -2 and I32(2,
// 1) is -1.
int32_t I32(int n, int i = 0) {
    return -n + i;
}
// The factor 2^40 pushes the value out of 32-bit range: I64(3) is -3298534883328. The 1 is widened
// before the shift, since shifting a plain int by 40 is undefined.
int64_t I64(int n, int i = 0) {
    return -int64_t(n) * (int64_t(1) << 40) + i;
}
// Lies above the largest int32 (2147483647) and below 2^32, so a reader that takes the field as
// signed gets another number: U32(10) is 4000000010.
uint32_t U32(int n, int i = 0) {
    return 4000000000u + uint32_t(n + i);
}
// Sets the top bit, so the value does not fit an int64: U64(1, 1) is 2^63 + 2. Because n and i are
// simply added, U64(2) gives that same number.
uint64_t U64(int n, int i = 0) {
    return (uint64_t(1) << 63) + uint64_t(n + i);
}
// Even field numbers give true and odd ones false, and element 1 flips the result: B(2) is true,
// B(3) is false, B(3, 1) would be true. The calls below all leave i at 0.
bool B(int n, int i = 0) {
    return (n % 2 == 0) != (i == 1);
}
// Puts the field name and number into the text, so a swapped field shows in the value itself:
// S("token", 1) is "token-1".
std::string S(const char* name, int n) {
    return std::string(name) + "-" + std::to_string(n);
}
// A separate overload instead of a default i, because element 0 must carry its suffix too:
// S("email", 1, 0) is "email-1.0", not "email-1".
std::string S(const char* name, int n, int i) {
    return S(name, n) + "." + std::to_string(i);
}
// The length 2 is needed because the first byte is NUL, which would otherwise end the string at
// once. The name is added with + since a "c" written straight after \xff in one literal would be
// read as another hex digit. Raw("content") is 9 bytes, and 0xff keeps it from being valid UTF-8.
std::string Raw(const char* name) {
    return std::string("\x00\xff", 2) + name;
}
// The element indexes of a repeated scalar field; each fill loops over them to add exactly two
// elements.
constexpr int kTwo[] = {0, 1};

// In this and the following overloads the literal is the field's number in the schema, not a
// running count. The order of the setters does not matter, as the message keeps its values by
// field. An overload that fills a sub-message must stand below the one for that sub-message's
// type, or the call would not find it.
void fill(UserLoginReq& m) {
    m.set_token(S("token", 1));
    m.set_devicetype(I32(2));
    m.set_force(B(3));
    m.set_identifier(S("identifier", 4));
}
void fill(UserLoginRsp& m) {
    m.set_updatetime(U64(1));
    m.set_code(I32(2));
}
void fill(UserLogoutReq& m) {
    m.set_devicetype(I32(1));
    m.set_logouttype(U32(2));
}
void fill(UserKickReq& m) {
    m.set_code(I32(1));
    m.set_devicetype(I32(2));
}
void fill(UserQueryIdReq& m) {
    // Gives "email-1.0" and "email-1.1", in that order.
    for (int i : kTwo) m.add_email(S("email", 1, i));
}
void fill(UserQueryIdRspInfo& m) {
    m.set_email(S("email", 1));
    m.set_userid(U64(2));
    m.set_actived(B(3));
}
void fill(UserQueryIdRsp& m) {
    // Sub-message fills take no element index, so both entries are equal: email "email-1", userid
    // 2^63 + 2, actived false.
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
}
void fill(UserModInfoReq& m) {
    m.set_firstname(S("firstname", 1));
    m.set_lastname(S("lastname", 2));
    m.set_timezone(S("timezone", 3));
}
void fill(UserGetInfoRsp& m) {
    m.set_firstname(S("firstname", 1));
    m.set_lastname(S("lastname", 2));
    m.set_timezone(S("timezone", 3));
}
void fill(UserStateInfo& m) {
    m.set_userid(U64(1));
    m.set_groupid(U64(2));
    m.set_ustate(I32(3));
    m.set_devicetype(I32(4));
    m.set_session(U32(5));
    m.set_server(U32(6));
}
void fill(UserSetStateReq& m) {
    m.set_ustate(I32(1));
    m.set_devicetype(I32(2));
    m.set_timestamp(U64(3));
}
void fill(UserGetStateReq& m) {
    for (int i : kTwo) m.add_userid(U64(1, i));
}
void fill(UserStateInfos& m) {
    // add_info() appends an empty element and returns a pointer to it, owned by m; fill then sets
    // it in place.
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
}
void fill(UserRegPushReq& m) {
    m.set_devicetype(I32(1));
    m.set_devicetoken(S("devicetoken", 2));
    // The one signed 64-bit field in the table; the other timestamp fields take U64, so copying a
    // line from here to another message would change the expected bytes.
    m.set_timestamp(I64(3));
    m.set_on(I32(4));
    m.set_detail(B(5));
    m.set_language(I32(6));
    m.set_sound(B(7));
}
void fill(UserCancelPushReq& m) {
    m.set_devicetype(I32(1));
}
void fill(UserSetPushReq& m) {
    m.set_devicetype(I32(1));
    // The numbers run 1, 4, 5, 3, 2 here. The similar setters in UserRegPushReq use other numbers
    // for language and sound, so the two bodies are not interchangeable.
    m.set_on(I32(4));
    m.set_detail(B(5));
    m.set_language(I32(3));
    m.set_sound(B(2));
}
void fill(FriendImportReqInfo& m) {
    m.set_email(S("email", 1));
    m.set_remarkname(S("remarkname", 2));
    m.set_mobilephone(S("mobilephone", 3));
    m.set_workphone(S("workphone", 4));
    m.set_homephone(S("homephone", 5));
    m.set_mainphone(S("mainphone", 6));
    m.set_company(S("company", 7));
    m.set_duties(S("duties", 8));
    m.set_birthday(S("birthday", 9));
}
void fill(FriendImportReq& m) {
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
    m.set_force(B(2));
}
void fill(FriendImportRsp& m) {
    m.set_successed(U32(1));
    m.set_failed(U32(2));
    m.set_totalfriends(U32(3));
    m.set_maxfriends(U32(4));
    m.set_code(I32(5));
}
void fill(FriendGetRelationRsp& m) {
    m.set_fstate(I32(1));
}
void fill(FriendModRelationReq& m) {
    for (int i : kTwo) m.add_userid(U64(1, i));
    m.set_fstate(I32(2));
}
void fill(FriendModRelationRsp& m) {
    // Three repeated fields with two elements each: userid 2^63 + 1 and + 2, result -2 and -1,
    // timestamp 2^63 + 3 and + 4.
    for (int i : kTwo) m.add_userid(U64(1, i));
    for (int i : kTwo) m.add_result(I32(2, i));
    for (int i : kTwo) m.add_timestamp(U64(3, i));
}
void fill(FriendInfo& m) {
    m.set_userid(U64(1));
    m.set_email(S("email", 2));
    m.set_firstname(S("firstname", 3));
    m.set_lastname(S("lastname", 4));
    m.set_remarkname(S("remarkname", 5));
    m.set_timestamp(U64(6));
    m.set_fstate(I32(7));
    m.set_ustate(I32(8));
    m.set_shield(B(9));
    m.set_createtime(U64(10));
}
void fill(FriendGetInfoReq& m) {
    for (int i : kTwo) m.add_userid(U64(1, i));
}
void fill(FriendGetInfoRsp& m) {
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
}
void fill(FriendModInfoReq& m) {
    m.set_remarkname(S("remarkname", 1));
}
void fill(FriendModInfoRsp& m) {
    m.set_timestamp(U64(1));
}
void fill(FriendGetListReq& m) {
    m.set_timestamp(U64(1));
    m.set_index(U32(2));
    m.set_num(U32(3));
    m.set_ftype(I32(4));
}
void fill(FriendGetListRsp& m) {
    m.set_index(U32(1));
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
}
void fill(GroupCreateReq& m) {
    m.set_groupname(S("groupname", 1));
    m.set_grouptype(I32(2));
    for (int i : kTwo) m.add_memberids(U64(3, i));
}
void fill(GroupCreateRsp& m) {
    m.set_groupname(S("groupname", 1));
    m.set_groupid(U64(2));
    m.set_members(U32(3));
    m.set_maxmembers(U32(4));
    m.set_code(I32(5));
}
void fill(GroupDeleteReq& m) {
    m.set_groupid(U64(1));
}
void fill(GroupModUserReq& m) {
    m.set_groupid(U64(1));
    m.set_gstate(I32(2));
    for (int i : kTwo) m.add_memberids(U64(3, i));
}
void fill(GroupModUserRsp& m) {
    m.set_groupid(U64(1));
    // Number 2 is skipped on purpose of the rule: the values follow the field numbers 1, 3 and 4.
    m.set_maxmembers(U32(3));
    m.set_code(I32(4));
}
void fill(GroupModInfoReq& m) {
    m.set_groupid(U64(1));
    m.set_groupname(S("groupname", 2));
    m.set_timestamp(U64(3));
}
void fill(GroupGetInfoReq& m) {
    m.set_groupid(U64(1));
}
void fill(GroupInfo& m) {
    m.set_groupid(U64(1));
    m.set_groupname(S("groupname", 2));
    m.set_grouptype(I32(3));
    m.set_creatorid(U64(4));
    m.set_state(I32(5));
    m.set_createtime(U64(6));
    m.set_timestamp(U64(7));
    m.set_members(U32(8));
    m.set_gstate(I32(9));
}
void fill(GroupGetInfoRsp& m) {
    // mutable_groupinfo() creates the sub-message on first use and marks it as present; m owns it.
    fill(*m.mutable_groupinfo());
}
void fill(GroupGetMemberReq& m) {
    m.set_groupid(U64(1));
    m.set_timestamp(U64(2));
}
void fill(GroupMemberInfo& m) {
    m.set_memberid(U64(1));
    m.set_gstate(I32(2));
    m.set_timestamp(U64(3));
}
void fill(GroupGetMemberRsp& m) {
    m.set_groupid(U64(1));
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
}
void fill(GroupGetListReq& m) {
    m.set_timestamp(U64(1));
}
void fill(GroupGetListRsp& m) {
    for (int i = 0; i < 2; ++i) fill(*m.add_groupinfo());
}
void fill(IMMsgData& m) {
    m.set_msgtype(I32(1));
    m.set_time(U64(2));
    // A bytes field, whose rule uses the name alone, so no field number appears here.
    m.set_content(Raw("content"));
    m.set_msgid(U64(4));
    m.set_fromid(U64(5));
    m.set_toid(U64(6));
    m.set_groupid(U64(7));
    // Field 12 is set between 7 and 8; the value follows the number, not the place of the line.
    m.set_meetingid(U64(12));
    m.set_devicetype(I32(8));
    m.set_source(I32(9));
    m.set_state(U32(10));
    m.set_is_system(B(11));
}
void fill(IMMsgDataList& m) {
    for (int i = 0; i < 2; ++i) fill(*m.add_msgdata());
}
void fill(IMUnreadData& m) {
    m.set_num(U32(1));
    fill(*m.mutable_msgdata());
}
void fill(MsgGetUnreadRsp& m) {
    for (int i = 0; i < 2; ++i) fill(*m.add_ureaddata());
}
void fill(MsgSetUnreadReq& m) {
    m.set_source(I32(1));
    m.set_fromid(U64(2));
}
void fill(MsgGetMsgReq& m) {
    m.set_source(I32(1));
    m.set_fromid(U64(2));
    m.set_msgid(U64(3));
    m.set_num(U32(4));
}
void fill(MsgGetNotifyReq& m) {
    m.set_source(I32(1));
    m.set_timestamp(U64(2));
    m.set_index(U32(3));
    m.set_num(U32(4));
}
void fill(MsgGetNotifyRsp& m) {
    m.set_index(U32(1));
    // Nests two levels deep: the list filled here itself holds two full IMMsgData.
    fill(*m.mutable_msgdatas());
}
void fill(MsgDelNotifyReq& m) {
    m.set_source(I32(1));
    m.set_fromid(U64(2));
    m.set_msgid(U64(3));
    m.set_msgtype(I32(4));
    m.set_time(U64(5));
}
void fill(RecentGetContactReq& m) {
    m.set_timestamp(U64(1));
}
void fill(RecentGetContactRsp& m) {
    // The element type is not spelled out; overload resolution picks the matching fill from those
    // above.
    for (int i = 0; i < 2; ++i) fill(*m.add_info());
}
void fill(RecentGetMsgReq& m) {
    m.set_timestamp(U64(1));
}
void fill(MeetingInfo& m) {
    m.set_subject(S("subject", 1));
    m.set_hostid(U64(2));
    m.set_starttime(U64(3));
    m.set_endtime(U64(4));
}
void fill(MeetingInviteReq& m) {
    m.set_name(S("name", 1));
    m.set_email(S("email", 2));
    m.set_subject(S("subject", 3));
    m.set_timeout(U32(4));
    // The sub-message is filled by its own field numbers, so its subject is "subject-1" while the
    // outer one is "subject-3".
    fill(*m.mutable_minfo());
    for (int i : kTwo) m.add_userids(U64(6, i));
}
void fill(MeetingInviteRsp& m) {
    m.set_devicetype(I32(1));
    m.set_accept(I32(2));
    fill(*m.mutable_minfo());
}
void fill(MeetingCreateReq& m) {
    m.set_meetingid(U64(1));
    for (int i : kTwo) m.add_memberids(U64(2, i));
    m.set_meetingtype(I32(3));
    fill(*m.mutable_minfo());
}
void fill(MeetingDeleteReq& m) {
    m.set_meetingid(U64(1));
    fill(*m.mutable_minfo());
}
void fill(MeetingModUserReq& m) {
    m.set_meetingid(U64(1));
    m.set_mstate(I32(2));
    for (int i : kTwo) m.add_memberids(U64(3, i));
    fill(*m.mutable_minfo());
}
void fill(MeetingModUserRsp& m) {
    m.set_meetingid(U64(1));
    m.set_maxmembers(U32(2));
    m.set_code(I32(3));
}
void fill(MeetingGetInfoReq& m) {
    m.set_meetingid(U64(1));
}

// Pairs a message name with a maker that runs the matching fill on a new T at each call. It must
// stay below all fill overloads: at instantiation only argument-dependent lookup is repeated, and
// that searches the namespaces of the message type, not this one.
template <typename T>
FullMessage entry(const char* name) {
    return {name, makerOf<T>([](T& m) { fill(m); })};
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A new message needs a fill overload, a line in this list, and a new count in the
// round-trip test, which expects 63 reports.
const std::vector<FullMessage>& fullMessages() {
// Takes the name from the type token itself, so the two cannot drift apart: KV_IM_FULL(GroupInfo)
// gives entry<GroupInfo>("GroupInfo"), without the package name.
#define KV_IM_FULL(T) entry<T>(#T)
    static const std::vector<FullMessage> all = {
        KV_IM_FULL(UserLoginReq),
        KV_IM_FULL(UserLoginRsp),
        KV_IM_FULL(UserLogoutReq),
        KV_IM_FULL(UserKickReq),
        KV_IM_FULL(UserQueryIdReq),
        KV_IM_FULL(UserQueryIdRspInfo),
        KV_IM_FULL(UserQueryIdRsp),
        KV_IM_FULL(UserModInfoReq),
        KV_IM_FULL(UserGetInfoRsp),
        KV_IM_FULL(UserStateInfo),
        KV_IM_FULL(UserSetStateReq),
        KV_IM_FULL(UserGetStateReq),
        KV_IM_FULL(UserStateInfos),
        KV_IM_FULL(UserRegPushReq),
        KV_IM_FULL(UserCancelPushReq),
        KV_IM_FULL(UserSetPushReq),
        KV_IM_FULL(FriendImportReqInfo),
        KV_IM_FULL(FriendImportReq),
        KV_IM_FULL(FriendImportRsp),
        KV_IM_FULL(FriendGetRelationRsp),
        KV_IM_FULL(FriendModRelationReq),
        KV_IM_FULL(FriendModRelationRsp),
        KV_IM_FULL(FriendInfo),
        KV_IM_FULL(FriendGetInfoReq),
        KV_IM_FULL(FriendGetInfoRsp),
        KV_IM_FULL(FriendModInfoReq),
        KV_IM_FULL(FriendModInfoRsp),
        KV_IM_FULL(FriendGetListReq),
        KV_IM_FULL(FriendGetListRsp),
        KV_IM_FULL(GroupCreateReq),
        KV_IM_FULL(GroupCreateRsp),
        KV_IM_FULL(GroupDeleteReq),
        KV_IM_FULL(GroupModUserReq),
        KV_IM_FULL(GroupModUserRsp),
        KV_IM_FULL(GroupModInfoReq),
        KV_IM_FULL(GroupGetInfoReq),
        KV_IM_FULL(GroupInfo),
        KV_IM_FULL(GroupGetInfoRsp),
        KV_IM_FULL(GroupGetMemberReq),
        KV_IM_FULL(GroupMemberInfo),
        KV_IM_FULL(GroupGetMemberRsp),
        KV_IM_FULL(GroupGetListReq),
        KV_IM_FULL(GroupGetListRsp),
        KV_IM_FULL(IMMsgData),
        KV_IM_FULL(IMMsgDataList),
        KV_IM_FULL(IMUnreadData),
        KV_IM_FULL(MsgGetUnreadRsp),
        KV_IM_FULL(MsgSetUnreadReq),
        KV_IM_FULL(MsgGetMsgReq),
        KV_IM_FULL(MsgGetNotifyReq),
        KV_IM_FULL(MsgGetNotifyRsp),
        KV_IM_FULL(MsgDelNotifyReq),
        KV_IM_FULL(RecentGetContactReq),
        KV_IM_FULL(RecentGetContactRsp),
        KV_IM_FULL(RecentGetMsgReq),
        KV_IM_FULL(MeetingInfo),
        KV_IM_FULL(MeetingInviteReq),
        KV_IM_FULL(MeetingInviteRsp),
        KV_IM_FULL(MeetingCreateReq),
        KV_IM_FULL(MeetingDeleteReq),
        KV_IM_FULL(MeetingModUserReq),
        KV_IM_FULL(MeetingModUserRsp),
        KV_IM_FULL(MeetingGetInfoReq),
    };
#undef KV_IM_FULL
    return all;
}

}  // namespace imtest
