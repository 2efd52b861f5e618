// The in-meeting window: a frameless window with a title bar, a stage for the video area and a
// bottom tool bar; its loading screen while a meeting starts, is joined or reconnects; and the
// hand-off of framework messages to the main thread. Main thread, except postMsgToUIThread.
// The window builds its parts (MeetingFrame, MeetingShareControl, MeetingDeviceBar and
// MeetingNotifyRouter, held by its private part) and links them to each other.
#pragma once

#include <QMetaType>
#include <QString>
#include <QWidget>
#include <memory>

#include "app/windows/MeetingWindows.h"
#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "ui/meeting/IShareUI.h"
#include "ui/meeting/MeetingTypes.h"
#include "ui/meeting/MeetingUIForm.h"

namespace T5 {
namespace Base {
enum T5StateType : int;
}
}  // namespace T5

class CameraChooseUI;
class MeetingSession;
class CMultiVideoUI;
class MicrophoneChooseUI;
class IMarkToolBar;
struct RoomWndState;
class KVLoadingWidget;
class KVPushButton;
class KvTitleBar;
class MeetingDeviceBar;
class MeetingFrame;
class MeetingShareControl;
class MeetingUIPrivate;
class MeetingToolbar;

Q_DECLARE_METATYPE(MsgHandler*)
Q_DECLARE_METATYPE(CMsgMpNode*)

class MeetingUI : public QWidget, public IMeetingUI, public IShareUI {
    Q_OBJECT

public:
    // `manager` answers the close questions (creating, need close, host close, share mode) and
    // holds what the window is handed (hooks, time constants, seams); it must not be null.
    explicit MeetingUI(MeetingSession* manager, QWidget* parent = nullptr);
    ~MeetingUI() override;

    // The current window (main thread); see IMeetingUI::withCurrent for other threads.
    static MeetingUI* share();

    // IMeetingUI.
    QWidget* widget() override { return this; }
    void setLoadType(LoadType type) override;
    void fakeShow() override;
    void loadingForbidClick() override;
    void stopLoading() override;
    void onClickOnDock() override;
    // Any thread: emits signal_toUIThread, delivered queued on the main thread.
    void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) override;

    void startLoading();
    void T5BeginLoading();

    // Window states (normal, maximised, minimised, full screen) and titles.
    bool isRealFullScreen() const;
    bool isRealMax() const;
    void showQuitShareMode();
    void loadMeetingId();
    void setMeetingTitleName(const QString& name);
    void retranslate();
    QWidget* parentOfMeetingToolbar();
    // Puts the video area on the stage once the room is entered, in the normal arrangement.
    void showWidgets();
    void focusex();

    // IShareUI.
    bool isCurControled() override { return false; }
    int getCurShareState() override;
    uint32_t getCurShareHostID() override;

    // What the meeting manager and the panels ask of the share and whiteboard views.
    // The views over the top of the stage: the whole height when no video is shown or the
    // meeting runs on a meeting-room device, else three quarters.
    void resizeShareView();
    void resizeWBView();
    // The screen on which the shared data is shown; 65535 is this window's stage.
    void setDisplayDataExtraScreen(int screen);
    int getCurDisplayDataExtralScreen() const;
    bool isCurShareWB() const;
    // The video layout to return to once shared data is no longer shown, and the return.
    void saveVideoLayout();
    void restoreVideoLayout();
    // This computer's screen share and the view of another's.
    void startVncHost();
    void stopVncHost();
    void startVncView();
    void stopVncView();
    void setWbMarkToolVisible(bool show);
    void setShareShowEvent(bool shown);
    // Detaches and deletes the share and whiteboard views (they may be windows of their own).
    void resetShareParent();
    // The annotation tool bar (owned by the meeting manager; null until one is given).
    void setMarkToolBar(IMarkToolBar* markToolBar);

    // The meeting manager's set-up of the stage and the device buttons: the video area the
    // window shows (none while this computer shares its screen) and its removal before the
    // window goes; the choosers (owned by the manager); the stage's default picture goes once
    // the meeting runs.
    void setMultiVideo(CMultiVideoUI* videoArea);
    void removeLayout(CMultiVideoUI* videoArea);
    void initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone);
    void restoreBackgroundImage();
    // The tiled-view button follows the number of videos and the data shown.
    void checkTiledBtn();
    void setCameraBtnState(int state);
    void setAudioBtnState(int state);
    KVPushButton* getCameraBtn();
    KVPushButton* getAudioBtn();
    bool haveAudioDevice();
    bool haveVideoDevice();
    // The device page covers the whole stage.
    void resizeT5MeetingUI();

    // The parts, for what is not the window's own (their buttons and signals reach them
    // directly), and the window's own widgets.
    MeetingFrame& frame();
    MeetingShareControl& shares();
    MeetingDeviceBar& deviceBar();
    QWidget* stage();
    MeetingToolbar* meetingToolbar() const;
    Ui_MeetingUI* ui();
    KvTitleBar* titleBar();
    KVLoadingWidget* loadingWidget();

