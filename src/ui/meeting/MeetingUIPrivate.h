// The private part of the meeting window, shared by its source files and its tests.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "app/windows/MeetingWindows.h"
#include "interfaces/IVncViewMP.h"
#include "ui/meeting/MeetingMenu.h"
#include "ui/meeting/MeetingToolbar.h"

class CMeetingManager;
class CMultiVideoUI;
class KVLoadingWidget;
class IMarkToolBar;
class KVPushButton;
class MeetingUI;
class QLabel;
class ShareControlToolUi;
class QPushButton;
class QVBoxLayout;
class IConfDataContainer;
class QWidget;
class Ui_MeetingUI;

// Seams of the window towards services that tests replace; the defaults call the real ones.
struct MeetingUISeams {
    // Queues a confirmation question; reply gets 0 for OK, 1 for Cancel.
    std::function<void(const QString& title, const QString& text, QPoint centre,
                       std::function<void(int)> reply)>
        question;
    // Sets the user's presence with the contact service (2: in a meeting).
    std::function<void(int state)> setUserState;
    // The primary screen's available and whole geometry.
    std::function<QRect()> availableGeometry;
    std::function<QRect()> screenGeometry;

    static MeetingUISeams& current();
};

class MeetingUIPrivate {
public:
    explicit MeetingUIPrivate(MeetingUI* window);

    void cancelStart();
    void cancelJoin();
    void onJoinResponse(bool ok);
    void onJoinTimeout();
    // The normal geometry: 900 x 645 centred on the primary screen.
    void applyNormal();
    // The maximised geometry and buttons.
    void applyMax();
    void showVideoArea();
    // The title label: the whole title in full screen, else elided to a third of the bar.
    void updateTitleText();
    void hideVideoArea();
    IConfDataContainer* container() const;
    // The viewer's rectangle becomes (0, 0) and the size of `widget`, while a share is viewed.
    void updateViewerRect(QWidget* widget);
    // True while an extra-screen video window shows the shared data.
    bool extraScreenShowsData() const;
    // The height of a data view on a stage `stageHeight` high.
    int dataViewHeight(int stageHeight) const;
    // Makes `view` a frameless window covering screen `screen` and shows it.
    void moveToScreen(QWidget* view, int screen);
    // Gives `view` the stage as its parent again, hidden.
    void dockOnStage(QWidget* view);
    // The video area in `mode` (no change without one), re-laid out.
    void setVideoMode(int mode);
    // Remembers the video layout unless it is the data layout, then shows the data layout.
    void enterDataLayout();
    // The annotation tool bar at the middle of the primary screen's width, a fifth down.
    void placeMarkToolBar();
    // The device steps while a meeting-room device is controlled and the local user does not
    // present: the tiled-view toggle, and after a share also the device page.
    void deviceTileStep(bool presenter);
    void showDevicePage();
    // Gives every hand-off still queued back to its handler (the window is going).
    void dropPending();
    void showTip(const QString& text, Qt::TextFormat format);
    // Re-sizes the data views in use after the stage changed.
    void resizeDataViews();
    // The device part: the button clicks, the container's audio device, the device page.
    void linkDeviceButtons();
    class IAudioDevice* audioDevice() const;
    void ensureT5Page();

    MeetingUI* owner;
    CMeetingManager* manager = nullptr;
    // Hand-offs emitted and not yet delivered, in emission order: those the window's end
    // leaves go back to their handlers' pools instead of being lost with the queued events.
    std::mutex pendingLock;
    std::deque<std::pair<MsgHandler*, CMsgMpNode*>> pending;
    Ui_MeetingUI* ui = nullptr;
    QRect maxGeometry;
    int prevWindowState = 0;
    int windowState = 0;
    KVLoadingWidget* loading = nullptr;
    QTimer* joinWaitTimer = nullptr;
    IMeetingUI::LoadType loadType = IMeetingUI::Unknown;
    int cameraState = 0;
    int audioState = 2;
    bool avTestPlaced = false;
    int shareState = 0;
    bool wbShown = false;
    uint32_t shareHostId = 0;
    bool shareShowEvent = false;
    QWidget* videoContainer = nullptr;
    QVBoxLayout* videoLayout = nullptr;
    CMultiVideoUI* videoArea = nullptr;
    QPushButton* saveWbBtn = nullptr;
    KVPushButton* tiledBtn = nullptr;
    KVPushButton* fullScreenBtn = nullptr;
    QWidget* toolBtnBar = nullptr;
    QTimer mouseSleepTimer;
    int extraScreen = 65535;
    QString meetingTitle;
    int savedLayoutMode = 1;
    bool t5TileToggle = false;

    // The share view: the viewer tool bar above the area the viewer draws in.
    QWidget* shareView = nullptr;
    ShareControlToolUi* shareControl = nullptr;
    QWidget* shareArea = nullptr;
    VNCViewConfig viewConfig{};
    // The whiteboard view with the whiteboard's container view (from the panels' library).
    QWidget* wbView = nullptr;
    QVBoxLayout* wbLayout = nullptr;
    QPointer<QWidget> wbUi;
    // The presenter-request dialog, parentless, deleted with the window.
    QPointer<QWidget> presentRequestUi;
    IMarkToolBar* markToolBar = nullptr;
    // The meeting tool bar goes with the window that holds it, so it may go first.
    QPointer<MeetingToolbar> toolbar;
    MoreMenu moreMenu;
    // The device page over the stage with the device panel (from the settings library).
    QWidget* t5Page = nullptr;
    class IT5MeetingPanel* t5Panel = nullptr;
    QPointer<class CameraChooseUI> cameraChooser;
    QPointer<class MicrophoneChooseUI> microphoneChooser;
    QWidget* audioTestDialog = nullptr;
    bool deviceSignalsLinked = false;
    QLabel* tipLabel = nullptr;
    QTimer* tipTimer = nullptr;
    QString savedWbPath;
};
