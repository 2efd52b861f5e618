// The floating share window: while this computer shares its screen or a whiteboard the meeting
// window hides and this small always-on-top window carries the presenter's controls. It owns
// this computer's share state: it starts and stops the sharing host, announces the window
// state and the VNC state to the meeting, switches annotation, and keeps the share list bar
// and the whiteboard tab window beside it. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/windows/MeetingWindows.h"
#include "interfaces/IVncHostMP.h"
#include "core/records/PeerDataRecords.h"
#include "uikit/ITranslator.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/MeetingToolbar.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/MeetingTypes.h"

class MeetingSession;
class CMultiVideoUI;
class CameraChooseUI;
class IMarkToolBar;
class ITabWhiteBoardForm;
class KVPushButton;
class MeetingToolbar;
class MicrophoneChooseUI;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ShareChooseUI;
class ShareListForm;
class ShareMenu;

class Ui_FloatingWindow {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* m_widgetTop = nullptr;
    KVPushButton* cameraBtn = nullptr;
    QPushButton* videoMoreBtn = nullptr;
    KVPushButton* audioBtn = nullptr;
    QPushButton* audioMoreBtn = nullptr;
    QWidget* share_toolbar = nullptr;
    QPushButton* moreBtn = nullptr;
    QWidget* m_widget_Bottom = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* movechange = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labelMeetingID = nullptr;
    QPushButton* stopShareBtn = nullptr;
    QPushButton* pauseShareBtn = nullptr;
    KVPushButton* markBtn = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);
};

class FloatingWindow : public QWidget, public ITranslator, public IFloatingWindow {
    Q_OBJECT

public:
    explicit FloatingWindow(QWidget* parent = nullptr, MeetingSession* manager = nullptr);
    ~FloatingWindow() override;

    QWidget* widget() override { return this; }
    void loadMeetingId();
    void setMeetingToolbar(MeetingToolbar* toolbar) { m_pToolbar = toolbar; }
    QWidget* parentOfMeetingToolbar() const;
    void initChildWidget(CMultiVideoUI* video);
    void initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone);
    void setShareChooseUI(ShareChooseUI* chooser);
    KVPushButton* getCameraBtn() const;
    KVPushButton* getAudioBtn() const;

    void hideWidget();
    void setMultiVideo(CMultiVideoUI* video);
    void setMultiWBUI(QWidget* view);
    // The bar also hands its tool clicks to the whiteboard tab window.
    void setMarkToolBar(IMarkToolBar* bar);
    void showWidget(bool whiteboard);

    int getState() const { return m_nHostState; }
    RoomWndState* getRoomWndState() { return &m_wndState; }
    const VNCHostConfig& hostConfig() const { return m_hostConfig; }
    bool isPaused() const { return m_bPaused; }
    bool isMarking() const { return m_bMarking; }
    ShareListForm* shareListForm() const { return m_pShareListForm; }
    ShareMenu* shareMenu() const { return m_pShareMenu; }
    Ui_FloatingWindow* form() const { return ui; }

    void StopVncHost();
    void wndStateChange();
    void retranslate() override;

    // How long a screen share keeps the top bar open; tests shorten it.
    static int& topBarCollapseMs();

public slots:
    void OnUserDataState(DWORD dwStateUserID, BYTE bDataState);
    void OnUserAudioState(DWORD, BYTE) {}
    void OnUserVideoState(DWORD, BYTE, BYTE) {}
    // The sharing host's word (1 logged in, 2 refused, 3 closed, 4 ended): the share is
    // announced only once the sharing server took the host's login.
    void OnVncHostNotify(unsigned int code);
    void cameraBtnClicked();
    void cameraArrowClicked();
    void audioBtnClicked();
    void audioArrowClicked();
    void stopBtnClicked() override;
    void pauseBtnClicked();
    void markBtnClicked();
    void cameraBtnStateChanged(int state);
    void audioBtnStateChanged(int state);
    void slot_flushT5DeviceInfo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Starts the host for the current settings; false when the container refused it. The
    // share is announced once the host's login is accepted.
    bool startHost();
    void hostAccepted();
    // A refused start or resume: nothing is announced and share mode ends.
    void hostRefused();
    void placeMarkToolBar();
    void updateDeviceButtons();
    void extraScreensFollow();
    static bool twoScreens();

    Ui_FloatingWindow* ui;
    QPointer<MeetingSession> m_pManager;
    VNCHostConfig m_hostConfig;
    RoomWndState m_wndState;
    int m_nHostState = 0;
    int m_nAudioState = 2;
    int m_nCameraState = 1;
    bool m_bMarking = false;
    bool m_bPaused = false;
    // The host runs and the sharing server has not yet answered its login: nothing announced.
    bool m_bAwaitingLogin = false;
    QPointer<CameraChooseUI> m_pCameraChooseUI;
    QPointer<MicrophoneChooseUI> m_pMicrophoneChooseUI;
    QPointer<MeetingToolbar> m_pToolbar;
    ShareListForm* m_pShareListForm = nullptr;
    ITabWhiteBoardForm* m_pWBForm = nullptr;
    IMarkToolBar* m_pMarkToolBar = nullptr;
    ShareMenu* m_pShareMenu = nullptr;
    QList<QMetaObject::Connection> m_buttonLinks;
};
