// The meeting's drop-down menus. MoreMenu: meeting settings, feedback and help, on the meeting
// window's More button and as the "more" entry of the share menu. ShareMenu: the floating
// share window's menu with invite, "more" and end meeting. The menus run what stays inside
// them (the settings dialog, the web pages) and report the rest through signals. Main thread.
#pragma once

#include <QMenu>
#include <QSharedPointer>

#include "uikit/ITranslator.h"

class MeetingWindowHooks;
class MoreMenuPrivate;
class ShareMenuPrivate;

class MeetingMenu : public QMenu {
    Q_OBJECT

public:
    explicit MeetingMenu(QWidget* parent = nullptr);

signals:
    // Each time the menu closes, whatever closed it.
    void sig_hide();

protected:
    void hideEvent(QHideEvent* event) override;
};

class MoreMenu : public MeetingMenu, public ITranslator {
    Q_OBJECT

public:
    // `hooks` (not owned) builds the meeting settings dialog; without them the entry does nothing.
    explicit MoreMenu(QWidget* parent = nullptr, MeetingWindowHooks* hooks = nullptr);
    void retranslate() override;

    QAction* meetingSettingAction() const;
    QAction* feedbackAction() const;
    QAction* helpAction() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class MoreMenuPrivate;
    QSharedPointer<MoreMenuPrivate> d;
};

class ShareMenu : public MeetingMenu, public ITranslator {
    Q_OBJECT

public:
    // `hooks` go to the more menu inside.
    explicit ShareMenu(QWidget* parent = nullptr, MeetingWindowHooks* hooks = nullptr);
    void retranslate() override;

    QAction* inviteAction() const;
    QAction* endAction() const;
    QAction* moreMenuAction() const;
    MoreMenu* moreMenu() const;

signals:
    void sig_endAction();
    void sig_clickInvite();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ShareMenuPrivate;
    QSharedPointer<ShareMenuPrivate> d;
};
