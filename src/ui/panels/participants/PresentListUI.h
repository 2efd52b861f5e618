// The participants panel: the title "参会人(n)", the participant list and a bar of buttons by
// role (host: mute all, lock the room, annotation for all; others: apply for or give up the
// presenter right, with mute all and annotation while presenting), and the notices of the
// local user's presenter changes. Built by PanelHooks for the meeting manager. Main thread.
#pragma once

#include <QPointer>

#include "app/hub/HubRecords.h"
#include "core/records/RoomRecords.h"
#include "ui/meeting/MeetingSubUI.h"
#include "uikit/ITranslator.h"

class PanelRoom;
class PresentListView;
class Ui_PresentListUI;
class KvTitleBar;

class PresentListUI : public MeetingSubUI, public ITranslator {
    Q_OBJECT

public:
    // `room` (not owned) is the meeting listed; null for none.
    explicit PresentListUI(PanelRoom* room, QWidget* parent = nullptr);
    ~PresentListUI() override;

    void initConnect();
    // The window the presenter notices show in (not owned); on the screen without one.
    void setMeetingUI(QWidget* window);

    void SwitchPresentBtn(int state);
    void switchAllowMark(bool allowed);
    void refreshTitleName();
    void retranslate() override;

    PresentListView* listView() const;
    KvTitleBar* titleBar() const;

public slots:
    void onMuteAllAudioBtnClicked();
    void onLockRoomBtnClicked();
    void onAllowWBMarkBtnClicked();
    void onApplySpeakBtnClicked();
    void hostNotifySlot(DWORD userId);
    void userEnterSlot(RoomUserInfo& user);
    void userLeaveSlot(DWORD userId);
    void onUserDateState(DWORD userId, BYTE state);
    void onUserWBMarkState(DWORD userId, BYTE state);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ui_PresentListUI* ui;
    PanelRoom* m_room;
    QPointer<QWidget> m_pMeetingUI;
    bool m_bLocked = false;
};
