// The row widget of one participant in the participant list: the avatar with the initial (and
// a phone logo for phone participants), the name with its tags, and the presenter-application,
// camera and microphone icons. It keeps only the participant id and reads the rest from the
// room's user manager. A host's click on another participant's row opens presentCellMenu.
// Main thread only.
#pragma once

#include <QSharedPointer>
#include <QWidget>

#include "core/records/RoomRecords.h"
#include "uikit/ITranslator.h"

class PanelRoom;
class PresentCellPrivate;
class Ui_PresentCell;
class Ui_presentCellMenu;

class PresentCell : public QWidget, public ITranslator {
    Q_OBJECT

public:
    // `room` (not owned) is the meeting the participant is in; null for none.
    PresentCell(PanelRoom* room, RoomUserInfo& user, QWidget* parent = nullptr);
    ~PresentCell() override;

    unsigned int getUserID() const;
    // Renders the name label from the user manager; nothing when the participant is absent.
    void setDisplayName(unsigned int userId);
    void setApplyState(unsigned int userId, unsigned char state);
    void setCameraState(unsigned int userId, unsigned char state);
    void setAudioState(unsigned int userId, unsigned char state);
    int getApplyState() const;
    int getCameraState() const;
    int getAudioState() const;

    void retranslate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class PresentCellPrivate;
    Ui_PresentCell* ui;
    QSharedPointer<PresentCellPrivate> d;
};
