// The private part of the meeting window, shared by its source files and its tests.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

#include "app/windows/MeetingWindows.h"

class CMeetingManager;
class CMultiVideoUI;
class KVLoadingWidget;
class KVPushButton;
class MeetingUI;
class QPushButton;
class QVBoxLayout;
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

    MeetingUI* owner;
    CMeetingManager* manager = nullptr;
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
};
