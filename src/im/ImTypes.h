// Plain value types of the contact client's operations: the status every result callback
// receives, the presence and message-source numbers, the records that the chat-message and
// contact-import requests are built from, and the stored contact handed to readers.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace Im {

// The outcome handed to every result callback. Server statuses below 4 (negative ones too)
// arrive unchanged; 4 and above arrive as 1; 3 also stands for "no answer in time".
enum ImResponseStatus : int {
    IM_RESPONSE_SUCCESS = 0,
    IM_RESPONSE_FAILURE = 1,
    IM_RESPONSE_STATUS_2 = 2,
    IM_RESPONSE_TIMEOUT = 3,
};

// A user's presence, the protocol's UserStateType numbers.
enum ImUserStateType : int {
    IM_USER_NOT_REGISTERED = -1,
    IM_USER_OFFLINE = 0,
    IM_USER_ONLINE = 1,
    IM_USER_IN_MEETING = 2,
};

// Where a message comes from, the protocol's MsgSource numbers.
enum ImMsgSource : int {
    IM_MSG_SOURCE_0 = 0,
    IM_MSG_SOURCE_1 = 1,
    IM_MSG_SOURCE_2 = 2,
};

// One outgoing chat message; invitations and their answers travel as one too. `time` is kept
// for the caller and never sent; toid, groupid and meetingid are sent only when not 0.
struct ChatMsgData {
    int32_t msgtype = 0;
    uint64_t time = 0;
    QByteArray content;
    uint64_t msgid = 0;
    uint64_t fromid = 0;
    uint64_t toid = 0;
    uint64_t groupid = 0;
    int32_t devicetype = 0;
    int32_t source = 0;
    uint64_t meetingid = 0;
};

// One contact to import; the nine texts are sent as FriendImportReqInfo fields 1 to 9.
struct FriendImportInfo {
    QString email;
    QString remarkName;
    QString mobilePhone;
    QString workPhone;
    QString homePhone;
    QString mainPhone;
    QString company;
    QString duties;
    QString birthday;
};

// One stored contact, the columns of a CONTACTS row in their order.
struct ImContactDetailMsg {
    int64_t userId = 0;
    QString email;
    QString firstName;
    QString lastName;
    QString remarkName;
    int64_t timestamp = 0;
    int32_t fState = 0;
    int32_t uState = 0;
    QString lastMsg;
    int64_t newMsgCount = 0;
    int64_t newMsgTime = 0;
    int64_t isHide = 0;
};

}  // namespace Im

Q_DECLARE_METATYPE(Im::ImResponseStatus)
Q_DECLARE_METATYPE(Im::ImUserStateType)
