// What the main window needs of the libraries built after it: the contact list of its
// Contacts page, the add-contacts dialog and the my-devices page. The program fills a table at
// start-up and hands it to the main window it builds, tests hand their own; an empty entry creates nothing,
// and the main window then shows an empty placeholder and skips the calls. Main thread only.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The contact list; its widget has the signal itemDoubleClicked() (string connections).
class ILinkmanListView {
public:
    virtual ~ILinkmanListView() = default;
    virtual QWidget* widget() = 0;
    // Empties the list (at sign-out).
    virtual void clearData() = 0;
    // Registered users only when `registeredOnly`; names matching `text`.
    virtual void filter(bool registeredOnly, const QString& text) = 0;
    // Hides the invitation and contact-details windows, restoring them from minimised first.
    virtual void hideDetailWidget() = 0;
};

class IAddLinkman {
public:
    virtual ~IAddLinkman() = default;
    virtual QWidget* widget() = 0;
    // Empties its entries before it is shown.
    virtual void initUi() = 0;
};

// The my-devices page, a modal dialog.
class IMineT5 {
public:
    virtual ~IMineT5() = default;
    virtual QWidget* widget() = 0;
    // Called by the tray's entry before each run.
    virtual void init() = 0;
    // Runs the page modally; returns when it is closed or hidden.
    virtual int exec() = 0;
};

struct MainWindowHooks {
    // The list, created as a child of `parent` (which owns it).
    std::function<ILinkmanListView*(QWidget* parent)> linkmanListView;
    // The dialog, without parent; the caller owns it.
    std::function<IAddLinkman*()> addLinkman;
    // The page, created as a child of `parent` (the main window, which deletes it).
    std::function<IMineT5*(QWidget* parent)> mineT5;
};
