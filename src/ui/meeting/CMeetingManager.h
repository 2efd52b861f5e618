// The meeting manager: one per application, kept by the meeting flow from start to exit. For
// each meeting it creates the meeting window (loading screen first) and the objects that live
// while the meeting runs, and tears them down when the meeting ends. It is the running
// meeting's notify target. Main thread only.
#pragma once

#include <QObject>
#include <QVector>

#include "app/HubRecords.h"
#include "app/windows/ConfMainNotifyDefaults.h"
#include "app/windows/MeetingWindows.h"
#include "core/ConfObject.h"
#include "core/IConfMainNotify.h"

class CMultiVideoUI;
class MeetingUI;

// Told when the user gives up a reconnection.
class IReconnectNotify {
public:
    virtual ~IReconnectNotify() = default;
    virtual void OnReconnectCancel() = 0;
};

class CMeetingManager : public QObject,
                        public CConfObject,
                        public ConfMainNotifyDefaults,
                        public IReconnectNotify,
                        public IMeetingManager {
    Q_OBJECT

public:
    CMeetingManager();
    // Deletes nothing of a meeting: releaseMeeting and releaseMeetingUi do.
    ~CMeetingManager() override;

    // IMeetingManager.
    QObject* qobject() override { return this; }
    IConfMainNotify* notify() override { return this; }
    void setContainer(IConfDataContainer* container) override;
    void createMeetingUi() override;
    void releaseMeetingUi() override;
    void initMeeting() override;
    void releaseMeeting() override;
    IMeetingUI* getMeetingUi() override;
    IFloatingWindow* getShareUi() override;
    void SetAction(IConfMainAction* action) override;
    IConfMainAction* getMainAction() override { return m_pMainAction; }
    void setIsCreateMeeting(bool creating) override;
    void setCloseFlag(bool closing) override;
    void appCallClose(bool called) override;
    bool isAppCallClose() override { return m_bAppCallClose; }
    int currentMeetingType() override { return m_nMeetingType; }
    void setSystemTray(KVSystemTray* tray) override;
    void setT5StartMeetingUI(IT5StartMeetingUI* dialog) override;
    IT5StartMeetingUI* getT5StartMeetingUI() override { return m_pT5StartMeetingUI; }

    void initPopUpDialog();
    IConfDataContainer* container() const { return m_pConfDataContainer; }
    MeetingUI* meetingUi() const { return m_pMeetingUi; }
    bool isCreateMeeting() const { return m_bCreateMeeting; }
    bool isNeedClose() const { return m_bNeedClose; }
    void changeCloseFlag() { m_bNeedClose = !m_bNeedClose; }
    bool isHostCloseMeeting() const { return m_bHostCloseMeeting; }
    bool isFirstT5Join() const { return m_bFirstT5Join; }
    // The panels built by initPopUpDialog, in its order (null where no hook built one).
    QList<QWidget*> popUps() const;
    // The meeting's video area, from initMeeting to releaseMeeting.
    CMultiVideoUI* multiVideo() const { return m_pMultiVideo; }
    // The local participant's camera `channelId` leaves or joins the video area (the area's
    // switch between this computer and a meeting-room device: first remove, then add).
    void RemoveLocalVideo(unsigned char channelId);
    void AddLocalVideo(unsigned char channelId);
    // Publishes the routes of the extra-screen windows' tiles for the media receive threads.
    void publishExtraVideoRoutes();
    // Leaves device mode: the device-meeting state forgets the device, and the window is told
    // through sig_t5Exit so that audio and video return to this computer.
    void T5Exit();

    // IConfMainNotify: the session and close-room notices reach the meeting flow; the
    // others are filled in with the conference notifications of the window.
    void OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) override;
    void OnCloseRoom(int reason) override;
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;

    // IReconnectNotify.
    void OnReconnectCancel() override {}

signals:
    void userDataState(DWORD dwStateUserID, BYTE bDataState);
    void userVideoState(DWORD dwStateUserID, BYTE bState, BYTE bID);
    void sig_t5Exit();

public slots:
    void switchToShareMode(bool bSwitch, bool bWBstate) override;
    void onScreenCountChanged(int) {}

private:
    void deletePopUps();

    IConfMainAction* m_pMainAction = nullptr;
    MeetingUI* m_pMeetingUi = nullptr;
    CMultiVideoUI* m_pMultiVideo = nullptr;
    // Video windows of extra screens; none is made in this system.
    QVector<CMultiVideoUI*> m_vecExtraVideo;
    QWidget* m_pCameraChooseUI = nullptr;
    QWidget* m_pMicrophoneChooseUI = nullptr;
    QWidget* m_pChatUI = nullptr;
    QWidget* m_pPresentListUI = nullptr;
    QWidget* m_pShareChooseUI = nullptr;
    QWidget* m_pInviteUI = nullptr;
    QWidget* m_pJoinRequestUI = nullptr;
    int m_nMeetingType = 0;
    bool m_bNeedClose = false;
    bool m_bHostCloseMeeting = false;
    bool m_bAppCallClose = false;
    bool m_bCreateMeeting = false;
    bool m_bFirstT5Join = false;
    KVSystemTray* m_pSystemTray = nullptr;
    IT5StartMeetingUI* m_pT5StartMeetingUI = nullptr;
};
