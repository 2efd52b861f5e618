// The command objects: their types, the copies the runner sends, and who frees which text.
// Under ASan a command that freed its caller's (stack) texts, or a copy that leaked or
// shared one, fails here.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webservice/commands/Commands.h"

namespace {

struct CommandRow {
    int32_t type;
    std::function<CCMDBase*()> make;
};

template <class Command>
CommandRow row() {
    return {Command::kType, [] { return new Command; }};
}

// Every command class with the type id receivers tell it by.
TEST(WebServiceCommandTest, TypesAndFreshCopies) {
    const std::vector<CommandRow> rows = {
        row<CCMDRegUser>(),
        row<CCMDLoginUser>(),
        row<CCMDAddRoom>(),
        row<CCMDUpdateRoom>(),
        row<CCMDDelRoom>(),
        row<CCMDGetRoomInfo>(),
        row<CCMDGetMyProduct>(),
        row<CCMDReSendMail>(),
        row<CCMDInviteMeeting>(),
        row<CCMDThirdLoginUser>(),
        row<CCMDGetUserInviteContentV2>(),
        row<CCMDSendGeneralEmail>(),
        row<CCMDGetClientVersion>(),
    };
    const std::vector<int32_t> types = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15};
    ASSERT_EQ(types.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(types[i]);
        std::unique_ptr<CCMDBase> cmd(rows[i].make());
        EXPECT_EQ(types[i], rows[i].type);
        EXPECT_EQ(types[i], cmd->GetType());
        EXPECT_FALSE(cmd->OwnsTexts());
        std::unique_ptr<CCMDBase> copy(cmd->Clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(types[i], copy->GetType());
        EXPECT_TRUE(copy->OwnsTexts());
        // Without a proxy nothing is sent.
        EXPECT_EQ(-1, copy->SendReq(nullptr));
    }
}

// The copy owns a separate buffer per non-empty text; an empty or null text is null in the
// copy; numbers are copied; the response starts at its defaults.
TEST(WebServiceCommandTest, CopyOfAnInvitation) {
    char to[] = "a@example.com;b@example.com";
    char empty[] = "";
    char start[] = "2024-05-06 07:08:09";
    char zone[] = "Europe/Berlin \xe2\x82\xac";
    char key[] = "KEY-42";
    CCMDInviteMeeting cmd;
    cmd.request.sendTo = to;
    cmd.request.roomId = 1234;
    cmd.request.subject = empty;
    cmd.request.information = nullptr;
    cmd.request.startTime = start;
    cmd.request.sendTime = empty;
    cmd.request.timeZone = -480;
    cmd.request.daylightSavingTime = 1;
    cmd.request.timeZoneInfo = zone;
    cmd.request.keyCode = key;

    std::unique_ptr<CCMDBase> base(cmd.Clone());
    auto* copy = dynamic_cast<CCMDInviteMeeting*>(base.get());
    ASSERT_NE(nullptr, copy);
    const _ns1__sendMails& r = copy->request;
    for (const char* text : {r.sendTo, r.startTime, r.timeZoneInfo, r.keyCode}) {
        ASSERT_NE(nullptr, text);
        EXPECT_NE(to, text);
        EXPECT_NE(start, text);
        EXPECT_NE(zone, text);
        EXPECT_NE(key, text);
    }
    EXPECT_STREQ(to, r.sendTo);
    EXPECT_STREQ(start, r.startTime);
    EXPECT_STREQ(zone, r.timeZoneInfo);
    EXPECT_STREQ(key, r.keyCode);
    EXPECT_EQ(nullptr, r.subject);
    EXPECT_EQ(nullptr, r.information);
    EXPECT_EQ(nullptr, r.sendTime);
    EXPECT_EQ(1234, r.roomId);
    EXPECT_EQ(-480, r.timeZone);
    EXPECT_EQ(1, r.daylightSavingTime);
    EXPECT_EQ(nullptr, copy->response.out);

    // The copy does not depend on the caller's buffers.
    std::memset(to, 'x', sizeof to - 1);
    EXPECT_STREQ("a@example.com;b@example.com", r.sendTo);

    // A copy of the copy is again separate.
    std::unique_ptr<CCMDBase> again(copy->Clone());
    auto* second = static_cast<CCMDInviteMeeting*>(again.get());
    EXPECT_NE(r.keyCode, second->request.keyCode);
    EXPECT_STREQ("KEY-42", second->request.keyCode);
}

// A copy of a room request owns its times too (the leak checker sees every text freed).
TEST(WebServiceCommandTest, CopiesOwnEveryText) {
    char name[] = "Weekly";
    char type[] = "1";
    char begin[] = "2024-05-06 07:00:00";
    char end[] = "2024-05-06 08:00:00";
    char key[] = "KEY-42";
    CCMDAddRoom cmd;
    cmd.request.roomName = name;
    cmd.request.maxUserCount = 25;
    cmd.request.roomType = type;
    cmd.request.startTime = begin;
    cmd.request.endTime = end;
    cmd.request.keyCode = key;
    std::unique_ptr<CCMDBase> copy(cmd.Clone());
    const auto& r = static_cast<CCMDAddRoom*>(copy.get())->request;
    EXPECT_STREQ(begin, r.startTime);
    EXPECT_STREQ(end, r.endTime);
    EXPECT_NE(begin, r.startTime);
    EXPECT_NE(end, r.endTime);
    EXPECT_EQ(25, r.maxUserCount);

    CCMDGetClientVersion version;
    char empty[] = "";
    version.request.clientType = 3;
    version.request.versionBuildNum = 1020;
    version.request.keyCode = empty;  // the version query sends an empty key: nil in the copy
    std::unique_ptr<CCMDBase> versionCopy(version.Clone());
    const auto& v = static_cast<CCMDGetClientVersion*>(versionCopy.get())->request;
    EXPECT_EQ(nullptr, v.keyCode);
    EXPECT_EQ(nullptr, v.language);
    EXPECT_EQ(3, v.clientType);
    EXPECT_EQ(1020, v.versionBuildNum);
}

}  // namespace
