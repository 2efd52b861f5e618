// The host's menu on a participant's row: make or unmake presenter, open or close his
// microphone, remove him, refuse his application to present. One instance for the process;
// each entry sends one command through the room's message writer. Main thread only.
#pragma once

#include <QPointer>

#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/PanelRoom.h"
#include "uikit/ITranslator.h"

class Ui_presentCellMenu;

class presentCellMenu : public FloatChildUi, public ITranslator {
    Q_OBJECT

public:
    static presentCellMenu* instance();
    // True once instance() built the menu; lets closing panels leave it unbuilt.
    static bool exists();

    // The room the entries act on (not owned), set by the row that opens the menu.
    void setRoom(PanelRoom* room);
    void setUserID(unsigned int userId);
    unsigned int getUserID() const;
    // Stays hidden for the local user's own row and for a participant the room does not have.
    void showWidget() override;

    void presentClicked();
    void muteClicked();
    void removeClicked();
    void refuseApplyClicked();

    void retranslate() override;
    // The number of entries shown: 3, or 4 with the refusal.
    int entryCount() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    presentCellMenu();
    ~presentCellMenu() override;
    // Makes `userId` presenter in `room`: the meeting window keeps its layout, then the command.
    static void makePresenter(PanelRoom* room, unsigned int userId);

    Ui_presentCellMenu* ui;
    QPointer<PanelRoom> m_room;
    unsigned int m_userId = 0;
    unsigned char m_audioState = 0;
    unsigned char m_dataState = 0;
};
