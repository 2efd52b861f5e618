// The meeting flow: listens on KVSignaler for the meeting requests of the windows, hands them
// to the meeting service, offers a free meeting-room device before a start or join, shows the
// meeting window as a loading screen, creates the core's running meeting with the meeting
// manager as its notify target, tears a meeting down in a fixed order, shows failures and
// asks the application for state changes. A start or join that arrives while another one is
// being prepared is refused. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/hub/HubRecords.h"

class IMeetingManager;
class MeetingCore;
class MeetingImpl;
class MeetingProcessPrivate;
struct WindowFactory;

class MeetingProcess : public QObject {
    Q_OBJECT

public:
    // The meeting manager and the device zoom come from `windows`; a null core: the core's
    // own actions.
    explicit MeetingProcess(const WindowFactory& windows, std::unique_ptr<MeetingCore> core = nullptr);
    ~MeetingProcess() override;

    void init();
    // Null when the window table makes no meeting manager.
    IMeetingManager* getMeetingManager();
    MeetingImpl* getMeetingImpl();
    UIStatus curStatus() const;
    void setCurStatus(UIStatus status);
    // How long a quit waits after the meeting was closed for it (500 ms unless a test
    // changes it).
    void setQuitDelay(int ms);

private slots:
    void slot_t5exitMeeting(bool ok);
    void slot_meetingBegin();
    void slot_meetingJoinRequest(MeetingRequest request);
    void slot_meetingJoinResponse(MeetingResponse response);
    void slot_meetingCacelStart();
    void slot_meetingStartRequest(MeetingRequest request);
    void slot_meetingStartResponse(MeetingResponse response);
    void slot_meetingReconnectRequest();
    void slot_meetingReconnectResponse(MeetingResponse response);
    void slot_meetingScheduleRequest(ScheduleRequest request);
    void slot_meetingScheduleResponse(bool success, bool sendEmail, QString message);
    void slot_meetingDeleteRequest(MeetingRequest request);
    void slot_meetingDeleteResponse(MeetingResponse response);
    void slot_logoutResponse(bool success, bool autoLogin);
    void slot_meetingListRefreshRequest();
    void slot_meetingListRefreshResponse(MeetingResponse response);
    void slot_meetingCloseRequest();
    void slot_t5_servicelost();

private:
    friend class MeetingProcessPrivate;
    std::shared_ptr<MeetingProcessPrivate> d;
};
