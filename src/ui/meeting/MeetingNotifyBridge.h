// The running meeting's notify target: turns each notice of the conference core into a Qt
// signal, after answering on a host's behalf what needs no window (the floor to an applicant,
// annotation to a newcomer) and after reading the records a notice names. The meeting manager
// connects to these signals and keeps the video area and the windows in step. The core hands
// its notices to the main thread before dispatching them; every signal here is emitted there.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include "app/hub/HubRecords.h"
#include "app/windows/ConfMainNotifyDefaults.h"
#include "core/actions/IConfMainNotify.h"
#include "ui/meeting/MeetingNotices.h"
#include "ui/meeting/MeetingTypes.h"

class IConfDataContainer;
class IUserManager;

// Told when the user gives up a reconnection.
class IReconnectNotify {
public:
    virtual ~IReconnectNotify() = default;
    virtual void OnReconnectCancel() = 0;
};

// Emits the MeetingNotices signals, and the steps below for the manager.
class MeetingNotifyBridge : public MeetingNotices, public ConfMainNotifyDefaults, public IReconnectNotify {
    Q_OBJECT

public:
    MeetingNotifyBridge();

    // The meeting's container the notices are read against (not owned).
    void setContainer(IConfDataContainer* container) { m_container = container; }

    // IConfMainNotify: the notices that act; every other one does nothing here.
    void OnUserOnline(RoomUserInfo& user) override;
    void OnUserEnter(RoomUserInfo& user) override;
    void OnUserLeave(uint32_t userId) override;
    void OnUserAVInfoState(uint32_t userId) override;
    void OnUserAudioState(uint32_t userId, uint8_t audioId, uint8_t state) override;
    void OnUserDataState(uint32_t userId, uint8_t state) override;
    void OnUserVideoState(uint32_t userId, uint8_t state, uint8_t channel) override;
    void OnUserVNCState(uint32_t userId, uint8_t state) override;
    void OnUserWBMarkState(uint32_t userId, uint8_t state) override;
    void OnChatMsg(uint32_t src, uint32_t dst, uint32_t colour, const wchar_t* text, tagLOGFONTW* font,
                   int pointSize) override;
    void OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                    int8_t validFullMode) override;
    void OnKnockUserNotify(uint32_t userId, const wchar_t* name, int8_t inLine) override;
    void OnUserKicked(uint32_t userId) override;
    void OnCloseRoom(int reason) override;
    void OnWillCloseRoom(int reason) override;
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void OnMainRoomUserLeave(uint32_t userId) override;
    void OnModifyMeetingName(const char* name) override;
    void OnVncHostNotify(uint32_t code) override;

    // IReconnectNotify.
    void OnReconnectCancel() override {}

signals:
    // The steps the meeting manager takes on the windows it owns, each at its place among the
    // notices' signals (direct connections only: the pointers live for the call).
    // An entering participant's open camera, after the wait for his first notices.
    void enteredCameraOpen(DWORD userId, BYTE channelId);
    // A participant left the room (after userLeave).
    void userLeft(DWORD userId);
    // Before userDataState; `localNotHost` when it is the local user and he is not the host.
    void dataStateArriving(DWORD userId, BYTE state, bool localNotHost);
    // The local user became presenter (after userDataState and hostNotifySignal).
    void localBecamePresenter();
    // Before userVideoState: the camera's window opens or closes.
    void videoStateArriving(DWORD userId, BYTE state, BYTE channelId);
    // The local user's annotation right changed (after userWBMarkState).
    void localWBMarkState(DWORD userId, BYTE state);
    // A participant knocks at the locked room (`inLine`) or gave up.
    void knockUser(DWORD userId, const wchar_t* name, bool inLine);
    // The user acknowledged that the room was closed (before the close request).
    void roomCloseAcknowledged();
    // The meeting's new name while a meeting runs.
    void meetingNameChanged(const QString& name);

private:
    IUserManager* users() const;

    IConfDataContainer* m_container = nullptr;
};
