// The tray icon with its menu: start, schedule and join a meeting, the meeting-room devices,
// login, settings, feedback, About, logout and quit. It follows the user-interface state,
// disables what conflicts with a running meeting or an open modal window, and swaps in an
// empty menu while message boxes wait. It works without a tray host (the icon then simply
// is not seen). Main thread only.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/hub/HubRecords.h"

class IAboutUI;
class ISystemSettingUI;
class QWidget;
class KVSystemTrayPrivate;

class KVSystemTray : public QObject {
    Q_OBJECT

public:
    // `parent` (the main window) becomes the parent of the menu's actions; the settings entry
    // runs what `settingsDialog` makes and the about entry shows what `aboutDialog` gives
    // (nothing when either is empty or gives none).
    explicit KVSystemTray(QWidget* parent, std::function<ISystemSettingUI*()> settingsDialog = {},
                          std::function<IAboutUI*()> aboutDialog = {});
    ~KVSystemTray() override;

    // Builds the icon and the menu and connects them.
    void init();
    void show();
    void hide();
    // Whether the icon was last shown rather than hidden.
    bool isVisible() const;
    // Records the state and shows the entries that fit it.
    void switchTo(UIStatus status);
    void switchInMeeting(bool inMeeting);
    // True: the normal menu; false: the empty one.
    void showMenu(bool show);
    // 0 or less: the normal menu; more: the empty one.
    void messageBoxCountChange(int count);
    UIStatus uistatus() const;

signals:
    // A left click on the icon (or a later start of the client, which asks for the same).
    void activedByClick();
    void mineT5();
    void startMeeting();
    void orderMeeting();
    void joinMeeting();
    void logout();
    void welcomeJoinMeeting();
    void login();

public slots:
    void retranslate();
    void slot_t5DeviceShowed(bool bShow);
    void slot_systemSettingShowed(bool bShow);
    void slot_meetingBegin();
    void slot_meetingEnd();

private:
    friend class KVSystemTrayPrivate;
    std::shared_ptr<KVSystemTrayPrivate> d;
};
