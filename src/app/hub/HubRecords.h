// The records that travel on the signal hub, copied by value, and the user-interface states
// they name. Each is registered as a Qt meta-type under its own name at start-up.
#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// The conference core's integer names, as the hub's signals spell them.
typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef uint32_t PN_UINT32;

// The user-interface states.
enum UIStatus : int {
    UIStatusNormal = 0,       // the main window after login
    UIStatusMeetingList = 1,  // the main window's meeting list
    UIStatusLinkman = 2,      // the main window's contacts list
    UIStatusWelcome = 3,      // the pre-login dialog
    UIStatusMeeting = 4,      // in a meeting
    UIStatusJoinMeeting = 5,  // join a meeting by number
    UIStatusThirdLogin = 6,   // sign-in with a Google or Facebook account
    UIStatusNone = 7,
};

// A requested change of the user-interface state; `sub` depends on `type`.
struct StatusChange {
    bool autoLogin = false;    // the welcome dialog tries the automatic login (state 3)
    bool afterLogout = false;  // the change follows a logout (state 3)
    int type = UIStatusNone;
    int sub = UIStatusNone;
    bool googleLogin = false;    // state 6
    bool facebookLogin = false;  // state 6
};

// A start, join or delete request.
struct MeetingRequest {
    bool simple = false;  // start the room already selected instead of an instant meeting
    int64_t roomId = -1;  // join: the meeting number; delete: the room's RoomID
    QString name;         // display name for a join
    QString email;        // optional e-mail address for a join
};

// The answer to a MeetingRequest or a list refresh.
struct MeetingResponse {
    bool ok = false;
    QString message;  // user text of a failure
    int errorCode = -1;
    int returnStatus = UIStatusNone;  // the state to return to after a failure
    bool sessionClosed = false;
    bool reconnected = false;
    bool appendPage = false;  // a meeting-list answer carries a further page
};

// A meeting to schedule.
struct ScheduleRequest {
    QString subject;
    QString startTime;
    QString endTime;
    QString invitees;  // e-mail addresses joined by ","
    QString content;
};

struct ScheduleResponse {
    bool scheduled = false;
    bool mailSent = false;
    QString message;
};

Q_DECLARE_METATYPE(UIStatus)
Q_DECLARE_METATYPE(StatusChange)
Q_DECLARE_METATYPE(MeetingRequest)
Q_DECLARE_METATYPE(MeetingResponse)
Q_DECLARE_METATYPE(ScheduleRequest)
Q_DECLARE_METATYPE(ScheduleResponse)
