// What the main window needs of the libraries built after it: the contact list of its
// Contacts page and the add-contacts dialog. The program fills the table at start-up, tests
// fill it with their own; an empty entry creates nothing, and the main window then shows an
// empty placeholder and skips the calls. Main thread only.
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

struct MainWindowHooks {
    // The list, created as a child of `parent` (which owns it).
    std::function<ILinkmanListView*(QWidget* parent)> linkmanListView;
    // The dialog, without parent; the caller owns it.
    std::function<IAddLinkman*()> addLinkman;

    // The table in force.
    static MainWindowHooks& current();
};
