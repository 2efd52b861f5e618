// The in-meeting window: a frameless window with a title bar, a stage for the video area and a
// bottom tool bar; its loading screen while a meeting starts, is joined or reconnects; and the
// hand-off of framework messages to the main thread. Main thread, except postMsgToUIThread.
// The window wires its parts (MeetingFrame, MeetingShareControl, MeetingDeviceBar and
// MeetingNotifyRouter, held by its private part) and forwards its operations to them.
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
class QLabel;
class ShareControlToolUi;
struct RoomWndState;
struct VNCViewConfig;
class KVLoadingWidget;
class KVPushButton;
class KvTitleBar;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;
class MeetingUIPrivate;
class MeetingToolbar;
class MoreMenu;

Q_DECLARE_METATYPE(MsgHandler*)
Q_DECLARE_METATYPE(CMsgMpNode*)

// The window's widget tree; the style sheet selects the widgets by these object names.
class Ui_MeetingUI {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    KvTitleBar* titleWidget = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QWidget* stackedWidget = nullptr;
    QWidget* toolWidget = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QWidget* toolWidgetLeft = nullptr;
    KVPushButton* cameraBtn = nullptr;
    QPushButton* cameraArrowBtn = nullptr;
    KVPushButton* audioBtn = nullptr;
    QPushButton* audioArrowBtn = nullptr;
    KVPushButton* T5Btn = nullptr;
    QWidget* toolWidgetCenter = nullptr;
    QWidget* toolWidgetRight = nullptr;
    QPushButton* shutdownBtn = nullptr;
    QPushButton* moreBtn = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);
};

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

    LoadType loadType() const;
    void startLoading();
    void T5BeginLoading();

    // Window states: 0 normal, 1 maximised, 2 minimised, 3 full screen.
    int currentWindowState() const;
    int previousWindowState() const;
    bool isRealFullScreen() const;
    bool isRealMax() const;
    void showQuitShareMode();
    void loadMeetingId();
    void setMeetingTitleName(const QString& name);
    QString meetingTitle() const;
    void retranslate();
    QWidget* parentOfMeetingToolbar();
    QWidget* stage();
    QWidget* toolBtnBar();
    // Re-places the corner button bar at the stage's top right.
    void resizeToolBtnBar();
    // Puts the video area on the stage once the room is entered, in the normal arrangement.
    void showWidgets();
    // The meeting manager's set-up: the video area the window shows (none while this computer
    // shares its screen), and its removal from the stage before the window goes.
    void setMultiVideo(CMultiVideoUI* videoArea);
    void removeLayout(CMultiVideoUI* videoArea);
    CMultiVideoUI* multiVideo() const;
    void focusex();

    // IShareUI.
    bool isCurControled() override { return false; }
    int getCurShareState() override;
    uint32_t getCurShareHostID() override;

    // This computer's own screen share: announced when the container has a sharing host
    // (started by the floating share window), and its end.
    void startVncHost();
    void stopVncHost();
    // Viewing another participant's screen in the share view, and its end.
    void startVncView();
    void stopVncView();
    // The share view and the whiteboard view over the top of the stage: the whole height when
    // no video is shown or the meeting runs on a meeting-room device, else three quarters.
    void resizeShareView();
    void resizeWBView();
    // The screen on which the shared data is shown; 65535 is this window's stage.
    void setDisplayDataExtraScreen(int screen);
    int getCurDisplayDataExtralScreen() const;
    // Shows or hides the annotation tool bar for the whiteboard and picks pen or normal tool.
    void setWbMarkToolVisible(bool show);
    bool isCurShareWB() const;
    // The video layout to return to once shared data is no longer shown.
    void saveVideoLayout();
    void restoreVideoLayout();
    void setShareShowEvent(bool shown);
    // Detaches the share and whiteboard views (they may be windows of another screen) and
    // deletes both; the destructor runs it.
    void resetShareParent();
    // The annotation tool bar (owned by the meeting manager; null until one is given).
    void setMarkToolBar(IMarkToolBar* markToolBar);
    // The tiled-view button follows the number of videos and the data shown.
    void checkTiledBtn();
    // The meeting manager's choosers (owned by it).
    void initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone);
    // The stage loses its default picture once the meeting runs.
    void restoreBackgroundImage();
    void setCameraBtnState(int state);
    void setAudioBtnState(int state);
    int cameraBtnState() const;
    int audioBtnState() const;
    KVPushButton* getCameraBtn();
    KVPushButton* getAudioBtn();
    CameraChooseUI* cameraChooser() const;
    MicrophoneChooseUI* microphoneChooser() const;
    QWidget* t5Page() const;
    KVPushButton* tiledButton() const;
    QWidget* audioTestDialog() const;

    // What the window's tests read.
    QWidget* shareView() const;
    QWidget* shareArea() const;
    ShareControlToolUi* shareControl() const;
    QWidget* wbView() const;
    QLabel* tipLabel() const;
    QString savedWbPath() const;
    const VNCViewConfig& viewConfig() const;
    int savedLayoutMode() const;

    MeetingToolbar* meetingToolbar() const;
    MoreMenu* moreMenu() const;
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
    // Saves the active whiteboard as a picture under the pictures folder.
    void clientSaveWBBtnClicked();
    // The meeting tool bar follows the local user's role: host, presenter or participant.
    void switchUserToolBar();
    // The meeting tool bar, built inside parentOfMeetingToolbar() (not owned).
    void setMeetingToolbar(MeetingToolbar* toolbar);
    // The tiled-view button of the corner bar: normal and tiled layouts, and in device mode
    // with data shown the device page against the data view.
    void onTiledBtnClicked();
    void setTiledBtnStyle();
    void resetTiledBtnState();
    // The device page covers the stage.
    void resizeT5MeetingUI();

    // The local device buttons and their choosers.
    void initLocalDevice();
    bool haveAudioDevice();
    bool haveVideoDevice();
    void cameraBtnClicked();
    void audioBtnClicked();
    void cameraArrowClicked();
    void audioArrowClicked();
    void OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState);
    void OnUserVideoState(DWORD dwStateUserID, BYTE bState, BYTE bID);

    // The device button and the device mode.
    void T5BtnClicked();
    void switchToT5Mode(bool toDevice);
    void onT5CameraOpen(uint64_t t5id, bool ok);
    void onT5MicrophoneOpen(bool ok);
    void slot_t5StartMeetingUIClosed();
    void slot_t5joinMeeting(bool ok, uint64_t t5id);
    void slot_server_lostT5Control(uint64_t t5id);
    void slot_getT5ControlBack(uint64_t t5id, bool ok, T5::Base::T5StateType state);
    void slot_flushT5DeviceInfo();
    void slot_deviceAdded(uint64_t t5id, bool ok, bool valid);
    void slot_deviceDeleted(uint64_t t5id);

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
