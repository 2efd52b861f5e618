// The private part of MainUi. Main thread only.
#pragma once

#include <QPointer>
#include <functional>

#include "app/hub/KVSignalerGuard.h"

class DocImpl;
class IAddLinkman;
class ILinkmanListView;
class ILoginImpl;
class IMineT5;
class KVSystemTray;
class MainUi;
class MeetingImpl;
class OrderMeetingUI;
class QAction;
class QWidget;

class ISystemSettingUI;

class MainUiPrivate {
public:
    explicit MainUiPrivate(MainUi* q) : q(q) {}
    ~MainUiPrivate();

    // The connections made at construction.
    void initUI();
    // The user area: the display name fitted into the user button, and the avatar letter.
    void refreshUI();
    // Marks the page's button as selected and shows the page.
    void selectPage(int page);
    // The user menu with its log-out entry.
    void initUserMenu();
    // The settings menu with its five entries; their handlers come with initUI.
    void initSettingMenu();
    // The Contacts page: the group menu and its count, the search and the contact list.
    void initLinkman();
    // The tray entries that the window serves.
    void initSystemTray();
    // Centres the my-devices page on the available desktop the first time it opens.
    void checkMineT5Pos();
    // Runs the my-devices page modally, placed first.
    void runMineT5();
    // The group button's text for the current group: its name and the count of its contacts.
    void refreshLinkmanGroupText();
    // The settings menu's entries.
    void openSystemSetting();
    void checkUpdate();
    void showAbout();
    // The upload button of the Documents page: a file chosen, checked and uploaded under the
    // upload dialog.
    void uploadDocument();

    MainUi* q;
    DocImpl* docImpl = nullptr;
    // What the window table made beside the window; null for a window made on its own.
    std::shared_ptr<const UiMainMade> made;
    // Makes the settings dialog (empty: the entries do nothing).
    std::function<ISystemSettingUI*()> settingsDialog;
    // The windows of the later libraries.
    MainWindowHooks hooks;
    ILoginImpl* loginImpl = nullptr;
    MeetingImpl* meetingImpl = nullptr;
    // The user menu's log-out entry, which a running meeting disables; made with the menu.
    QAction* logoutAction = nullptr;
    // The settings menu's entries.
    QAction* settingAction = nullptr;
    QAction* feedbackAction = nullptr;
    QAction* helpAction = nullptr;
    QAction* updateAction = nullptr;
    QAction* aboutAction = nullptr;
    KVSystemTray* tray = nullptr;
    // The schedule dialog, made by init.
    OrderMeetingUI* orderMeetingUi = nullptr;
    bool mineT5NotPlaced = true;
    // The my-devices page (a child of the window); null without the hook.
    IMineT5* mineT5 = nullptr;
    // The contact list of the Contacts page (a child of the page); null without the hook.
    ILinkmanListView* linkmanListView = nullptr;
    // The add-contacts dialog (no parent, deleted here); null without the hook.
    IAddLinkman* addLinkman = nullptr;
    // The contacts group menu's entries.
    QAction* linkmanAllAction = nullptr;
    QAction* linkmanRegisteredAction = nullptr;
    KVSignalerGuard guard;
    // False while the contacts list shows all contacts, true for registered users only.
    bool linkmanGroupRegistered = false;
};
