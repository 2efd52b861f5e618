// The meeting manager: one per application, kept by the meeting flow from start to exit. For
// each meeting it creates the meeting window (loading screen first) and the objects that live
// while the meeting runs, and tears them down when the meeting ends. It is the running
// meeting's notify target through its notify bridge, whose signals it re-emits as its own and
// follows on the windows it owns. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include "app/windows/MeetingWindows.h"
#include "core/container/ConfObject.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingNotifyBridge.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/MeetingTypes.h"
#include "ui/meeting/MeetingWindowHooks.h"

class CameraChooseUI;
class FloatingWindow;
class IMarkToolBar;
class IAudioDevice;
class CMultiVideoUI;
class IUserManager;
class MicrophoneChooseUI;
class ShareChooseUI;
class MeetingToolbar;
class MeetingUI;

class CMeetingManager : public MeetingSession, public CConfObject, public IMeetingManager {
    Q_OBJECT

public:
    // The meeting's windows get what `context` holds (copied; its hooks are not owned).
    explicit CMeetingManager(const MeetingContext& context = MeetingContext());
    // Deletes nothing of a meeting: releaseMeeting and releaseMeetingUi do.
    ~CMeetingManager() override;

    // IMeetingManager.
    QObject* qobject() override { return this; }
    IConfMainNotify* notify() override { return &m_bridge; }
    // The notices of the running meeting, turned into the signals this manager re-emits.
    MeetingNotifyBridge* bridge() { return &m_bridge; }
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
    IConfDataContainer* container() const override { return m_pConfDataContainer; }
    MeetingUI* meetingUi() const { return m_pMeetingUi; }
    bool isCreateMeeting() const override { return m_bCreateMeeting; }
    bool isNeedClose() const override { return m_bNeedClose; }
    void changeCloseFlag() override { m_bNeedClose = !m_bNeedClose; }
    bool isHostCloseMeeting() const override { return m_bHostCloseMeeting; }
    bool isFirstT5Join() const { return m_bFirstT5Join; }
    // What the meeting's windows are handed; tests change it before the windows use it.
    MeetingContext& context() override { return m_context; }
    // The panels built by initPopUpDialog, in its order (null where no hook built one).
    QList<QWidget*> popUps() const;
    // The participants panel, from initPopUpDialog to releaseMeeting; null where none was built.
    QWidget* getPresentListUI() const { return m_presentList.widget; }
    MeetingToolbar* meetingToolbar() const;
    // The meeting's video area, from initMeeting to releaseMeeting.
    CMultiVideoUI* multiVideo() const { return m_pMultiVideo; }
    // The local participant's camera `channelId` leaves or joins the video area (the area's
    // switch between this computer and a meeting-room device: first remove, then add).
    void RemoveLocalVideo(unsigned char channelId) override;
    void AddLocalVideo(unsigned char channelId) override;
    // Adds one camera of a participant to the video area and to every extra-screen window;
    // the result is the video area's (false without one). The last argument is not used.
    bool AddVideoAndRelayWindow(unsigned int userId, unsigned char channelId, signed char unused = 0);
    // Removes one camera from the video area and every extra-screen window.
    void RemoveVideoAndRelayWindow(unsigned int userId, unsigned char channelId);
    // The extra-screen video windows, indexed by screen number (none is made in this system).
    QVector<CMultiVideoUI*>* getAllExtraVideoUi() override { return &m_vecExtraVideo; }
    // Publishes the routes of the extra-screen windows' tiles for the media receive threads.
    void publishExtraVideoRoutes();
    // The whiteboard's container view, handed over by the meeting window that made it; the
    // manager deletes it when the meeting ends.
    void setMultiWB(QWidget* view) override;
    QWidget* multiWB() const { return m_pMultiWB; }
    FloatingWindow* floatingWindow() const { return m_pShareUi; }
    // The room window state the floating share window last sent; a cleared one while there is
    // no floating window.
    RoomWndState floatingRoomWndState() const override;

