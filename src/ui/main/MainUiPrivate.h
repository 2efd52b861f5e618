// The private part of MainUi. Main thread only.
#pragma once

#include <QPointer>

#include "app/KVSignalerGuard.h"

class IAddLinkman;
class IDocImpl;
class ILinkmanListView;
class ILoginImpl;
class KVSystemTray;
class MainUi;
class MeetingImpl;
class QAction;
class QWidget;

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

    MainUi* q;
    IDocImpl* docImpl = nullptr;
    ILoginImpl* loginImpl = nullptr;
    MeetingImpl* meetingImpl = nullptr;
    // The user menu's log-out entry, which a running meeting disables; made with the menu.
    QAction* logoutAction = nullptr;
    KVSystemTray* tray = nullptr;
    // The schedule dialog, made by init once it exists.
    QWidget* orderMeetingUi = nullptr;
    bool mineT5NotPlaced = true;
    // The contact list of the Contacts page (a child of the page); null without the hook.
    ILinkmanListView* linkmanListView = nullptr;
    // The add-contacts dialog (no parent, deleted here); null without the hook.
    IAddLinkman* addLinkman = nullptr;
    KVSignalerGuard guard;
    // False while the contacts list shows all contacts, true for registered users only.
    bool linkmanGroupRegistered = false;
};
