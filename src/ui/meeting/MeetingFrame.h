// The meeting window's frame: the title bar and the bottom tool bar of its form, the stage with
// the video container and the corner button bar, the window states (normal, maximised,
// minimised, full screen with the tool bar that hides itself) and the title texts. Owned by the
// window, which links it to the share control's data views; main thread only.
#pragma once

#include <QRect>
#include <QString>
#include <QTimer>

#include "ui/meeting/MeetingMenu.h"
#include "ui/meeting/MeetingPartInterfaces.h"

class CMultiVideoUI;
class KVPushButton;
class MeetingStage;
class QEvent;
class QPushButton;
class QObject;
class QVBoxLayout;
class QWidget;

class MeetingFrame : public IMeetingCornerBar {
public:
    explicit MeetingFrame(MeetingStage& stage);
    // The data views re-sized whenever the stage changes (not owned).
    void setDataViews(IMeetingDataViews* views);

    // The construction steps, in the order the window runs them: the form, its title bar, the
    // video container on the stage, the corner button bar (whose tiled-view and save
    // buttons the window hands to the device bar and the share control), the tool bar's sleep
    // timer with the event filters, and the maximised geometry.
    void buildForm();
    void buildTitleBar();
    void buildStage();
    void buildCornerBar();
    void watchEvents();
    void takeMaxGeometry();

    // Window states: 0 normal, 1 maximised, 2 minimised, 3 full screen.
    void minBtnClicked();
    void maxBtnClicked();
    void restoreBtnClicked();
    // After the window was shown: back from the Dock to the state before minimising.
    void shown();
    void onClickOnDock();
    void activiceShow();
    void focusex();
    bool isRealFullScreen() const;
    bool isRealMax() const;
    int getWindowState() const;
    int getPrevWindowState() const;
    void onFullScreenBtnClicked();
    // State and tool tip of the full-screen button.
    void setFullScreenBtnStyle();
    void showQuitShareMode();
    void onMouseSleepTimeOn();

    // The stage: the video area in the normal arrangement once the room is entered.
    void showWidgets();
    void setMultiVideo(CMultiVideoUI* videoArea);
    void removeLayout(CMultiVideoUI* videoArea);
    CMultiVideoUI* getMultiVideo() const;
    QWidget* getToolBtnBar() const;
    KVPushButton* getFullScreenBtn() const;
    KVPushButton* getTiledBtn() const;
    QPushButton* getSaveWbBtn() const;
    // Re-places the corner button bar at the stage's top right.
    void resizeToolBtnBar() override;

    // The window's event filter and resize, before the base handling.
    void filterEvent(QObject* watched, QEvent* event);
    void resized();

    // Titles.
    void loadMeetingId();
    void setMeetingTitleName(const QString& name);
    // Takes a new title as it stands; the caller repaints.
    void setMeetingTitle(const QString& title);
    // Until the room is entered, the title names the meeting being joined.
    void showJoining();
    QString getMeetingTitle() const;
    // The title label: the whole title in full screen, else elided to a third of the bar.
    void updateTitleText();

    MoreMenu* getMoreMenu();

private:
    // The normal geometry: 900 x 645 centred on the primary screen.
    void applyNormal();
    // The maximised geometry and buttons.
    void applyMax();

    MeetingStage& d;
    QWidget& window;
    IMeetingDataViews* dataViews = nullptr;
    QRect maxGeometry;
    int prevWindowState = 0;
    int windowState = 0;
    bool avTestPlaced = false;
    QWidget* videoContainer = nullptr;
    QVBoxLayout* videoLayout = nullptr;
    KVPushButton* fullScreenBtn = nullptr;
    KVPushButton* tiledBtn = nullptr;
    QPushButton* saveWbBtn = nullptr;
    QWidget* toolBtnBar = nullptr;
    QTimer mouseSleepTimer;
    QString meetingTitle;
    bool joining = false;
    MoreMenu moreMenu;
};