    // The meeting flow's own notice (the local camera off): through the bridge, as the core's.
    void OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) override;

    // The meeting back on this computer: the device state cleared, local audio unmuted, and
    // sig_t5Exit for the device windows.
    void T5Exit();
    // Announces the device's microphone and camera as the local participant's channels when
    // his record lacks them.
    void SendT5AVInfo(int operation);
    CameraChooseUI* cameraChooser() const;
    MicrophoneChooseUI* microphoneChooser() const;

public slots:
    void switchToShareMode(bool bSwitch, bool bWBstate) override;
    // What an extra screen shows; a screen without a window is ignored. Always true.
    bool onExtraScreenDisplayChange(int screenId, EN_EXTRAL_SCREEN_DISPLAY_TYPE type, QVector<long> userIds);
    // The participants the window of that screen shows; empty for a screen without a window.
    QVector<long> getUserByScreenID(int id);
    EN_EXTRAL_SCREEN_DISPLAY_TYPE getDisplayTypeBy(int screenId);
    // The desktop's screen count changed while a meeting runs. No extra-screen window is made
    // in this system, so there is nothing to follow; the change is logged.
    void onScreenCountChanged(int count);
    // The device client's answers during a meeting.
    void onT5JoinMeeting(bool sucess, uint64_t t5id);
    void onT5LostContrl(uint64_t t5id);
    void onT5ReConnect(uint64_t t5id);

private:
    // The bridge's signals: re-emitted as this manager's, and the steps on the owned windows.
    void connectBridge();
    void showEnteredCamera(DWORD userId, BYTE channelId);
    void removeLeftUser(DWORD userId);
    void followDataState(DWORD userId, BYTE state, bool localNotHost);
    void followLocalPresenter();
    void followVideoState(DWORD userId, BYTE state, BYTE channelId);
    void followLocalWBMarkState(DWORD userId, BYTE state);
    void followKnock(DWORD userId, const wchar_t* name, bool inLine);
    void setMeetingTitle(const QString& name);

    void deletePopUps();
    IUserManager* users() const;
    // The extra-screen window of a screen, null (with one log line) when there is none.
    CMultiVideoUI* extraVideoOf(int screenId, const char* caller) const;

    void connectDeviceClient();
    void disconnectDeviceClient();
    IAudioDevice* audioDevice() const;

    MeetingNotifyBridge m_bridge;
    QList<QMetaObject::Connection> m_deviceLinks;
    IConfMainAction* m_pMainAction = nullptr;
    MeetingUI* m_pMeetingUi = nullptr;
    CMultiVideoUI* m_pMultiVideo = nullptr;
    // Guarded: a window released before the meeting started takes the view with it.
    QPointer<QWidget> m_pMultiWB;
    // Video windows of extra screens; none is made in this system.
    QVector<CMultiVideoUI*> m_vecExtraVideo;
    // Lives as a child of the window that holds it and goes with that window.
    QPointer<MeetingToolbar> m_pToolbar;
    FloatingWindow* m_pShareUi = nullptr;
    IMarkToolBar* m_pMarkToolBar = nullptr;
    CameraChooseUI* m_pCameraChooseUI = nullptr;
    MicrophoneChooseUI* m_pMicrophoneChooseUI = nullptr;
    MadePanel m_chat;
    MadePanel m_presentList;
    // The desktop's screenCountChanged(int), from initMeeting to releaseMeeting.
    QMetaObject::Connection m_screenCountLink;
    ShareChooseUI* m_pShareChooseUI = nullptr;
    MadePanel m_invite;
    MadePanel m_joinRequest;
    int m_nMeetingType = 0;
    bool m_bNeedClose = false;
    bool m_bHostCloseMeeting = false;
    bool m_bAppCallClose = false;
    bool m_bCreateMeeting = false;
    bool m_bFirstT5Join = false;
    MeetingContext m_context;
    KVSystemTray* m_pSystemTray = nullptr;
    IT5StartMeetingUI* m_pT5StartMeetingUI = nullptr;
};
