// The meeting tool bar: the chat, participants, share and invite buttons in the middle of the
// meeting window's bottom bar. Each button opens and closes its pop-up and shows through its
// "state" property whether the pop-up is open. While this computer shares, the same bar moves
// into the floating share window and loses its invite button. Main thread only.
#pragma once

#include <QSharedPointer>
#include <QWidget>

#include "ui/meeting/MeetingTypes.h"
#include "uikit/ITranslator.h"

class MeetingSession;
class MeetingWindowHooks;
class IInvitePanel;
class MeetingSubUI;
class MeetingToolbarPrivate;
class ShareChooseUI;

class MeetingToolbar : public QWidget, public ITranslator {
    Q_OBJECT

public:
    enum ToolbarType : int32_t {
        HostBar = 0,
        PresenterBar = 1,
        ParticipantBar = 2,
        ShareBar = 3,
        NoBar = 4,
    };

    // `hooks` (not owned) builds the chat button; without them a plain one is used.
    explicit MeetingToolbar(QWidget* parent = nullptr, MeetingWindowHooks* hooks = nullptr);
    ~MeetingToolbar() override;

    // The manager whose container holds the local user and whose userDataState the bar
    // follows once connectUI ran.
    void setMeetingManager(MeetingSession* manager);
    // The meeting window's tool-bar area and the floating share window's.
    void setParentWidgets(QWidget* normal, QWidget* share);
    // The pop-ups the buttons open (none owned); until then the buttons do nothing. `inviteFace`
    // is the invite panel's own hiding, used instead of a plain hide while it is there.
    void connectUI(MeetingSubUI* chat, MeetingSubUI* present, ShareChooseUI* shareChoose,
                   MeetingSubUI* invite, IInvitePanel* inviteFace = nullptr);
    void switchTo(MeetingToolbar::ToolbarType type);
    void switchToShare();
    void restoreFromShare();
    // Hides the open side panels and remembers them in the settings store; reShowPopWidget
    // shows the remembered ones again.
    void hidePopWidget();
    void reShowPopWidget();
    void activeInviteUI();
    void retranslate() override;

    ToolbarType currentType() const;
    ToolbarType previousType() const;
    QWidget* chatWidget() const;

public slots:
    void onUserDataState(DWORD dwStateUserID, BYTE bDataState);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class MeetingToolbarPrivate;
    QSharedPointer<MeetingToolbarPrivate> d;
};
