// Bodies whose bytes were worked out by hand from the field tables. Each key is
// (field number << 3) | wire type: 0 varint, 2 length-delimited. `listing` is what
// `protoc --decode_raw` prints for the bytes without any schema: the same field table again.
#pragma once

#include <vector>

#include "Im.User.pb.h"
#include "im/ImFullMessages.h"

namespace imtest {

struct HandCase {
    const char* name;
    MessageMaker build;
    const char* hex;
    const char* listing;
};

inline const std::vector<HandCase>& handCases() {
    using namespace Im::User;
    static const std::vector<HandCase> cases = {
        // 0A 02 "ab" token | 10 03 devicetype | 18 00 force false, written though false |
        // 22 00 identifier "", written though empty
        {"login", makerOf<UserLoginReq>([](UserLoginReq& m) {
             m.set_token("ab");
             m.set_devicetype(3);
             m.set_force(false);
             m.set_identifier("");
         }),
         "0A 02 61 62 10 03 18 00 22 00", "1: \"ab\"\n2: 3\n3: 0\n4: \"\"\n"},
        // 08 | -1 sign-extended to 64 bits: nine FF and 01
        {"ustate_minus_one", makerOf<UserSetStateReq>([](UserSetStateReq& m) { m.set_ustate(-1); }),
         "08 FF FF FF FF FF FF FF FF FF 01", "1: 18446744073709551615\n"},
        // Declared devicetype(1), on(4), detail(5), language(3), sound(2); written by number:
        // 08 03 devicetype | 10 00 sound false | 18 02 language | 20 00 on 0 | 28 01 detail
        {"set_push_number_order", makerOf<UserSetPushReq>([](UserSetPushReq& m) {
             m.set_devicetype(3);
             m.set_on(0);
             m.set_detail(true);
             m.set_language(2);
             m.set_sound(false);
         }),
         "08 03 10 00 18 02 20 00 28 01", "1: 3\n2: 0\n3: 2\n4: 0\n5: 1\n"},
        // 08 80 02 msgtype 256 | 38 07 groupid | 58 01 is_system (11) | 60 B9 60 meetingid
        // 12345 (12), last although declared after groupid
        {"msg_meetingid_last", makerOf<IMMsgData>([](IMMsgData& m) {
             m.set_msgtype(256);
             m.set_groupid(7);
             m.set_meetingid(12345);
             m.set_is_system(true);
         }),
         "08 80 02 38 07 58 01 60 B9 60", "1: 256\n7: 7\n11: 1\n12: 12345\n"},
        // An invitation as a chat message: 08 80 02 msgtype 256 | 1A 03 content = the
        // invitation 0A 01 "A" (name) | 20 00 msgid | 28 05 fromid | 30 06 toid |
        // 40 00 devicetype | 48 00 source | 60 09 meetingid
        {"invitation", makerOf<IMMsgData>([](IMMsgData& m) {
             MeetingInviteReq invite;
             invite.set_name("A");
             m.set_msgtype(256);
             m.set_content(invite.SerializeAsString());
             m.set_msgid(0);
             m.set_fromid(5);
             m.set_toid(6);
             m.set_meetingid(9);
             m.set_devicetype(0);
             m.set_source(0);
         }),
         "08 80 02 1A 03 0A 01 41 20 00 28 05 30 06 40 00 48 00 60 09",
         "1: 256\n3 {\n  1: \"A\"\n}\n4: 0\n5: 5\n6: 6\n8: 0\n9: 0\n12: 9\n"},
        // Repeated numbers are not packed: one key per id, 08 01 08 02
        {"state_ids_unpacked", makerOf<UserGetStateReq>([](UserGetStateReq& m) {
             m.add_userid(1);
             m.add_userid(2);
         }),
         "08 01 08 02", "1: 1\n1: 2\n"},
        // 0A 05 info { 0A 03 "a@b" email } | 10 01 force true
        {"import_submessage", makerOf<FriendImportReq>([](FriendImportReq& m) {
             m.add_info()->set_email("a@b");
             m.set_force(true);
         }),
         "0A 05 0A 03 61 40 62 10 01", "1 {\n  1: \"a@b\"\n}\n2: 1\n"},
        // 08 FF FF FF FF 0F successed 2^32-1 | 10 00 failed | 18 01 totalfriends
        {"import_counts", makerOf<FriendImportRsp>([](FriendImportRsp& m) {
             m.set_successed(4294967295u);
             m.set_failed(0);
             m.set_totalfriends(1);
         }),
         "08 FF FF FF FF 0F 10 00 18 01", "1: 4294967295\n2: 0\n3: 1\n"},
        // 08 00 timestamp | 10 00 index | 18 64 num 100 | 20 01 ftype, first synchronisation
        {"contact_page", makerOf<FriendGetListReq>([](FriendGetListReq& m) {
             m.set_timestamp(0);
             m.set_index(0);
             m.set_num(100);
             m.set_ftype(1);
         }),
         "08 00 10 00 18 64 20 01", "1: 0\n2: 0\n3: 100\n4: 1\n"},
        // 08 09 meetingid | 10 2A memberids [42] | 18 00 meetingtype
        {"meeting_notice", makerOf<MeetingCreateReq>([](MeetingCreateReq& m) {
             m.set_meetingid(9);
             m.add_memberids(42);
             m.set_meetingtype(0);
         }),
         "08 09 10 2A 18 00", "1: 9\n2: 42\n3: 0\n"},
        // Nothing set: no byte at all
        {"empty_rsp", makerOf<GroupCreateRsp>([](GroupCreateRsp&) {}), "", ""},
    };
    return cases;
}

}  // namespace imtest
