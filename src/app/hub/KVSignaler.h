// The application-wide signal hub: windows and services that do not call each other meet
// here. Senders emit a hub signal; receivers connect to it (mostly by signature text, kept in
// a KVSignalerGuard). Every sender and receiver lives on the main thread, so a hub signal is
// delivered synchronously, in the order the receivers connected. The hub has no lock.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

#include "app/hub/HubRecords.h"
#include "t5/T5DeviceInfo.h"

namespace T5 {
namespace Base {
enum T5StateType : int;
}
}  // namespace T5

class KVSignaler : public QObject {
    Q_OBJECT

public:
    // The one hub, made on first use (thread-safe) and destroyed when the process ends.
    static KVSignaler* instance();

    // The order of these signals is the order of the meta-object's methods, 0 to 38.
signals:
    void sig_system_userQuitApp();
    void sig_setting_messageChanged();
    void sig_loginResponse(bool success, QString message, bool third);
    void sig_logoutResponse(bool success, bool autoLogin);
    void sig_t5DeviceShowed(bool bShow);
    // False when the settings dialog is shown, true when it closes.
    void sig_systemSettingShowed(bool bShow);
    void sig_t5DeviceNameChanged(QString name);
    void sig_t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type);
    // By non-constant reference: its connections must stay direct.
    void sig_syncT5DeviceList(uint64_t t5id, T5::T5DeviceInfoList& rsp);
    void sig_microphoneSoundDigital(uint64_t t5id, uint32_t digital);
    void sig_t5DeviceDeleted(uint64_t);
    void sig_t5_servicelost();
    void sig_freeT5Count_change(int count);
    void sig_t5StartMeetingUIClosed();
    void sig_systemTrayMenuShow(bool);
    void sig_t5lostConnect();
    void sig_meeting_begin();
    void sig_meeting_end();
    void sig_meeting_roomIsLocked();
    void sig_meeting_loginInRoom();
    void sig_meeting_frontUserLogining();
    void sig_meeting_cancelStart();
    void sig_meeting_startRequest(MeetingRequest request);
    void sig_meeting_startResponse(MeetingResponse response);
    void sig_meeting_reconnectRequest();
    void sig_meeting_reconnectResponse(MeetingResponse response);
    void sig_meeting_joinRequest(MeetingRequest request);
    void sig_meeting_joinResponse(MeetingResponse response);
    void sig_meeting_scheduleRequest(ScheduleRequest request);
    void sig_meeting_scheduleResponse(bool success, bool sendEmail, QString message);
    void sig_meeting_listRefreshRequest();
    void sig_meeting_listRefreshResponse(MeetingResponse response);
    void sig_meeting_deleteRequest(MeetingRequest request);
    void sig_meeting_deleteResponse(MeetingResponse response);
    void sig_meeting_closeRequest();
    void sig_shareContrl_state_change(DWORD dwDstUserID, BYTE bState);
    void sig_hostReleaseControl(DWORD dwSrcUserID, DWORD dwDstUserID, BYTE bState);
    void sig_flustRecordTip();
    void sig_ui_statusChange(const StatusChange& data);

private:
    KVSignaler() = default;
};