signals:
    void signal_toUIThread(MsgHandler* target, CMsgMpNode* node);
    void sgl_resetMarkTool2Pencil();

public slots:
    void slot_toUIThread(MsgHandler* target, CMsgMpNode* node);
    void slot_meetingRoomIsLock();
    void slot_clearCancelButton();
    void minBtnClicked();
    void maxBtnClicked();
    void restoreBtnClicked();
    void activiceShow();
    void onFullScreenBtnClicked();
    void setFullScreenBtnStyle();
    void onMouseSleepTimeOn();
    // The argument is not used; the window's own set-up steps follow with the device buttons.
    void initChildWidget(CMultiVideoUI* pMultiVideoUi);
    // The meeting manager's notifications (Qt signals of the same names).
    void OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState);
    void OnUserDataState(DWORD dwStateUserID, BYTE bDataState);
    void OnWndState(RoomWndState& state, VideoItemPosList lsVideoPos, BOOL bValidFullMode);
    void OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState);
    // A participant was removed from the meeting; only the local user's removal is told.
    void OnUserKicked(DWORD dwKickUserID);
    void OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState);
    void OnUserVideoState(DWORD dwStateUserID, BYTE bState, BYTE bID);
    // The meeting tool bar follows the local user's role: host, presenter or participant.
    void switchUserToolBar();
    // The meeting tool bar, built inside parentOfMeetingToolbar() (not owned).
    void setMeetingToolbar(MeetingToolbar* toolbar);
    // The local device buttons, as the meeting manager sets them when a device joins.
    void initLocalDevice();
    void cameraBtnClicked();
    void audioBtnClicked();
    // The choosers open or close.
    void cameraArrowClicked();
    void audioArrowClicked();
    // Saves the active whiteboard as a picture.
    void clientSaveWBBtnClicked();
    // The device mode: the meeting's media on the device or back on this computer; the
    // device chooser, the device client's results and the user's device list.
    void switchToT5Mode(bool toDevice);
    void T5BtnClicked();
    void onT5CameraOpen(uint64_t t5id, bool ok);
    void onT5MicrophoneOpen(bool ok);
    void slot_t5StartMeetingUIClosed();
    void slot_t5joinMeeting(bool ok, uint64_t t5id);
    void slot_server_lostT5Control(uint64_t t5id);
    void slot_getT5ControlBack(uint64_t t5id, bool ok, T5::Base::T5StateType state);
    void slot_flushT5DeviceInfo();
    void slot_deviceAdded(uint64_t t5id, bool ok, bool valid);
    void slot_deviceDeleted(uint64_t t5id);
    // The tiled-view button.
    void setTiledBtnStyle();
    void onTiledBtnClicked();
    void resetTiledBtnState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class MeetingUIPrivate;
    std::shared_ptr<MeetingUIPrivate> d;
};
