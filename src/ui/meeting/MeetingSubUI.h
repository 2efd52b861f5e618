// The bases of the meeting's pop-up windows. MeetingSubUI: the side panels (chat, participants,
// invite), each a window of its own that tells when it is closed and remembers whether it was
// ever shown, so that it is placed automatically only once. FloatChildUi: the small pop-ups
// (share chooser, device choosers), which tell when they are shown and hidden so that the
// button that opened them can follow. Main thread only.
#pragma once

#include <QSharedPointer>
#include <QWidget>

#include "uikit/kvWidget.h"

class MeetingSubUIPrivate;

class MeetingSubUI : public kvWidget {
    Q_OBJECT

public:
    explicit MeetingSubUI(QWidget* parent = nullptr);

    // Clears the first-show flag, then shows the panel.
    void show();
    void firstShowed();
    bool isFirstShow() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QSharedPointer<MeetingSubUIPrivate> d;
};

class FloatChildUi : public QWidget {
    Q_OBJECT

public:
    explicit FloatChildUi(QWidget* parent = nullptr);

    // Emits signalShow, shows the pop-up and gives it the keyboard focus.
    virtual void showWidget();
    // Emits signalHide, then hides; callers holding a FloatChildUi go through it.
    void hide();

signals:
    void signalShow();
    void signalHide();
};
